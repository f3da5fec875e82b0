#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gpx/track_model.h"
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

    /// Sets the trip's nights so no day drives past maxSeconds (trip.split); on failure the trip
    /// stays as it was (logged). Never throws.
    static void splitIntoDays(Trip& trip, double maxSeconds);

    /// Day `day` of the trip as a route source (trip.forGPS); none when the day has no line of
    /// two points, and when the call fails (logged).
    static std::optional<GpsDay> forGPS(std::int64_t day, const Trip& trip);
};

}  // namespace pathwright::kit
