// SPDX-License-Identifier: GPL-3.0-or-later
// The rd_ entries: road maps for routing behind opaque handles. Each entry catches every fault
// and answers with its own text; a handle is looked up among the maps that are open, so a closed
// or made-up one is refused rather than followed, and a call holds its map until it ends.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "call/frame.h"
#include "call/handles.h"
#include "pathwright.h"
#include "roads/open_maps.h"
#include "route/road_map.h"
#include "text/utf8.h"

namespace {

namespace call = pathwright::bridge::call;
using pathwright::roads::Leg;
using pathwright::roads::NoRoute;
using pathwright::roads::RoadMap;

// All the entries share this one table. The static local is set up on first use, and C++ makes
// that safe when several threads arrive at once.
call::Handles<RoadMap>& openMaps() {
    static auto* maps = new call::Handles<RoadMap>();  // never dropped, so no call outlives it
    return *maps;
}

// Gives the caller a share of the map, not a bare pointer. An entry has to keep the result in a
// local for as long as it uses the map, because rd_map_close on another thread can drop the
// table's share at any moment.
std::shared_ptr<RoadMap> openMap(const RDMap* handle) {
    return handle == nullptr ? nullptr : openMaps().find(call::numberOf(handle));
}

// The limits are inclusive: latitude 90 with longitude -180 passes, while latitude 90.5 fails. NaN
// and the infinities are turned away by the finite checks.
bool onEarth(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
           std::fabs(lon) <= 180;
}

}  // namespace

// Lets the rest of the bridge reach the same table, which is private to this source. The same rule
// holds: keep the returned share while using the map.
std::shared_ptr<pathwright::roads::RoadMap> pathwright::bridge::roads::openRoadMap(
    const RDMap* handle) {
    return openMap(handle);
}

extern "C" {

RDMap* rd_map_open(const char* path, char** error) {
    return call::guardEntry(
        "rd_map_open",
        [&]() -> RDMap* {
            // The null check has to come before the UTF-8 check, which reads the text behind the
            // pointer.
            if (path == nullptr) {
                call::setError(error, "no path given");
                return nullptr;
            }
            if (pathwright::core::text::utf8::firstFault(path)) {
                call::setError(error, "the path is not UTF-8");
                return nullptr;
            }
            auto opened = RoadMap::open(path);
            if (!opened) {
                call::setError(error, opened.error().text());
                return nullptr;
            }
            auto map = std::make_shared<RoadMap>(std::move(*opened));
            // The pointer handed out carries the number the table gave the map, and openMap turns
            // it back with numberOf. It must not be dereferenced or freed; rd_map_close is what
            // gives it up.
            return call::handleOf<RDMap>(openMaps().add(std::move(map)));
        },
        [&]() -> RDMap* {
            call::setError(error, "the map could not be read (an internal error)");
            return nullptr;
        });
}

uint64_t rd_map_tile_count(const RDMap* map) {
    return call::guardEntry(
        "rd_map_tile_count",
        [&]() -> uint64_t {
            const auto open = openMap(map);
            // A handle that is not open answers 0, the same as a map without tiles, so 0 alone
            // does not tell the two apart.
            return open ? open->tiles().size() : 0;
        },
        []() -> uint64_t { return 0; });
}

void rd_map_bounds(const RDMap* map, RDPoint* south_west, RDPoint* north_east) {
    call::guardEntry(
        "rd_map_bounds",
        [&] {
            const auto open = openMap(map);
            // With no open map neither corner is written, so the caller's old values stay and
            // there is no error to read.
            if (!open) return;
            const auto b = open->bounds();
            // Either corner may be null when the caller wants only the other.
            if (south_west) *south_west = {b.south, b.west};
            if (north_east) *north_east = {b.north, b.east};
        },
        [] {});
}

bool rd_map_covers(const RDMap* map, double lat, double lon) {
    return call::guardEntry(
        "rd_map_covers",
        [&] {
            // Checked before the lookup, so a position off the earth is simply not covered,
            // whatever the handle is.
            if (!onEarth(lat, lon)) return false;
            const auto open = openMap(map);
            return open && open->covers(lat, lon);
        },
        [] { return false; });
}

int32_t rd_map_route(RDMap* map, RDLeg* leg, char** error, double start_lat, double start_lon,
                     double end_lat, double end_lon) {
    return call::guardEntry(
        "rd_map_route",
        [&]() -> int32_t {
            // The checks run in a fixed order, map, leg, start, end, and the first that fails sets
            // the error text and answers -1. The leg is not written on these paths.
            if (map == nullptr) {
                call::setError(error, "no map given");
                return -1;
            }
            const auto open = openMap(map);
            if (!open) {
                call::setError(error, "the map is not open");
                return -1;
            }
            if (leg == nullptr) {
                call::setError(error, "nowhere to put the route");
                return -1;
            }
            if (!onEarth(start_lat, start_lon)) {
                call::setError(error, "the start is not a latitude and longitude on the earth");
                return -1;
            }
            if (!onEarth(end_lat, end_lon)) {
                call::setError(error, "the end is not a latitude and longitude on the earth");
                return -1;
            }
            auto got = open->route(start_lat, start_lon, end_lat, end_lon);
            // Having no route is a result, not a fault: it sets no error text. One is added to the
            // reason because 0 means a route was found; a reason of value 0 answers 1.
            if (const NoRoute* none = std::get_if<NoRoute>(&got))
                return static_cast<int32_t>(*none) + 1;
            const Leg& found = std::get<Leg>(got);
            // The caller owns this buffer and gives it back through rd_leg_free, which has to
            // match this new[]. An empty line still gets one element, so the pointer is not null,
            // while the count stays 0.
            auto* points = new RDPoint[found.line.empty() ? 1 : found.line.size()];
            for (size_t i = 0; i < found.line.size(); ++i)
                points[i] = {found.line[i].lat, found.line[i].lon};
            *leg = RDLeg{found.metres,
                         found.seconds,
                         points,
                         found.line.size(),
                         {found.from.lat, found.from.lon},
                         {found.to.lat, found.to.lon},
                         static_cast<double>(found.fromOffRoad),
                         static_cast<double>(found.toOffRoad)};
            return 0;
        },
        [&]() -> int32_t {
            call::setError(error, "the route could not be worked out (an internal error)");
            return -1;
        });
}

// Frees the points only; the RDLeg itself belongs to the caller.
void rd_leg_free(RDLeg* leg) {
    if (leg == nullptr) return;
    // A route with an empty line still hands out a one-point buffer.
    delete[] leg->line;
    // Cleared so that a second call on the same struct deletes null, which does nothing. A copy of
    // the struct made earlier still holds the old pointer and must not be used or freed.
    leg->line = nullptr;
    leg->count = 0;
}

// Gives up the table's share, after which the handle no longer finds the map. The map itself goes
// when the last share is released. A null handle is ignored.
void rd_map_close(RDMap* map) {
    call::guardEntry(
        "rd_map_close",
        [&] {
            // A route still running keeps the map until it ends.
            if (map != nullptr) openMaps().take(call::numberOf(map));
        },
        [] {});
}

}  // extern "C"
