// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPointer>

#include "async/background.h"
#include "async/latest_task.h"
#include "finder/drive_finder.h"
#include "log/app_log.h"
#include "platform/scratch_root.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/start_later.h"
#include "state/unit_watch.h"
#include "state/update/updates.h"

namespace pathwright::app {

using kit::AppLog;

std::function<void(std::function<void()>)>& startLater() {
    static std::function<void(std::function<void()>)> later;
    return later;
}

void AppModel::Watch::startMonitoring() {
    model.historyKeeper_->loadHistory();
    model.planner().loadPlan();
    QObject::connect(&model.parts_.events, &SystemEvents::woke, &model, [this] {
        AppLog::note("the computer woke up; reading the GPS again");
        needsReread = true;
        model.poll();
    });
    QObject::connect(&model.parts_.events, &SystemEvents::mountsChanged, &model, [this] {
        model.noticeDrives();
        model.historyKeeper_->checkHistoryFolder();
    });
    // The first poll's probe walks sysfs and the processes' open files (the drive scan's
    // answer polls too), and the update check loads TLS: the first frame waits for none of them.
    auto later = [this] {
        pollTimer = model.parts_.timers.make();
        pollTimer->start(std::chrono::milliseconds(1500), true, [this] { model.poll(); });
        model.noticeDrives();
        if (!model.parts_.scratchRoot.empty()) {
            const auto age = model.parts_.clock() - std::chrono::hours(24);
            // File times are on their own clock; measure the day back from it.
            const auto cutoff =
                std::filesystem::file_time_type::clock::now() -
                std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                    std::chrono::system_clock::now() - age);
            ScratchRoot::removeStale(model.parts_.scratchRoot, cutoff);
        }
        QMetaObject::invokeMethod(
            &model, [this] { model.poll(); }, Qt::QueuedConnection);
        // The updater checks again an hour after each check ends.
        QMetaObject::invokeMethod(
            &model, [this] { model.updates().start(); }, Qt::QueuedConnection);
    };
    if (const auto& hold = startLater())
        hold([alive = QPointer<AppModel>(&model), later] {
            if (alive) later();
        });
    else
        later();
}

void AppModel::poll() {
    if (working_) return;
    parts_.events.lookAtMounts();
    // The probe reads sysfs and who holds the unit from /proc, a few milliseconds with hundreds
    // of processes: it runs on the pool, and its answer is taken here when it arrives. A newer
    // poll drops an older answer.
    if (!watch_->probeTask) watch_->probeTask = std::make_shared<LatestTask>("looking at USB");
    watch_->probeTask->start(
        this, [probe = parts_.probe](std::stop_token) { return probe(); },
        [this](Background::Value<kit::UsbProbe> seen) {
            if (seen) watch_->takeProbe(*seen);
        });
}

void AppModel::Watch::probeThen(std::function<void(const kit::UsbProbe&)> then) {
    Background::run(
        &model, "looking at USB", [probe = model.parts_.probe] { return probe(); },
        [then = std::move(then)](Background::Value<kit::UsbProbe> seen) {
            then(seen ? *seen : kit::UsbProbe{});
        });
}

