// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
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

/// An open road map as the trip planner sees it: a leg, or the sentence telling why the map has
/// none ("the map has no road near the start", ...). It never fails the calculation.
class MapRouter {
  public:
    virtual ~MapRouter() = default;
    virtual std::variant<RoadLeg, std::string> route(bool shortest, model::Coordinate from,
                                                     model::Coordinate to) = 0;
};

/// Pairs of stop ids, in stop order, for which the router found no road.
using OffRoad = std::vector<std::pair<std::string, std::string>>;

/// Works out every neighbouring pair that has no counting leg: along roads with the router, or
/// straight where it finds none (and for every pair without a router). Legs end up cleaned and in
/// stop order. On a router failure the trip is left as it was and the text is given back.
base::Result<OffRoad, std::string> calculate(Trip& trip, const std::optional<std::string>& mapName,
                                             LegRouter* router);

/// `calculate` on a road map (the fastest way for a faster trip, the shortest for a shorter one),
/// its legs named `mapName`; without a map every missing leg is straight. Pairs without a road
/// are logged once, as one "planning: " note counting each reason.
OffRoad calculateOnMap(Trip& trip, MapRouter* map, const std::string& mapName);

/// The note of the legs on `mapName` that found no road, given their reasons in stop order.
std::string noRoadNote(const std::vector<std::string>& reasons, const std::string& mapName);

}  // namespace pathwright::core::trip
