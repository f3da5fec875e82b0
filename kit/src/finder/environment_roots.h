// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pathwright::kit {

/// Where the finder and the USB owner look at the system. Every root can be moved by an
/// environment variable, so tests and black-box runs of the program work on fixture trees.
struct EnvironmentRoots {
    std::filesystem::path sysfs = "/sys";
    std::filesystem::path proc = "/proc";
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    /// The folders under which removable volumes are mounted; only volumes below one count.
    std::vector<std::filesystem::path> mountRoots;
    /// Where udev's /dev/disk/by-label and by-uuid links are looked up.
    std::filesystem::path dev = "/dev";

    /// PATHWRIGHT_SYSFS, PATHWRIGHT_PROC, PATHWRIGHT_MOUNTINFO, PATHWRIGHT_MOUNT_ROOTS (colon
    /// separated) and PATHWRIGHT_DEV, each with its default when unset or empty. Read afresh on
    /// every call.
    static EnvironmentRoots fromEnvironment();

    /// The default mount roots: /media/$USER and /run/media/$USER (the password database's
    /// user name when USER is unset).
    static std::vector<std::filesystem::path> defaultMountRoots();
};

}  // namespace pathwright::kit
