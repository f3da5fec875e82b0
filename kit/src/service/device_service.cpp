// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/device_service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "log/device_log_app.h"
#include "log/last_gps.h"
#include "service/device_snapshot.h"
#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

// Held for one operation. A second Pathwright process waits for it, says so after a moment, and
// gives up at the limit rather than hang for good behind a run that never ends.
class UnitLock {
  public:
    // Ends in one of three ways: the lock is held, the run goes on without one (no lock file set,
    // or trouble with it), or the limit has passed. Trouble with the lock is logged and not
    // thrown, so the caller has to ask timedOut() before it touches the unit.
    UnitLock(const DeviceService::Parts& parts) {
        const auto& file = parts.lockFile;
        if (!file) return;
        std::error_code ignored;
        // A failure here needs no handling of its own, because the open below then fails as well
        // and is logged with its reason.
        std::filesystem::create_directories(file->parent_path(), ignored);
        // The fallback lies in /tmp, where anyone may put a link or a file of that name first.
        fd_ = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            parts.log.error("device lock " + file->string() + " could not be opened: " +
                            std::strerror(errno) + "; working without it");
            return;
        }
        struct stat info {};
        // The check looks at the open descriptor and not at the path, so it describes the very
        // file that flock will take, even if the name is changed meanwhile. Only a regular file
        // owned by the effective user passes.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            parts.log.error("device lock " + file->string() +
                            " is not a file of this user; working without it");
            ::close(fd_);
            // Without this the destructor would close the same number again, and by then it could
            // belong to another file.
            fd_ = -1;
            return;
        }
        using Clock = std::chrono::steady_clock;
        // A steady clock keeps the wait right when the system time is changed while it runs.
        const auto started = Clock::now();
        // The notice comes after one second, or after half the limit when that is shorter: a limit
        // of two minutes gives 1 s, and one of 500 ms gives 250 ms.
        const auto notice =
            std::min<std::chrono::milliseconds>(std::chrono::seconds(1), parts.lockLimit / 2);
        bool told = false;
        for (;;) {
            // LOCK_NB makes a busy lock return at once, so the loop can watch the time itself. The
            // lock belongs to this opening of the file, so two UnitLocks in one process keep each
            // other out just as two processes do.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            // A signal cut the call short, which says nothing about the lock, so it is tried again
            // without a pause.
            if (errno == EINTR) continue;
            // Only EWOULDBLOCK means that someone else holds the lock. Waiting would not cure
            // other errors, such as a file system without locks, so the run goes on and the
            // descriptor stays open until the destructor.
            if (errno != EWOULDBLOCK) {
                parts.log.error("device lock " + file->string() + " could not be taken: " +
                                std::strerror(errno) + "; working without it");
                return;
            }
            const auto waited = Clock::now() - started;
            // Comes after the attempt, so even a limit of 0 gets one try: if the lock is busy, the
            // user is told and the run gives up without sleeping.
            if (waited >= parts.lockLimit) {
                // A run that gives up has waited, even when a busy machine let the limit pass
                // before the notice came due: the user hears of the wait before the failure.
                if (!told && parts.waiting) parts.waiting();
                timedOut_ = true;
                parts.log.error(
                    "device lock " + file->string() + " still held by another run after " +
                    std::to_string(parts.lockLimit.count()) + " ms; not waiting longer");
                return;
            }
            // `told` keeps the notice to one for each wait. The callback runs on the thread that
            // is waiting for the lock, so a slow one delays the next attempt.
            if (!told && waited >= notice) {
                told = true;
                if (parts.waiting) parts.waiting();
            }
            // Sets the pace of the attempts: a lock that becomes free is noticed about 20 ms later
            // at most, without keeping a processor busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~UnitLock() {
        // Closing the descriptor releases the lock. The file itself stays: if it were removed, one
        // run could lock the old file while another locks a new one under the same name.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would share the descriptor, and the first of the two to go would release the lock
    // under the other.
    UnitLock(const UnitLock&) = delete;
    UnitLock& operator=(const UnitLock&) = delete;

    /// Another run held the lock for the whole limit.
    bool timedOut() const { return timedOut_; }
    static DeviceError busy() {
        return DeviceError::failed(
            "Another Pathwright run is still working with the GPS. Try again when it has "
            "finished.");
    }

  private:
    // -1 while no file is open. An open descriptor does not prove that the lock is held, since it
    // also stays open after a timeout or a flock error.
    int fd_ = -1;
    bool timedOut_ = false;
};

