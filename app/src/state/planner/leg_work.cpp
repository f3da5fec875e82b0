// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/leg_work.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "async/background.h"
#include "async/latest_task.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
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

const char* stretches(std::size_t n) { return n == 1 ? "stretch" : "stretches"; }

using Pairs = std::vector<std::pair<kit::TripStop, kit::TripStop>>;

std::set<std::pair<Uuid, Uuid>> idsOf(const Pairs& pairs) {
    std::set<std::pair<Uuid, Uuid>> ids;
    for (const auto& [from, to] : pairs) ids.emplace(from.id, to.id);
    return ids;
}

// A leg counts only between the stops it names: neighbours that no leg names are missing,
// whatever else the legs hold.
bool someNeighboursUnjoined(const Trip& trip) {
    std::set<std::pair<Uuid, Uuid>> named;
    for (const TripLeg& leg : trip.legs) named.emplace(leg.from, leg.to);
    for (std::size_t i = 1; i < trip.stops.size(); ++i)
        if (!named.contains({trip.stops[i - 1].id, trip.stops[i].id})) return true;
    return false;
}

// Every stretch, when no leg names any pair of neighbours: then each is missing whatever the legs
// hold, and the core need not be asked. Each stop is the trip's first of its id, as the core's
// answer names them. None when some leg names a pair, or there is no pair.
std::optional<Pairs> everyStretchMissing(const Trip& trip) {
    if (trip.stops.size() < 2) return std::nullopt;
    std::set<std::pair<Uuid, Uuid>> named;
    for (const TripLeg& leg : trip.legs) named.emplace(leg.from, leg.to);
    std::map<Uuid, std::size_t> first;
    for (std::size_t i = 0; i < trip.stops.size(); ++i) first.emplace(trip.stops[i].id, i);
    Pairs every;
    every.reserve(trip.stops.size() - 1);
    for (std::size_t i = 1; i < trip.stops.size(); ++i) {
        const Uuid& from = trip.stops[i - 1].id;
        const Uuid& to = trip.stops[i].id;
        if (named.contains({from, to})) return std::nullopt;
        every.emplace_back(trip.stops[first.at(from)], trip.stops[first.at(to)]);
    }
    return every;
}

std::string workingOutLine(std::size_t count, const std::string& trip,
                           const std::optional<std::string>& mapName) {
    return fmt::format(
        "planning: working out {} {} of {} {}", count, stretches(count), trip,
        mapName ? "on " + *mapName : std::string("as straight lines (no map to plan on)"));
}

// The main thread's lines about a start: the task logs its own, and lets the core log, only once
// they are in, whichever thread runs first.
class MainLines {
  public:
    void logged() noexcept {
        done_ = true;
        done_.notify_all();
    }
    void wait() const noexcept { done_.wait(false); }

  private:
    std::atomic<bool> done_{false};
};

}  // namespace

// What the task hands back: the worked trip (its days in the memo), the stretches it was given
// and the log's words for what it added, all made off the main thread.
struct WorkedLegs {
    Trip trip;
    std::size_t offRoad = 0;
    std::set<std::pair<Uuid, Uuid>> asked;
    std::size_t added = 0;
    std::string tally;
};

void Planner::workOutLegs() { workOutLegsAfter(std::nullopt); }

void Planner::workOutLegsAfter(std::optional<std::string> first) {
    model_.assertMain();
    const Trip* open = openTrip();
    // Known without the core: the task needs no helper to find them, and the start is logged
    // here, before anything the calculation logs.
    if (open)
        if (auto every = everyStretchMissing(*open))
            return workOutLegs(std::move(every), nullptr, std::move(first));
    // Sure to start: the task finds the missing stretches itself, off the main thread.
    if (open && someNeighboursUnjoined(*open))
        return workOutLegs(std::nullopt, nullptr, std::move(first));
    if (first) AppLog::note(*first);
    if (!open) return workOutLegs(Pairs{});
    workOutLegs(open->missingLegs());
}

