// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gpx_export.h"

#include <fmt/format.h>

#include "gpx/gpx_write.h"
#include "logging/logging.h"
#include "text/paths.h"

namespace pathwright::core::gpx_export {
namespace {

// Saves a batch of GPX texts and supplies the wording shown before and after. save picks one of
// two routes: a single file, joined by combine when there are several items, or a file per item
// through writeEach. Either route ends in Saved, worded by savedWords, or in Failed, worded by
// failure. The phrases that differ by what is saved come from one table, reached through kindOf.
struct Kind {
    std::string_view one, several, naming, untouched;
};

// The enumerator's value is the row number, tracks being 0 and places 3, so the rows must keep the
// order of What. A new enumerator without a row would read past the table. The table is static, so
// the returned reference stays valid.
const Kind& kindOf(What what) {
    static const Kind kinds[] = {
        {"track", "tracks", "each named after its track", "your tracks are untouched"},
        {"file from the GPS", "files from the GPS", "named as on the GPS", "the GPS is untouched"},
        {"day of a trip", "days of a trip", "one route a day", "your trip is untouched"},
        {"place", "places", "each named after its place", "your places are untouched"},
    };
    return kinds[static_cast<int>(what)];
}

// The log line gets the count and the reason as given; the user's sentence gets the reason without
// its full stop and the promise for this kind.
Failed failure(What what, std::size_t count, const std::string& reason, bool log) {
    const Kind& kind = kindOf(what);
    if (log) {
        logging::error(fmt::format("saving as GPX: {} {} not saved: {}", count,
                                   count == 1 ? kind.one : kind.several, reason));
    }
    // A reason that is a sentence already ("This file is not a GPX file.") keeps one full stop.
    const std::string_view sentence = reason.ends_with('.')
                                          ? std::string_view(reason).substr(0, reason.size() - 1)
                                          : std::string_view(reason);
    // For tracks and the reason "Disk full." this reads "Disk full. Nothing was saved, and your
    // tracks are untouched."
    return Failed{fmt::format("{}. Nothing was saved, and {}.", sentence, kind.untouched)};
}

}  // namespace

std::optional<What> whatNamed(std::string_view name) {
    if (name == "tracks") return What::tracks;
    if (name == "gpsFiles") return What::gpsFiles;
    if (name == "tripDays") return What::tripDays;
    if (name == "places") return What::places;
    return std::nullopt;
}

std::string fileName(std::string_view name) {
    // Dropped first so that the ending is not doubled: "Loop.GPX" is passed on as "Loop". Mixed
    // case such as ".Gpx" is not recognised and stays part of the name. A bare ".gpx" leaves an
    // empty name for the fallback.
    if (name.size() > 3 && (name.ends_with(".gpx") || name.ends_with(".GPX")))
        name.remove_suffix(4);
    return gpx_write::fileBase(name, "GPX") + ".gpx";
}

Words words(What what, std::uint64_t count, bool oneFile) {
    // One item makes one file whichever way `oneFile` is set, so `single` is tested first in each
    // note. A count of zero takes the plural.
    const bool single = count == 1;
    Words w;
    w.each = what == What::tripDays ? "A FILE EACH DAY" : "A FILE EACH";
    switch (what) {
        case What::tracks:
            w.title = single ? "SAVE 1 TRACK AS GPX" : fmt::format("SAVE {} TRACKS AS GPX", count);
            w.note = single    ? "1 file, named after its track"
                     : oneFile ? fmt::format("1 file with the {} tracks in it", count)
                               : fmt::format("{} files, each named after its track", count);
            break;
        case What::gpsFiles:
            w.title = single ? "SAVE 1 FILE AS GPX" : fmt::format("SAVE {} FILES AS GPX", count);
            w.note =
                single ? "1 file, named as on the GPS. It stays on the GPS."
                : oneFile
                    ? fmt::format("1 file with the {} files in it. They stay on the GPS.", count)
                    : fmt::format("{} files, named as on the GPS. They stay on the GPS.", count);
            break;
        case What::tripDays:
            // No count here: the days belong to one trip, and the note gives their number.
            w.title = "SAVE THIS TRIP AS GPX";
            w.note = single ? "1 file, the day as a route, with its stops"
                     : oneFile
                         ? fmt::format(
                               "1 file with the {} days in it, a route each, with its stops", count)
                         : fmt::format("{} files, one route a day, with its stops", count);
            break;
        case What::places:
            w.title = single ? "SAVE 1 PLACE AS GPX" : fmt::format("SAVE {} PLACES AS GPX", count);
            w.note = single    ? "1 file, named after its place"
                     : oneFile ? fmt::format("1 file with the {} places in it", count)
                               : fmt::format("{} files, each named after its place", count);
            break;
    }
    return w;
}

SavedWords savedWords(What what, std::size_t filesWritten, bool single,
                      std::string_view folderLabel, std::string_view firstFileName) {
    SavedWords w;
    w.title =
        filesWritten == 1 ? "SAVED 1 GPX FILE" : fmt::format("SAVED {} GPX FILES", filesWritten);
    // With a single file its name can be shown. Otherwise the naming rule stands in for the names,
    // as in "In Downloads, each named after its track."
    w.text = filesWritten == 1 || single
                 ? fmt::format("In {}, as {}.", folderLabel, firstFileName)
                 : fmt::format("In {}, {}.", folderLabel, kindOf(what).naming);
    return w;
}

// `target` is a file's path when one file results, and a folder when each item gets its own.
std::variant<Saved, Failed> save(What what, const std::vector<Item>& items, bool oneFile,
                                 std::string_view target, std::string_view folderLabel) {
    const std::size_t n = items.size();
    // Having nothing to save is not logged as an error. Returning here also keeps items.front()
    // and files.front() below from meeting an empty vector.
    if (n == 0) return failure(what, n, "There was nothing to save", false);
    std::vector<std::string> files;
    const bool single = n == 1 || oneFile;
    if (single) {
        std::string joined;
        // A lone item is written byte for byte, without passing through combine.
        std::string_view bytes = items.front().data;
        if (n > 1) {
            std::vector<std::string_view> texts;
            // Views into `items`, so the texts are not copied before they are joined.
            for (const Item& item : items) texts.push_back(item.data);
            auto combined = combine(texts);
            if (auto* error = std::get_if<gpx_read::GpxError>(&combined)) {
                return failure(what, n, "The files could not be put together: " + error->text(),
                               true);
            }
            joined = std::get<std::string>(std::move(combined));
            // `joined` is declared outside this block because `bytes` still points into it when
            // the file is written.
            bytes = joined;
        }
        // A returned value is the reason for failure; an empty optional means the file was
        // written.
        if (auto reason = writeOne(target, bytes)) return failure(what, n, *reason, true);
        files.emplace_back(target);
    } else {
        auto written = writeEach(target, items);
        if (auto* reason = std::get_if<std::string>(&written))
            return failure(what, n, *reason, true);
        files = std::get<std::vector<std::string>>(std::move(written));
    }
    const Kind& kind = kindOf(what);
    // Items and files are counted apart, since joining makes them differ: 3 tracks may be saved as
    // 1 file.
    logging::note(fmt::format("saving as GPX: {} {} saved as {} {} in {}", n,
                              n == 1 ? kind.one : kind.several, files.size(),
                              files.size() == 1 ? "file" : "files", folderLabel));
    // The words need the first path, so they are made before `files` is moved into the result.
    auto w = savedWords(what, files.size(), single, folderLabel, text::fileNameOf(files.front()));
    return Saved{std::move(files), std::move(w.title), std::move(w.text)};
}

}  // namespace pathwright::core::gpx_export
