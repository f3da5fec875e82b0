// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include "finder/usb_owner.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/unit_changes.h"
#include "state/unit_watch.h"

namespace pathwright::app {
namespace {

// Backs up and deletes maps, ejects the unit's drives and asks the program holding the GPS to
// quit. The first three need a ready connection and no other work; they set the working text, hand
// the job to calls_ and clear the text in the callback, which keeps a second action out meanwhile.
// The two map jobs share their progress and their ending through a job number from unitJob_.
// quitOwner works on a connection in use instead and sets no working text.
const char* const backingUp = "Backing up the map";

}  // namespace

// The job number travels with each fraction, so progress is tied to the job that reported it.
std::function<void(double)> UnitChanges::mapJobProgress(std::uint64_t job) {
    return [this, job](double fraction) { unitJob_.progress(job, backingUp, fraction); };
}

// Ends the job on success and failure alike, and shows the failure itself. Callers add only their
// success message, when this returns true.
bool UnitChanges::endMapJob(std::uint64_t job, const kit::Result<std::filesystem::path>& result) {
    unitJob_.end(job);
    if (result) return true;
    unitActionFailed(result.error().errorDescription(),
                     result.error().kind() == kit::DeviceError::Kind::changed);
    return false;
}

void UnitChanges::backUp(const DeviceFile& map) {
    model_.assertMain();
    if (!model_.connection_.is<Connection::Ready>() || model_.working_) return;
    model_.setWorking(backingUp);
    kit::AppLog::note(fmt::format("backing up map {} ({} bytes)", map.name, map.size));
    const auto job = unitJob_.start();
    model_.calls_.backUpMap(
        &model_, map, mapJobProgress(job),
        [this, job, name = map.name](kit::Result<std::filesystem::path> result) {
            if (endMapJob(job, result))
                model_.show("Backed up " + name + " to the Backups folder.", false,
                            result->string());
            model_.setWorking(std::nullopt);
        });
}

void UnitChanges::confirmDeleteMap(const DeviceFile& map) {
    model_.assertMain();
    // The question is cleared before the checks, so it goes away even when the delete cannot
    // start.
    setPendingMapDelete(std::nullopt);
    if (!model_.connection_.is<Connection::Ready>() || model_.working_) return;
    model_.setWorking(backingUp);
    kit::AppLog::note(
        fmt::format("deleting map {} ({} bytes) after backing it up", map.name, map.size));
    const auto job = unitJob_.start();
    model_.calls_.deleteMap(
        &model_, map, mapJobProgress(job),
        [this, job, name = map.name](kit::Result<std::filesystem::path> result) {
            if (endMapJob(job, result)) {
                model_.show(
                    "Deleted " + name +
                        " from the GPS; it is gone from myMaps after the next restart. A copy is "
                        "in Backups.",
                    false, result->string());
            }
            // Runs after a failure too: work is cleared first, then the unit is read again so the
            // lists show what is really on it.
            model_.setWorking(std::nullopt);
            model_.refreshDevice();
        });
}

void UnitChanges::eject() {
    model_.assertMain();
    const auto* ready = model_.connection_.as<Connection::Ready>();
    if (model_.read_.driveVolumes.empty() || model_.working_ || !ready) return;
    // Copied now because ready points into the connection, which is replaced by Ejected before the
    // last message uses the name.
    const std::string model = ready->model;
    std::string paths;
    for (const auto& v : model_.read_.driveVolumes)
        paths += (paths.empty() ? "" : ", ") + v.string();
    kit::AppLog::note("ejecting the GPS: " + paths);
    model_.setWorking("Ejecting");
    model_.calls_.eject(
        &model_, model_.read_.driveVolumes, [this, model](kit::Result<void> result) {
            if (!result) {
                unitActionFailed(result.error().errorDescription(),
                                 result.error().kind() == kit::DeviceError::Kind::changed);
                // The connection is left as it was, since the drives were not ejected; only the
                // work ends and the drives are looked at again.
                model_.setWorking(std::nullopt);
                model_.noticeDrives();
                return;
            }
            // Which attachment was ejected, so that only another one is read; still working till
            // then, so no poll comes between.
            model_.watch_->probeThen([this, model](const kit::UsbProbe& seen) {
                // With nothing attached any more there is no attachment to remember, so the id is
                // cleared.
                model_.watch_->ejectedDevice = seen.present ? seen.registryID : std::nullopt;
                ++model_.watch_->driveLook;
                model_.watch_->drivePresent = false;
                model_.watch_->driveKey.clear();
                model_.watch_->clearDevice();
                model_.setConnection(Connection::Ejected{model});
                model_.show("The " + model +
                                " is ejected: unplug it now. It reads its GPX folder when it "
                                "starts, so what "
                                "was sent is there once it is on.",
                            false, std::nullopt);
                model_.setWorking(std::nullopt);
                model_.noticeDrives();
            });
        });
}

void UnitChanges::quitOwner() {
    model_.assertMain();
    const auto* inUse = model_.connection_.as<Connection::InUse>();
    // A pid of 0 or below would signal our own process group or every process we may signal.
    if (!inUse || inUse->pid <= 0) return;
    // Pids are reused: only the process that holds the Garmin now is asked.
    model_.watch_->probeThen([this, asked = *inUse](const kit::UsbProbe& now) {
        // Both must hold: the GPS is still attached, and the same pid still owns it. Otherwise the
        // signal could reach an unrelated program.
        if (!now.present || now.ownerPID != asked.pid) {
            kit::AppLog::note(
                fmt::format("not asking pid {} to quit: it no longer holds the GPS", asked.pid));
            return;
        }
        kit::AppLog::note(
            fmt::format("asking {} (pid {}) to quit, to free the GPS", asked.app, asked.pid));
        // A quit function set on this object takes the place of the real one.
        if (quit_)
            quit_(asked.pid);
        else
            kit::UsbOwner::quit(asked.pid);
    });
}

}  // namespace pathwright::app
