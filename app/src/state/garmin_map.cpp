// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>
#include <QTextBoundaryFinder>
#include <chrono>
#include <cstdio>

#include "async/background.h"
#include "async/latest_task.h"
#include "log/app_log.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using kit::AppLog;

/// The open map behind the drawn tiles and the work on it: which open is the latest, the place
/// index and the search, each the only one of its kind.
struct DrawnMap::GarminMapWork {
    /// Raised by every garminMapChanged(); an open that answers an older one is dropped.
    std::uint64_t generation = 0;
    // Null while no map is open. Background jobs hold their own copy of the pointer, so resetting
    // it here does not pull the map away from a read still under way.
    std::shared_ptr<const kit::GarminMap> map;
    LatestTask index{"map: place index"};
    LatestTask search{"map: place search"};
    // Made by the first search that waits, so it is null until then and has to be tested before
    // use.
    std::unique_ptr<Timer> debounce;
    // Set once by readPlaces and not by the steps, so the seconds in the log cover the whole run
    // over the tiles.
    std::chrono::steady_clock::time_point indexStarted;

    /// One more tile's places into the index; the next follows until every tile is read.
    void indexStep(DrawnMap& drawn, AppModel& model, std::shared_ptr<const kit::GarminMap> from,
                   std::optional<Coordinate> near) {
        index.start(
            &model, [from, near](std::stop_token) { return from->indexStep(near); },
            [this, &drawn, &model, from,
             near](Background::Value<std::pair<std::int64_t, std::int64_t>> v) {
                // A step that failed counts as 0 of 0; since 0 < 0 is false, the chain ends there
                // instead of asking again.
                const auto step = v ? *v : std::pair<std::int64_t, std::int64_t>{0, 0};
                const std::int64_t read = step.first, total = step.second;
                model.drawnMap().edit([&](PlacesState& s) {
                    s.placeTilesRead = read;
                    s.placeTilesTotal = total;
                });
                // Searched again after each tile, so the results of a query typed early grow while
                // the index does. It goes without the pause, which is meant for typing.
                if (!model.drawnMap().state().placeQuery.empty()) drawn.searchPlaces(false);
                // After tile 3 of 10 the next step is started with the same map and the same near
                // point; at 10 of 10 the run falls through to the note.
                if (read < total) {
                    indexStep(drawn, model, from, near);
                    return;
                }
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - indexStarted)
                        .count();
                char figure[32];
                std::snprintf(figure, sizeof figure, "%.1f", seconds);
                AppLog::note("map: the places of " + from->info().name +
                             " are read for the search: " + std::to_string(total) + " tiles in " +
                             figure + " s");
            });
    }
};

namespace {

// Counted from the last change of the query: each new one restarts the pause, so quick typing
// leads to one search and not one per letter.
constexpr auto searchPause = std::chrono::milliseconds(150);
// Counted in graphemes and not in bytes, so a letter with combining accents counts once and is
// never cut in half.
constexpr int stopNameGraphemes = 80;

// Works on the text alone and never asks the disk, so it also serves for a file that is gone:
// "/maps/a/../b.img" becomes "/maps/b.img". Links are not followed.
std::string normalPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// White space and line breaks trimmed, at most 80 user-perceived characters.
std::string stopName(const std::string& name) {
    const QString trimmed = QString::fromStdString(name).trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    // Stays at the full length unless the 80th boundary is met, so a shorter name passes whole.
    // Both this and the boundary's position count QString units, as left() expects.
    qsizetype cut = trimmed.size();
    while (graphemes.toNextBoundary() != -1) {
        if (++count == stopNameGraphemes) {
            cut = graphemes.position();
            break;
        }
    }
    return trimmed.left(cut).toStdString();
}

// What the background open hands to the main thread. The categories are fetched along with the
// map, so the main thread only has to move them into the state.
struct Opened {
    std::shared_ptr<const kit::GarminMap> map;
    std::vector<kit::PlaceCategory> categories;
};

}  // namespace

DrawnMap::DrawnMap(AppModel& model, const StartSettings& start) : model_(model) {
    places_.planBaseMap = start.planBaseMap;
    places_.otherBaseMap = start.otherBaseMap;
    places_.hiddenPlaceCategories = start.hiddenPlaceCategories;
}

