// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/trip_editing.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "async/latest_task.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/planner/plan_texts.h"
#include "state/planner/planner.h"
#include "state/planner/trip_saving.h"
#include "support/text.h"
#include "trip/trip_edit.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using kit::AppLog;
using kit::Trip;
using kit::TripStop;

namespace {

// Turns the planner's trip and stop actions into changes of the trip list. Stop actions hand a
// lambda to changeTrip, which runs it on a copy of the open trip, logs the difference, puts the
// copy in the list, queues its file and starts the work on missing legs. Callers set the day, the
// picked stop and the focus after it returns, since they depend on the new days. Pointers from
// openTrip lead into plan_.trips, so they are not for use after a change. Creating, opening and
// deleting a trip change the state without changeTrip.
const TripStop* stopWithID(const Trip& trip, const Uuid& id) {
    for (const auto& stop : trip.stops)
        if (stop.id == id) return &stop;
    return nullptr;
}

TripStop* stopWithID(Trip& trip, const Uuid& id) {
    for (auto& stop : trip.stops)
        if (stop.id == id) return &stop;
    return nullptr;
}

// The trip's first and last stop neither end a day nor are driven through.
void clearEndFlags(Trip& trip) {
    // front and back need at least one stop; with exactly one, both pointers name it and clearing
    // it twice does no harm.
    if (trip.stops.empty()) return;
    for (TripStop* end : {&trip.stops.front(), &trip.stops.back()}) {
        end->night = false;
        end->through = false;
    }
}

bool isEnd(const Trip& trip, const Uuid& id) {
    return !trip.stops.empty() && (trip.stops.front().id == id || trip.stops.back().id == id);
}

}  // namespace

// Stops are matched by id, so a renamed or moved stop counts as the same one. Trip fields come
// first, then added and removed stops, the order, and the fields of the stops that stayed. On none
// changeTrip logs no line, but it still stamps and saves the trip.
std::optional<std::string> tripChanges(const Trip& before, const Trip& after) {
    std::vector<std::string> parts;
    if (after.name != before.name) parts.push_back("renamed from " + before.name);
    if (after.firstDay != before.firstDay)
        parts.push_back("first day " + after.firstDay.value_or("none"));
    if (after.leaveAt != before.leaveAt)
        parts.push_back("leaves at " + kit::TripWords::clock(after.leaveAt));
    if (after.shorter() != before.shorter())
        parts.push_back(after.shorter() ? "the shortest way" : "the fastest way");
    bool addedOrRemoved = false;
    for (std::size_t i = 0; i < after.stops.size(); ++i)
        if (!stopWithID(before, after.stops[i].id)) {
            parts.push_back(fmt::format("added {} at place {}", after.stops[i].name, i + 1));
            addedOrRemoved = true;
        }
    for (const auto& stop : before.stops)
        if (!stopWithID(after, stop.id)) {
            parts.push_back("removed " + stop.name);
            addedOrRemoved = true;
        }
    // An added or removed stop shifts the others, so the order is compared only when neither
    // happened. Swapping B and C in A, B, C gives "places in a new order"; putting D between them
    // gives only "added D at place 3".
    if (!addedOrRemoved &&
        !std::equal(before.stops.begin(), before.stops.end(), after.stops.begin(),
                    after.stops.end(),
                    [](const TripStop& a, const TripStop& b) { return a.id == b.id; }))
        parts.emplace_back("places in a new order");
    for (const auto& now : after.stops) {
        const TripStop* was = stopWithID(before, now.id);
        if (!was) continue;
        const std::string& name = now.name;
        if (was->name != now.name) parts.push_back(was->name + " renamed " + now.name);
        if (was->night != now.night)
            parts.push_back((now.night ? "a night at " : "no night at ") + name);
        if (was->through != now.through)
            parts.push_back(name + (now.through ? " a silent pin" : " announced"));
        if (was->stayMinutes != now.stayMinutes)
            parts.push_back(kit::TripWords::stay(now.stayMinutes) + " at " + name);
        if (was->leaveAt != now.leaveAt)
            parts.push_back("leaves " + name + " at " +
                            (now.leaveAt ? kit::TripWords::clock(*now.leaveAt)
                                         : std::string("the trip's time")));
    }
    if (parts.empty()) return std::nullopt;
    std::string words = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) words += "; " + parts[i];
    return words;
}

