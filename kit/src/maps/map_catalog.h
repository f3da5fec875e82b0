// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bridge/codec.h"
#include "gpx/track_model.h"

namespace pathwright::kit {

/// The core's catalogue of maps by outside map makers, to say which map to get for a route.
namespace MapCatalog {

/// A box in degrees; every edge counts as inside.
struct Region {
    std::string name;
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;
    bool contains(const Coordinate& point) const;
    friend bool operator==(const Region&, const Region&) = default;
};

/// One map of the catalogue, known by its name.
struct Map {
    std::string name;
    std::vector<Region> regions;
    bool free = false;
    std::string formats;
    std::string site;  ///< the maker's host name
    bool worksOnDriveSmart = false;
    std::string note;
    friend bool operator==(const Map&, const Map&) = default;
};

/// The whole catalogue, asked of the core once a run; empty for the run after a failure.
const std::vector<Map>& maps();
/// The maps for a point; empty after a failure.
std::vector<Map> mapsFor(const Coordinate& point);
/// The maps along a line, asked for its first, middle and last point; empty for an empty line.
std::vector<Map> mapsAlong(std::span<const Coordinate> line);

}  // namespace MapCatalog

template <>
struct Codec<MapCatalog::Region> {
    static Json encode(const MapCatalog::Region& region);
    static MapCatalog::Region decode(const Json& value);
};
template <>
struct Codec<MapCatalog::Map> {
    static Json encode(const MapCatalog::Map& map);
    static MapCatalog::Map decode(const Json& value);
};

}  // namespace pathwright::kit
