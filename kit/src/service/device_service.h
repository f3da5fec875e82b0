#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/device_error.h"
#include "device/device_records.h"
#include "device/gps_session.h"
#include "operations/device_operations.h"
#include "service/topic_log.h"
#include "service/unit_opener.h"
#include "service/volume_ejector.h"

namespace pathwright::kit {

/// The app's only way to a unit. Every operation runs on the service's own thread, one at a time
/// in the order submitted, between the unit's opening and its release, and under an advisory lock
/// shared by every Pathwright process of the user. Each operation gives a future; Qt code waits
/// for it off the main thread and posts the result back. An operation's failure is its value's
/// error; a fault thrown by a body comes out of the future's get().
class DeviceService {
  public:
    using NamedData = DeviceOperations::NamedData;
    using Progress = GPSSession::Progress;
    using MapProgress = DeviceOperations::MapProgress;

    /// What the service is built from; the program's own come from parts().
    struct Parts {
        std::unique_ptr<UnitOpener> opener;
        std::unique_ptr<VolumeEjector> ejector;
        std::filesystem::path backups;
        /// The file locked around each operation; none: no lock.
        std::optional<std::filesystem::path> lockFile;
        DeviceLog log = DeviceLog::silent();
        /// Told of the unit every snapshot reads.
        std::function<void(const DeviceIdentity&)> sawGPS;
        /// Where scratch folders go: the system's temporary folder when empty.
        std::filesystem::path temporary;
        /// How long an operation waits for another run's lock before it fails.
        std::chrono::milliseconds lockLimit = std::chrono::minutes(2);
        /// Called once when the lock is not free after a second (or half the limit, if less).
        std::function<void()> waiting;
        /// The program's: libmtp, the drives, UDisks2, $XDG_RUNTIME_DIR/pathwright-device.lock
        /// (/tmp/pathwright-device-UID.lock without it), a lock limit from
        /// PATHWRIGHT_LOCK_WAIT (seconds) or two minutes.
        static Parts system();
    };

    /// The one instance of the program, made on first use.
    static DeviceService& shared();
    /// $XDG_DATA_HOME/Pathwright/Backups: every copy of a file replaced or deleted on a unit.
    static std::filesystem::path backupDirectory();

    explicit DeviceService(Parts parts);
    /// Sets what is called when an operation has to wait for another run's lock; call before
    /// the first operation.
    void onWaiting(std::function<void()> waiting) { parts_.waiting = std::move(waiting); }
    /// Finishes the work already submitted.
    ~DeviceService();
    DeviceService(const DeviceService&) = delete;
    DeviceService& operator=(const DeviceService&) = delete;

    /// Runs the body on the open unit.
    template <class T>
    std::future<Result<T>> perform(std::function<Result<T>(GPSSession&)> body);

    /// Reads the whole unit; the archive only when the keys the history kept are given.
    std::future<Result<DeviceSnapshot>> snapshot(
        std::optional<std::set<std::string>> archiveKnown = std::nullopt);
    std::future<Result<void>> upload(std::vector<NamedData> files,
                                     std::vector<DeviceFile> replacing,
                                     std::optional<std::uint32_t> storage);
    std::future<Result<void>> deleteFiles(std::vector<DeviceFile> files);
    std::future<Result<void>> replace(DeviceFile file, std::string name,
                                      std::vector<std::uint8_t> data);
    /// The progress functions are called on the service's thread.
    std::future<Result<void>> sendMap(std::filesystem::path url, std::string name,
                                      std::optional<std::uint32_t> storage,
                                      MapProgress progress = {});
    std::future<Result<std::filesystem::path>> backUpMap(DeviceFile file, Progress progress = {});
    std::future<Result<std::filesystem::path>> deleteMap(DeviceFile file, Progress progress = {});
    /// Unmounts the unit's volumes, cards first, and powers the unit off; opens no session.
    std::future<Result<void>> eject(std::vector<std::filesystem::path> volumes);
    /// Empties the log memory after the work already submitted; returns at once.
    void forgetLogged();

  private:
    void submit(std::function<void()> job);
    void work();
    /// The body on the open unit, under the lock.
    Result<void> withUnit(const UnitOpener::Body& body);
    DeviceOperations operations(GPSSession& session) const;

    Parts parts_;
    TopicLog topics_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

template <class T>
std::future<Result<T>> DeviceService::perform(std::function<Result<T>(GPSSession&)> body) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    submit([this, promise, body = std::move(body)] {
        try {
            std::optional<Result<T>> result;
            Result<void> done = withUnit([&](GPSSession& session) -> Result<void> {
                result.emplace(body(session));
                if (!*result) return result->error();
                return {};
            });
            if (!done) {
                promise->set_value(Result<T>(std::move(done).error()));
            } else {
                promise->set_value(std::move(*result));
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

}  // namespace pathwright::kit