void Planner::workOutLegs(std::optional<Pairs> missing, std::shared_ptr<const Trip> copy,
                          std::optional<std::string> first) {
    model_.assertMain();
    const auto sayFirst = [&first] {
        if (first) AppLog::note(*std::exchange(first, std::nullopt));
    };
    if ((missing && missing->empty()) || !openTrip()) {
        sayFirst();
        model_.planner().edit([](PlanState& s) { s.planWorking = false; });
        return;
    }
    if (!planTask_) planTask_ = std::make_shared<LatestTask>("planning");
    planTask_->cancel();
    // Opening a map may log why it could not: after the first line.
    if (const kit::PlanningMap* planning = planMap(); !plan_.roadMap || !planning ||
                                                      plan_.roadMap->id != planning->id ||
                                                      plan_.roadMap->path != planning->path)
        sayFirst();
    // The task's own holder: dropping the map in use never closes it under a calculation.
    std::shared_ptr<kit::RoadMap> map = openedRoadMap();
    std::optional<std::string> mapName;
    if (map)
        if (const kit::PlanningMap* planning = planMap()) mapName = planning->name;
    // One copy on the main thread, shared by the task and its answer; the task works on its own.
    const auto sent = copy ? std::move(copy) : std::make_shared<const Trip>(*openTrip());
    // Known here when the edit found them; else the task finds and logs them.
    const bool given = missing.has_value();
    const std::size_t givenCount = given ? missing->size() : 0;
    const auto mainLines = std::make_shared<MainLines>();
    const auto started = std::chrono::steady_clock::now();
    // However this ends, the task may go on once the main thread's lines are in.
    const struct Allow {
        MainLines* lines;
        ~Allow() { lines->logged(); }
    } allow{mainLines.get()};
    planTask_->start(
        &model_,
        [sent, map, mapName, mainLines,
         missing = std::move(missing)](std::stop_token) mutable -> kit::CoreResult<WorkedLegs> {
            const bool finds = !missing;
            if (finds) missing = sent->missingLegs();
            // The start is logged before anything the core logs while it calculates.
            mainLines->wait();
            if (finds && !missing->empty())
                AppLog::note(workingOutLine(missing->size(), sent->name, mapName));
            // Nothing asked: nothing to work out (the missing stretches could not be found).
            if (missing->empty()) return WorkedLegs{};
            WorkedLegs worked;
            worked.trip = *sent;
            // The days come in the same call and go into the memo: when the trip did not change
            // meanwhile, the views find them there and the main thread has nothing left to do.
            auto offRoad = kit::TripPlanner::calculateWithDays(worked.trip, map.get(), mapName);
            worked.asked = idsOf(*missing);
            if (!offRoad) return offRoad.error();
            worked.offRoad = offRoad->size();
            std::set<std::pair<Uuid, Uuid>> had;
            for (const TripLeg& leg : sent->legs) had.emplace(leg.from, leg.to);
            double metres = 0;
            double driving = 0;
            for (const TripLeg& leg : worked.trip.legs) {
                if (had.contains({leg.from, leg.to})) continue;
                ++worked.added;
                metres += leg.metres;
                if (leg.seconds) driving += *leg.seconds;
            }
            const std::string drivingWords = mapName ? kit::TripWords::hours(driving) + " driving"
                                                     : std::string("no driving time");
            const std::string noRoad = mapName && worked.offRoad > 0
                                           ? fmt::format(", {} with no road on {} (straight lines)",
                                                         worked.offRoad, *mapName)
                                           : std::string();
            worked.tally = fmt::format("{:.0f} km, {}{}", metres / 1000, drivingWords, noRoad);
            return worked;
        },
        [this, sent, mapName, started](auto value) {
            // A fault in the task was logged by the pool under the task's name.
            std::string failure;
            if (!value)
                failure = value.error().message;
            else if (!*value)
                failure = value->error().sentence();
            if (!value || !*value || (*value)->asked.empty())
                model_.planner().edit([](PlanState& s) { s.planWorking = false; });
            if (!value || !*value) {
                AppLog::error("planning: working out " + sent->name + " failed: " + failure);
                model_.show(failure, true, std::nullopt);
                return;
            }
            if ((*value)->asked.empty()) return;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            takeLegs(*sent, std::move(**value), mapName, seconds);
        });
    // The task first, then what is logged and shown of it: the task wakes meanwhile, and waits
    // only for the lines.
    sayFirst();
    if (given) AppLog::note(workingOutLine(givenCount, sent->name, mapName));
    mainLines->logged();
    model_.planner().edit([](PlanState& s) { s.planWorking = true; });
}

