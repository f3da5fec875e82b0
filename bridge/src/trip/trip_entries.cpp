// SPDX-License-Identifier: GPL-3.0-or-later
// The trip planner's C entries: a trip's missing legs worked out on an open road map, or by a
// router the caller hands in. Every fault is caught and answered with its text.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/utf8.h"
#include "call/frame.h"
#include "pathwright.h"
#include "roads/open_maps.h"
#include "route/road_map.h"
#include "trip/trip_calculate.h"
#include "trip/trip_commands.h"
#include "trip/trip_days.h"
#include "trip/trip_json.h"

namespace {

namespace call = pathwright::bridge::call;
namespace core = pathwright::core::trip;
using pathwright::core::model::Coordinate;

bool onTheEarth(Coordinate at) {
    return std::isfinite(at.lat) && std::isfinite(at.lon) && std::fabs(at.lat) <= 90 &&
           std::fabs(at.lon) <= 180;
}

// A road map as the planner's router: its no-road reasons are the sentences the log note counts.
class RoadMapRouter : public core::MapRouter {
  public:
    explicit RoadMapRouter(pathwright::roads::RoadMap& map) : map_(map) {}

    std::variant<core::RoadLeg, std::string> route(bool shortest, Coordinate from,
                                                   Coordinate to) override {
        using pathwright::roads::NoRoute;
        // A stop off the earth is near no road; the router is never handed it.
        if (!onTheEarth(from)) return std::string(textOf(NoRoute::noRoadNearStart));
        if (!onTheEarth(to)) return std::string(textOf(NoRoute::noRoadNearEnd));
        auto got = map_.routeBy(shortest, from.lat, from.lon, to.lat, to.lon);
        if (const NoRoute* none = std::get_if<NoRoute>(&got)) return std::string(textOf(*none));
        const pathwright::roads::Leg& found = std::get<pathwright::roads::Leg>(got);
        core::RoadLeg leg{found.metres, found.seconds, {}};
        leg.line.reserve(found.line.size());
        for (const auto& at : found.line) leg.line.push_back({at.lat, at.lon});
        return leg;
    }

  private:
    pathwright::roads::RoadMap& map_;
};

// The caller's callback as the planner's router; each line is copied before the next call.
class CallbackRouter : public core::LegRouter {
  public:
    CallbackRouter(pw_trip_router_function callback, void* context)
        : callback_(callback), context_(context) {}

    pathwright::base::Result<std::optional<core::RoadLeg>, std::string> route(
        Coordinate from, Coordinate to) override {
        RDLeg leg{};
        char* error = nullptr;
        const int32_t status =
            callback_(context_, RDPoint{from.lat, from.lon}, RDPoint{to.lat, to.lon}, &leg, &error);
        if (status == 0) return std::optional<core::RoadLeg>();
        if (status != 1) {
            if (error == nullptr) return std::string("the router failed");
            return pathwright::base::utf8::lenient(error);
        }
        core::RoadLeg road{leg.metres, leg.seconds, {}};
        if (leg.line != nullptr) {
            road.line.reserve(static_cast<size_t>(std::min<uint64_t>(leg.count, 1u << 16)));
            for (uint64_t i = 0; i < leg.count; ++i)
                road.line.push_back({leg.line[i].lat, leg.line[i].lon});
        }
        // A leg that is not a number would be written as nulls and read back as another leg.
        const bool finite =
            std::isfinite(road.metres) && std::isfinite(road.seconds) &&
            std::all_of(road.line.begin(), road.line.end(), [](const Coordinate& at) {
                return std::isfinite(at.lat) && std::isfinite(at.lon);
            });
        if (!finite)
            return std::string("the router gave a leg whose length, time or line is not a number");
        return std::optional<core::RoadLeg>(std::move(road));
    }

  private:
    pw_trip_router_function callback_;
    void* context_;
};

using Calculated = pathwright::base::Result<core::OffRoad, std::string>;

// What the answer holds besides the trip: its days as trip.days gives them to a caller that keeps
// the lines, so the caller need not send the trip back for them; byIndex, each visit naming its
// stop by its place in the answer's trip.
struct DaysWanted {
    bool withDays = false;
    bool byIndex = false;
};

call::Json workedAnswer(const core::Trip& trip, const core::OffRoad& offRoad, DaysWanted wanted) {
    call::Json pairs = call::Json::array();
    for (const auto& [from, to] : offRoad) pairs.push_back(call::Json::array({from, to}));
    call::Json out{{"trip", core::toJson(trip)}, {"offRoad", std::move(pairs)}};
    if (wanted.withDays) {
        call::Json days = call::Json::array();
        for (const core::TripDay& day : core::days(trip))
            days.push_back(wanted.byIndex ? pathwright::bridge::trip::indexedDayJson(trip, day)
                                          : pathwright::bridge::trip::dayJson(trip, day, true));
        out["days"] = std::move(days);
    }
    return out;
}

// Reads "trip", "map", "withDays" and "stopsByIndex" and hands the first two to `work`, which
// answers the off-road pairs or a failure.
template <class Work>
char* calculateEntry(const char* entry, const char* arguments, char** error, Work&& work) {
    call::Outcome outcome = call::guard([&]() -> call::Answer {
        const call::Read<call::Json> read = call::read(arguments);
        if (!read) return read.failure();
        const call::Request request(entry, *read, std::nullopt);
        auto trip = request.record("trip", &core::readTrip);
        if (!trip) return trip.failure();
        const auto mapName = request.optionalText("map");
        if (!mapName) return mapName.failure();
        const DaysWanted wanted{request.flag("withDays").valueOr(false),
                                request.flag("stopsByIndex").valueOr(false)};
        core::Trip worked = *std::move(trip);
        auto offRoad = work(worked, *mapName);
        if (!offRoad) return call::Failure{offRoad.error()};
        return workedAnswer(worked, *offRoad, wanted);
    });
    return call::answer(entry, std::move(outcome), error);
}

}  // namespace

extern "C" {

char* pw_trip_calculate(RDMap* map, const char* arguments, char** error) {
    return calculateEntry(
        "pw_trip_calculate", arguments, error,
        [&](core::Trip& trip, const std::optional<std::string>& mapName) -> Calculated {
            std::shared_ptr<pathwright::roads::RoadMap> open;
            if (map != nullptr) {
                open = pathwright::bridge::roads::openRoadMap(map);
                if (open == nullptr) return std::string("the map is not open");
            }
            if (open == nullptr) return core::calculateOnMap(trip, nullptr, "");
            RoadMapRouter router(*open);
            return core::calculateOnMap(trip, &router, mapName.value_or(""));
        });
}

char* pw_trip_calculate_with(pw_trip_router_function router, void* context, const char* arguments,
                             char** error) {
    return calculateEntry(
        "pw_trip_calculate_with", arguments, error,
        [&](core::Trip& trip, const std::optional<std::string>& mapName) -> Calculated {
            CallbackRouter asked(router, context);
            return core::calculate(trip, mapName, router ? &asked : nullptr);
        });
}

}  // extern "C"