// With Start and Place 1 the count is 2, so the next name is Place 2. If a removal left Start and
// Place 2, that name is taken and the loop goes on to Place 3. It ends because each stop can block
// only one name.
std::string freeStopName(const Trip& trip) {
    if (trip.stops.empty()) return "Start";
    for (std::size_t n = trip.stops.size();; ++n) {
        const std::string name = "Place " + std::to_string(n);
        if (std::none_of(trip.stops.begin(), trip.stops.end(),
                         [&](const TripStop& s) { return s.name == name; }))
            return name;
    }
}

const Trip* Planner::openTrip() const {
    if (!plan_.openTripID) return nullptr;
    for (const auto& trip : plan_.trips)
        if (trip.id == *plan_.openTripID) return &trip;
    return nullptr;
}

std::optional<kit::TripDay> Planner::openDay() const {
    const Trip* trip = openTrip();
    if (!trip) return std::nullopt;
    // The memo's own list: only the open day is copied.
    const auto days = trip->sharedDays();
    if (days->empty()) return std::nullopt;
    // planDay counts from 1 and can lie past the last day, as selectDay stores what it is given: 5
    // in a trip of 3 days opens day 3, at index 2.
    const auto at =
        std::clamp<std::int64_t>(plan_.planDay, 1, static_cast<std::int64_t>(days->size()));
    return (*days)[static_cast<std::size_t>(at - 1)];
}

void Planner::changeTrip(const std::function<void(Trip&)>& edit) {
    model_.assertMain();
    if (!plan_.openTripID) return;
    const auto found = std::find_if(plan_.trips.begin(), plan_.trips.end(),
                                    [&](const Trip& t) { return t.id == *plan_.openTripID; });
    if (found == plan_.trips.end()) return;
    const auto position = found - plan_.trips.begin();
    // The edit works on a copy, so *found still holds the trip as it was, for the log and for
    // settle to compare with.
    Trip changed = *found;
    edit(changed);
    if (const auto words = tripChanges(*found, changed))
        AppLog::note("planning: " + changed.name + ": " + *words);
    changed.changed = std::chrono::floor<std::chrono::seconds>(model_.now());
    // The edit may have changed a line in place, which the day memo would not see.
    changed.touch();
    // One call settles the edit: its stale legs dropped, its days and missing stretches found.
    auto settled = kit::TripEdit::settle(*found, changed);
    const auto dayCount =
        static_cast<std::int64_t>(settled ? settled->days->size() : changed.sharedDays()->size());
    model_.planner().edit([&](PlanState& s) {
        s.trips[static_cast<std::size_t>(position)] = std::move(changed);
        // Holds the open day within the new day count, but not below 1: day 3 of a trip now two
        // days long becomes 2, and a trip without days gives 1.
        s.planDay =
            std::min(std::max<std::int64_t>(dayCount, 1), std::max<std::int64_t>(s.planDay, 1));
    });
    // One copy of the trip as it now stands, for its file and for the work on its legs.
    const Trip& stands = plan_.trips[static_cast<std::size_t>(position)];
    const auto copy = std::make_shared<const Trip>(stands);
    saveTripLater(stands, copy);
    // A settled edit already has the missing stretches; without that answer the task has to find
    // them itself.
    if (settled)
        workOutLegs(settled->missing, copy);
    else
        workOutLegs();
}

void Planner::saveTrip(const Trip& trip) {
    // After the saves still on their way, so an older state never lands over this one.
    if (plan_.tripSaving) plan_.tripSaving->finish();
    const auto saved = plan_.tripStore->save(trip);
    if (saved) return;
    AppLog::error("planning: could not save the trip " + trip.name + ": " +
                  saved.error().sentence());
    model_.show("The trip could not be saved: " + saved.error().sentence(), true, std::nullopt);
}

std::function<void(const std::string&, const kit::CoreFailure&)> Planner::tripSaveFailed() {
    return [this](const std::string& name, const kit::CoreFailure& failure) {
        AppLog::error("planning: could not save the trip " + name + ": " + failure.sentence());
        model_.show("The trip could not be saved: " + failure.sentence(), true, std::nullopt);
    };
}

void Planner::saveTripLater(const Trip& trip, std::shared_ptr<const Trip> copy) {
    if (!plan_.tripSaving) plan_.tripSaving = std::make_shared<TripSaving>();
    // The writer thread reads this copy while the list may go on changing, so it must not be given
    // the trip inside plan_.trips.
    if (!copy) copy = std::make_shared<const Trip>(trip);
    plan_.tripSaving->save(&model_, plan_.tripStore, std::move(copy), tripSaveFailed());
}

