#include "service/device_service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/device_log_app.h"
#include "log/last_gps.h"
#include "service/device_snapshot.h"
#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

// Held for one operation; a second Pathwright process waits in flock until it is let go.
class UnitLock {
  public:
    UnitLock(const std::optional<std::filesystem::path>& file, const DeviceLog& log) {
        if (!file) return;
        std::error_code ignored;
        std::filesystem::create_directories(file->parent_path(), ignored);
        fd_ = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            log.error("device lock " + file->string() +
                      " could not be opened: " + std::strerror(errno) + "; working without it");
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~UnitLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    UnitLock(const UnitLock&) = delete;
    UnitLock& operator=(const UnitLock&) = delete;

  private:
    int fd_ = -1;
};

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
    if (const auto runtime = AppFolders::runtime())
        parts.lockFile = *runtime / "pathwright-device.lock";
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
    const UnitLock lock(parts_.lockFile, parts_.log);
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
            const UnitLock lock(parts_.lockFile, parts_.log);
            promise->set_value(ejectVolumes(*parts_.ejector, volumes, topics_));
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
