// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/fixture_tree.h"

namespace pathwright::testkit {

namespace fs = std::filesystem;

/// The kinds of unit that mount as a USB drive.
enum class DriveKind { automotive, handheld, handheldWithCard, watch };

/// A drive unit mounted under the sandbox's mount root, with its folders and no files yet.
struct DriveUnit {
    DriveKind kind;
    std::string model;    ///< as the first line of --device names it
    fs::path volume;      ///< the unit's own memory
    fs::path card;        ///< its memory card; empty when it has none
    fs::path gpx;         ///< the GPX folder on its own memory
    fs::path cardGPX;     ///< the GPX folder on the card
    fs::path maps;        ///< the map folder; empty on a watch
    std::string gpxPath;  ///< the GPX folder's path as the unit spells it
    std::string mapPath;  ///< the same of the map folder; empty on a watch
};

/// Mounts a drive unit of the kind under the tree's mount root. A card is paired by the unit ID
/// in its own GarminDevice.xml, or, with `cardOnUsb`, by sitting on the unit's Garmin USB device.
DriveUnit addDriveUnit(FixtureTree& tree, DriveKind kind, bool cardOnUsb = false);

/// Small GPX documents; points lie on a line near Bern, one every ~100 m.
namespace gpx {
std::string route(const std::string& name, int points);
std::string track(const std::string& name, int points);
std::string waypoint(const std::string& name);
std::string document(const std::string& creator, const std::vector<std::string>& parts);
/// Pathwright's own creator name, as its GPX writer puts it.
inline constexpr const char* ownCreator = "Pathwright";
}  // namespace gpx

}  // namespace pathwright::testkit
