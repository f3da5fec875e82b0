// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trip/trip.h"

namespace pathwright::core::trip {

/// A point of a day's track for the unit: a line point, named where a stop lies.
struct DayPoint {
    model::Coordinate at;
    std::optional<std::string> name;
};

/// What one day becomes on its way to the unit.
struct DayTrack {
    std::string name;
    std::vector<DayPoint> points;
    std::vector<model::Coordinate> holding;  ///< line points chosen for the through stops
};

/// "A - B" for the one day of a one-day trip, "Day 2 A - B" otherwise.
std::string routeName(const TripDay& day, const Trip& trip);
/// As routeName, given the number of days of the trip.
std::string routeName(const TripDay& day, std::size_t dayCount);

/// The day's line with the stops' names on their nearest points; none below two line points.
std::optional<DayTrack> trackForDay(const TripDay& day, std::string name);

}  // namespace pathwright::core::trip
