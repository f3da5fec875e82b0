// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_route.h"

#include <fmt/format.h>

#include "model/geo.h"
#include "trip/trip_days.h"

namespace pathwright::core::trip {

// Names a day and turns its line into a track with the day's stops marked on it. The name needs at
// least one visit, as it reads the first and the last; trackForDay also takes a day without
// visits, but none with fewer than two points.
std::string routeName(const TripDay& day, std::size_t dayCount) {
    const std::string& from = day.visits.front().stop.name;
    const std::string& to = day.visits.back().stop.name;
    if (dayCount == 1) return from + " - " + to;
    return fmt::format("Day {} {} - {}", day.number, from, to);
}

std::string routeName(const TripDay& day, const Trip& trip) {
    return routeName(day, days(trip).size());
}

std::optional<DayTrack> trackForDay(const TripDay& day, std::string name) {
    const std::size_t n = day.line.size();
    if (n < 2) return std::nullopt;
    DayTrack track;
    track.name = std::move(name);
    track.points.reserve(n);
    for (const model::Coordinate& point : day.line) track.points.push_back({point, std::nullopt});
    if (!day.visits.empty()) {
        track.points.front().name = day.visits.front().stop.name;
        track.points.back().name = day.visits.back().stop.name;
    }
    // A middle stop never lands on the first point and, from four points on, never on the last.
    const std::size_t highest = n <= 3 ? 1 : n - 2;
    std::size_t from = 0;
    for (std::size_t v = 1; v + 1 < day.visits.size(); ++v) {
        const TripStop& stop = day.visits[v].stop;
        const model::Coordinate at{stop.lat, stop.lon};
        std::size_t nearest = from;
        double best = model::geo::distanceKm(day.line[from], at);
        // The search starts at the point of the stop before, so stops keep their order where the
        // line passes one place twice. On equal distances the earlier point wins.
        for (std::size_t p = from + 1; p < n; ++p) {
            const double distance = model::geo::distanceKm(day.line[p], at);
            if (distance < best) {
                best = distance;
                nearest = p;
            }
        }
        nearest = std::clamp<std::size_t>(nearest, 1, highest);
        from = nearest;
        // A through stop is kept as a position in `holding` and gives no name to its point.
        if (stop.through)
            track.holding.push_back(day.line[nearest]);
        else
            track.points[nearest].name = stop.name;
    }
    return track;
}

}  // namespace pathwright::core::trip
