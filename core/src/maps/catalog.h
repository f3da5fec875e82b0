// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "model/json_text.h"
#include "model/track_model.h"

// The fixed catalogue of maps made by outside map makers, to tell the user which map to get for
// the part of the world a route runs through.
namespace pathwright::core::maps {

/// A box in degrees; no box crosses the 180° meridian.
struct Region {
    std::string_view name;
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;

    /// All four edges count as inside.
    bool contains(const model::Coordinate& point) const;
    /// In square degrees, without correction for latitude.
    double area() const { return (north - south) * (east - west); }
};

/// One map of the catalogue; its name is its identity.
struct Map {
    std::string_view name;
    std::span<const Region> regions;
    bool free = false;
    std::string_view formats;
    std::string_view site;
    bool worksOnDriveSmart = false;
    std::string_view note;
};

/// The catalogue in its fixed order, which breaks ties.
std::span<const Map> catalogue();

/// The maps with a region holding the point: those a DriveSmart can route on first, then by the
/// smallest such region, then in catalogue order.
std::vector<const Map*> mapsFor(const model::Coordinate& point);

/// The maps for the middle point of the line, then the new ones for its first and its last point.
std::vector<const Map*> mapsAlong(std::span<const model::Coordinate> line);

model::Json toJson(const Map& map);

}  // namespace pathwright::core::maps