// Runs the change first and signals once afterwards, so listeners see the finished state. Fields
// that belong together should be changed in one call.
void DrawnMap::edit(const std::function<void(PlacesState&)>& change) {
    model_.assertMain();
    change(places_);
    model_.emitGroup(&AppModel::placesChanged);
}

DrawnMap::~DrawnMap() = default;

// Brings the drawn map in line with the planner's chosen map: closes it when that map's file is
// not there, keeps it when it is already the one open, else closes it and opens the new one in the
// background. The map and its categories enter the state only in the callback, and reading the
// places follows from there.
void DrawnMap::garminMapChanged() {
    model_.assertMain();
    const PlanState& plan = model_.planner().state();
    const PlacesState& places = model_.drawnMap().state();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    GarminMapWork& work = *garminWork_;
    // Raised before any of the returns below, so an open still running cannot bring a map back
    // after the planner has dropped it.
    const std::uint64_t generation = ++work.generation;

    // Stays empty when no map is chosen or the chosen ID is not in the list; both are then handled
    // like a missing file.
    std::optional<kit::PlanningMap> planMap;
    if (plan.planMapID)
        for (const auto& m : plan.planMaps)
            if (m.id == *plan.planMapID) planMap = m;
    // The map in use is new or has moved: its file is looked at now, once, not as last known.
    if (planMap) model_.planner().state().presentMaps.erase(planMap->path);
    // With planningMaps set the planner answers, and it has to look afresh because the remembered
    // entry for this path was just erased. Without it the file system is asked directly.
    const bool present = planMap && (plan.planningMaps ? model_.planner().mapPresent(*planMap)
                                                       : std::filesystem::exists(planMap->path));
    if (!present) {
        if (places.garminMap)
            AppLog::note("map: no longer drawing " +
                         (work.map && !work.map->info().name.empty() ? work.map->info().name
                                                                     : std::string("the map")) +
                         ": the planner has no map whose file is there");
        // Comes after the note, which still needs the name from work.map. It also runs when
        // nothing was drawn, which leaves the results and tile counts empty.
        closeGarminMap();
        return;
    }
    // Both the ID and the path must match. A change elsewhere in the plan then keeps the open map
    // and its index, while the same map moved to another path is opened again.
    if (places.garminMap && work.map && places.garminMap->planMapId == planMap->id.text() &&
        normalPath(work.map->path()) == normalPath(planMap->path))
        return;
    // Closed before the new open starts, so in between no map is drawn and a search finds nothing,
    // rather than places of the former map.
    closeGarminMap();

    Background::run(
        &model_, "map: open the Garmin map",
        [path = planMap->path]() -> base::Result<Opened, kit::RoadMapError> {
            auto opened = kit::GarminMap::open(path);
            if (!opened) return opened.error();
            // Shared and const from here on: the drawn state, the index steps and the searches all
            // hold this one map.
            std::shared_ptr<const kit::GarminMap> map(std::move(*opened));
            return Opened{map, map->categories()};
        },
        [this, generation, id = planMap->id,
         name = planMap->name](Background::Value<base::Result<Opened, kit::RoadMapError>> value) {
            // A later change asked for another map, or for this one again: this answer is old.
            if (!garminWork_ || generation != garminWork_->generation) return;
            // Two layers can fail: the outer value when the background job did, the inner one when
            // the map could not be opened. Either way the state stays as closeGarminMap left it,
            // without a map.
            if (!value || !*value) {
                AppLog::error("map: " + name + " cannot be drawn as the window's map: " +
                              (value ? value->error().description() : value.error().line()) +
                              "; the window keeps the web map, and offline the outline map");
                return;
            }
            Opened opened = std::move(**value);
            // Set before the edit, whose signal may lead a listener to search: searchPlaces needs
            // this pointer as well as the state's garminMap.
            garminWork_->map = opened.map;
            const kit::GarminMap::Info& info = opened.map->info();
            model_.drawnMap().edit([&](PlacesState& s) {
                s.placeCategories = std::move(opened.categories);
                s.garminMap = DrawnGarminMap{opened.map, id.text(), info.name};
            });
            AppLog::note(
                "map: drawing " + name + " as the window's map (" + std::to_string(info.tiles) +
                " tiles" + (info.overview ? ", an overview" : "") +
                (info.unreadable >= 1 ? "; " + std::to_string(info.unreadable) + " left out"
                                      : std::string()) +
                ")");
            // Last, because readPlaces returns without starting unless both the state and the work
            // hold the map.
            readPlaces();
        });
}

