// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/track_history.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "history/stored_write.h"
#include "logging/logging.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::history {

namespace fs = std::filesystem;

namespace {

// A group name: trimmed of white space, at most 80 characters.
std::string groupName(std::string_view name) {
    const std::string_view trimmed = text::trimWhiteSpace(name);
    std::size_t pos = 0;
    // The position moves by a whole character, so the cut cannot split one: 100 two-byte letters
    // become 80 letters in 160 bytes.
    for (int count = 0; count < 80 && pos < trimmed.size(); ++count) text::utf8::next(trimmed, pos);
    return std::string(trimmed.substr(0, pos));
}

}  // namespace

TrackHistory::TrackHistory(fs::path folder, bool createIfMissing)
    : folder_(std::move(folder)), createIfMissing_(createIfMissing) {
    // Noted before loading, because writable() and refresh() later need to tell a list that was
    // read at opening from one that turned up afterwards.
    openedMissing_ = !folderExists(folder_);
    adopt(load(folder_));
}

void TrackHistory::adopt(Loaded loaded) {
    stamp_ = listStamp();
    index_ = std::move(loaded.index);
    mustKeepStored_ = loaded.mustKeepStored;
    // The set mirrors index_.seen for quick lookups, so it is rebuilt whenever the index is
    // replaced.
    seenSet_.clear();
    seenSet_.insert(index_.seen.begin(), index_.seen.end());
    // save makes a missing folder, so without the folder check merely opening a history could
    // create one.
    if (loaded.changed && folderExists(folder_)) {
        if (const auto error = saveGuarded()) {
            logging::error(fmt::format("history: could not write history.json in {}: {}",
                                       folder_.string(), *error));
        }
    }
}

std::array<std::int64_t, 5> TrackHistory::listStamp() const {
    struct stat facts {};
    // A failed stat gives all zeros, which is also the initial stamp: a list absent before and
    // after counts as unchanged.
    if (::stat((folder_ / "history.json").c_str(), &facts) != 0) return {};
    return {static_cast<std::int64_t>(facts.st_dev), static_cast<std::int64_t>(facts.st_ino),
            static_cast<std::int64_t>(facts.st_size), facts.st_ctim.tv_sec, facts.st_ctim.tv_nsec};
}

void TrackHistory::refresh() {
    if (listStamp() == stamp_) return;
    // A folder missing at opening stays as it was unless this history makes it.
    if (openedMissing_ && !folderExists(folder_)) return;
    adopt(load(folder_));
}

bool TrackHistory::isAvailable() const { return writable(); }

bool TrackHistory::writable() const {
    // A folder that was missing at opening may since have come back with a list this history
    // never read; writing the empty one over it would lose every entry.
    if (openedMissing_) return createIfMissing_ && !folderExists(folder_);
    // Here the folder was there at opening or has been written by this history since, so
    // createIfMissing_ is enough even when the folder has gone in the meantime; save makes it
    // again.
    return createIfMissing_ || folderExists(folder_);
}

std::optional<std::string> TrackHistory::makeFolder() {
    // openedMissing_ is left alone on this path: a folder that is already there may hold a list
    // that was not read, and only making the folder here clears the flag.
    if (folderExists(folder_)) return std::nullopt;
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) return error.message();
    openedMissing_ = false;
    return std::nullopt;
}

std::optional<std::string> TrackHistory::saveGuarded() {
    if (mustKeepStored_) {
        // The stored list could not be read, or not copied aside: it is copied aside now or not
        // written over at all, since it may hold what the rebuilt list lacks.
        const fs::path stored = folder_ / "history.json";
        // With no stored file left there is nothing to protect, and the save can go ahead.
        if (!isThere(stored)) {
            mustKeepStored_ = false;
        } else {
            const CopyAside aside = copyAside(stored);
            // mustKeepStored_ stays set on this failure, so the next save tries the copy again
            // before it writes.
            if (!aside.copy) {
                return "the list there could not be read and no copy of it could be kept (" +
                       aside.error + "), so it is left as it is";
            }
            mustKeepStored_ = false;
            logging::note(fmt::format("history: {} is kept as {} before the list is written again",
                                      stored.string(), aside.copy->string()));
        }
    }
    if (auto error = save(index_, folder_, printed_)) return error;
    // Stamped anew after the write; otherwise the next refresh() would take this history's own
    // save for another process's change and load the list again.
    stamp_ = listStamp();
    openedMissing_ = false;
    return std::nullopt;
}

// The change in memory stays whatever happens here. A history that is not writable returns without
// a log line, and a failed save is logged but not reported to the caller.
void TrackHistory::persist() {
    if (!writable()) return;
    if (const auto error = saveGuarded()) {
        logging::error(
            fmt::format("history: could not write history.json in {}: {}; the change is lost when "
                        "the app closes",
                        folder_.string(), *error));
    }
}

// The sort is stable, so entries with the same start keep their present order.
void TrackHistory::sortEntries() {
    std::stable_sort(
        index_.entries.begin(), index_.entries.end(),
        [](const HistoryEntry& a, const HistoryEntry& b) { return a.start < b.start; });
}

