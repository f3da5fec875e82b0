// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/plan_texts.h"

#include <fmt/format.h>

#include <algorithm>

#include "state/app_model.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using kit::TripWords;

// Puts trips into words and makes the picture of the open day for the map. planPreview picks the
// day, copies its line and stops, and takes the sentence below it from dayCaption. Both get the
// driving time from shownDrivingSeconds, so the caption and the preview agree with each other and
// with the clocks shown.
std::string summary(const kit::Trip& trip) {
    std::size_t nights = 0;
    for (const auto& stop : trip.stops)
        if (stop.night) ++nights;
    // Added up in metres and rounded once at the end: legs of 12,300 m and 30,500 m print as 43
    // km.
    double metres = 0;
    for (const auto& leg : trip.legs) metres += leg.metres;
    return fmt::format("{} ({} places, {} nights, {:.0f} km worked out)", trip.name,
                       trip.stops.size(), nights, metres / 1000);
}

std::string dayText(const QDate& date) {
    if (!date.isValid()) return "2000-01-01";
    return fmt::format("{:04d}-{:02d}-{:02d}", date.year(), date.month(), date.day());
}

std::optional<double> shownDrivingSeconds(const kit::TripDay& day) {
    if (!day.drivingSeconds) return std::nullopt;
    // Without both end times there are no clocks to agree with, so the routed time is returned as
    // it is.
    if (day.visits.empty() || !day.visits.front().leave || !day.visits.back().arrive)
        return day.drivingSeconds;
    // Leaving at minute 540 and arriving at 720 with a stop from 600 to 630 gives 180 - 30 = 150
    // minutes, returned as 9000 seconds.
    std::int64_t minutes = *day.visits.back().arrive - *day.visits.front().leave;
    // Only the stops between the ends are taken off; a day with one or two visits skips the loop.
    for (std::size_t i = 1; i + 1 < day.visits.size(); ++i) {
        const auto& visit = day.visits[i];
        if (!visit.arrive || !visit.leave) return day.drivingSeconds;
        minutes -= *visit.leave - *visit.arrive;
    }
    // Clocks that would give less than nothing are shown as 0.
    return static_cast<double>(std::max<std::int64_t>(minutes, 0) * 60);
}

std::string dayCaption(const kit::TripDay& day, const kit::PlanningMap* map, bool mapPresent) {
    if (day.visits.empty()) return {};
    std::string text = day.from().name + " → " + day.to().name + ".";
    const auto& first = day.visits.front();
    const auto& last = day.visits.back();
    // These three are also what makes the unchecked use of shownDrivingSeconds below valid: it is
    // empty only without a driving time.
    if (first.leave && last.arrive && day.drivingSeconds) {
        text += " Leave " + TripWords::clock(*first.leave);
        for (std::size_t i = 1; i + 1 < day.visits.size(); ++i) {
            const auto& stop = day.visits[i].stop;
            // Through points and stops without a stay are passed over, as no time is spent there.
            if (!stop.through && stop.stayMinutes > 0)
                text += ", " + TripWords::stay(stop.stayMinutes) + " in " + stop.name;
        }
        text += ", arrive " + TripWords::clock(*last.arrive) + ": " +
                TripWords::hours(*shownDrivingSeconds(day)) + " of driving";
        if (map) text += ", worked out on " + map->name;
        return text + ".";
    }
    // All legs are done and yet there are no times, so the caption says why: no map at all, no
    // road on the map, or the map's file gone.
    if (day.complete) {
        if (!map)
            return text +
                   " Straight lines: there is no map to route on, so the distance is rough and "
                   "there are no times. The GPS finds the roads.";
        if (mapPresent)
            return text +
                   " Part of it is a straight line: the map has no road there, so there are no "
                   "times.";
        return text +
               " Straight lines where the map's file has gone: the distance is rough and there "
               "are no times.";
    }
    return text + " Working out the roads…";
}

std::optional<Preview> Planner::planPreview() const {
    const kit::Trip* trip = openTrip();
    if (!trip) return std::nullopt;
    // Held in a local so that the days referred to below live until the preview is built.
    const auto shared = trip->sharedDays();
    const auto& days = *shared;
    // A trip without days still shows its first stop as a single pin; without any stop there is
    // nothing to show.
    if (days.empty()) {
        if (trip->stops.empty()) return std::nullopt;
        const auto& start = trip->stops.front();
        Preview preview;
        preview.title = trip->name;
        preview.pins.push_back({start.coordinate(), start.name, kit::RoutePointKind::via, {}});
        preview.caption =
            "The trip starts at " + start.name + ". Click the map where it goes next.";
        return preview;
    }
    // planDay counts from 1 and may lie outside the trip: 5 in a trip of 3 days shows day 3, and 0
    // shows day 1. The return above for no days keeps the upper bound from falling below the
    // lower.
    const auto at =
        std::clamp<std::int64_t>(plan_.planDay, 1, static_cast<std::int64_t>(days.size()));
    const kit::TripDay& day = days[static_cast<std::size_t>(at - 1)];
    Preview preview;
    preview.title = days.size() == 1 ? trip->name : "Day " + std::to_string(day.number);
    if (const auto date = trip->date(day.number)) preview.title += " · " + TripWords::day(*date);
    preview.lengthKm = day.metres / 1000;
    preview.line = day.line;
    for (const auto& visit : day.visits)
        preview.pins.push_back(
            {visit.stop.coordinate(),
             visit.stop.name,
             visit.stop.through ? kit::RoutePointKind::shaping : kit::RoutePointKind::via,
             {}});
    preview.caption = dayCaption(day, planMap(), planMapPresent());
    // The other days go along as members with their own lines, so the whole trip stays on the map
    // around the open day.
    for (const auto& other : days) {
        if (other.number == day.number) continue;
        preview.members.push_back({"day-" + std::to_string(other.number),
                                   "DAY " + std::to_string(other.number), other.line,
                                   other.metres / 1000});
    }
    if (const auto driving = shownDrivingSeconds(day)) {
        std::string words = TripWords::hours(*driving);
        // Shortens words such as "3 h 20" to "3:20"; words without " h " between spaces stay as
        // they are.
        for (std::size_t found; (found = words.find(" h ")) != std::string::npos;)
            words.replace(found, 3, ":");
        preview.driving = words;
    }
    preview.quiet = true;
    preview.faintMembers = true;
    return preview;
}

}  // namespace pathwright::app