// Stops the work on the map, then clears what came from it. The typed query stays, so once another
// map is open its index steps search for it again.
void DrawnMap::closeGarminMap() {
    if (garminWork_) {
        // Cancelled before the state is cleared; a late step or answer would otherwise write its
        // counts or places over the emptied fields.
        garminWork_->index.cancel();
        garminWork_->search.cancel();
        if (garminWork_->debounce) garminWork_->debounce->stop();
        garminWork_->map.reset();
    }
    // One edit for all of it, so no listener sees places or a focus left over from a map that is
    // gone.
    model_.drawnMap().edit([](PlacesState& s) {
        s.garminMap.reset();
        s.placeResults.clear();
        s.placeTilesRead = 0;
        s.placeTilesTotal = 0;
        s.placeFocus.reset();
    });
}

// A stored choice wins outright, even an empty set, which means that nothing is hidden. Only
// without one do the map's own defaults count: with kind 1 shown and kind 2 not, the answer is
// {2}.
std::set<std::uint8_t> DrawnMap::hiddenCategories() const {
    const PlacesState& places = model_.drawnMap().state();
    if (places.hiddenPlaceCategories) return *places.hiddenPlaceCategories;
    std::set<std::uint8_t> hidden;
    for (const auto& category : places.placeCategories)
        if (!category.shown) hidden.insert(category.id);
    return hidden;
}

void DrawnMap::setCategory(std::uint8_t id, bool shown) {
    const PlacesState& places = model_.drawnMap().state();
    // Starts from the set in force, defaults included, so the first switch turns the defaults into
    // a stored choice. If {2, 5} are hidden by default and 5 is shown, {2} is stored.
    std::set<std::uint8_t> hidden = hiddenCategories();
    if (shown)
        hidden.erase(id);
    else
        hidden.insert(id);
    setHiddenPlaceCategories(hidden);
    // The number stands in for the name in the log when the open map has no such category.
    std::string name = std::to_string(id);
    for (const auto& category : places.placeCategories)
        if (category.id == id) name = category.name;
    AppLog::note(std::string("map: ") + (shown ? "shows" : "hides") + " " + name);
}

void DrawnMap::showAllCategories(bool show) {
    const PlacesState& places = model_.drawnMap().state();
    // Left empty for showing all, which is stored as a choice and so overrides the map's defaults.
    // Hiding all covers the kinds the state lists now.
    std::set<std::uint8_t> hidden;
    if (!show)
        for (const auto& category : places.placeCategories) hidden.insert(category.id);
    setHiddenPlaceCategories(hidden);
    AppLog::note(show ? "map: shows every kind of place" : "map: hides every kind of place");
}

void DrawnMap::readPlaces() {
    model_.assertMain();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    // Cancelled ahead of the check, so a run already going stops even when there is no map to
    // start anew with.
    garminWork_->index.cancel();
    if (!model_.drawnMap().state().garminMap || !garminWork_->map) return;
    garminWork_->indexStarted = std::chrono::steady_clock::now();
    // The near point is taken once here and handed from step to step; a trip or day changed later
    // does not steer a run already started.
    garminWork_->indexStep(*this, model_, garminWork_->map, searchNear());
}

// Gives the place around which to read and search first: the end of the chosen day, else the
// trip's last stop. Without an open trip, or with one that has no stops, there is none.
std::optional<Coordinate> DrawnMap::searchNear() const {
    const PlanState& plan = model_.planner().state();
    if (!plan.openTripID) return std::nullopt;
    for (const auto& trip : plan.trips) {
        if (trip.id != *plan.openTripID) continue;
        if (trip.stops.empty()) return std::nullopt;
        const auto days = trip.days();
        // planDay counts from 1: day 2 of 3 reads days[1]. A value outside the range, such as 0,
        // falls through to the last stop.
        if (plan.planDay >= 1 && plan.planDay <= std::int64_t(days.size())) {
            const auto& to = days[std::size_t(plan.planDay - 1)].to();
            return Coordinate{to.lat, to.lon};
        }
        return Coordinate{trip.stops.back().lat, trip.stops.back().lon};
    }
    return std::nullopt;
}

