// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "history/history_records.h"

namespace pathwright::core::history {

/// How loading found history.json.
enum class ListState {
    absent,      ///< not there
    read,        ///< read and valid
    unreadable,  ///< there but not read (a read error) or not a valid list
};

struct Loaded {
    Index index;
    bool changed = false;  ///< reconciling with the folder changed the list
    ListState state = ListState::absent;
    std::string problem;  ///< why the list could not be read (unreadable only)
    /// The stored list must not be written over: it could not be read, or could not be set aside.
    bool mustKeepStored = false;
};

/// Reads history.json of the folder and reconciles it with the GPX files beside it.
Loaded load(const std::filesystem::path& folder);

/// Writes history.json (the folder made when missing); gives the error.
std::optional<std::string> save(const Index& index, const std::filesystem::path& folder);
/// The same, printing into `buffer`, which is kept for the next save.
std::optional<std::string> save(const Index& index, const std::filesystem::path& folder,
                                std::string& buffer);

/// The folder exists as a folder.
bool folderExists(const std::filesystem::path& folder);

/// The id of a recording: "{start stamp}@{lat:.3},{lon:.3}".
std::string key(const Instant& start, double lat, double lon);

/// The one rule of what a recording worth keeping is: the file's first track, at least two timed
/// points a minute apart and 50 m long. Logs why the text could not be read.
std::optional<HistoryEntry> entryFor(std::string_view bytes, std::string_view source,
                                     const Instant& now);

/// The system clock's time.
Instant currentTime();

/// "{nanoseconds since 1970}-{pid}-{counter}" in lower-case hexadecimal.
std::string newGroupId();

/// Names equal once both are lower-cased (full Unicode).
bool sameName(std::string_view a, std::string_view b);

/// Full Unicode lower case of UTF-8 text.
std::string lowered(std::string_view text);

/// Moves a file to the Trash; gives the error.
using ToTrash = std::function<std::optional<std::string>(const std::filesystem::path&)>;

/// One file handed to keep: its bytes and where it came from.
struct Item {
    std::string_view bytes;
    std::string source;
};

/// What keep did, summed over its items.
struct Outcome {
    std::vector<HistoryEntry> added;
    std::uint64_t grown = 0;
    std::uint64_t known = 0;
    /// The id of the entry each known outing matched, so a caller that kept several files can
    /// tell an outing kept before from one a file before it in the same batch gave.
    std::vector<std::string> knownIDs;
    std::uint64_t unrecorded = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t unavailable = 0;
    /// Per item: every outing worth keeping is in the history now, so the file need not be read
    /// again.
    std::vector<bool> taken;
};

/// One opened history folder and its index.
class TrackHistory {
  public:
    /// Loads and reconciles; saves at once when that changed the list. Never fails.
    TrackHistory(std::filesystem::path folder, bool createIfMissing);

    const std::filesystem::path& folder() const { return folder_; }
    /// The folder can take changes: create-if-missing, or the folder is there (and was there when
    /// the history was opened, so its list was really read).
    bool isAvailable() const;

    const std::vector<HistoryEntry>& entries() const { return index_.entries; }
    const std::unordered_set<std::string>& seenArchive() const { return seenSet_; }
    /// The groups by lower-cased name, equal names in the order made.
    std::vector<HistoryGroup> groups() const;

    Outcome keep(std::span<const Item> items, const Instant& now);
    /// A file name in the folder that no entry has (ignoring case) and nothing holds.
    std::string freeName(const HistoryEntry& entry) const;
    /// Keeps a track made from others; gives the entry or the sentence why not.
    std::variant<HistoryEntry, std::string> addMade(std::string_view bytes,
                                                    std::span<const std::string> madeFrom,
                                                    const Instant& now);
    void markSeen(std::span<const std::string> keys);

    std::optional<HistoryGroup> makeGroup(std::string_view name);
    bool renameGroup(std::string_view id, std::string_view name);
    void deleteGroup(std::string_view id);
    void addToGroup(std::span<const std::string> ids, std::string_view id);
    void removeFromGroup(const std::set<std::string>& ids, std::string_view id);
    /// Moves the entries' files to the Trash and drops them; gives how many were dropped.
    std::uint64_t remove(const std::set<std::string>& ids, const ToTrash& toTrash);

    /// Loads the list again when history.json is no longer the file this history last read or
    /// wrote (another process changed it), so a change starts from what is stored. Called with
    /// the list's lock between processes held.
    void refresh();

  private:
    /// Takes a loaded list as this history's and notes which file it came from.
    void adopt(Loaded loaded);
    /// The identity of history.json now: device, inode, size and change time; zeros when absent.
    std::array<std::int64_t, 5> listStamp() const;
    /// Whether changes may reach the folder now (see isAvailable).
    bool writable() const;
    /// Makes the folder for a first write; gives the error.
    std::optional<std::string> makeFolder();
    /// Saves after a change; failures are logged.
    void persist();
    /// Saves unless the stored list must be kept; gives the error of the save.
    std::optional<std::string> saveGuarded();
    void sortEntries();
    void dropLostMembers();
    HistoryEntry* findRecording(const std::string& id);
    bool keepOuting(const std::string& outing, const std::string& source, const Instant& now,
                    Outcome& outcome, bool& gaveEntry);

    std::filesystem::path folder_;
    bool createIfMissing_ = false;
    /// The folder was not there at opening: its list was never read, so nothing is written into
    /// it unless this history makes the folder itself.
    bool openedMissing_ = false;
    bool mustKeepStored_ = false;
    Index index_;
    std::unordered_set<std::string> seenSet_;
    std::array<std::int64_t, 5> stamp_{};
    std::string printed_;  // the last list saved, its room kept for the next save
};

/// Moves the history of `source` into `target`, merging it with the history there; gives the
/// number of track files moved or the sentence for the user.
std::variant<std::uint64_t, std::string> moveHistory(const std::filesystem::path& source,
                                                     const std::filesystem::path& target,
                                                     bool removeEmpty, const ToTrash& toTrash);

/// Renames, or copies and deletes across volumes; never replaces a file at `to`. Gives the error.
std::optional<std::string> moveFile(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

/// Deletes the folder's history.json; a failure other than "not there" is logged.
void removeList(const std::filesystem::path& folder);

}  // namespace pathwright::core::history
