// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_calculate.h"

#include <algorithm>

#include "logging/logging.h"
#include "trip/trip_days.h"

namespace pathwright::core::trip {
namespace {

// Asks the map with the trip's road choice and remembers why each pair found no road.
class OnMap : public LegRouter {
  public:
    OnMap(MapRouter& map, bool shortest) : map_(map), shortest_(shortest) {}

    // A pair without a road is returned as an empty leg, not as an error, so calculate draws a
    // straight line and goes on with the remaining pairs.
    base::Result<std::optional<RoadLeg>, std::string> route(model::Coordinate from,
                                                            model::Coordinate to) override {
        auto found = map_.route(shortest_, from, to);
        if (auto* leg = std::get_if<RoadLeg>(&found))
            return std::optional<RoadLeg>(std::move(*leg));
        reasons.push_back(std::get<std::string>(std::move(found)));
        return std::optional<RoadLeg>();
    }

    // One entry per pair without a road, repeats included, since noRoadNote takes its leg total
    // from the size.
    std::vector<std::string> reasons;

  private:
    MapRouter& map_;
    bool shortest_;
};

}  // namespace

base::Result<OffRoad, std::string> calculate(Trip& trip, const std::optional<std::string>& mapName,
                                             LegRouter* router) {
    // All work happens on a copy, so when the router fails the caller's trip keeps its old legs.
    Trip worked = trip;
    dropStaleLegs(worked);
    OffRoad offRoad;
    for (const auto& [from, to] : missingLegs(worked)) {
        // Without a router the pairs become straight legs but are not reported as off road; that
        // list holds only pairs a router was asked about.
        if (!router) {
            worked.legs.push_back(straight(from, to));
            continue;
        }
        auto found = router->route({from.lat, from.lon}, {to.lat, to.lon});
        // An error from the router ends the whole calculation, and legs already found for earlier
        // pairs are dropped with the copy.
        if (!found) return std::move(found).error();
        if (!*found) {
            offRoad.emplace_back(from.id, to.id);
            worked.legs.push_back(straight(from, to));
            continue;
        }
        RoadLeg& road = **found;
        TripLeg leg = TripLeg::make(from, to, road.seconds, road.line, mapName, road.metres);
        // TripLeg::make leaves the route at faster, so the trip's own choice has to be set here.
        leg.route = worked.route;
        worked.legs.push_back(std::move(leg));
    }
    dropStaleLegs(worked);
    trip = std::move(worked);
    return offRoad;
}

OffRoad calculateOnMap(Trip& trip, MapRouter* map, const std::string& mapName) {
    // Neither a missing map nor the map's router ever fails the calculation.
    if (!map) {
        auto worked = calculate(trip, mapName, nullptr);
        // The empty list only satisfies the result type: without a router, calculate has no path
        // that returns an error.
        return worked ? std::move(*worked) : OffRoad{};
    }
    OnMap router(*map, trip.route == RouteChoice::shorter);
    auto worked = calculate(trip, mapName, &router);
    // The reasons are complete only once calculate has returned, and a single note covers them all
    // instead of one per leg.
    if (!router.reasons.empty()) logging::note(noRoadNote(router.reasons, mapName));
    return worked ? std::move(*worked) : OffRoad{};
}

std::string noRoadNote(const std::vector<std::string>& reasons, const std::string& mapName) {
    // A list searched in order keeps the reasons as first met: "b", "a", "b" is written as "b (2),
    // a (1)", with 3 legs in total.
    std::vector<std::pair<std::string, std::size_t>> counted;
    for (const std::string& reason : reasons) {
        auto it = std::find_if(counted.begin(), counted.end(),
                               [&](const auto& entry) { return entry.first == reason; });
        if (it == counted.end())
            counted.emplace_back(reason, 1);
        else
            ++it->second;
    }
    std::string joined;
    for (const auto& [reason, times] : counted) {
        if (!joined.empty()) joined += ", ";
        joined += reason + " (" + std::to_string(times) + ")";
    }
    return "planning: " + std::to_string(reasons.size()) + " legs on " + mapName +
           " found no road: " + joined + "; they are straight lines";
}

}  // namespace pathwright::core::trip
