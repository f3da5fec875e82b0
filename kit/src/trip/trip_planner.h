// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/track_model.h"
#include "maps/road_map.h"
#include "trip/trip_records.h"

namespace pathwright::kit {

/// The planner's work on a whole trip, through the core.
class TripPlanner {
  public:
    TripPlanner() = delete;

    /// One day on its way to the unit: the route's name, the day's line with the stops' names on
    /// their points, and the line points that hold the route to its through stops.
    struct GpsDay {
        std::string name;
        Track track;
        std::vector<Coordinate> holding;
        friend bool operator==(const GpsDay&, const GpsDay&) = default;
    };

    /// Pairs of neighbouring stops that found no road and were joined by a straight leg.
    using OffRoad = std::vector<std::pair<TripStop, TripStop>>;

    /// A router of legs: the road between two points, none when there is none; it may throw to
    /// stop the whole calculation.
    using Router = std::function<std::optional<RoadLeg>(Coordinate from, Coordinate to)>;

    /// Works out the trip's missing legs on the road map (every one straight without a map),
    /// holding the map's lock for the whole call; the legs are named mapName ("" when none).
    /// Replaces the trip and answers the off-road pairs; a failure (logged as "trip.calculate")
    /// leaves the trip as it was.
    static CoreResult<OffRoad> calculate(Trip& trip, RoadMap* map,
                                         const std::optional<std::string>& mapName);
    /// As calculate, and the worked trip's days put in the DayCache from the same call, so they
    /// are not asked for again. Days that cannot be read are logged and left to be asked for.
    static CoreResult<OffRoad> calculateWithDays(Trip& trip, RoadMap* map,
                                                 const std::optional<std::string>& mapName);

    /// As calculate with `router` asked for each missing leg (no router: as without a map). What
    /// the router throws is thrown on, unlogged, once the core has let go.
    static CoreResult<OffRoad> calculate(Trip& trip, const std::optional<std::string>& mapName,
                                         Router router);

    /// The off-road id pairs of an answer as stops of its trip: the first stop of each id; an
    /// entry that is not two ids, or names a stop the trip lacks, is skipped.
    static OffRoad offRoad(const std::vector<std::vector<std::string>>& pairs, const Trip& trip);

    /// Sets the trip's nights so no day drives past maxSeconds (trip.split); on failure the trip
    /// stays as it was (logged). Never throws.
    static void splitIntoDays(Trip& trip, double maxSeconds);

    /// Day `day` of the trip as a route source (trip.forGPS); none when the day has no line of
    /// two points, and when the call fails (logged).
    static std::optional<GpsDay> forGPS(std::int64_t day, const Trip& trip);
};

}  // namespace pathwright::kit
