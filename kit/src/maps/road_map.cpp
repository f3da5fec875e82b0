// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/road_map.h"

#include "pathwright.h"

namespace pathwright::kit {
namespace {

// Opens a map through the core's C interface, answers coverage and routes on it, and turns status
// codes and error texts into RoadMapErrors with a sentence for the user. A RoadMap owns its handle
// until the destructor closes it, and its constructor reads tile count and bounds once, so their
// getters need no core call. Here only route takes the lock, and only around the core's own work.
std::string descriptionOf(RoadMapError::Case kind, const std::string& text) {
    switch (kind) {
        case RoadMapError::Case::cannotOpen:
            return "The map cannot be used for planning: " + text;
        case RoadMapError::Case::failed:
            return "The route could not be worked out: " + text;
        case RoadMapError::Case::noRoadNearStart:
            return "The map has no road a car can use near the start.";
        case RoadMapError::Case::noRoadNearEnd:
            return "The map has no road a car can use near the end.";
        // Falls to the return below the switch, which gives the function a result on every path.
        // Without a default, the compiler can warn about a Case that has no sentence.
        case RoadMapError::Case::noWay:
            break;
    }
    return "The map has no way by road between the two points.";
}

// The core's error text, freed; "unknown reason" when there is none.
std::string takenText(char* error) {
    if (error == nullptr) return "unknown reason";
    std::string text = error;
    rd_string_free(error);
    return text;
}

}  // namespace

// Members are initialised in the order the class declares them, so `description_` must stay
// declared after `kind_` and `text_`, from which it is built. It reads `text_` because `text` has
// been moved from by then.
RoadMapError::RoadMapError(Case kind, std::string text)
    : kind_(kind), text_(std::move(text)), description_(descriptionOf(kind_, text_)) {}

base::Result<std::unique_ptr<RoadMap>, RoadMapError> RoadMap::open(std::filesystem::path url) {
    char* error = nullptr;
    RDMap* handle = rd_map_open(url.c_str(), &error);
    if (handle == nullptr) return RoadMapError(RoadMapError::Case::cannotOpen, takenText(error));
    // Plain new, as make_unique cannot reach the private constructor. From here the object owns
    // the handle.
    return std::unique_ptr<RoadMap>(new RoadMap(std::move(url), handle));
}

// Expects an open handle; open has already ruled out null.
RoadMap::RoadMap(std::filesystem::path url, RDMap* handle) : url_(std::move(url)), handle_(handle) {
    tileCount_ = static_cast<int>(rd_map_tile_count(handle_));
    RDPoint sw{0, 0}, ne{0, 0};
    rd_map_bounds(handle_, &sw, &ne);
    southWest_ = {sw.lat, sw.lon};
    northEast_ = {ne.lat, ne.lon};
}

// No other thread may still be inside a call on this map, and a pointer taken from handle() is
// dead afterwards.
RoadMap::~RoadMap() { rd_map_close(handle_); }

bool RoadMap::covers(Coordinate point) {
    // The core answers this beside a running route, so it need not wait behind a whole trip.
    return rd_map_covers(handle_, point.lat, point.lon);
}

base::Result<RoadLeg, RoadMapError> RoadMap::route(Coordinate from, Coordinate to) {
    RDLeg leg{};
    char* error = nullptr;
    int32_t status = 0;
    {
        // The lock covers only the core call. `leg` and `error` belong to this call alone, so
        // copying them needs no lock and the next route can start sooner.
        std::lock_guard hold(lock_);
        status = rd_map_route(handle_, &leg, &error, from.lat, from.lon, to.lat, to.lon);
    }
    switch (status) {
        case 0: {
            RoadLeg out;
            out.metres = leg.metres;
            out.seconds = leg.seconds;
            out.line.reserve(static_cast<size_t>(leg.count));
            for (uint64_t i = 0; i < leg.count; ++i)
                out.line.push_back({leg.line[i].lat, leg.line[i].lon});
            out.from = {leg.from.lat, leg.from.lon};
            out.to = {leg.to.lat, leg.to.lon};
            out.fromOffRoadMetres = leg.fromOffRoadMetres;
            out.toOffRoadMetres = leg.toOffRoadMetres;
            // Freed only now that every point has been copied; `out` holds nothing of the core's.
            rd_leg_free(&leg);
            return out;
        }
        case 1:
            return RoadMapError(RoadMapError::Case::noRoadNearStart);
        case 2:
            return RoadMapError(RoadMapError::Case::noRoadNearEnd);
        case 3:
            return RoadMapError(RoadMapError::Case::noWay);
        // Any other status is a general failure, and only here is the core's text taken; the three
        // cases above have fixed sentences.
        default:
            return RoadMapError(RoadMapError::Case::failed, takenText(error));
    }
}

}  // namespace pathwright::kit