// Goes by the entries as they stand now, so it has to run after entries are dropped and before the
// list is saved. A group that loses its last member stays, empty.
void TrackHistory::dropLostMembers() {
    if (!index_.groups) return;
    std::unordered_set<std::string> ids;
    for (const HistoryEntry& entry : index_.entries) ids.insert(entry.id);
    for (HistoryGroup& group : *index_.groups)
        std::erase_if(group.members, [&](const std::string& id) { return !ids.contains(id); });
}

std::vector<HistoryGroup> TrackHistory::groups() const {
    if (!index_.groups) return {};
    std::vector<std::pair<std::string, const HistoryGroup*>> keyed;
    keyed.reserve(index_.groups->size());
    // Each name is lower-cased once here instead of in every comparison. The pointers stay valid
    // because the groups are not changed before they are copied out.
    for (const HistoryGroup& group : *index_.groups)
        keyed.emplace_back(lowered(group.name), &group);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HistoryGroup> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [name, group] : keyed) sorted.push_back(*group);
    return sorted;
}

std::optional<HistoryGroup> TrackHistory::makeGroup(std::string_view name) {
    const std::string text = groupName(name);
    if (text.empty()) return std::nullopt;
    if (!index_.groups) index_.groups.emplace();
    const std::string key = lowered(text);
    for (const HistoryGroup& group : *index_.groups) {
        // A name already in use gives the group that has it, unchanged and without a save: asking
        // for "Alps" when "alps" exists returns "alps".
        if (lowered(group.name) == key) return group;
    }
    HistoryGroup group{newGroupId(), text, {}};
    index_.groups->push_back(group);
    persist();
    return group;
}

bool TrackHistory::renameGroup(std::string_view id, std::string_view name) {
    const std::string text = groupName(name);
    if (!index_.groups || text.empty()) return false;
    const std::string key = lowered(text);
    HistoryGroup* target = nullptr;
    for (HistoryGroup& group : *index_.groups) {
        // The group's own name is no clash, so "alps" can become "Alps". The loop goes on after
        // finding the target because a clash may come later in the list; the name is set only once
        // all groups have been checked.
        if (group.id != id && lowered(group.name) == key) return false;
        if (group.id == id && target == nullptr) target = &group;
    }
    if (target == nullptr) return false;
    target->name = text;
    persist();
    return true;
}

void TrackHistory::deleteGroup(std::string_view id) {
    if (!index_.groups) return;
    // An unknown id erases nothing and so causes no write.
    if (std::erase_if(*index_.groups, [&](const HistoryGroup& g) { return g.id == id; }) > 0)
        persist();
}

void TrackHistory::addToGroup(std::span<const std::string> ids, std::string_view id) {
    if (!index_.groups) return;
    const auto group = std::find_if(index_.groups->begin(), index_.groups->end(),
                                    [&](const HistoryGroup& g) { return g.id == id; });
    if (group == index_.groups->end()) return;
    // These views point into the ids of index_.entries, which must not change while the set is in
    // use.
    std::unordered_set<std::string_view> known;
    known.reserve(index_.entries.size());
    for (const HistoryEntry& entry : index_.entries) known.insert(entry.id);
    // Holds copies, not views: push_back below may move the group's strings to new storage.
    std::unordered_set<std::string> members(group->members.begin(), group->members.end());
    bool appended = false;
    for (const std::string& entryId : ids) {
        // Since each added id also goes into the set, repeats within the request are skipped too:
        // for {a, a, x} with x no entry, a is appended once.
        if (!known.contains(entryId) || members.contains(entryId)) continue;
        members.insert(entryId);
        group->members.push_back(entryId);
        appended = true;
    }
    if (appended) persist();
}

void TrackHistory::removeFromGroup(const std::set<std::string>& ids, std::string_view id) {
    if (!index_.groups) return;
    const auto group = std::find_if(index_.groups->begin(), index_.groups->end(),
                                    [&](const HistoryGroup& g) { return g.id == id; });
    if (group == index_.groups->end()) return;
    if (std::erase_if(group->members, [&](const std::string& m) { return ids.contains(m); }) > 0)
        persist();
}

std::uint64_t TrackHistory::remove(const std::set<std::string>& ids, const ToTrash& toTrash) {
    std::uint64_t dropped = 0;
    std::vector<HistoryEntry> kept;
    kept.reserve(index_.entries.size());
    for (HistoryEntry& entry : index_.entries) {
        if (!ids.contains(entry.id)) {
            kept.push_back(std::move(entry));
            continue;
        }
        const fs::path path = folder_ / entry.file;
        // An entry whose file is already gone is dropped without calling toTrash.
        if (isThere(path)) {
            if (const auto error = toTrash(path)) {
                logging::error(fmt::format(
                    "history: could not move {} to the bin: {}; it stays in the history",
                    entry.file, *error));
                // The entry keeps its place among the others. With three ids asked for and one
                // failed move, two entries go and the result is 2.
                kept.push_back(std::move(entry));
                continue;
            }
        }
        ++dropped;
    }
    // Has to come before the early return: the loop has moved the kept entries out of
    // index_.entries, so leaving now would lose them even when nothing was dropped.
    index_.entries = std::move(kept);
    if (dropped == 0) return 0;
    dropLostMembers();
    persist();
    return dropped;
}

}  // namespace pathwright::core::history