void Planner::saveTripSoon(const Uuid& id) {
    if (!plan_.tripSaving) plan_.tripSaving = std::make_shared<TripSaving>();
    // The id is captured, not the trip: the list may change before the copy is made, and looking
    // the trip up then takes in later edits too.
    plan_.tripSaving->saveSoon(
        &model_, plan_.tripStore, id,
        [this, id]() -> std::shared_ptr<const Trip> {
            for (const Trip& trip : plan_.trips)
                if (trip.id == id) return std::make_shared<const Trip>(trip);
            // Deleted meanwhile: nothing to write.
            return nullptr;
        },
        tripSaveFailed());
}

void Planner::newTrip(const std::string& named, std::optional<QDate> firstDay,
                      std::int64_t leaveAt) {
    model_.assertMain();
    std::string name = kit::trimmedText(named);
    if (name.empty()) name = "New trip";
    std::optional<std::string> first;
    if (firstDay) first = dayText(*firstDay);
    Trip trip(Uuid::random(), name, first, leaveAt, {}, {}, model_.now());
    model_.planner().edit([&](PlanState& s) { s.trips.insert(s.trips.begin(), trip); });
    AppLog::note("planning: new trip " + name + (first ? ", first day " + *first : "") +
                 ", leaving at " + kit::TripWords::clock(leaveAt));
    saveTripLater(trip);
    open(trip.id);
}

void Planner::open(const Uuid& id) {
    model_.assertMain();
    // Set in a step of its own, because openTrip, asked next for the log line, looks up this id.
    model_.planner().edit([&](PlanState& s) { s.openTripID = id; });
    std::optional<std::string> opened;
    if (const Trip* trip = openTrip()) opened = "planning: opened " + summary(*trip);
    model_.planner().edit([&](PlanState& s) {
        s.planDay = 1;
        s.planStop.reset();
        ++s.planFocus;
    });
    // The line still comes first, but the calculation need not wait for the log's writer.
    workOutLegsAfter(std::move(opened));
}

// The leg work is cancelled first. The working mark, the open trip and the picked stop are then
// cleared in one edit, so planChanged goes out once for all three.
void Planner::closeTrip() {
    model_.assertMain();
    if (planTask_) planTask_->cancel();
    model_.planner().edit([&](PlanState& s) {
        s.planWorking = false;
        s.openTripID.reset();
        s.planStop.reset();
    });
}

// The order matters. An open trip is closed first, the log takes its words while the trip is still
// in the list, and the trip leaves the list before finish, so that a copy still due from
// saveTripSoon finds no trip and writes nothing.
void Planner::deleteTrip(const Uuid& id) {
    model_.assertMain();
    if (plan_.openTripID == id) closeTrip();
    for (const auto& trip : plan_.trips)
        if (trip.id == id) {
            AppLog::note("planning: deleted " + summary(trip));
            break;
        }
    model_.planner().edit(
        [&](PlanState& s) { std::erase_if(s.trips, [&](const Trip& t) { return t.id == id; }); });
    // A save still on its way would put the file back.
    if (plan_.tripSaving) plan_.tripSaving->finish();
    const auto removed = plan_.tripStore->remove(id);
    if (removed) return;
    AppLog::error("planning: could not delete a trip: " + removed.error().sentence());
    // Silent, the delete would look done and the trip would come back at the next start.
    model_.show("The trip could not be deleted: " + removed.error().sentence(), true, std::nullopt);
}

void Planner::selectDay(std::int64_t day) {
    model_.assertMain();
    model_.planner().edit([&](PlanState& s) {
        s.planDay = day;
        s.planStop.reset();
        ++s.planFocus;
    });
}

// A night stop is the last visit of one day and the first of the next. Counting visits from 1
// picks the day it ends: with A, B (night), C, stop B is found in day 1, not day 2. The trip's
// first stop matches nowhere, so planDay stays as it is.
void Planner::openDayHolding(const Uuid& stop) {
    const Trip* trip = openTrip();
    if (!trip) return;
    for (const auto& day : *trip->sharedDays())
        for (std::size_t i = 1; i < day.visits.size(); ++i)
            if (day.visits[i].stop.id == stop) {
                const auto number = day.number;
                model_.planner().edit([&](PlanState& s) { s.planDay = number; });
                return;
            }
}

