// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/device_log.h"
#include "device/drive_pairing.h"
#include "finder/environment_roots.h"

namespace pathwright::kit {

/// How the finder reports problems: an error logged once per topic until its text changes (no
/// text forgets the topic), and the log GarminDevice.xml's reader writes its problems to.
struct DriveFinderLog {
    std::function<void(const std::string& topic, const std::optional<std::string>& text)>
        errorOnChange;
    DeviceLog log = DeviceLog::silent();

    /// Both to the app log.
    static DriveFinderLog app();
};

/// Finds the mounted volumes that may be a Garmin: mountinfo under the mount roots, the USB
/// device under each from sysfs, names and UUIDs from udev's /dev/disk links. Keeps no state.
class DriveFinder {
  public:
    /// The candidates, each with its GarminDevice.xml read, paired into units. Never fails;
    /// problems go to the log.
    static DrivePairing::Result scan(const EnvironmentRoots& roots, const DriveFinderLog& log);
    /// The same on the roots of the environment, logging to the app log.
    static DrivePairing::Result scan();

    /// The volumes' paths in the given order joined with ";"; empty for no volumes.
    static std::string key(const std::vector<std::filesystem::path>& volumes);

    /// The mounted volumes under the mount roots that may be a Garmin (on a Garmin USB device, or
    /// named GARMIN...), network ones left out, in mount-path order; device file not yet read.
    static std::vector<DriveVolume> candidates(const EnvironmentRoots& roots,
                                               const DriveFinderLog& log);

    /// The same volume with hasDeviceXML and info filled from Garmin/GarminDevice.xml (the file
    /// name in any letter case).
    static DriveVolume withDeviceXML(DriveVolume volume, const DriveFinderLog& log);
};

}  // namespace pathwright::kit
