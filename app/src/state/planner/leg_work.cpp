#include "state/planner/leg_work.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "async/latest_task.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "support/app_folders.h"
#include "trip/trip_edit.h"
#include "trip/trip_planner.h"
#include "trip/trip_words.h"
#include "update/app_location.h"

namespace pathwright::app {

using kit::AppLog;
using kit::Trip;
using kit::TripLeg;

std::string loggedPath(const std::string& path) {
    return kit::AppLocation::logText(path, std::nullopt, kit::AppFolders::home().string());
}

namespace {

struct Worked {
    Trip trip;
    std::size_t offRoad = 0;
};

const char* stretches(std::size_t n) { return n == 1 ? "stretch" : "stretches"; }

}  // namespace

void AppModel::workOutLegs() {
    assertMain();
    const Trip* open = openTrip();
    workOutLegs(open ? open->missingLegs()
                     : std::vector<std::pair<kit::TripStop, kit::TripStop>>{});
}

void AppModel::workOutLegs(const std::vector<std::pair<kit::TripStop, kit::TripStop>>& missing,
                           std::shared_ptr<const Trip> copy) {
    assertMain();
    if (missing.empty() || !openTrip()) {
        editPlan([](PlanState& s) { s.planWorking = false; });
        return;
    }
    if (!plan_.planTask) plan_.planTask = std::make_shared<LatestTask>("planning");
    plan_.planTask->cancel();
    // The task's own holder: dropping the map in use never closes it under a calculation.
    std::shared_ptr<kit::RoadMap> map = openedRoadMap();
    std::optional<std::string> mapName;
    if (map)
        if (const kit::PlanningMap* planning = planMap()) mapName = planning->name;
    // One copy on the main thread, shared by the task and its answer; the task works on its own.
    const auto sent = copy ? std::move(copy) : std::make_shared<const Trip>(*openTrip());
    AppLog::note(fmt::format(
        "planning: working out {} {} of {} {}", missing.size(), stretches(missing.size()),
        sent->name,
        mapName ? "on " + *mapName : std::string("as straight lines (no map to plan on)")));
    editPlan([](PlanState& s) { s.planWorking = true; });
    const auto started = std::chrono::steady_clock::now();
    std::set<std::pair<Uuid, Uuid>> asked;
    for (const auto& [from, to] : missing) asked.emplace(from.id, to.id);
    plan_.planTask->start(
        this,
        [sent, map, mapName](std::stop_token) -> kit::CoreResult<Worked> {
            Trip trip = *sent;
            auto offRoad = kit::TripPlanner::calculate(trip, map.get(), mapName);
            if (!offRoad) return offRoad.error();
            // The days too, here: when the trip did not change meanwhile, the views find them in
            // the memo and the main thread has nothing left to work out.
            (void)trip.sharedDays();
            return Worked{std::move(trip), offRoad->size()};
        },
        [this, sent, asked = std::move(asked), mapName, started](auto value) {
            editPlan([](PlanState& s) { s.planWorking = false; });
            // A fault in the task was logged by the pool under the task's name.
            std::string failure;
            if (!value)
                failure = value.error().message;
            else if (!*value)
                failure = value->error().sentence();
            if (!value || !*value) {
                AppLog::error("planning: working out " + sent->name + " failed: " + failure);
                show(failure, true, std::nullopt);
                return;
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            Worked worked = std::move(**value);
            takeLegs(*sent, asked, std::move(worked.trip), worked.offRoad, mapName, seconds);
        });
}

void AppModel::takeLegs(const Trip& sent, const std::set<std::pair<Uuid, Uuid>>& asked, Trip worked,
                        std::size_t offRoad, const std::optional<std::string>& mapName,
                        double seconds) {
    const auto found = std::find_if(plan_.trips.begin(), plan_.trips.end(),
                                    [&](const Trip& t) { return t.id == worked.id; });
    if (found == plan_.trips.end()) return;
    const auto position = static_cast<std::size_t>(found - plan_.trips.begin());
    // Unchanged since it was sent: the worked trip's legs are the trip's, stale ones dropped and
    // every stretch filled, and its days are in the memo.
    const bool unchanged =
        found->stops == sent.stops && found->route == sent.route && found->legs == sent.legs;
    Trip current;
    std::optional<kit::CoreResult<kit::TripEdit::Settled>> settled;
    if (!unchanged) {
        current = *found;
        for (const TripLeg& leg : worked.legs) {
            const bool known =
                std::any_of(current.legs.begin(), current.legs.end(), [&](const TripLeg& l) {
                    return l.from == leg.from && l.to == leg.to && l.fromAt == leg.fromAt &&
                           l.toAt == leg.toAt;
                });
            if (!known) current.legs.push_back(leg);
        }
        current.touch();
        // One call for the merge: the stale legs dropped, the days and what is still missing.
        settled = kit::TripEdit::settle(*found, current);
        if (!*settled) current.dropStaleLegs();
    }

    std::set<std::pair<Uuid, Uuid>> had;
    for (const TripLeg& leg : sent.legs) had.emplace(leg.from, leg.to);
    std::size_t added = 0;
    double metres = 0;
    double driving = 0;
    for (const TripLeg& leg : worked.legs) {
        if (had.contains({leg.from, leg.to})) continue;
        ++added;
        metres += leg.metres;
        if (leg.seconds) driving += *leg.seconds;
    }
    const std::string drivingWords =
        mapName ? kit::TripWords::hours(driving) + " driving" : std::string("no driving time");
    const std::string noRoad =
        mapName && offRoad > 0
            ? fmt::format(", {} with no road on {} (straight lines)", offRoad, *mapName)
            : std::string();
    AppLog::note(fmt::format("planning: worked out {} {} of {} in {:.1f} s: {:.0f} km, {}{}", added,
                             stretches(added), sent.name, seconds, metres / 1000, drivingWords,
                             noRoad));
    const Uuid id = worked.id;
    editPlan([&](PlanState& s) {
        Trip& trip = s.trips[position];
        if (!unchanged) {
            trip = std::move(current);
            return;
        }
        // Moved, not copied; the worked trip's revision names its lines for the day memo.
        trip.legs = std::move(worked.legs);
        trip.revision = worked.revision;
    });
    saveTripLater(plan_.trips[position]);
    if (offRoad > 0) {
        const std::string name = mapName.value_or("the map");
        show(offRoad == 1 ? "One stretch has no road on " + name +
                                ": it is drawn as a straight line, with no driving time. Is a "
                                "place off the map, or far from a road?"
                          : fmt::format("{} stretches have no road on {}: they are drawn as "
                                        "straight lines, with no driving time.",
                                        offRoad, name),
             false, std::nullopt);
    }
    if (unchanged || !openTrip() || openTrip()->id != id) return;
    // Only stretches that appeared while the answer was on its way are worth a new start; one
    // the answer could not fill would come back the same, again and again.
    const auto missing = *settled ? (*settled)->missing : openTrip()->missingLegs();
    if (std::any_of(missing.begin(), missing.end(), [&](const auto& pair) {
            return !asked.contains({pair.first.id, pair.second.id});
        }))
        workOutLegs();
}

std::shared_ptr<kit::RoadMap> AppModel::openedRoadMap() {
    assertMain();
    const kit::PlanningMap* planning = planMap();
    if (!planning || !plan_.planningMaps->isPresent(*planning)) return nullptr;
    if (plan_.roadMap && plan_.roadMap->id == planning->id && plan_.roadMap->path == planning->path)
        return plan_.roadMap->map;
    auto opened = kit::RoadMap::open(planning->path);
    if (!opened) {
        AppLog::error("planning: " + planning->name +
                      " could not be opened: " + opened.error().text());
        show(planning->name + ": " + opened.error().text(), true, std::nullopt);
        return nullptr;
    }
    std::shared_ptr<kit::RoadMap> map = std::move(*opened);
    const PlanState::OpenRoadMap kept{planning->id, planning->path, map};
    AppLog::note(fmt::format("planning: opened the map {} ({} tiles) at {}", planning->name,
                             map->tileCount(), loggedPath(planning->path)));
    editPlan([&](PlanState& s) { s.roadMap = kept; });
    return map;
}

void AppModel::tryStraightLegsAgain() {
    editPlan([](PlanState& s) {
        for (Trip& trip : s.trips)
            std::erase_if(trip.legs, [](const TripLeg& leg) { return !leg.seconds; });
    });
    workOutLegs();
}

}  // namespace pathwright::app
