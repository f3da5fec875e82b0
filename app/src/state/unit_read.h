// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_records.h"

namespace pathwright::app {

/// A GPX file of the unit as last read, with its bytes and the program that wrote it.
struct GPXFileRead {
    DeviceFile file;
    std::vector<std::uint8_t> data;
    std::optional<std::string> creator;
};

/// What was read from the unit, as the model keeps it until the next read or until it leaves.
struct UnitRead {
    std::vector<DeviceItem> items;
    std::vector<PlannerRoute> plannerRoutes;
    std::vector<std::string> deletedTrips;
    std::vector<Waypoint> savedPlaces;
    std::vector<TripLog> logs;
    std::vector<DeviceFile> maps;
    std::vector<DeviceStorage> storages;
    /// The storage routes and maps go to; none: the primary one.
    std::optional<std::uint32_t> destination;
    std::vector<std::filesystem::path> driveVolumes;
    std::optional<std::string> gpsUnit;
    std::vector<GPXFileRead> deviceFiles;
    std::set<std::uint32_t> waitingCourses;
};

}  // namespace pathwright::app