// An unset or empty variable gives the default of two minutes, and so does a value that cannot be
// used.
std::chrono::milliseconds lockLimitSetting() {
    const char* given = std::getenv("PATHWRIGHT_LOCK_WAIT");
    if (given && *given) {
        char* end = nullptr;
        const double seconds = std::strtod(given, &end);
        // The whole text must be a number of seconds from 0 to under one day: "2.5" gives 2500 ms
        // and "0" means no waiting, while "10s", "-1" and "86400" fall through to the default. The
        // upper bound also keeps the conversion to milliseconds well within range.
        if (end && *end == '\0' && seconds >= 0 && seconds < 86400)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::minutes(2);
}

// Wraps a result that is already known in a future whose get() returns at once. The promise may
// end here because the future keeps the shared state alive.
template <class T>
std::future<Result<T>> ready(Result<T> value) {
    std::promise<Result<T>> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace

// Gathers the parts for real use. The /tmp name carries the effective user id, for example
// pathwright-device-1000.lock, because UnitLock refuses a file owned by another user. `temporary`
// is not set here, and operations() allows for an empty one.
DeviceService::Parts DeviceService::Parts::system() {
    Parts parts;
    parts.opener = std::make_unique<SystemUnitOpener>(SystemUnitOpener::Steps::system());
    parts.ejector = udisksEjector();
    parts.backups = backupDirectory();
    // Without a runtime folder (sudo, cron) runs still keep out of each other's way.
    if (const auto runtime = AppFolders::runtime())
        parts.lockFile = *runtime / "pathwright-device.lock";
    else
        parts.lockFile = std::filesystem::path("/tmp") /
                         ("pathwright-device-" + std::to_string(::geteuid()) + ".lock");
    parts.lockLimit = lockLimitSetting();
    parts.log = appDeviceLog();
    parts.sawGPS = [](const DeviceIdentity& identity) { LastGPS::save(identity); };
    return parts;
}

DeviceService& DeviceService::shared() {
    // Built on the first call, even when several threads arrive together. The lock limit is read
    // from the environment at that moment, so a later change of the variable has no effect on this
    // service.
    static DeviceService service(Parts::system());
    return service;
}

std::filesystem::path DeviceService::backupDirectory() { return AppFolders::backups(); }

// topics_ and queue_ read parts_, because the argument has been moved from by then; parts_ must
// therefore stay declared ahead of them in the class. The queue's handler owns a copy of the log
// and does not reach back into the service when a completion throws.
DeviceService::DeviceService(Parts parts)
    : parts_(std::move(parts)),
      topics_(parts_.log),
      queue_([log = parts_.log](std::exception_ptr thrown) {
          log.error(TaskFailure::of("device service: a completion", thrown).line());
      }) {}

DeviceService::~DeviceService() = default;

DeviceError DeviceService::faultError(const TaskFailure& failure) {
    return DeviceError::failed("The work with the GPS stopped on an unexpected fault: " +
                               failure.message);
}

Result<void> DeviceService::withUnit(const UnitOpener::Body& body) {
    // The lock needs a name so that it lasts until the function returns and covers the whole
    // session; an unnamed temporary would release it at once. It is taken before the session is
    // opened, and after a timeout the body is never run.
    const UnitLock lock(parts_);
    if (lock.timedOut()) return UnitLock::busy();
    return parts_.opener->withSession(body, topics_);
}

DeviceOperations DeviceService::operations(GPSSession& session) const {
    // Turns an empty path into none, so that DeviceOperations is not handed an empty path as if it
    // were a chosen folder.
    std::optional<std::filesystem::path> temporary;
    if (!parts_.temporary.empty()) temporary = parts_.temporary;
    return DeviceOperations(session, parts_.backups, parts_.log, temporary);
}

DeviceService::Body<DeviceSnapshot> DeviceService::snapshotBody(
    std::optional<std::set<std::string>> archiveKnown) {
    // The body runs later, when the caller's arguments may be gone, so it owns what it needs. It
    // holds the service only as a bare pointer, as the other bodies do, and must therefore run
    // while the service is alive.
    return [this, known = std::move(archiveKnown)](GPSSession& session) {
        SnapshotReader reader{topics_, parts_.temporary, parts_.sawGPS};
        return reader.read(session, known);
    };
}

DeviceService::Body<void> DeviceService::uploadBody(std::vector<NamedData> files,
                                                    std::vector<DeviceFile> replacing,
                                                    std::optional<std::uint32_t> storage) {
    // The captures are const inside the lambda, so the files are lent to upload() and not moved
    // out of the body. The operations object is made anew for the session in hand and lasts for
    // this one call.
    return [this, files = std::move(files), replacing = std::move(replacing),
            storage](GPSSession& s) { return operations(s).upload(files, replacing, storage); };
}

DeviceService::Body<void> DeviceService::deleteBody(std::vector<DeviceFile> files) {
    return [this, files = std::move(files)](GPSSession& s) {
        return operations(s).deleteFiles(files);
    };
}

DeviceService::Body<void> DeviceService::replaceBody(DeviceFile file, std::string name,
                                                     std::vector<std::uint8_t> data) {
    return [this, file = std::move(file), name = std::move(name), data = std::move(data)](
               GPSSession& s) { return operations(s).replace(file, name, data); };
}

DeviceService::Body<void> DeviceService::sendMapBody(std::filesystem::path url, std::string name,
                                                     std::optional<std::uint32_t> storage,
                                                     MapProgress progress) {
    // The progress callback moves into the body and is handed on from there, so whatever it refers
    // to must live until the operation has ended.
    return [this, url = std::move(url), name = std::move(name), storage,
            progress = std::move(progress)](GPSSession& s) {
        return operations(s).sendMap(url, name, storage, progress);
    };
}

DeviceService::Body<std::filesystem::path> DeviceService::backUpMapBody(DeviceFile file,
                                                                        Progress progress) {
    return [this, file = std::move(file), progress = std::move(progress)](GPSSession& s) {
        return operations(s).backUpMap(file, progress);
    };
}

DeviceService::Body<std::filesystem::path> DeviceService::deleteMapBody(DeviceFile file,
                                                                        Progress progress) {
    return [this, file = std::move(file), progress = std::move(progress)](GPSSession& s) {
        return operations(s).deleteMap(file, progress);
    };
}

std::function<Result<void>()> DeviceService::ejectJob(std::vector<std::filesystem::path> volumes) {
    // The choice is made when the job is built. Without an ejector the job only reports the error
    // and does not wait for the lock.
    if (!parts_.ejector)
        return [] {
            return Result<void>(DeviceError::failed("The GPS cannot be ejected from here."));
        };
    return [this, volumes = std::move(volumes)] {
        // Ejecting opens no session and so does not pass through withUnit; the job has to take the
        // lock itself, or the volumes could go while another run is working with the unit.
        const UnitLock lock(parts_);
        return lock.timedOut() ? Result<void>(UnitLock::busy())
                               : ejectVolumes(*parts_.ejector, volumes, topics_);
    };
}

std::future<Result<DeviceSnapshot>> DeviceService::snapshot(
    std::optional<std::set<std::string>> archiveKnown) {
    // The calls that return a future and those below that take a `done` share the same bodies, so
    // a change to the work belongs in the body function and reaches both.
    return perform<DeviceSnapshot>(snapshotBody(std::move(archiveKnown)));
}

std::future<Result<void>> DeviceService::upload(std::vector<NamedData> files,
                                                std::vector<DeviceFile> replacing,
                                                std::optional<std::uint32_t> storage) {
    return perform<void>(uploadBody(std::move(files), std::move(replacing), storage));
}

std::future<Result<void>> DeviceService::deleteFiles(std::vector<DeviceFile> files) {
    return perform<void>(deleteBody(std::move(files)));
}

std::future<Result<void>> DeviceService::replace(DeviceFile file, std::string name,
                                                 std::vector<std::uint8_t> data) {
    return perform<void>(replaceBody(std::move(file), std::move(name), std::move(data)));
}

std::future<Result<void>> DeviceService::sendMap(std::filesystem::path url, std::string name,
                                                 std::optional<std::uint32_t> storage,
                                                 MapProgress progress) {
    return perform<void>(
        sendMapBody(std::move(url), std::move(name), storage, std::move(progress)));
}

std::future<Result<std::filesystem::path>> DeviceService::backUpMap(DeviceFile file,
                                                                    Progress progress) {
    return perform<std::filesystem::path>(backUpMapBody(std::move(file), std::move(progress)));
}

std::future<Result<std::filesystem::path>> DeviceService::deleteMap(DeviceFile file,
                                                                    Progress progress) {
    return perform<std::filesystem::path>(deleteMapBody(std::move(file), std::move(progress)));
}

std::future<Result<void>> DeviceService::eject(std::vector<std::filesystem::path> volumes) {
    // Without an ejector the answer needs no turn on the queue.
    if (!parts_.ejector) return ready<void>(ejectJob({})());
    // With an ejector the job takes its turn behind the work already queued, whereas the early
    // answer above can arrive before that work has finished.
    return queue_.submit(ejectJob(std::move(volumes)));
}

void DeviceService::snapshot(std::optional<std::set<std::string>> archiveKnown,
                             Done<DeviceSnapshot> done) {
    perform<DeviceSnapshot>("snapshot", snapshotBody(std::move(archiveKnown)), std::move(done));
}

void DeviceService::upload(std::vector<NamedData> files, std::vector<DeviceFile> replacing,
                           std::optional<std::uint32_t> storage, Done<void> done) {
    perform<void>("upload", uploadBody(std::move(files), std::move(replacing), storage),
                  std::move(done));
}

void DeviceService::deleteFiles(std::vector<DeviceFile> files, Done<void> done) {
    perform<void>("deleteFiles", deleteBody(std::move(files)), std::move(done));
}

void DeviceService::replace(DeviceFile file, std::string name, std::vector<std::uint8_t> data,
                            Done<void> done) {
    perform<void>("replace", replaceBody(std::move(file), std::move(name), std::move(data)),
                  std::move(done));
}

void DeviceService::sendMap(std::filesystem::path url, std::string name,
                            std::optional<std::uint32_t> storage, MapProgress progress,
                            Done<void> done) {
    perform<void>("sendMap",
                  sendMapBody(std::move(url), std::move(name), storage, std::move(progress)),
                  std::move(done));
}

void DeviceService::backUpMap(DeviceFile file, Progress progress,
                              Done<std::filesystem::path> done) {
    perform<std::filesystem::path>("backUpMap", backUpMapBody(std::move(file), std::move(progress)),
                                   std::move(done));
}

void DeviceService::deleteMap(DeviceFile file, Progress progress,
                              Done<std::filesystem::path> done) {
    perform<std::filesystem::path>("deleteMap", deleteMapBody(std::move(file), std::move(progress)),
                                   std::move(done));
}

void DeviceService::eject(std::vector<std::filesystem::path> volumes, Done<void> done) {
    // Through the queue even without an ejector, so results keep the order they were asked in.
    queue_.submit(guarded<void>("eject", ejectJob(std::move(volumes))), std::move(done));
}

void DeviceService::forgetLogged() {
    // The bodies use topics_ on the queue, so it is cleared there too and not under a running
    // operation. The call returns before the clearing has happened, and the empty second function
    // means that nobody is told when it is done.
    queue_.submit([this] { topics_.forgetAll(); }, [] {});
}

}  // namespace pathwright::kit
