// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_split.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "model/geo.h"
#include "trip/trip_days.h"

namespace pathwright::core::trip {
namespace {

// Walks the stops in order, adding up driving seconds since the last night, and sets nights so
// that a day's driving fits the limit. When the next leg no longer fits, the night goes to the
// last stop passed that is not a through stop; without one, the leg is cut in two and a new night
// stop goes in at the cut. All of this happens on a copy of the trip, which replaces the caller's
// only after the walk has finished, so a failure changes nothing.
struct Cut {
    model::Coordinate at;
    std::vector<model::Coordinate> before;
    std::vector<model::Coordinate> after;
};

// The point a share f along the leg's line, by distance, and the line's two parts.
Cut cutLine(const TripLeg& leg, const TripStop& end, double share) {
    std::vector<model::Coordinate> points;
    points.reserve(leg.line.size());
    for (std::size_t i = 0; i < leg.line.size(); ++i) {
        const auto entry = leg.line[i];
        if (entry.size() == 2) points.push_back({entry[0], entry[1]});
    }
    const model::Coordinate endPoint{end.lat, end.lon};
    if (points.size() >= 2) {
        const std::vector<double> running = model::geo::cumulativeKm(points);
        const double total = running.back();
        if (total > 0) {
            const double target = share * total;
            // Finds the first point at or past the target and interpolates from the one before.
            // With running distances 0, 4, 10 and share 0.7, the target is 7, j is 2 and t is (7 -
            // 4) / 6 = 0.5.
            for (std::size_t j = 1; j < points.size(); ++j) {
                if (running[j] < target) continue;
                const double step = running[j] - running[j - 1];
                const double t = step > 0 ? (target - running[j - 1]) / step : 0.0;
                const model::Coordinate& p = points[j - 1];
                const model::Coordinate& q = points[j];
                Cut cut;
                cut.at = {p.lat + (q.lat - p.lat) * t, p.lon + (q.lon - p.lon) * t};
                // The cut point ends the first part and starts the second, so the two lines meet
                // there.
                cut.before.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(j));
                cut.before.push_back(cut.at);
                cut.after.push_back(cut.at);
                cut.after.insert(cut.after.end(), points.begin() + static_cast<std::ptrdiff_t>(j),
                                 points.end());
                return cut;
            }
        }
    }
    // Without a line of some length the cut falls on the end stop, and the second part is that
    // single point.
    return {endPoint, std::move(points), {endPoint}};
}

}  // namespace

std::optional<std::string> splitIntoDays(Trip& trip, double maxSeconds) {
    // Written as a negated comparison so that a NaN limit is turned away too.
    if (!(maxSeconds >= 600) || trip.stops.size() < 2) return std::nullopt;
    Trip work = trip;
    for (TripStop& stop : work.stops) stop.night = false;

    std::size_t i = 1;
    double sum = 0;
    // The latest stop that may take the night, kept by id, with the day's driving sum on reaching
    // it.
    std::optional<std::string> candidate;
    double candidateSum = 0;
    int inserted = 0;
    while (i < work.stops.size()) {
        const TripStop& a = work.stops[i - 1];
        const TripStop& b = work.stops[i];
        const TripLeg* leg = countingLeg(work, a, b);
        // A stretch without a usable driving time adds none and never takes a night.
        if (!leg || !leg->seconds || !std::isfinite(*leg->seconds)) {
            ++i;
            continue;
        }
        const double s = *leg->seconds;
        const double reached = sum + s;
        if (reached <= maxSeconds + 1) {
            // A through stop adds its driving time but cannot become the night.
            if (!b.through) {
                candidate = b.id;
                candidateSum = reached;
            }
            sum = reached;
            ++i;
            continue;
        }
        if (candidate) {
            const auto night =
                std::find_if(work.stops.begin(), work.stops.end(),
                             [&](const TripStop& stop) { return stop.id == *candidate; });
            if (night != work.stops.end()) night->night = true;
            // Driving done after the chosen stop belongs to the new day: a sum of 20000 with the
            // candidate at 12000 leaves 8000. The index stays put, so the same leg is tried again,
            // now without a candidate.
            sum -= candidateSum;
            candidate.reset();
            continue;
        }
        if (inserted == maxInsertedNights) {
            return fmt::format(
                "the trip would need more than {} new night stops at a limit of {} seconds a "
                "day; it was left as it was",
                maxInsertedNights, maxSeconds);
        }
        // With a limit of 28800, nothing driven yet and a leg of 72000 seconds, the share is 0.4,
        // which leaves 43200 for the second part.
        const double share = std::clamp((maxSeconds - sum) / s, 0.05, 0.95);
        ++inserted;
        // Copies are needed because a and b refer into work.stops, and the erase and insert below
        // can invalidate them and the leg.
        const TripLeg old = *leg;
        const TripStop from = a;
        const TripStop to = b;
        Cut cut = cutLine(old, to, share);
        TripStop night;
        night.id = newId();
        night.name = fmt::format("Night {}, before {}", inserted, to.name);
        night.lat = cut.at.lat;
        night.lon = cut.at.lon;
        night.night = true;
        TripLeg first =
            TripLeg::make(from, night, share * s, cut.before, old.map, share * old.metres);
        TripLeg second =
            TripLeg::make(night, to, (1 - share) * s, cut.after, old.map, (1 - share) * old.metres);
        first.route = old.route;
        second.route = old.route;
        std::erase_if(work.legs, [&](const TripLeg& l) { return joins(l, from, to); });
        work.stops.insert(work.stops.begin() + static_cast<std::ptrdiff_t>(i), std::move(night));
        work.legs.push_back(std::move(first));
        work.legs.push_back(std::move(second));
        // The next round looks at the stretch from the new night to the old end stop, so a long
        // remainder can be cut again.
        ++i;
        sum = 0;
        candidate.reset();
    }
    dropStaleLegs(work);
    trip = std::move(work);
    return std::nullopt;
}

}  // namespace pathwright::core::trip
