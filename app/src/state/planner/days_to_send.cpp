// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <set>

#include "lines/line_store.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "trip/trip_planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using kit::AppLog;

// Stages each day of the open trip that yields a route, then opens the send list on the first one
// staged. With no open trip it does nothing.
void Planner::putDaysInToSend() {
    model_.assertMain();
    const kit::Trip* open = openTrip();
    if (!open) return;
    // Copied, so the loop doesn't depend on a pointer into the planner's state while
    // stagePlannedDay works on the model.
    const kit::Trip trip = *open;
    std::int64_t count = 0;
    std::optional<Uuid> first;
    for (const auto& day : *trip.sharedDays()) {
        const auto gps = kit::TripPlanner::forGPS(day.number, trip);
        // Days without a route, and days the send list refuses, are passed over and not counted.
        if (!gps) continue;
        const auto id =
            model_.sendList().stagePlannedDay(gps->track, gps->holding, gps->name, trip.name);
        if (!id) continue;
        ++count;
        if (!first) first = id;
    }
    // first is set together with the first count, so past this check count is at least 1.
    if (!first) {
        model_.show(
            "There is nothing to send yet: a day needs a place to start and a place to end.", true,
            std::nullopt);
        return;
    }
    model_.setTab(Tab::toSend);
    model_.select(Selection::stage(*first));
    AppLog::note(fmt::format("planning: {} days of {} put on the list to send", count, trip.name));
    model_.show(
        count == 1
            ? std::string("The day is on the list to send, as a route.")
            : fmt::format("{} days are on the list to send, each as a route of its own.", count),
        false, std::nullopt);
}

void Planner::splitIntoDays(double maxHours) {
    model_.assertMain();
    const kit::Trip* open = openTrip();
    AppLog::note("planning: working out the days of " +
                 (open ? open->name : std::string("the trip")) + ", at most " +
                 kit::TripWords::hours(maxHours * 3600) + " of driving a day");
    // Hours become seconds: 8 gives 28800.
    changeTrip([&](kit::Trip& t) { kit::TripPlanner::splitIntoDays(t, maxHours * 3600); });
    // Day numbers from before the split may now mean other days, so day 1 is chosen. planFocus is
    // a counter and changes even if planDay was already 1.
    model_.planner().edit([](PlanState& s) {
        s.planDay = 1;
        ++s.planFocus;
    });
}

}  // namespace pathwright::app
