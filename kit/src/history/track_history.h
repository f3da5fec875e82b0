// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "bridge/bridge.h"
#include "history/history_records.h"
#include "support/serial_queue.h"
#include "support/task_failure.h"

namespace pathwright::kit {

/// One history folder opened in the core, with a mirror of its state that every answer replaces.
/// The operations run one at a time, in the order asked, on the instance's own thread. Each comes
/// in two forms: one gives a future, the other calls a completion once, on that thread, after the
/// body. A failed call is logged and gives its fallback value; a fault thrown by a body comes out
/// of the future, or is logged once with the command's name and given to the completion as a
/// failed value.
class TrackHistory {
  public:
    template <class T>
    using Done = std::function<void(base::Result<T, TaskFailure>)>;

    /// What taking recorded files did, summed over the files.
    struct Outcome {
        std::vector<HistoryEntry> added;
        std::int64_t grown = 0;
        std::int64_t known = 0;  ///< in the history before this call
        /// Met again after a file before it in the same call gave or matched it: one recording
        /// in two files, such as the unit's current track and its archive.
        std::int64_t repeated = 0;
        std::int64_t unrecorded = 0;
        std::int64_t unreadable = 0;
        std::int64_t unavailable = 0;
        /// Per file handed in: the core has every outing of it, so its archive key may be marked
        /// seen. False for a file that was not sent or not answered.
        std::vector<bool> taken;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    /// One recorded file and where it came from.
    struct File {
        std::vector<std::uint8_t> data;
        std::string source;
    };

    /// Moving a history failed; the text is the sentence for the user.
    class MoveError : public std::exception {
      public:
        explicit MoveError(std::string text) : text_(std::move(text)) {}
        const std::string& description() const { return text_; }
        const char* what() const noexcept override { return text_.c_str(); }

      private:
        std::string text_;
    };

    /// Opens the folder in the core (history.open); a failure leaves the instance without a
    /// handle for its whole life.
    TrackHistory(std::filesystem::path directory, bool createIfMissing);
    /// Closes the history in the core after the operations already asked.
    ~TrackHistory();
    TrackHistory(const TrackHistory&) = delete;
    TrackHistory& operator=(const TrackHistory&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    bool createIfMissing() const { return createIfMissing_; }

    /// Asks the core again (refreshing the whole mirror).
    std::future<bool> isAvailable();
    std::future<std::vector<HistoryEntry>> entries();
    std::future<std::set<std::string>> seenArchive();
    std::future<std::vector<HistoryGroup>> groups();
    /// The entry's file in the folder; no call.
    std::filesystem::path url(const HistoryEntry& entry) const { return directory_ / entry.file; }

    std::future<std::optional<HistoryGroup>> makeGroup(std::string name);
    std::future<bool> renameGroup(std::string id, std::string name);
    std::future<void> deleteGroup(std::string id);
    std::future<void> add(std::vector<std::string> ids, std::string group);
    std::future<void> remove(std::set<std::string> ids, std::string group);
    /// One history.keep per file, in order.
    std::future<Outcome> keep(std::vector<File> files, SystemTime now);
    std::future<std::variant<HistoryEntry, BridgeError>> addMade(std::vector<std::uint8_t> gpx,
                                                                 std::vector<std::string> madeFrom,
                                                                 SystemTime now);
    std::future<void> markSeen(std::vector<std::string> keys);
    /// Removes the entries (their files go to the Trash); gives how many.
    std::future<std::int64_t> remove(std::set<std::string> ids);

    /// The same operations, each calling done once on the history's thread.
    void isAvailable(Done<bool> done);
    void entries(Done<std::vector<HistoryEntry>> done);
    void seenArchive(Done<std::set<std::string>> done);
    void groups(Done<std::vector<HistoryGroup>> done);
    void makeGroup(std::string name, Done<std::optional<HistoryGroup>> done);
    void renameGroup(std::string id, std::string name, Done<bool> done);
    void deleteGroup(std::string id, Done<void> done);
    void add(std::vector<std::string> ids, std::string group, Done<void> done);
    void remove(std::set<std::string> ids, std::string group, Done<void> done);
    void keep(std::vector<File> files, SystemTime now, Done<Outcome> done);
    void addMade(std::vector<std::uint8_t> gpx, std::vector<std::string> madeFrom, SystemTime now,
                 Done<std::variant<HistoryEntry, BridgeError>> done);
    void markSeen(std::vector<std::string> keys, Done<void> done);
    void remove(std::set<std::string> ids, Done<std::int64_t> done);

    /// "{name}|{size}", made here when the core cannot be asked.
    static std::string archiveKey(const std::string& name, std::uint64_t size);
    /// Moves a history folder into another; gives how many tracks moved. A core that cannot be
    /// asked is a MoveError with its text.
    static base::Result<std::int64_t, MoveError> move(const std::filesystem::path& from,
                                                      const std::filesystem::path& to,
                                                      bool removeEmpty);
    /// The pause that cuts a recording, and the most points of a drawn line (asked once).
    static double gap();
    static std::int64_t drawnPoints();

    /// The mirrored state.
    struct State {
        bool available = false;
        std::vector<HistoryEntry> entries;
        std::vector<std::string> seen;
        std::vector<HistoryGroup> groups;
    };

  private:
    /// One operation: the command a fault is logged under, and its body.
    template <class T>
    struct Call {
        std::string command;
        std::function<T()> body;
    };
    template <class T>
    std::future<T> queued(Call<T> call);
    template <class T>
    void queued(Call<T> call, Done<T> done);

    Call<bool> availableCall();
    Call<std::vector<HistoryEntry>> entriesCall();
    Call<std::set<std::string>> seenCall();
    Call<std::vector<HistoryGroup>> groupsCall();
    Call<std::optional<HistoryGroup>> makeGroupCall(std::string name);
    Call<bool> renameGroupCall(std::string id, std::string name);
    Call<void> deleteGroupCall(std::string id);
    Call<void> addCall(std::vector<std::string> ids, std::string group);
    Call<void> removeFromGroupCall(std::set<std::string> ids, std::string group);
    Call<Outcome> keepCall(std::vector<File> files, SystemTime now);
    Call<std::variant<HistoryEntry, BridgeError>> addMadeCall(std::vector<std::uint8_t> gpx,
                                                              std::vector<std::string> madeFrom,
                                                              SystemTime now);
    Call<void> markSeenCall(std::vector<std::string> keys);
    Call<std::int64_t> removeCall(std::set<std::string> ids);

    /// Sends the command with the handle; none when there is none or the call failed (logged).
    std::optional<Json> change(const std::string& command, Bridge::Arguments arguments,
                               const std::vector<std::uint8_t>* bytes);
    void replaceState(const Json& state);

    std::filesystem::path directory_;
    bool createIfMissing_;
    std::optional<std::int64_t> handle_;
    State state_;
    /// Made once the history is open; emptied before it is closed.
    std::unique_ptr<SerialQueue> queue_;
};

template <>
struct Codec<TrackHistory::State> {
    static TrackHistory::State decode(const Json& value);
};

}  // namespace pathwright::kit
