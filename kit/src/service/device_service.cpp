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
    UnitLock(const DeviceService::Parts& parts) {
        const auto& file = parts.lockFile;
        if (!file) return;
        std::error_code ignored;
        std::filesystem::create_directories(file->parent_path(), ignored);
        // The fallback lies in /tmp, where anyone may put a link or a file of that name first.
        fd_ = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            parts.log.error("device lock " + file->string() + " could not be opened: " +
                            std::strerror(errno) + "; working without it");
            return;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            parts.log.error("device lock " + file->string() +
                            " is not a file of this user; working without it");
            ::close(fd_);
            fd_ = -1;
            return;
        }
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        const auto notice =
            std::min<std::chrono::milliseconds>(std::chrono::seconds(1), parts.lockLimit / 2);
        bool told = false;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                parts.log.error("device lock " + file->string() + " could not be taken: " +
                                std::strerror(errno) + "; working without it");
                return;
            }
            const auto waited = Clock::now() - started;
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
            if (!told && waited >= notice) {
                told = true;
                if (parts.waiting) parts.waiting();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~UnitLock() {
        if (fd_ >= 0) ::close(fd_);
    }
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
    int fd_ = -1;
    bool timedOut_ = false;
};

std::chrono::milliseconds lockLimitSetting() {
    const char* given = std::getenv("PATHWRIGHT_LOCK_WAIT");
    if (given && *given) {
        char* end = nullptr;
        const double seconds = std::strtod(given, &end);
        if (end && *end == '\0' && seconds >= 0 && seconds < 86400)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::minutes(2);
}

template <class T>
std::future<Result<T>> ready(Result<T> value) {
    std::promise<Result<T>> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace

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
    static DeviceService service(Parts::system());
    return service;
}

std::filesystem::path DeviceService::backupDirectory() { return AppFolders::backups(); }

DeviceService::DeviceService(Parts parts)
    : parts_(std::move(parts)), topics_(parts_.log), worker_([this] { work(); }) {}

DeviceService::~DeviceService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void DeviceService::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DeviceService::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

Result<void> DeviceService::withUnit(const UnitOpener::Body& body) {
    const UnitLock lock(parts_);
    if (lock.timedOut()) return UnitLock::busy();
    return parts_.opener->withSession(body, topics_);
}

DeviceOperations DeviceService::operations(GPSSession& session) const {
    std::optional<std::filesystem::path> temporary;
    if (!parts_.temporary.empty()) temporary = parts_.temporary;
    return DeviceOperations(session, parts_.backups, parts_.log, temporary);
}

std::future<Result<DeviceSnapshot>> DeviceService::snapshot(
    std::optional<std::set<std::string>> archiveKnown) {
    return perform<DeviceSnapshot>([this, known = std::move(archiveKnown)](GPSSession& session) {
        SnapshotReader reader{topics_, parts_.temporary, parts_.sawGPS};
        return reader.read(session, known);
    });
}

std::future<Result<void>> DeviceService::upload(std::vector<NamedData> files,
                                                std::vector<DeviceFile> replacing,
                                                std::optional<std::uint32_t> storage) {
    return perform<void>(
        [this, files = std::move(files), replacing = std::move(replacing), storage](GPSSession& s) {
            return operations(s).upload(files, replacing, storage);
        });
}

std::future<Result<void>> DeviceService::deleteFiles(std::vector<DeviceFile> files) {
    return perform<void>([this, files = std::move(files)](GPSSession& s) {
        return operations(s).deleteFiles(files);
    });
}

std::future<Result<void>> DeviceService::replace(DeviceFile file, std::string name,
                                                 std::vector<std::uint8_t> data) {
    return perform<void>([this, file = std::move(file), name = std::move(name),
                          data = std::move(data)](GPSSession& s) {
        return operations(s).replace(file, name, data);
    });
}

std::future<Result<void>> DeviceService::sendMap(std::filesystem::path url, std::string name,
                                                 std::optional<std::uint32_t> storage,
                                                 MapProgress progress) {
    return perform<void>([this, url = std::move(url), name = std::move(name), storage,
                          progress = std::move(progress)](GPSSession& s) {
        return operations(s).sendMap(url, name, storage, progress);
    });
}

std::future<Result<std::filesystem::path>> DeviceService::backUpMap(DeviceFile file,
                                                                    Progress progress) {
    return perform<std::filesystem::path>(
        [this, file = std::move(file), progress = std::move(progress)](GPSSession& s) {
            return operations(s).backUpMap(file, progress);
        });
}

std::future<Result<std::filesystem::path>> DeviceService::deleteMap(DeviceFile file,
                                                                    Progress progress) {
    return perform<std::filesystem::path>(
        [this, file = std::move(file), progress = std::move(progress)](GPSSession& s) {
            return operations(s).deleteMap(file, progress);
        });
}

std::future<Result<void>> DeviceService::eject(std::vector<std::filesystem::path> volumes) {
    if (!parts_.ejector)
        return ready<void>(DeviceError::failed("The GPS cannot be ejected from here."));
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto future = promise->get_future();
    submit([this, promise, volumes = std::move(volumes)] {
        try {
            const UnitLock lock(parts_);
            promise->set_value(lock.timedOut() ? Result<void>(UnitLock::busy())
                                               : ejectVolumes(*parts_.ejector, volumes, topics_));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

void DeviceService::forgetLogged() {
    submit([this] { topics_.forgetAll(); });
}

}  // namespace pathwright::kit
