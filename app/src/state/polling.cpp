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
#include "state/planner/planner.h"
#include "state/start_later.h"
#include "state/update/updates.h"

namespace pathwright::app {

using kit::AppLog;

std::function<void(std::function<void()>)>& startLater() {
    static std::function<void(std::function<void()>)> later;
    return later;
}

void AppModel::startMonitoring() {
    if (const auto& hook = Hooks::table().loadHistory) hook(*this);
    planner().loadPlan();
    connect(&parts_.events, &SystemEvents::woke, this, [this] {
        AppLog::note("the computer woke up; reading the GPS again");
        needsReread_ = true;
        poll();
    });
    connect(&parts_.events, &SystemEvents::mountsChanged, this, [this] {
        noticeDrives();
        if (const auto& hook = Hooks::table().checkHistoryFolder) hook(*this);
    });
    // The first poll's probe walks sysfs and the processes' open files (the drive scan's
    // answer polls too), and the update check loads TLS: the first frame waits for none of them.
    auto later = [this] {
        pollTimer_ = parts_.timers.make();
        pollTimer_->start(std::chrono::milliseconds(1500), true, [this] { poll(); });
        noticeDrives();
        if (!parts_.scratchRoot.empty()) {
            const auto age = parts_.clock() - std::chrono::hours(24);
            // File times are on their own clock; measure the day back from it.
            const auto cutoff =
                std::filesystem::file_time_type::clock::now() -
                std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                    std::chrono::system_clock::now() - age);
            ScratchRoot::removeStale(parts_.scratchRoot, cutoff);
        }
        QMetaObject::invokeMethod(
            this, [this] { poll(); }, Qt::QueuedConnection);
        // The updater checks again an hour after each check ends.
        QMetaObject::invokeMethod(
            this, [this] { updates().start(); }, Qt::QueuedConnection);
    };
    if (const auto& hold = startLater())
        hold([model = QPointer<AppModel>(this), later] {
            if (model) later();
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
    if (!probeTask_) probeTask_ = std::make_shared<LatestTask>("looking at USB");
    probeTask_->start(
        this, [probe = parts_.probe](std::stop_token) { return probe(); },
        [this](Background::Value<kit::UsbProbe> seen) {
            if (seen) takeProbe(*seen);
        });
}

void AppModel::probeThen(std::function<void(const kit::UsbProbe&)> then) {
    Background::run(
        this, "looking at USB", [probe = parts_.probe] { return probe(); },
        [then = std::move(then)](Background::Value<kit::UsbProbe> seen) {
            then(seen ? *seen : kit::UsbProbe{});
        });
}

void AppModel::takeProbe(const kit::UsbProbe& probe) {
    if (working_) return;
    const bool ours = probe.ownerPID && *probe.ownerPID == parts_.ownPID;
    if (!ours) {
        const std::string summary = probe.summary();
        if (summary != loggedProbe_) {
            loggedProbe_ = summary;
            AppLog::note(summary);
            if (!probe.present) parts_.devices.forgetLogged();
        }
    }

    // A Garmin that arrived or left may have taken its volumes with it, and a mount table given as
    // a plain file raises no event: the mounts are looked at again, and their answer polls.
    const std::pair<bool, std::optional<std::uint64_t>> seenNow{probe.present, probe.registryID};
    const bool probeChanged = probeSeen_ && *probeSeen_ != seenNow;
    probeSeen_ = seenNow;
    if (probe.present) staleDriveKey_.reset();
    if (probeChanged) {
        noticeDrives();
        return;
    }

    if (const auto* ejected = connection_.as<Connection::Ejected>()) {
        (void)ejected;
        if (drivesThere())
            refreshDevice(probe);
        else if (probe.present) {
            if (probe.registryID != ejectedDevice_) refreshDevice(probe);
        } else if (ejectedDevice_) {
            setConnection(Connection::Unplugged{});
        }
        return;
    }

    // A unit read while on USB that has left it is gone, whatever the mount table still says:
    // a pulled cable leaves its mounts behind, and they answer with errors or stale caches.
    if (!probe.present && readDevice_ && !connection_.is<Connection::Unplugged>() &&
        !connection_.is<Connection::Reading>()) {
        if (drivePresent_ && !driveVolumes_.empty()) staleDriveKey_ = driveKey_;
        unidentifiedSince_.reset();
        setConnection(Connection::Unplugged{});
        clearDevice();
        return;
    }

    if (!driveVolumes_.empty() && !drivesThere() && !connection_.is<Connection::Reading>()) {
        if (const auto* ready = connection_.as<Connection::Ready>()) {
            const std::string model = ready->model;
            clearDevice();
            if (probe.present && probe.registryID && probe.registryID == readDevice_) {
                ejectedDevice_ = probe.registryID;
                setConnection(Connection::Ejected{model});
            } else {
                setConnection(Connection::Unplugged{});
            }
        } else {
            clearDevice();
        }
        return;
    }

    if (!probe.present && !drivesThere()) {
        unidentifiedSince_.reset();
        if (!connection_.is<Connection::Unplugged>()) {
            setConnection(Connection::Unplugged{});
            clearDevice();
        }
        return;
    }

    if (probe.ownerPID && !ours) {
        const std::string name = probe.ownerName.value_or("Another app");
        const Connection held = Connection::InUse{name, *probe.ownerPID};
        if (connection_ != held) {
            setConnection(held);
            clearDevice();
        }
        return;
    }

    if (connection_.is<Connection::Reading>()) return;
    if (connection_.is<Connection::Searching>() || connection_.is<Connection::Unplugged>() ||
        connection_.is<Connection::InUse>()) {
        refreshDevice(probe);
        return;
    }

    bool replugged = false;
    if (probe.registryID) {
        replugged = !readDevice_ || *readDevice_ != *probe.registryID;
        if (replugged && probe.serial && readSerial_ && *probe.serial == *readSerial_ &&
            readEnded_ && parts_.clock() - *readEnded_ < std::chrono::seconds(15)) {
            AppLog::note("GPS: the " + probe.productName.value_or("GPS") +
                         " came back on USB by itself after the read (same serial); not read "
                         "again");
            readDevice_ = probe.registryID;
            readEnded_.reset();
            replugged = false;
        }
    }
    const bool drivesSame = driveKey_ == readDriveKey_;
    if (!needsReread_ && !replugged && drivesSame) return;
    if (replugged)
        AppLog::note("GPS: plugged in again since it was read; reading it again");
    else if (!drivesSame)
        AppLog::note("GPS: its drives changed since it was read; reading it again");
    refreshDevice(probe);
}

bool AppModel::drivesThere() const {
    return drivePresent_ && !(staleDriveKey_ && *staleDriveKey_ == driveKey_);
}

void AppModel::noticeDrives() {
    const std::int64_t look = ++driveLook_;
    Background::run(
        this, "drive scan", [scan = parts_.scanDrives] { return scan(); },
        [this, look](Background::Value<kit::DrivePairing::Result> result) {
            if (look != driveLook_) return;
            if (!result) return;
            drivePresent_ = result->chosen.has_value();
            std::vector<std::filesystem::path> volumes;
            if (result->chosen)
                for (const auto& volume : result->chosen->volumes()) volumes.push_back(volume.url);
            driveKey_ = kit::DriveFinder::key(volumes);
            if (staleDriveKey_ && *staleDriveKey_ != driveKey_) staleDriveKey_.reset();
            poll();
        });
}

}  // namespace pathwright::app
