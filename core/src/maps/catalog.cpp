// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/catalog.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace pathwright::core::maps {
namespace {

// Answers which maps cover a point or a route, from a fixed table. mapsFor tests the point against
// the boxes through smallestHolding and ranks the hits; mapsAlong runs it for three points of a
// line and merges the answers. The region arrays need static storage because the table's spans
// point into them, and callers in turn receive pointers into the table, which they must not free.
constexpr Region africa[] = {{"Africa", -35.5, 37.6, -18.5, 52.0}};
constexpr Region southernCone[] = {
    {"Argentina, Chile, Uruguay, Paraguay", -56.0, -19.2, -76.0, -53.0}};
constexpr Region bolivia[] = {{"Bolivia", -22.95, -9.6, -69.7, -57.4}};
constexpr Region brazil[] = {{"Brazil", -33.8, 5.3, -74.0, -34.7}};
constexpr Region centralAmerica[] = {{"Central America", 7.0, 18.6, -92.5, -77.0}};
// Two boxes let a map be found anywhere, yet rank in Europe by 37.5 × 70 = 2625 square degrees
// instead of the world's 64800.
constexpr Region europeAndWorld[] = {{"Europe", 34.0, 71.5, -25.0, 45.0},
                                     {"the world", -90, 90, -180, 180}};
constexpr Region world[] = {{"the world", -90, 90, -180, 180}};
// The east edge stays below 180, so west is less than east; contains() would find no point in a
// box with the two reversed.
constexpr Region australasia[] = {{"Australia and New Zealand", -47.5, -9.0, 112.0, 179.0}};

// The size is written out, so an eleventh map needs it raised, and a removed one needs it lowered
// or an empty entry remains.
constexpr std::array<Map, 10> table{{
    {"Duneway", africa, false, ".gmapi (Mac) or .img", "duneway.com", true,
     "the overlander's map of Africa: gravel, 4x4 tracks, camps and border posts"},
    {"Proyecto Mapear", southernCone, true, "Windows installer", "proyectomapear.com.ar", true,
     "routable, street level in towns; only a Windows installer, run it on a PC and drop the .img "
     "it writes"},
    {"RutaBo", bolivia, false, ".img", "rutabo.com", true,
     "paid, rated the most detailed for Bolivia (format not checked)"},
    {"Tracksource", brazil, true, ".img", "tracksource.org.br", true, "routable map of Brazil"},
    {"CenRut", centralAmerica, false, ".img (for a donation)", "cenrut.org", true,
     "routable map of Central America, downloads after a donation"},
    {"Freizeitkarte", europeAndWorld, true, ".img or Mac .gmap", "freizeitkarte-osm.de", true,
     "OpenStreetMap, routable, small tracks included"},
    {"OpenTopoMap", world, true, ".img or Mac .gmap", "garmin.opentopomap.org", true,
     "OpenStreetMap with contours, routable"},
    {"OpenMTBMap", world, true, "Mac .gmap or .img (members)", "openmtbmap.org", true,
     "OpenStreetMap tuned for tracks and trails, routable"},
    {"Velomap", europeAndWorld, true, ".img or Mac .gmap", "velomap.org", true,
     "OpenStreetMap, routable"},
    {"Hema", australasia, false, "Garmin microSD card (picture map)", "hemamaps.com", false,
     "the Australian 4WD map, but a picture map: a DriveSmart cannot route on it. Use an "
     "OpenStreetMap map there"},
}};

// The smallest area among the map's regions holding the point, if any holds it.
std::optional<double> smallestHolding(const Map& map, const model::Coordinate& point) {
    std::optional<double> smallest;
    for (const Region& region : map.regions) {
        if (!region.contains(point)) continue;
        if (!smallest || region.area() < *smallest) smallest = region.area();
    }
    return smallest;
}

}  // namespace

bool Region::contains(const model::Coordinate& point) const {
    return south <= point.lat && point.lat <= north && west <= point.lon && point.lon <= east;
}

std::span<const Map> catalogue() { return table; }

std::vector<const Map*> mapsFor(const model::Coordinate& point) {
    struct Found {
        const Map* map;
        double area;
    };
    std::vector<Found> found;
    for (const Map& map : table) {
        if (const auto area = smallestHolding(map, point)) found.push_back({&map, *area});
    }
    // Stable, so equal areas keep the catalogue's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Area decides only between equal flags: at -33.9, 151.2 Hema has the smallest box, 38.5 ×
        // 67 = 2579.5, yet comes last.
        if (a.map->worksOnDriveSmart != b.map->worksOnDriveSmart) return a.map->worksOnDriveSmart;
        return a.area < b.area;
    });
    std::vector<const Map*> maps;
    maps.reserve(found.size());
    for (const Found& f : found) maps.push_back(f.map);
    return maps;
}

std::vector<const Map*> mapsAlong(std::span<const model::Coordinate> line) {
    std::vector<const Map*> maps;
    // Taking the middle, first and last point below needs at least one point.
    if (line.empty()) return maps;
    // Of 5 points the middle is index 2; of 2 it is index 1, the last point again. Such repeats
    // add nothing, as names already present are skipped.
    const model::Coordinate tested[] = {line[line.size() / 2], line.front(), line.back()};
    for (const model::Coordinate& point : tested) {
        for (const Map* map : mapsFor(point)) {
            const bool present = std::any_of(maps.begin(), maps.end(),
                                             [&](const Map* m) { return m->name == map->name; });
            // Appended without sorting again, so the middle point's maps stay ahead of a better
            // ranked one found only at an end.
            if (!present) maps.push_back(map);
        }
    }
    return maps;
}

model::Json toJson(const Map& map) {
    model::Json regions = model::Json::array();
    for (const Region& region : map.regions) {
        regions.push_back({{"name", region.name},
                           {"south", region.south},
                           {"north", region.north},
                           {"west", region.west},
                           {"east", region.east}});
    }
    return {{"name", map.name}, {"regions", std::move(regions)},
            {"free", map.free}, {"formats", map.formats},
            {"site", map.site}, {"worksOnDriveSmart", map.worksOnDriveSmart},
            {"note", map.note}};
}

}  // namespace pathwright::core::maps
