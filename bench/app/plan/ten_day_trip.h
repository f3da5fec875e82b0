// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/uuid.h"
#include "trip/trip_records.h"

namespace pathwright::benchplan {

// Ten days: a night at every sixth stop; every leg driven, its points spread over the legs.
inline kit::Trip tenDayTrip(int stopCount, int legPoints) {
    kit::Trip trip(kit::Uuid::random(), "Ten days", "2027-06-01", 450, {}, {},
                   std::chrono::system_clock::now());
    for (int i = 0; i < stopCount; ++i) {
        kit::TripStop stop(kit::Uuid::random(), "Stop " + std::to_string(i),
                           {45.0 + 0.01 * (i % 5), 7.0 + 0.05 * i});
        // With 60 stops the nights fall at 5, 11, up to 53: nine nights, so ten days. Stop 59 also
        // matches the remainder, but the second test keeps the last stop from being a night.
        stop.night = i % 6 == 5 && i + 1 < stopCount;
        trip.stops.push_back(stop);
    }
    // Rounds down: 100,000 points over 59 legs give 1,694 each, 99,946 in all. Needs two stops or
    // more, and at least two points a leg for the division below.
    const int perLeg = legPoints / (stopCount - 1);
    for (int i = 0; i + 1 < stopCount; ++i) {
        const kit::TripStop& a = trip.stops[static_cast<std::size_t>(i)];
        const kit::TripStop& b = trip.stops[static_cast<std::size_t>(i) + 1];
        std::vector<kit::Coordinate> line;
        for (int k = 0; k < perLeg; ++k) {
            const double f = static_cast<double>(k) / (perLeg - 1);
            line.push_back(
                {a.lat + (b.lat - a.lat) * f + 0.001 * (k % 3), a.lon + (b.lon - a.lon) * f});
        }
        // The zigzag leaves the last point off its stop (k = 1,693 adds 0.001 degrees), so both
        // ends are pinned to the stops.
        line.front() = a.coordinate();
        line.back() = b.coordinate();
        trip.legs.emplace_back(a, b, 5000, 300.0, line, std::string("Alps"));
    }
    return trip;
}

}  // namespace pathwright::benchplan
