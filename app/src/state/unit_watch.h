// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/latest_task.h"
#include "platform/timers.h"
#include "state/app_model.h"

namespace pathwright::app {

/// The model's watch on the unit, for the model's own files: what the poll and the reads saw,
/// and their steps. Made and used on the main thread; the model's callbacks run its steps.
struct AppModel::Watch {
    explicit Watch(AppModel& owner) : model(owner) {}

    AppModel& model;
    std::optional<std::string> loggedConnection;
    std::optional<std::string> loggedProbe;
    std::unique_ptr<Timer> pollTimer;
    std::shared_ptr<LatestTask> probeTask;
    std::optional<std::uint64_t> readDevice;
    std::optional<std::string> readSerial;
    /// None: the distant past.
    std::optional<SystemTime> readEnded;
    std::optional<SystemTime> unidentifiedSince;
    bool needsReread = false;
    bool drivePresent = false;
    std::string driveKey;
    /// The drives of a unit that left USB while the mount table still lists them (a pulled
    /// cable): taken as gone until a Garmin is on USB again or those mounts change.
    std::optional<std::string> staleDriveKey;
    /// What the last probe taken saw on USB (a Garmin, and which attachment); a change looks at
    /// the mount table again.
    std::optional<std::pair<bool, std::optional<std::uint64_t>>> probeSeen;
    std::string readDriveKey;
    std::optional<std::uint64_t> ejectedDevice;
    std::int64_t driveLook = 0;
    std::optional<std::string> storagesCheckedFor;

    void startMonitoring();
    /// The unit's lists emptied, as when it leaves.
    void clearDevice();
    void readFinished(kit::Result<kit::DeviceSnapshot>& result);
    void readFailed(const kit::DeviceError& error);
    void readFailed(const kit::DeviceError& error, const kit::UsbProbe& probe);
    /// The probe on the pool, then `then` with its answer on the main thread (nothing present
    /// when the probe failed).
    void probeThen(std::function<void(const kit::UsbProbe&)> then);
    /// The poll's rules on a probe's answer.
    void takeProbe(const kit::UsbProbe& probe);
    /// A Garmin drive is mounted, leaving out the stale mounts of a unit gone from USB.
    bool drivesThere() const;
    /// A read of the unit the probe saw.
    void refreshDevice(const kit::UsbProbe& seen);
    /// The read chain once the unit's attachment is known: seenArchive, snapshot, parse, apply.
    void startRead();

    // Steps of apply(), in their order.
    void checkStorages(const std::string& unit, const std::vector<std::string>& present);
    void restartNotice(bool stampChanged);
    std::optional<std::uint32_t> rememberedDestination(const std::string& model) const;
};

}  // namespace pathwright::app
