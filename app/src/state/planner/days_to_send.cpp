#include "state/planner/days_to_send.h"

#include <fmt/format.h>

#include <set>

#include "lines/line_store.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "trip/trip_planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using kit::AppLog;

std::optional<Uuid> plannedDayStage(AppModel& model, const Track& track,
                                    const std::vector<Coordinate>& pinned, const std::string& name,
                                    const std::string& source) {
    const std::string base = kit::RouteNames::split(name).base;
    std::vector<Stage> stages = model.stages();
    std::erase_if(stages, [&](const Stage& s) {
        return s.source == source && kit::RouteNames::split(s.name).base == base;
    });
    std::set<std::string> names;
    for (const auto& s : stages) names.insert(s.name);
    const std::string distinct = kit::RouteNames::distinct(name, names);
    auto route = kit::RouteBuilder::route(track, distinct, {}, model.routeOptions(), pinned);
    if (!route) {
        AppLog::note("no route could be made of the track " + track.name);
        return std::nullopt;
    }
    Stage stage;
    stage.id = Uuid::random();
    stage.source = source;
    stage.origin = Stage::FromTrack{track, {}};
    stage.name = distinct;
    stage.include = true;
    stage.route = *route;
    stage.line = route->path();
    stage.lengthKm = kit::Geo::lengthKm(stage.line);
    stage.pinned = pinned;
    kit::LineStore::remember(kit::RouteNames::split(distinct).base, track, {});
    const Uuid id = stage.id;
    stages.push_back(std::move(stage));
    model.setStages(stages);
    // Named once the replaced stages have left, so their names count as free.
    if (const auto& give = AppModel::Hooks::table().giveFreeName) {
        give(model, stages.back());
        model.setStages(std::move(stages));
    }
    return id;
}

void AppModel::putDaysInToSend() {
    assertMain();
    const kit::Trip* open = openTrip();
    if (!open) return;
    const kit::Trip trip = *open;
    const auto& stage = Hooks::table().stagePlannedDay;
    std::int64_t count = 0;
    std::optional<Uuid> first;
    for (const auto& day : trip.days()) {
        const auto gps = kit::TripPlanner::forGPS(day.number, trip);
        if (!gps) continue;
        const auto id =
            stage ? stage(*this, gps->track, gps->holding, gps->name, trip.name)
                  : plannedDayStage(*this, gps->track, gps->holding, gps->name, trip.name);
        if (!id) continue;
        ++count;
        if (!first) first = id;
    }
    if (!first) {
        show("There is nothing to send yet: a day needs a place to start and a place to end.", true,
             std::nullopt);
        return;
    }
    setTab(Tab::toSend);
    select(Selection::stage(*first));
    AppLog::note(fmt::format("planning: {} days of {} put on the list to send", count, trip.name));
    show(count == 1
             ? std::string("The day is on the list to send, as a route.")
             : fmt::format("{} days are on the list to send, each as a route of its own.", count),
         false, std::nullopt);
}

void AppModel::splitIntoDays(double maxHours) {
    assertMain();
    const kit::Trip* open = openTrip();
    AppLog::note("planning: working out the days of " +
                 (open ? open->name : std::string("the trip")) + ", at most " +
                 kit::TripWords::hours(maxHours * 3600) + " of driving a day");
    changeTrip([&](kit::Trip& t) { kit::TripPlanner::splitIntoDays(t, maxHours * 3600); });
    editPlan([](PlanState& s) {
        s.planDay = 1;
        ++s.planFocus;
    });
}

}  // namespace pathwright::app
