// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "device/drive_pairing.h"

namespace pathwright::kit::testing {

/// A mounted volume of a unit, for a drive session over a folder of a test.
DriveVolume volumeAt(const std::filesystem::path& root, const std::string& key,
                     std::optional<std::string> description = "eTrex 32x");

/// Lays out folders like a handheld: Garmin/GPX with Current and Archive, maps in Garmin.
void layHandheld(const std::filesystem::path& root);
/// Like a car unit: GPX and Map at the top.
void layAutomotive(const std::filesystem::path& root);
/// Like a watch: Garmin/NewFiles, Garmin/Courses and Garmin/Activity with FIT files.
void layWatch(const std::filesystem::path& root);

}  // namespace pathwright::kit::testing
