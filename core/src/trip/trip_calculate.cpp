#include "trip/trip_calculate.h"

#include "trip/trip_days.h"

namespace pathwright::core::trip {

base::Result<OffRoad, std::string> calculate(Trip& trip, const std::optional<std::string>& mapName,
                                             LegRouter* router) {
    Trip worked = trip;
    dropStaleLegs(worked);
    OffRoad offRoad;
    for (const auto& [from, to] : missingLegs(worked)) {
        if (!router) {
            worked.legs.push_back(straight(from, to));
            continue;
        }
        auto found = router->route({from.lat, from.lon}, {to.lat, to.lon});
        if (!found) return std::move(found).error();
        if (!*found) {
            offRoad.emplace_back(from.id, to.id);
            worked.legs.push_back(straight(from, to));
            continue;
        }
        RoadLeg& road = **found;
        TripLeg leg = TripLeg::make(from, to, road.seconds, road.line, mapName, road.metres);
        leg.route = worked.route;
        worked.legs.push_back(std::move(leg));
    }
    dropStaleLegs(worked);
    trip = std::move(worked);
    return offRoad;
}

}  // namespace pathwright::core::trip
