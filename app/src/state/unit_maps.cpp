// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/unit_maps.h"

#include <fmt/format.h>

#include "finder/usb_owner.h"
#include "log/app_log.h"

namespace pathwright::app {
namespace {

const char* const backingUp = "Backing up the map";

}  // namespace

std::function<void(double)> AppModel::mapJobProgress(std::uint64_t job) {
    return [this, job](double fraction) { unitJob_.progress(job, backingUp, fraction); };
}

bool AppModel::endMapJob(std::uint64_t job, const kit::Result<std::filesystem::path>& result) {
    unitJob_.end(job);
    if (result) return true;
    unitActionFailed(result.error().errorDescription(),
                     result.error().kind() == kit::DeviceError::Kind::changed);
    return false;
}

void AppModel::backUp(const DeviceFile& map) {
    assertMain();
    if (!connection_.is<Connection::Ready>() || working_) return;
    setWorking(backingUp);
    kit::AppLog::note(fmt::format("backing up map {} ({} bytes)", map.name, map.size));
    const auto job = unitJob_.start();
    calls_.backUpMap(this, map, mapJobProgress(job),
                     [this, job, name = map.name](kit::Result<std::filesystem::path> result) {
                         if (endMapJob(job, result))
                             show("Backed up " + name + " to the Backups folder.", false,
                                  result->string());
                         setWorking(std::nullopt);
                     });
}

void AppModel::confirmDeleteMap(const DeviceFile& map) {
    assertMain();
    setPendingMapDelete(std::nullopt);
    if (!connection_.is<Connection::Ready>() || working_) return;
    setWorking(backingUp);
    kit::AppLog::note(
        fmt::format("deleting map {} ({} bytes) after backing it up", map.name, map.size));
    const auto job = unitJob_.start();
    calls_.deleteMap(
        this, map, mapJobProgress(job),
        [this, job, name = map.name](kit::Result<std::filesystem::path> result) {
            if (endMapJob(job, result)) {
                show("Deleted " + name +
                         " from the GPS; it is gone from myMaps after the next restart. A copy is "
                         "in Backups.",
                     false, result->string());
            }
            setWorking(std::nullopt);
            refreshDevice();
        });
}

void AppModel::eject() {
    assertMain();
    const auto* ready = connection_.as<Connection::Ready>();
    if (driveVolumes_.empty() || working_ || !ready) return;
    const std::string model = ready->model;
    std::string paths;
    for (const auto& v : driveVolumes_) paths += (paths.empty() ? "" : ", ") + v.string();
    kit::AppLog::note("ejecting the GPS: " + paths);
    setWorking("Ejecting");
    calls_.eject(this, driveVolumes_, [this, model](kit::Result<void> result) {
        if (!result) {
            unitActionFailed(result.error().errorDescription(),
                             result.error().kind() == kit::DeviceError::Kind::changed);
            setWorking(std::nullopt);
            noticeDrives();
            return;
        }
        // Which attachment was ejected, so that only another one is read; still working till
        // then, so no poll comes between.
        probeThen([this, model](const kit::UsbProbe& seen) {
            ejectedDevice_ = seen.present ? seen.registryID : std::nullopt;
            ++driveLook_;
            drivePresent_ = false;
            driveKey_.clear();
            clearDevice();
            setConnection(Connection::Ejected{model});
            show("The " + model +
                     " is ejected: unplug it now. It reads its GPX folder when it starts, so what "
                     "was sent is there once it is on.",
                 false, std::nullopt);
            setWorking(std::nullopt);
            noticeDrives();
        });
    });
}

void AppModel::quitOwner() {
    assertMain();
    const auto* inUse = connection_.as<Connection::InUse>();
    // A pid of 0 or below would signal our own process group or every process we may signal.
    if (!inUse || inUse->pid <= 0) return;
    // Pids are reused: only the process that holds the Garmin now is asked.
    probeThen([this, asked = *inUse](const kit::UsbProbe& now) {
        if (!now.present || now.ownerPID != asked.pid) {
            kit::AppLog::note(
                fmt::format("not asking pid {} to quit: it no longer holds the GPS", asked.pid));
            return;
        }
        kit::AppLog::note(
            fmt::format("asking {} (pid {}) to quit, to free the GPS", asked.app, asked.pid));
        if (quit_)
            quit_(asked.pid);
        else
            kit::UsbOwner::quit(asked.pid);
    });
}

}  // namespace pathwright::app