void Planner::takeLegs(const Trip& sent, WorkedLegs worked,
                       const std::optional<std::string>& mapName, double seconds) {
    const auto found = std::find_if(plan_.trips.begin(), plan_.trips.end(),
                                    [&](const Trip& t) { return t.id == worked.trip.id; });
    if (found == plan_.trips.end()) {
        model_.planner().edit([](PlanState& s) { s.planWorking = false; });
        return;
    }
    const auto position = static_cast<std::size_t>(found - plan_.trips.begin());
    // Unchanged since it was sent: the worked trip's legs are the trip's, stale ones dropped and
    // every stretch filled, and its days are in the memo.
    const bool unchanged =
        found->stops == sent.stops && found->route == sent.route && found->legs == sent.legs;
    Trip current;
    std::optional<kit::CoreResult<kit::TripEdit::Settled>> settled;
    if (!unchanged) {
        current = *found;
        for (const TripLeg& leg : worked.trip.legs) {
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

    const Uuid id = worked.trip.id;
    // The work ends with its legs in place: one change for the views, then its line in the log.
    model_.planner().edit([&](PlanState& s) {
        s.planWorking = false;
        Trip& trip = s.trips[position];
        if (!unchanged) {
            trip = std::move(current);
            return;
        }
        // Moved, not copied; the worked trip's revision names its lines for the day memo.
        trip.legs = std::move(worked.trip.legs);
        trip.revision = worked.trip.revision;
    });
    AppLog::note(fmt::format("planning: worked out {} {} of {} in {:.1f} s: {}", worked.added,
                             stretches(worked.added), sent.name, seconds, worked.tally));
    saveTripSoon(id);
    const std::size_t offRoad = worked.offRoad;
    if (offRoad > 0) {
        const std::string name = mapName.value_or("the map");
        model_.show(offRoad == 1
                        ? "One stretch has no road on " + name +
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
            return !worked.asked.contains({pair.first.id, pair.second.id});
        }))
        workOutLegs();
}

std::shared_ptr<kit::RoadMap> Planner::openedRoadMap() {
    model_.assertMain();
    const kit::PlanningMap* planning = planMap();
    if (!planning || !mapPresent(*planning)) return nullptr;
    if (plan_.roadMap && plan_.roadMap->id == planning->id && plan_.roadMap->path == planning->path)
        return plan_.roadMap->map;
    auto opened = kit::RoadMap::open(planning->path);
    if (!opened) {
        // Gone since it was last looked at: missing, as the planner says of such a map.
        if (!plan_.planningMaps->isPresent(*planning)) {
            const std::string path = planning->path;
            model_.planner().edit([&](PlanState& s) {
                s.presentMaps[path] = false;
                ++s.mapFilesGeneration;
            });
            return nullptr;
        }
        AppLog::error("planning: " + planning->name +
                      " could not be opened: " + opened.error().text());
        model_.show(planning->name + ": " + opened.error().text(), true, std::nullopt);
        return nullptr;
    }
    std::shared_ptr<kit::RoadMap> map = std::move(*opened);
    const PlanState::OpenRoadMap kept{planning->id, planning->path, map};
    AppLog::note(fmt::format("planning: opened the map {} ({} tiles) at {}", planning->name,
                             map->tileCount(), loggedPath(planning->path)));
    model_.planner().edit([&](PlanState& s) { s.roadMap = kept; });
    return map;
}

void Planner::tryStraightLegsAgain() {
    model_.planner().edit([](PlanState& s) {
        for (Trip& trip : s.trips)
            std::erase_if(trip.legs, [](const TripLeg& leg) { return !leg.seconds; });
    });
    workOutLegs();
}

}  // namespace pathwright::app
