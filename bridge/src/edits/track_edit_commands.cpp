// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include "edits/edit_arguments.h"
#include "edits/edits_commands.h"
#include "edits/open_tables.h"
#include "text/counted.h"
#include "track_edit/change_words.h"

namespace pathwright::bridge::edits {
namespace {

namespace edit = core::track_edit;
using call::Answer;
using call::Failure;
using call::Json;
using call::Request;

// Two names: any other count fails as the reader's length mismatch.
call::Read<std::vector<std::string>> twoNames(const Request& request) {
    // Reads the list and then insists on its length, so callers may index [0] and [1] without
    // checking again.
    auto names = request.texts("names");
    if (!names) return names;
    if (names->size() != 2)
        return Failure{"names: " + core::model::invalidLength(names->size(), "2 names").text};
    return names;
}

// Parses the sent file, refuses a short track, and stores the text and the parsed track together
// under a new handle.
Answer trackOpen(const Request& request) {
    if (!request.file()) return Failure{"no file given"};
    auto read = edit::read(fileText(request.file()));
    if (auto* error = std::get_if<core::gpx_read::GpxError>(&read)) return Failure{error->text()};
    // The text is copied because the item lives on after this request. Trim, split and join work
    // from that text, while the wording commands use the parsed track.
    auto open = std::make_unique<Open>(
        Open{std::string(fileText(request.file())), std::move(std::get<edit::Editable>(read))});
    // A track of 2 points is refused before anything is stored; 3 points are enough.
    if (open->track.points.size() < 3)
        return Failure{
            fmt::format("the track has {}, too few to change",
                        core::text::counted(open->track.points.size(), "point", "points"))};
    // Printed before the move below, which leaves the pointer null.
    Json answer{{"track", core::model::preprinted(edit::editableJson(open->track))}};
    const auto handle = openTracks().add(std::move(open));
    if (!handle) return Failure{"the open tracks are broken"};
    answer["handle"] = *handle;
    return answer;
}

Answer trackClose(const Request& request) {
    // The list is read before the table is asked, so a malformed list fails even when the table is
    // broken. points.close reads its handle under the lock instead and would answer null.
    const auto list = handles(request);
    if (!list) return list.failure();
    return openTracks().close([&] { return list; });
}

// Finds the one track the request names and runs the body under the table's lock. Arguments the
// body reads are therefore checked after the handle, and a closed track is reported first.
template <class Body>
Answer onTrack(const Request& request, const Body& body) {
    const auto handle = request.count("handle");
    if (!handle) return handle.failure();
    const std::uint64_t one[] = {*handle};
    return openTracks().with(request.name(), one,
                             [&](const std::vector<Open*>& found) { return body(*found.front()); });
}

// Works out only the wording, from the parsed track; no file is made and the open track is const.
Answer trimWords(const Request& request) {
    return onTrack(request, [&](const Open& open) -> Answer {
        const auto first = request.count("first");
        if (!first) return first.failure();
        const auto last = request.count("last");
        if (!last) return last.failure();
        return edit::wordsJson(edit::trimWords(open.track, *first, *last));
    });
}

Answer splitWords(const Request& request) {
    // The names are read before the lookup here but after it in split, so when the names are bad
    // and the track is closed, the two commands answer with different failures.
    const auto names = twoNames(request);
    if (!names) return names.failure();
    return onTrack(request, [&](const Open& open) -> Answer {
        const auto at = request.count("at");
        if (!at) return at.failure();
        return edit::wordsJson(edit::splitWords(open.track, *at, (*names)[0], (*names)[1]));
    });
}

// The three lists run side by side: title i and note i belong to handle i. All are read before the
// lock is taken.
Answer joinWords(const Request& request) {
    const auto list = handles(request);
    if (!list) return list.failure();
    const auto titles = request.texts("titles");
    if (!titles) return titles.failure();
    const auto notes = request.texts("notes");
    if (!notes) return notes.failure();
    return openTracks().with(request.name(), *list, [&](const std::vector<Open*>& found) {
        std::vector<const edit::Editable*> tracks;
        for (const Open* open : found) tracks.push_back(&open->track);
        // Gives positions in the caller's list, not handles. With order 2, 0, 1 and titles A, B,
        // C, the reordered titles are C, A, B.
        const auto order = edit::joinOrder(tracks);
        std::vector<const edit::Editable*> ordered;
        std::vector<std::string> orderedTitles;
        std::vector<std::string> orderedNotes;
        for (const std::size_t i : order) {
            ordered.push_back(tracks[i]);
            // A titles or notes list shorter than the handles is filled up with empty text, and
            // extra entries are ignored.
            orderedTitles.push_back(i < titles->size() ? (*titles)[i] : "");
            orderedNotes.push_back(i < notes->size() ? (*notes)[i] : "");
        }
        Json answer = edit::wordsJson(edit::joinWords(ordered, orderedTitles, orderedNotes));
        // Returned so that the caller can put its own list in the same order as the words.
        answer["order"] = order;
        return Answer(std::move(answer));
    });
}

// Turns the outcome of trim or join into an answer: the refusal's sentence as a failure, or the
// file's text in base64.
Answer fileAnswer(const edit::Outcome<std::string>& made) {
    if (const auto* refused = std::get_if<edit::Refused>(&made)) return Failure{refused->sentence};
    return Json{{"data", base64Text(std::get<std::string>(made))}};
}

Answer trim(const Request& request) {
    return onTrack(request, [&](const Open& open) -> Answer {
        const auto first = request.count("first");
        if (!first) return first.failure();
        const auto last = request.count("last");
        if (!last) return last.failure();
        const auto name = request.text("name");
        if (!name) return name.failure();
        // Cuts the file as it was sent, not the parsed track, and leaves the stored item
        // unchanged, so the same handle can be trimmed again.
        return fileAnswer(edit::trim(open.gpx, *first, *last, *name));
    });
}

Answer split(const Request& request) {
    return onTrack(request, [&](const Open& open) -> Answer {
        const auto names = twoNames(request);
        if (!names) return names.failure();
        const auto at = request.count("at");
        if (!at) return at.failure();
        // The result is either a refusal or a pair of files, so fileAnswer, which takes a single
        // text, does not fit.
        const auto made = edit::split(open.gpx, *at, (*names)[0], (*names)[1]);
        if (const auto* refused = std::get_if<edit::Refused>(&made))
            return Failure{refused->sentence};
        const auto& [first, second] = std::get<0>(made);
        // Here "data" is an array of two files, the first part before the second, where trim and
        // join give one text.
        return Json{{"data", {base64Text(first), base64Text(second)}}};
    });
}

Answer join(const Request& request) {
    const auto list = handles(request);
    if (!list) return list.failure();
    return openTracks().with(request.name(), *list, [&](const std::vector<Open*>& found) -> Answer {
        const auto name = request.text("name");
        if (!name) return name.failure();
        std::vector<std::string_view> files;
        // These are views into the open items, valid only while the table's lock is held, so the
        // join has to finish inside the body. The files go in the order of the handles.
        for (const Open* open : found) files.emplace_back(open->gpx);
        return fileAnswer(edit::join(files, *name));
    });
}

}  // namespace

call::Table trackCommands() {
    // The three wording names take handles from the same table as the three that make files, so
    // one track.open serves both.
    static constexpr call::Command names[] = {
        {"track.open", trackOpen},
        {"track.close", trackClose},
        {"track.trim", trim},
        {"track.split", split},
        {"track.join", join},
        {"track.trimWords", trimWords},
        {"track.splitWords", splitWords},
        {"track.joinWords", joinWords},
    };
    return {"track.", call::Step::own, names};
}

}  // namespace pathwright::bridge::edits
