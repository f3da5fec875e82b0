// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "base/stored_file.h"
#include "base/stored_read.h"
#include "history/stored_write.h"
#include "history/track_history.h"
#include "logging/logging.h"

namespace pathwright::core::history {

namespace fs = std::filesystem;

namespace {

// Moves a history from one folder into another and merges the two lists. moveHistory loads both
// lists, moves the files one by one with moveFile while noting each move, merges seen keys and
// groups, and then saves. If a move or the save fails, moveBack takes the noted moves back. Only
// after the save are replaced files sent to the bin and the source's list deleted, so the order of
// these steps matters.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code errorA;
    std::error_code errorB;
    const fs::path realA = fs::canonical(a, errorA);
    const fs::path realB = fs::canonical(b, errorB);
    if (errorA || errorB) return a == b;
    return realA == realB;
}

std::optional<std::string> copyThenSync(const fs::path& from, const fs::path& to) {
    base::StoreOptions options;
    options.noReplace = true;
    const auto copied = base::storeCopy(from, to, options);
    if (copied) return std::nullopt;
    return copied.error().systemText();
}

struct Moved {
    fs::path from;
    fs::path to;
};

// Undoes the moves last to first. A file that cannot go back is logged and the loop goes on, so
// the others still get their turn.
void moveBack(const std::vector<Moved>& moves, const fs::path& target) {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (const auto error = moveFile(it->to, it->from)) {
            logging::error(fmt::format("history: could not move {} back to {}: {}; it stays in {}",
                                       it->to.string(), it->from.string(), *error,
                                       target.string()));
        }
    }
}

// Every name in the folder, lower-cased; the errno when it cannot be listed.
int takenNames(const fs::path& folder, std::unordered_set<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno;
    for (;;) {
        // readdir gives null both at the end and on an error, and only an error sets errno, so it
        // is cleared before each call. It is saved below before closedir can change it.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) break;
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.insert(lowered(name));
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

bool holdsNothing(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that cannot be listed counts as not empty, so it is left in place.
    return !error && it == fs::directory_iterator();
}

}  // namespace

// Gives none on success, else the problem as text. A name already taken ends the attempt at once,
// while another failure of the rename, such as a target on a different file system, leads to a
// copy and then deleting the source.
std::optional<std::string> moveFile(const fs::path& from, const fs::path& to) {
    const int renamed = base::renameNoReplace(from, to);
    if (renamed == 0) return std::nullopt;
    if (renamed == EEXIST) return systemText(EEXIST);
    // The copy opens its source blocking: a pipe under a kept track's name would never end.
    struct stat facts {};
    if (::stat(from.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode))
        return readProblem(notRegular);
    if (auto error = copyThenSync(from, to)) return error;
    if (::unlink(from.c_str()) != 0) {
        const int failed = errno;
        std::error_code ignored;
        // Takes the copy back so that the file is not left in both folders. errno was saved first,
        // because the removal may change it.
        fs::remove(to, ignored);
        return systemText(failed);
    }
    return std::nullopt;
}

void removeList(const fs::path& folder) {
    const fs::path path = folder / "history.json";
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        logging::error(fmt::format("history: could not remove history.json from {}: {}",
                                   folder.string(), systemText(errno)));
    }
    // The list's lock file goes with it, so an emptied folder can be removed.
    ::unlink(base::ListLock::fileOf(path).c_str());
}

