// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "export/gpx_editor.h"
#include "history/index_file.h"
#include "history/stored_write.h"
#include "history/track_history.h"
#include "logging/logging.h"
#include "text/utf8.h"

namespace pathwright::core::history {

namespace {

namespace fs = std::filesystem;

// Loads the list of kept tracks, brings it into line with the track files in its folder, and saves
// it. load reads history.json first and lists the folder next. Entries whose file is gone are
// dropped, files without an entry are read to make one, and ids no entry has are taken out of the
// groups. A list that cannot be read is no end to loading, as its entries are made again from the
// files. Loaded carries the index through these steps, along with how the reading went and whether
// the index was changed.
bool isTrackName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    // Entries carry the file name, and readList takes a list with invalid UTF-8 for damaged.
    if (text::utf8::firstFault(name)) return false;
    return lowered(name).ends_with(".gpx");
}

// The track file names of the folder, by byte order; none with the errno when it cannot be listed.
struct Listing {
    std::vector<std::string> names;
    int error = 0;
};

Listing listTracks(const fs::path& folder) {
    Listing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Cleared before each call, errno is 0 after the last name and the error otherwise.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            listing.error = errno;
            break;
        }
        std::string name = item->d_name;
        if (isTrackName(name)) listing.names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir gives names in no set order. Sorted, they make load's choice between files with the
    // same id the same each time.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

// Ten thousand tracks take a few megabytes; a larger list is taken for damage (kept aside as
// any unreadable list is) before the reader spends seconds and gigabytes on it.
constexpr std::uint64_t kMostListBytes = std::uint64_t{64} << 20;

// Reads history.json as the first step of loading.
void readList(const fs::path& folder, Loaded& loaded) {
    const fs::path path = folder / "history.json";
    FileRead read = readRegular(path, kMostListBytes);
    // No stored list is not an error: nothing is logged, and load goes on to the track files.
    if (read.error == ENOENT || read.error == ENOTDIR) return;
    if (read.error != 0 && read.error != tooLarge) {
        loaded.state = ListState::unreadable;
        loaded.problem = readProblem(read.error);
        // Set here and below where no copy of the stored list could be put aside, so that the
        // stored file is still the only one.
        loaded.mustKeepStored = true;
        logging::error(fmt::format(
            "history: could not read {}: {}; the list is made again from the track files",
            path.string(), loaded.problem));
        return;
    }
    std::variant<Index, std::string> index;
    // Each branch leaves either an Index or a message saying what is wrong. A list that is too
    // large was not read through, but goes the way of a damaged one and is copied aside too.
    if (read.error == tooLarge) {
        index = readProblem(read.error, kMostListBytes);
    } else if (const auto fault = text::utf8::firstFault(read.bytes)) {
        index = fmt::format("invalid UTF-8 at byte {}", fault->index);
    } else {
        index = readIndex(read.bytes);
    }
    if (auto* valid = std::get_if<Index>(&index)) {
        loaded.index = std::move(*valid);
        loaded.state = ListState::read;
        return;
    }
    loaded.state = ListState::unreadable;
    loaded.problem = std::get<std::string>(index);
    const CopyAside aside = copyAside(path);
    std::string note;
    if (aside.copy) {
        note = "kept as " + aside.copy->string();
    } else {
        note = "could not keep a copy: " + aside.error;
        loaded.mustKeepStored = true;
    }
    logging::error(fmt::format(
        "history: {} is not readable: {}; the list is made again from the track files ({})",
        path.string(), loaded.problem, note));
}

}  // namespace

bool folderExists(const fs::path& folder) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as one. A failure of any kind
    // gives false, not just a missing folder.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Loaded load(const fs::path& folder) {
    Loaded loaded;
    readList(folder, loaded);
    Index& index = loaded.index;

    const Listing listing = listTracks(folder);
    // A listing that broke off may lack files that are there, and their entries would be dropped
    // below. So load stops here with the entries as read, while a missing folder goes on as an
    // empty one.
    if (listing.error != 0 && listing.error != ENOENT && listing.error != ENOTDIR) {
        logging::error(
            fmt::format("history: could not list {}: {}; the tracks are shown as last kept",
                        folder.string(), systemText(listing.error)));
        loaded.changed = false;
        return loaded;
    }
    const std::unordered_set<std::string> listed(listing.names.begin(), listing.names.end());

    const std::size_t before = index.entries.size();
    std::erase_if(index.entries,
                  [&](const HistoryEntry& entry) { return !listed.contains(entry.file); });
    if (index.entries.size() != before) loaded.changed = true;

    // Gathered after the entries of missing files are gone, which frees their ids. When a.gpx is
    // renamed to b.gpx, the old entry is dropped and b.gpx can get one with the same id; gathered
    // earlier, the old id would keep it out.
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> ids;
    for (const HistoryEntry& entry : index.entries) {
        files.insert(entry.file);
        ids.insert(entry.id);
    }
    const Instant now = currentTime();
    for (const std::string& name : listing.names) {
        if (files.contains(name)) continue;
        const FileRead read = readRegular(folder / name);
        if (read.error != 0) {
            logging::errorRepeated(
                fmt::format("history: could not read {} in {}: {}; it is left out", name,
                            folder.string(), readProblem(read.error)));
            continue;
        }
        auto outings = gpx_editor::outings(read.bytes, gapSeconds);
        if (const auto* error = std::get_if<gpx_read::GpxError>(&outings)) {
            logging::errorRepeated(
                fmt::format("history: {} in {} is not a track that can be read: {}; it is left out",
                            name, folder.string(), error->text()));
            continue;
        }
        std::vector<HistoryEntry> made;
        for (const std::string& outing : std::get<std::vector<std::string>>(outings)) {
            if (auto entry = entryFor(outing, "the history folder", now))
                made.push_back(*std::move(entry));
        }
        // Only a file that gives exactly one entry, with an id not yet taken, is added. Of two new
        // files a.gpx and b.gpx with the same id, a.gpx gets the entry, being first in order.
        if (made.size() != 1 || ids.contains(made.front().id)) continue;
        made.front().file = name;
        // The id is noted before the entry is moved into the index, which may leave it empty here.
        ids.insert(made.front().id);
        files.insert(name);
        index.entries.push_back(std::move(made.front()));
        loaded.changed = true;
    }

    // Entries with the same start keep their order, those from the stored list before the ones
    // just made.
    std::stable_sort(
        index.entries.begin(), index.entries.end(),
        [](const HistoryEntry& a, const HistoryEntry& b) { return a.start < b.start; });

    // With the folder gone since the list was read, ids would be empty and every group would lose
    // all its members. A group that does lose its last member stays in the list.
    if (index.groups && folderExists(folder)) {
        for (HistoryGroup& group : *index.groups) {
            const std::size_t count = group.members.size();
            std::erase_if(group.members, [&](const std::string& id) { return !ids.contains(id); });
            if (group.members.size() != count) loaded.changed = true;
        }
    }
    return loaded;
}

std::optional<std::string> save(const Index& index, const fs::path& folder) {
    std::string printed;
    return save(index, folder, printed);
}

// When the folder cannot be made, the message is returned before anything is printed, so the
// buffer keeps what it held. A folder that is already there is no error to create_directories.
std::optional<std::string> save(const Index& index, const fs::path& folder, std::string& buffer) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return error.message();
    printIndex(index, buffer);
    return writeAtomic(folder / "history.json", buffer);
}

}  // namespace pathwright::core::history