void AppModel::Watch::takeProbe(const kit::UsbProbe& probe) {
    if (model.working_) return;
    const bool ours = probe.ownerPID && *probe.ownerPID == model.parts_.ownPID;
    if (!ours) {
        const std::string summary = probe.summary();
        if (summary != loggedProbe) {
            loggedProbe = summary;
            AppLog::note(summary);
            if (!probe.present) model.parts_.devices.forgetLogged();
        }
    }

    // A Garmin that arrived or left may have taken its volumes with it, and a mount table given as
    // a plain file raises no event: the mounts are looked at again, and their answer polls.
    const std::pair<bool, std::optional<std::uint64_t>> seenNow{probe.present, probe.registryID};
    const bool probeChanged = probeSeen && *probeSeen != seenNow;
    probeSeen = seenNow;
    if (probe.present) staleDriveKey.reset();
    if (probeChanged) {
        model.noticeDrives();
        return;
    }

    if (const auto* ejected = model.connection_.as<Connection::Ejected>()) {
        (void)ejected;
        if (drivesThere())
            refreshDevice(probe);
        else if (probe.present) {
            if (probe.registryID != ejectedDevice) refreshDevice(probe);
        } else if (ejectedDevice) {
            model.setConnection(Connection::Unplugged{});
        }
        return;
    }

    // A unit read while on USB that has left it is gone, whatever the mount table still says:
    // a pulled cable leaves its mounts behind, and they answer with errors or stale caches.
    if (!probe.present && readDevice && !model.connection_.is<Connection::Unplugged>() &&
        !model.connection_.is<Connection::Reading>()) {
        if (drivePresent && !model.read_.driveVolumes.empty()) staleDriveKey = driveKey;
        unidentifiedSince.reset();
        model.setConnection(Connection::Unplugged{});
        clearDevice();
        return;
    }

    if (!model.read_.driveVolumes.empty() && !drivesThere() &&
        !model.connection_.is<Connection::Reading>()) {
        if (const auto* ready = model.connection_.as<Connection::Ready>()) {
            const std::string unitModel = ready->model;
            clearDevice();
            if (probe.present && probe.registryID && probe.registryID == readDevice) {
                ejectedDevice = probe.registryID;
                model.setConnection(Connection::Ejected{unitModel});
            } else {
                model.setConnection(Connection::Unplugged{});
            }
        } else {
            clearDevice();
        }
        return;
    }

    if (!probe.present && !drivesThere()) {
        unidentifiedSince.reset();
        if (!model.connection_.is<Connection::Unplugged>()) {
            model.setConnection(Connection::Unplugged{});
            clearDevice();
        }
        return;
    }

    if (probe.ownerPID && !ours) {
        const std::string name = probe.ownerName.value_or("Another app");
        const Connection held = Connection::InUse{name, *probe.ownerPID};
        if (model.connection_ != held) {
            model.setConnection(held);
            clearDevice();
        }
        return;
    }

    if (model.connection_.is<Connection::Reading>()) return;
    if (model.connection_.is<Connection::Searching>() ||
        model.connection_.is<Connection::Unplugged>() ||
        model.connection_.is<Connection::InUse>()) {
        refreshDevice(probe);
        return;
    }

    bool replugged = false;
    if (probe.registryID) {
        replugged = !readDevice || *readDevice != *probe.registryID;
        if (replugged && probe.serial && readSerial && *probe.serial == *readSerial && readEnded &&
            model.parts_.clock() - *readEnded < std::chrono::seconds(15)) {
            AppLog::note("GPS: the " + probe.productName.value_or("GPS") +
                         " came back on USB by itself after the read (same serial); not read "
                         "again");
            readDevice = probe.registryID;
            readEnded.reset();
            replugged = false;
        }
    }
    const bool drivesSame = driveKey == readDriveKey;
    if (!needsReread && !replugged && drivesSame) return;
    if (replugged)
        AppLog::note("GPS: plugged in again since it was read; reading it again");
    else if (!drivesSame)
        AppLog::note("GPS: its drives changed since it was read; reading it again");
    refreshDevice(probe);
}

bool AppModel::Watch::drivesThere() const {
    return drivePresent && !(staleDriveKey && *staleDriveKey == driveKey);
}

void AppModel::noticeDrives() {
    const std::int64_t look = ++watch_->driveLook;
    Background::run(
        this, "drive scan", [scan = parts_.scanDrives] { return scan(); },
        [this, look](Background::Value<kit::DrivePairing::Result> result) {
            if (look != watch_->driveLook) return;
            if (!result) return;
            watch_->drivePresent = result->chosen.has_value();
            std::vector<std::filesystem::path> volumes;
            if (result->chosen)
                for (const auto& volume : result->chosen->volumes()) volumes.push_back(volume.url);
            watch_->driveKey = kit::DriveFinder::key(volumes);
            if (watch_->staleDriveKey && *watch_->staleDriveKey != watch_->driveKey)
                watch_->staleDriveKey.reset();
            poll();
        });
}

}  // namespace pathwright::app