void Planner::addStop(Coordinate at) {
    model_.assertMain();
    const Trip* trip = openTrip();
    if (model_.tab() != Tab::plan || !trip) return;
    const auto shared = trip->sharedDays();
    const auto& days = *shared;
    TripStop stop(Uuid::random(), freeStopName(*trip), at);
    // The end is the place for a new stop on the last day, or in a trip with no days yet. On an
    // earlier day it goes before that day's end: in A, B (night), C with day 1 open, place becomes
    // 1 and the trip A, new, B, C.
    std::size_t place = trip->stops.size();
    if (!days.empty()) {
        const auto open =
            std::clamp<std::int64_t>(plan_.planDay, 1, static_cast<std::int64_t>(days.size()));
        if (open < static_cast<std::int64_t>(days.size())) {
            const Uuid& end = days[static_cast<std::size_t>(open - 1)].to().id;
            for (std::size_t i = 0; i < trip->stops.size(); ++i)
                if (trip->stops[i].id == end) {
                    place = i;
                    break;
                }
        }
    }
    changeTrip([&](Trip& t) {
        t.stops.insert(
            t.stops.begin() + static_cast<std::ptrdiff_t>(std::min(place, t.stops.size())), stop);
    });
    model_.planner().edit([&](PlanState& s) { s.planStop = stop.id; });
    openDayHolding(stop.id);
}

void Planner::renameStop(const Uuid& id, const std::string& name) {
    const std::string trimmed = kit::trimmedText(name);
    if (trimmed.empty()) return;
    changeTrip([&](Trip& t) {
        if (TripStop* stop = stopWithID(t, id)) stop->name = trimmed;
    });
}

void Planner::moveStop(const Uuid& id, std::int64_t by) {
    changeTrip([&](Trip& t) {
        const auto found = std::find_if(t.stops.begin(), t.stops.end(),
                                        [&](const TripStop& s) { return s.id == id; });
        if (found == t.stops.end()) return;
        const auto k = found - t.stops.begin();
        const auto to = k + by;
        if (to < 0 || to >= static_cast<std::ptrdiff_t>(t.stops.size())) return;
        // The two stops change places and those between stay: A moved by 2 in A, B, C gives C, B,
        // A. A night stop that lands at either end then loses its flag.
        std::swap(t.stops[static_cast<std::size_t>(k)], t.stops[static_cast<std::size_t>(to)]);
        clearEndFlags(t);
    });
    openDayHolding(id);
    model_.planner().edit([](PlanState& s) { ++s.planFocus; });
}

void Planner::removeStop(const Uuid& id) {
    changeTrip([&](Trip& t) {
        std::erase_if(t.stops, [&](const TripStop& s) { return s.id == id; });
        // Removing the last stop can make a night stop the new end, which must not keep its flag.
        clearEndFlags(t);
    });
    model_.planner().edit([&](PlanState& s) {
        if (s.planStop == id) s.planStop.reset();
        ++s.planFocus;
    });
}

// A stay is held to 0 to 720 minutes, twelve hours: 800 becomes 720.
void Planner::setStay(std::int64_t minutes, const Uuid& at) {
    changeTrip([&](Trip& t) {
        if (TripStop* stop = stopWithID(t, at))
            stop->stayMinutes = std::clamp<std::int64_t>(minutes, 0, 720);
    });
}

void Planner::setLeave(std::int64_t minutes, const Uuid& from) {
    // 23:45 at the latest: a day cannot leave at midnight of its own date.
    changeTrip([&](Trip& t) {
        if (TripStop* stop = stopWithID(t, from))
            stop->leaveAt = std::clamp<std::int64_t>(minutes, 0, 1425);
    });
}

// Night and through exclude each other, so switching one on switches the other off, and the trip's
// ends take neither. A changed night moves the day borders, so the day holding the stop is looked
// up again afterwards.
void Planner::toggleNight(const Uuid& at) {
    changeTrip([&](Trip& t) {
        TripStop* stop = stopWithID(t, at);
        if (!stop || isEnd(t, at)) return;
        stop->night = !stop->night;
        if (stop->night) stop->through = false;
    });
    openDayHolding(at);
    model_.planner().edit([](PlanState& s) { ++s.planFocus; });
}

// Making a night stop a through stop takes its night away and joins two days; changeTrip then
// keeps planDay within the smaller count.
void Planner::toggleThrough(const Uuid& at) {
    changeTrip([&](Trip& t) {
        TripStop* stop = stopWithID(t, at);
        if (!stop || isEnd(t, at)) return;
        stop->through = !stop->through;
        if (stop->through) stop->night = false;
    });
}

}  // namespace pathwright::app