void DrawnMap::setPlaceQuery(std::string query) {
    // Compared before the edit, which moves the query into the state. The same text is still
    // stored and signalled but starts no new search.
    const bool differs = query != model_.drawnMap().state().placeQuery;
    model_.drawnMap().edit([&](PlacesState& s) { s.placeQuery = std::move(query); });
    if (differs) searchPlaces(true);
}

void DrawnMap::searchPlaces(bool debounce) {
    model_.assertMain();
    const PlacesState& places = model_.drawnMap().state();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    GarminMapWork& work = *garminWork_;
    // Both the running search and the waiting one are dropped before anything is checked, so an
    // older answer cannot fill the list again after the query was emptied.
    work.search.cancel();
    if (work.debounce) work.debounce->stop();
    // A copy is trimmed, and the state keeps the text as typed. " cafe " searches for "cafe", and
    // blanks alone count as an empty query, which clears the results.
    std::string query = places.placeQuery;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!query.empty() && blank(query.back())) query.pop_back();
    std::size_t first = 0;
    while (first < query.size() && blank(query[first])) ++first;
    query.erase(0, first);
    if (!places.garminMap || !work.map || query.empty()) {
        model_.drawnMap().edit([](PlacesState& s) { s.placeResults.clear(); });
        return;
    }
    // Takes the map, the query and the near point by value, because it may run only after the
    // pause, when the local names here are gone.
    const auto go = [this, from = work.map, query, near = searchNear()] {
        garminWork_->search.start(
            &model_, [from, query, near](std::stop_token) { return from->search(query, near, 50); },
            [this](Background::Value<std::optional<kit::PlaceSearchAnswer>> answer) {
                // A failed search or one without an answer empties the list, so results of an
                // earlier query do not stay under the new one.
                model_.drawnMap().edit([&](PlacesState& s) {
                    s.placeResults =
                        answer && *answer ? (*answer)->places : std::vector<kit::FoundPlace>();
                });
            });
    };
    if (!debounce) {
        go();
        return;
    }
    if (!work.debounce) work.debounce = model_.parts_.timers.make();
    work.debounce->start(searchPause, false, go);
}

void DrawnMap::focus(const kit::FoundPlace& place) {
    model_.drawnMap().edit([&](PlacesState& s) { s.placeFocus = place; });
}

void DrawnMap::addStop(Coordinate at, const std::optional<std::string>& named) {
    model_.assertMain();
    const PlanState& plan = model_.planner().state();
    const auto openTrip = [&plan]() -> const kit::Trip* {
        if (!plan.openTripID) return nullptr;
        for (const auto& trip : plan.trips)
            if (trip.id == *plan.openTripID) return &trip;
        return nullptr;
    };
    // Used only for the count before the add. The trip is looked up again afterwards, since adding
    // a stop may change the list and leave this pointer dangling.
    const kit::Trip* before = openTrip();
    // Three stops before mean four after a successful add; with no open trip the first stop of a
    // new one is expected, so 1.
    const std::size_t expected = (before ? before->stops.size() : 0) + 1;
    if (model_.tab() != Tab::plan) return;
    model_.planner().addStop(at);
    if (!named) return;
    const std::string name = stopName(*named);
    const kit::Trip* after = openTrip();
    // Only a stop really added takes the name: the planner may have refused it.
    if (name.empty() || !after || after->stops.size() != expected || !plan.planStop) return;
    model_.planner().renameStop(*plan.planStop, name);
}

// Offline a drawn map is shown whatever base map is chosen; online only when the choice is the
// Garmin map. Without one the answer is false in both cases.
bool DrawnMap::showsGarminMap(bool online) const {
    return model_.drawnMap().state().garminMap && (!online || baseMap() == BaseMapStyle::garmin);
}

}  // namespace pathwright::app
