// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "device/device_records.h"
#include "device/gps_session.h"
#include "operations/device_operations.h"
#include "service/topic_log.h"
#include "service/unit_opener.h"
#include "service/volume_ejector.h"
#include "support/serial_queue.h"
#include "support/task_failure.h"

namespace pathwright::kit {

/// The app's only way to a unit. Every operation runs on the service's own thread, one at a time
/// in the order submitted, between the unit's opening and its release, and under an advisory lock
/// shared by every Pathwright process of the user. Each operation comes in two forms: one gives a
/// future, for the command line; the other calls a completion once, on the service's thread,
/// after the body, for code that must not wait. An operation's failure is its value's error. A
/// fault thrown by a body comes out of the future's get(), or is logged once with the
/// operation's name and given to the completion as a failed value.
class DeviceService {
  public:
    using NamedData = DeviceOperations::NamedData;
    using Progress = GPSSession::Progress;
    using MapProgress = DeviceOperations::MapProgress;
    template <class T>
    using Done = std::function<void(Result<T>)>;
    template <class T>
    using Body = std::function<Result<T>(GPSSession&)>;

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
    std::future<Result<T>> perform(Body<T> body);
    /// Runs the body on the open unit, then done; the operation's name is what a fault logs.
    template <class T>
    void perform(std::string operation, Body<T> body, Done<T> done);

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

    /// The same operations, each calling done once on the service's thread.
    void snapshot(std::optional<std::set<std::string>> archiveKnown, Done<DeviceSnapshot> done);
    void upload(std::vector<NamedData> files, std::vector<DeviceFile> replacing,
                std::optional<std::uint32_t> storage, Done<void> done);
    void deleteFiles(std::vector<DeviceFile> files, Done<void> done);
    void replace(DeviceFile file, std::string name, std::vector<std::uint8_t> data,
                 Done<void> done);
    void sendMap(std::filesystem::path url, std::string name, std::optional<std::uint32_t> storage,
                 MapProgress progress, Done<void> done);
    void backUpMap(DeviceFile file, Progress progress, Done<std::filesystem::path> done);
    void deleteMap(DeviceFile file, Progress progress, Done<std::filesystem::path> done);
    void eject(std::vector<std::filesystem::path> volumes, Done<void> done);

    /// Empties the log memory after the work already submitted; returns at once.
    void forgetLogged();

    /// The failed value a completion gets for a body that threw.
    static DeviceError faultError(const TaskFailure& failure);

  private:
    /// The body on the open unit, under the lock.
    Result<void> withUnit(const UnitOpener::Body& body);
    template <class T>
    std::function<Result<T>()> onUnit(Body<T> body);
    /// The job, with what it throws logged under the operation's name and given as a failure.
    template <class T>
    std::function<Result<T>()> guarded(std::string operation, std::function<Result<T>()> job);
    DeviceOperations operations(GPSSession& session) const;

    Body<DeviceSnapshot> snapshotBody(std::optional<std::set<std::string>> archiveKnown);
    Body<void> uploadBody(std::vector<NamedData> files, std::vector<DeviceFile> replacing,
                          std::optional<std::uint32_t> storage);
    Body<void> deleteBody(std::vector<DeviceFile> files);
    Body<void> replaceBody(DeviceFile file, std::string name, std::vector<std::uint8_t> data);
    Body<void> sendMapBody(std::filesystem::path url, std::string name,
                           std::optional<std::uint32_t> storage, MapProgress progress);
    Body<std::filesystem::path> backUpMapBody(DeviceFile file, Progress progress);
    Body<std::filesystem::path> deleteMapBody(DeviceFile file, Progress progress);
    std::function<Result<void>()> ejectJob(std::vector<std::filesystem::path> volumes);

    Parts parts_;
    TopicLog topics_;
    /// Last, so it finishes its jobs while what they use is still there.
    SerialQueue queue_;
};

template <class T>
std::function<Result<T>()> DeviceService::onUnit(Body<T> body) {
    return [this, body = std::move(body)]() -> Result<T> {
        std::optional<Result<T>> result;
        Result<void> done = withUnit([&](GPSSession& session) -> Result<void> {
            result.emplace(body(session));
            if (!*result) return result->error();
            return {};
        });
        if (!done) return Result<T>(std::move(done).error());
        return std::move(*result);
    };
}

template <class T>
std::function<Result<T>()> DeviceService::guarded(std::string operation,
                                                  std::function<Result<T>()> job) {
    return [this, operation = std::move(operation), job = std::move(job)]() -> Result<T> {
        try {
            return job();
        } catch (...) {
            const TaskFailure failure = TaskFailure::caught("device service: " + operation);
            parts_.log.error(failure.line());
            return faultError(failure);
        }
    };
}

template <class T>
std::future<Result<T>> DeviceService::perform(Body<T> body) {
    return queue_.submit(onUnit<T>(std::move(body)));
}

template <class T>
void DeviceService::perform(std::string operation, Body<T> body, Done<T> done) {
    queue_.submit(guarded<T>(std::move(operation), onUnit<T>(std::move(body))), std::move(done));
}

}  // namespace pathwright::kit
