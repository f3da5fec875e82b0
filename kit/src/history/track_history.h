#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/result.h"
#include "bridge/bridge.h"
#include "history/history_records.h"

namespace pathwright::kit {

/// One history folder opened in the core, with a mirror of its state that every answer replaces.
/// The operations run one at a time, in the order asked, on the instance's own thread; each gives
/// a future that the caller waits for off the main thread. None of them throws: a failed call is
/// logged and gives its fallback value.
class TrackHistory {
  public:
    /// What taking recorded files did, summed over the files.
    struct Outcome {
        std::vector<HistoryEntry> added;
        std::int64_t grown = 0;
        std::int64_t known = 0;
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
    template <class T>
    std::future<T> queued(std::function<T()> body);
    /// Sends the command with the handle; none when there is none or the call failed (logged).
    std::optional<Json> change(const std::string& command, Bridge::Arguments arguments,
                               const std::vector<std::uint8_t>* bytes);
    void replaceState(const Json& state);
    void work();

    std::filesystem::path directory_;
    bool createIfMissing_;
    std::optional<std::int64_t> handle_;
    State state_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

template <>
struct Codec<TrackHistory::State> {
    static TrackHistory::State decode(const Json& value);
};

}  // namespace pathwright::kit
