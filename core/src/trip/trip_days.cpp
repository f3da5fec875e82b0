// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_days.h"

#include <cmath>
#include <limits>

#include "model/geo.h"
#include "trip/calendar.h"

namespace pathwright::core::trip {
namespace {

// Cuts a trip into days and decides which of its stored legs still count. countingLeg is the one
// test behind days, missingLegs and dropStaleLegs, so the three agree about a pair of neighbouring
// stops. A leg is not marked stale: it stops counting once an id, a position or the route choice
// no longer matches. days carries a clock in minutes from stop to stop and bridges a pair without
// a leg by a straight line. dropStaleLegs alone changes the trip, and leg positions taken before
// it runs need not hold afterwards.
bool at(const std::vector<double>& position, const TripStop& stop) {
    return position.size() == 2 && position[0] == stop.lat && position[1] == stop.lon;
}

// Minutes after the clock by a drive of `seconds`, halves away from zero; none when the sum
// is not a clock time the records can hold.
std::optional<std::int64_t> after(std::int64_t clock, double seconds) {
    // 90 seconds give 1.5 and so 2 minutes, 89 seconds give 1. A NaN or infinite drive makes the
    // sum not finite, so it ends as none before the cast, which would be undefined for it.
    const double minutes = std::round(seconds / 60.0);
    const double sum = static_cast<double>(clock) + minutes;
    // 2^62 keeps every later addition of a stay (checked too) away from the edge of 64 bits; the
    // drive itself is bounded too, as a far negative clock lets a sum in range hide one that no
    // 64-bit count holds.
    if (!std::isfinite(sum) || std::fabs(sum) > 4.6e18 || std::fabs(minutes) > 4.6e18)
        return std::nullopt;
    return clock + static_cast<std::int64_t>(minutes);
}

}  // namespace

double straightMetres(const TripStop& from, const TripStop& to) {
    return model::geo::distanceKm({from.lat, from.lon}, {to.lat, to.lon}) * 1000.0;
}

TripLeg straight(const TripStop& from, const TripStop& to) {
    const model::Coordinate line[] = {{from.lat, from.lon}, {to.lat, to.lon}};
    return TripLeg::make(from, to, std::nullopt, line, std::nullopt, straightMetres(from, to));
}

// Direction counts, and positions are compared without tolerance: a leg from A to B does not serve
// B to A, and the smallest move of a stop unties its legs.
bool joins(const TripLeg& leg, const TripStop& from, const TripStop& to) {
    return leg.from == from.id && leg.to == to.id && at(leg.fromAt, from) && at(leg.toAt, to);
}

const TripLeg* countingLeg(const Trip& trip, const TripStop& from, const TripStop& to) {
    for (const TripLeg& leg : trip.legs) {
        // A leg without seconds counts under either route choice; one with seconds must have been
        // worked out for the trip's present choice. The pointer leads into trip.legs, so it must
        // not outlive a change to that list.
        if (joins(leg, from, to) && (!leg.seconds || leg.route == trip.route)) return &leg;
    }
    return nullptr;
}

std::vector<TripDay> days(const Trip& trip) {
    std::vector<TripDay> result;
    const std::vector<TripStop>& stops = trip.stops;
    if (stops.size() < 2) return result;
    std::size_t start = 0;
    for (std::size_t end = 1; end < stops.size(); ++end) {
        // A day ends at a night or at the last stop. Stops A, B (night), C, D give the days A-B
        // and B-C-D; a night on the first stop cuts nothing.
        if (!stops[end].night && end + 1 != stops.size()) continue;
        TripDay day;
        day.number = static_cast<std::int64_t>(result.size()) + 1;
        // Starts at zero so that stretches can be added; once a stretch without a time resets it,
        // it stays none for the day.
        day.drivingSeconds = 0.0;
        const TripStop& first = stops[start];
        // The clock starts afresh each day, so a day without times does not spoil the next one.
        std::optional<std::int64_t> clock = first.leaveAt.value_or(trip.leaveAt);
        day.visits.push_back({first, std::nullopt, clock});
        day.visitStops.push_back(start);
        for (std::size_t i = start + 1; i <= end; ++i) {
            const TripStop& a = stops[i - 1];
            const TripStop& b = stops[i];
            std::optional<std::int64_t> arrival;
            if (const TripLeg* leg = countingLeg(trip, a, b)) {
                // stretchLegs gets one entry per stretch, none where no leg counts, so entry k
                // belongs to the stretch between visits k and k + 1.
                day.stretchLegs.emplace_back(static_cast<std::size_t>(leg - trip.legs.data()));
                bool firstPoint = true;
                for (std::size_t p = 0; p < leg->line.size(); ++p) {
                    const auto& entry = leg->line[p];
                    if (entry.size() != 2) continue;
                    const model::Coordinate point{entry[0], entry[1]};
                    // Only the leg's first usable point can be the joint with the stretch before;
                    // equal points further along the leg are kept.
                    const bool repeats = firstPoint && !day.line.empty() &&
                                         day.line.back().lat == point.lat &&
                                         day.line.back().lon == point.lon;
                    firstPoint = false;
                    if (!repeats) day.line.push_back(point);
                }
                day.metres += leg->metres;
                if (leg->seconds) {
                    if (day.drivingSeconds) *day.drivingSeconds += *leg->seconds;
                    if (clock) arrival = after(*clock, *leg->seconds);
                } else {
                    day.drivingSeconds.reset();
                    day.alongRoads = false;
                }
            } else {
                day.stretchLegs.emplace_back(std::nullopt);
                const model::Coordinate from{a.lat, a.lon};
                // A road leg may end a little off its stop, so the stop's own position is added
                // unless the line already ends there.
                if (day.line.empty() || day.line.back().lat != from.lat ||
                    day.line.back().lon != from.lon) {
                    day.line.push_back(from);
                }
                day.line.push_back({b.lat, b.lon});
                day.metres += straightMetres(a, b);
                day.drivingSeconds.reset();
                day.alongRoads = false;
                day.complete = false;
            }
            // Once one stretch has no driving time, the rest of the day has no times.
            clock = arrival;
            day.visitStops.push_back(i);
            if (i == end) {
                day.visits.push_back({b, clock, std::nullopt});
                continue;
            }
            std::optional<std::int64_t> leave = clock;
            if (clock && !b.through) {
                std::int64_t sum = 0;
                // A negative stay counts as 0. With the clock at 480, a drive of 90 seconds and a
                // stay of 30, the stop is reached at 482 and left at 512. An overflowing sum
                // leaves no time for the rest of the day.
                if (__builtin_add_overflow(*clock, std::max<std::int64_t>(b.stayMinutes, 0), &sum))
                    leave.reset();
                else
                    leave = sum;
            }
            day.visits.push_back({b, clock, leave});
            clock = leave;
        }
        result.push_back(std::move(day));
        start = end;
    }
    return result;
}

std::optional<std::int64_t> dateOfDay(const Trip& trip, std::int64_t n) {
    if (!trip.firstDay) return std::nullopt;
    const auto first = readDate(*trip.firstDay);
    if (!first) return std::nullopt;
    // Far past any trip, and within what a date text can show.
    if (n < -100000000 || n > 100000000) return std::nullopt;
    // Day 1 is the first day itself, hence the 1 taken off.
    return *first + (n - 1);
}

std::vector<std::pair<TripStop, TripStop>> missingLegs(const Trip& trip) {
    std::vector<std::pair<TripStop, TripStop>> missing;
    for (std::size_t i = 1; i < trip.stops.size(); ++i) {
        if (!countingLeg(trip, trip.stops[i - 1], trip.stops[i]))
            missing.emplace_back(trip.stops[i - 1], trip.stops[i]);
    }
    return missing;
}

void dropStaleLegs(Trip& trip) {
    std::vector<TripLeg> kept;
    // size() is unsigned, so taking 1 from an empty list would wrap round to a huge reservation.
    kept.reserve(trip.stops.empty() ? 0 : trip.stops.size() - 1);
    for (std::size_t i = 1; i < trip.stops.size(); ++i) {
        if (const TripLeg* leg = countingLeg(trip, trip.stops[i - 1], trip.stops[i]))
            kept.push_back(*leg);
    }
    trip.legs = std::move(kept);
}

}  // namespace pathwright::core::trip