// Returns the number of files moved, or the reason for stopping. A missing source, or one folder
// reached by two paths, gives 0 and no error. Without the second test a folder would be merged
// with itself and its own list deleted at the end.
std::variant<std::uint64_t, std::string> moveHistory(const fs::path& source, const fs::path& target,
                                                     bool removeEmpty, const ToTrash& toTrash) {
    if (!folderExists(target)) return fmt::format("{} is not there.", target.string());
    if (!folderExists(source)) return std::uint64_t{0};
    if (samePlace(source, target)) return std::uint64_t{0};

    Loaded from = load(source);
    Loaded into = load(target);
    // A list that was not read may hold entries, keys and groups the rebuilt one lacks: merging
    // would write them out of the target, and deleting the source's would lose them.
    for (const auto* loaded : {&from, &into}) {
        if (loaded->state == ListState::unreadable) {
            const fs::path folder = loaded == &from ? source : target;
            return fmt::format("{} could not be read ({}). Nothing was moved.",
                               (folder / "history.json").string(), loaded->problem);
        }
    }
    if (from.index.entries.empty() && from.index.seen.empty()) {
        if (from.state == ListState::read) removeList(source);
        return std::uint64_t{0};
    }

    std::unordered_set<std::string> taken;
    if (const int error = takenNames(target, taken)) {
        return fmt::format("{} could not be read ({}). Nothing was moved.", target.string(),
                           systemText(error));
    }

    Index& merged = into.index;
    std::vector<Moved> moves;
    std::vector<fs::path> replaced;
    for (HistoryEntry entry : from.index.entries) {
        const auto same = std::find_if(merged.entries.begin(), merged.entries.end(),
                                       [&](const HistoryEntry& e) { return e.id == entry.id; });
        // Of two entries with the same id the one with more points wins, and a tie goes to the
        // target: 900 against 900 leaves the source's file where it is, while 1200 against 900
        // moves it over.
        if (same != merged.entries.end() && same->points >= entry.points) continue;

        std::string name = entry.file;
        if (taken.contains(lowered(name))) {
            const std::string lower = lowered(name);
            // The ending is matched in lower case but cut from the name as written, so a taken
            // Ride.GPX becomes Ride 2.gpx.
            const std::string base =
                lower.ends_with(".gpx") ? name.substr(0, name.size() - 4) : name;
            for (std::uint64_t n = 2;; ++n) {
                name = fmt::format("{} {}.gpx", base, n);
                if (!taken.contains(lowered(name))) break;
            }
        }
        const fs::path fromPath = source / entry.file;
        const fs::path toPath = target / name;
        if (const auto error = moveFile(fromPath, toPath)) {
            moveBack(moves, target);
            return fmt::format("{} could not be moved ({}). Nothing was moved.", entry.file,
                               *error);
        }
        moves.push_back({fromPath, toPath});
        taken.insert(lowered(name));
        entry.file = name;
        if (same != merged.entries.end()) {
            // Only noted here, as the old file is still needed if the move has to be undone. This
            // must come before the entry is overwritten, which would lose the old name.
            replaced.push_back(target / same->file);
            *same = std::move(entry);
        } else {
            merged.entries.push_back(std::move(entry));
        }
    }

    std::vector<std::string> seen = merged.seen;
    // unique drops equal keys only when they are neighbours, hence the sort. The merged keys end
    // up in byte order, not in the order taken.
    seen.insert(seen.end(), from.index.seen.begin(), from.index.seen.end());
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    merged.seen = std::move(seen);

    if (from.index.groups) {
        if (!merged.groups) merged.groups.emplace();
        for (const HistoryGroup& group : *from.index.groups) {
            // Groups meet by name without regard to case: Alps joins alps, and the target's id and
            // spelling stay. Members carry over as they are, because a move can change a track's
            // file name but not its id.
            const std::string key = lowered(group.name);
            const auto match =
                std::find_if(merged.groups->begin(), merged.groups->end(),
                             [&](const HistoryGroup& g) { return lowered(g.name) == key; });
            if (match == merged.groups->end()) {
                merged.groups->push_back(group);
                continue;
            }
            for (const std::string& member : group.members) {
                if (std::find(match->members.begin(), match->members.end(), member) ==
                    match->members.end())
                    match->members.push_back(member);
            }
        }
    }

    std::stable_sort(
        merged.entries.begin(), merged.entries.end(),
        [](const HistoryEntry& a, const HistoryEntry& b) { return a.start < b.start; });
    // The last step that can be undone: if the save fails the files go back, and once it succeeds,
    // later problems are only logged.
    if (const auto error = save(merged, target)) {
        moveBack(moves, target);
        return fmt::format("The list could not be written in {} ({}). Nothing was moved.",
                           target.string(), *error);
    }
    for (const fs::path& path : replaced) {
        if (const auto error = toTrash(path)) {
            logging::error(fmt::format(
                "history: could not move {} (replaced by a longer copy) to the bin: {}; it stays "
                "in the folder",
                path.string(), *error));
        }
    }
    // The list and its lock file have to go before holdsNothing looks, or the source would not
    // count as empty. A file left behind by a skipped entry still keeps the folder.
    removeList(source);
    if (removeEmpty && holdsNothing(source)) {
        std::error_code error;
        fs::remove(source, error);
        if (error) {
            logging::note(fmt::format("history: could not remove the empty folder {}: {}",
                                      source.string(), error.message()));
        }
    }
    // Counts replacements as well as new tracks, but not the entries that were skipped.
    return static_cast<std::uint64_t>(moves.size());
}

}  // namespace pathwright::core::history
