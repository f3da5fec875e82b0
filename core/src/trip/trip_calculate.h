#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "trip/trip.h"

namespace pathwright::core::trip {

/// A way along roads between two points.
struct RoadLeg {
    double metres = 0;
    double seconds = 0;
    std::vector<model::Coordinate> line;
};

/// Finds the road between two points of a trip. The core declares it; the map reader fills it,
/// so the trip planner never depends on the map reader itself.
class LegRouter {
  public:
    virtual ~LegRouter() = default;
    /// A road leg, none when there is no road, or the failure that stops the whole calculation.
    virtual base::Result<std::optional<RoadLeg>, std::string> route(model::Coordinate from,
                                                                    model::Coordinate to) = 0;
};

/// Pairs of stop ids, in stop order, for which the router found no road.
using OffRoad = std::vector<std::pair<std::string, std::string>>;

/// Works out every neighbouring pair that has no counting leg: along roads with the router, or
/// straight where it finds none (and for every pair without a router). Legs end up cleaned and in
/// stop order. On a router failure the trip is left as it was and the text is given back.
base::Result<OffRoad, std::string> calculate(Trip& trip, const std::optional<std::string>& mapName,
                                             LegRouter* router);

}  // namespace pathwright::core::trip
