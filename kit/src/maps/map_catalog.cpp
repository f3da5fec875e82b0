// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/map_catalog.h"

#include "bridge/bridge.h"
#include "bridge/logged_call.h"

namespace pathwright::kit {

namespace MapCatalog {
namespace {

// Asks the core which maps suit a place and turns its JSON into Region and Map values. maps,
// mapsFor and mapsAlong share one helper that logs a failed call and gives an empty list, so a
// caller cannot tell a failure from a search without a match. The decoding rests on the codecs at
// the end, where Map's reads its regions through Region's.
std::vector<Map> asked(std::string_view command, const Bridge::Arguments& arguments) {
    return loggedCallOr<std::vector<Map>>(command, arguments, {});
}

}  // namespace

// Needs south <= north and west <= east: with west 170 and east -170, no longitude passes both
// tests.
bool Region::contains(const Coordinate& point) const {
    return south <= point.lat && point.lat <= north && west <= point.lon && point.lon <= east;
}

const std::vector<Map>& maps() {
    // A static's first use is made once even when several threads ask together.
    static const std::vector<Map> catalogue = asked("catalog.maps", {});
    return catalogue;
}

std::vector<Map> mapsFor(const Coordinate& point) {
    return asked("catalog.for", {{"point", Bridge::value(point)}});
}

std::vector<Map> mapsAlong(std::span<const Coordinate> line) {
    if (line.empty()) return {};
    // Integer division keeps the index in range for short lines: one point is sent three times,
    // two points go as first, last, last, and of five the middle is index 2.
    const std::vector<Coordinate> three = {line.front(), line[line.size() / 2], line.back()};
    return asked("catalog.along", {{"line", Bridge::value(three)}});
}

}  // namespace MapCatalog

Json Codec<MapCatalog::Region>::encode(const MapCatalog::Region& region) {
    return {{"name", region.name},
            {"south", region.south},
            {"north", region.north},
            {"west", region.west},
            {"east", region.east}};
}

MapCatalog::Region Codec<MapCatalog::Region>::decode(const Json& value) {
    const Json& o = fields::object(value, "Region");
    // The values fill Region by position, so they must keep the struct's order of south, north,
    // west, east; two swapped doubles would still compile.
    return {fields::required<std::string>(o, "name"), fields::required<double>(o, "south"),
            fields::required<double>(o, "north"), fields::required<double>(o, "west"),
            fields::required<double>(o, "east")};
}

Json Codec<MapCatalog::Map>::encode(const MapCatalog::Map& map) {
    return {{"name", map.name},
            {"regions", Codec<std::vector<MapCatalog::Region>>::encode(map.regions)},
            {"free", map.free},
            {"formats", map.formats},
            {"site", map.site},
            {"worksOnDriveSmart", map.worksOnDriveSmart},
            {"note", map.note}};
}

MapCatalog::Map Codec<MapCatalog::Map>::decode(const Json& value) {
    const Json& o = fields::object(value, "Map");
    return {fields::required<std::string>(o, "name"),
            fields::required<std::vector<MapCatalog::Region>>(o, "regions"),
            fields::required<bool>(o, "free"),
            fields::required<std::string>(o, "formats"),
            fields::required<std::string>(o, "site"),
            fields::required<bool>(o, "worksOnDriveSmart"),
            fields::required<std::string>(o, "note")};
}

}  // namespace pathwright::kit
