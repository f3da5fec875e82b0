// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/garmin_map.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <chrono>
#include <cstdio>

#include "async/background.h"
#include "async/latest_task.h"
#include "log/app_log.h"
#include "map/garmin/garmin_tiles.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/garmin_map_hooks.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using kit::AppLog;

/// The open map behind the drawn tiles and the work on it: which open is the latest, the place
/// index and the search, each the only one of its kind.
struct AppModel::GarminMapWork {
    /// Raised by every garminMapChanged(); an open that answers an older one is dropped.
    std::uint64_t generation = 0;
    std::shared_ptr<const kit::GarminMap> map;
    LatestTask index{"map: place index"};
    LatestTask search{"map: place search"};
    std::unique_ptr<Timer> debounce;
    std::chrono::steady_clock::time_point indexStarted;

    /// One more tile's places into the index; the next follows until every tile is read.
    void indexStep(AppModel& model, std::shared_ptr<const kit::GarminMap> from,
                   std::optional<Coordinate> near) {
        index.start(
            &model, [from, near](std::stop_token) { return from->indexStep(near); },
            [this, &model, from, near](Background::Value<std::pair<std::int64_t, std::int64_t>> v) {
                const auto step = v ? *v : std::pair<std::int64_t, std::int64_t>{0, 0};
                const std::int64_t read = step.first, total = step.second;
                model.editPlaces([&](PlacesState& s) {
                    s.placeTilesRead = read;
                    s.placeTilesTotal = total;
                });
                if (!model.places().placeQuery.empty()) model.searchPlaces(false);
                if (read < total) {
                    indexStep(model, from, near);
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

constexpr auto searchPause = std::chrono::milliseconds(150);
constexpr int stopNameGraphemes = 80;

std::string normalPath(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// White space and line breaks trimmed, at most 80 user-perceived characters.
std::string stopName(const std::string& name) {
    const QString trimmed = QString::fromStdString(name).trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    qsizetype cut = trimmed.size();
    while (graphemes.toNextBoundary() != -1) {
        if (++count == stopNameGraphemes) {
            cut = graphemes.position();
            break;
        }
    }
    return trimmed.left(cut).toStdString();
}

struct Opened {
    std::shared_ptr<const kit::GarminMap> map;
    std::vector<kit::PlaceCategory> categories;
};

}  // namespace

void AppModel::garminMapChanged() {
    assertMain();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    GarminMapWork& work = *garminWork_;
    const std::uint64_t generation = ++work.generation;

    std::optional<kit::PlanningMap> planMap;
    if (plan_.planMapID)
        for (const auto& m : plan_.planMaps)
            if (m.id == *plan_.planMapID) planMap = m;
    // The map in use is new or has moved: its file is looked at now, once, not as last known.
    if (planMap) plan_.presentMaps.erase(planMap->path);
    const bool present = planMap && (plan_.planningMaps ? planner().mapPresent(*planMap)
                                                        : std::filesystem::exists(planMap->path));
    if (!present) {
        if (places_.garminTiles)
            AppLog::note("map: no longer drawing " +
                         (work.map && !work.map->info().name.empty() ? work.map->info().name
                                                                     : std::string("the map")) +
                         ": the planner has no map whose file is there");
        closeGarminMap();
        return;
    }
    if (places_.garminTiles && work.map && places_.garminTiles->planMapId() == planMap->id.text() &&
        normalPath(work.map->path()) == normalPath(planMap->path))
        return;
    closeGarminMap();

    Background::run(
        this, "map: open the Garmin map",
        [path = planMap->path]() -> base::Result<Opened, kit::RoadMapError> {
            auto opened = kit::GarminMap::open(path);
            if (!opened) return opened.error();
            std::shared_ptr<const kit::GarminMap> map(std::move(*opened));
            return Opened{map, map->categories()};
        },
        [this, generation, id = planMap->id,
         name = planMap->name](Background::Value<base::Result<Opened, kit::RoadMapError>> value) {
            // A later change asked for another map, or for this one again: this answer is old.
            if (!garminWork_ || generation != garminWork_->generation) return;
            if (!value || !*value) {
                AppLog::error("map: " + name + " cannot be drawn as the window's map: " +
                              (value ? value->error().description() : value.error().line()) +
                              "; the window keeps the web map, and offline the outline map");
                return;
            }
            Opened opened = std::move(**value);
            garminWork_->map = opened.map;
            auto tiles = std::make_shared<map::GarminTiles>(opened.map, id.text());
            const kit::GarminMap::Info& info = opened.map->info();
            editPlaces([&](PlacesState& s) {
                s.placeCategories = std::move(opened.categories);
                s.garminTiles = tiles;
            });
            tiles->setHidden(hiddenCategories());
            AppLog::note(
                "map: drawing " + name + " as the window's map (" + std::to_string(info.tiles) +
                " tiles" + (info.overview ? ", an overview" : "") +
                (info.unreadable >= 1 ? "; " + std::to_string(info.unreadable) + " left out"
                                      : std::string()) +
                ")");
            readPlaces();
        });
}

void AppModel::closeGarminMap() {
    if (garminWork_) {
        garminWork_->index.cancel();
        garminWork_->search.cancel();
        if (garminWork_->debounce) garminWork_->debounce->stop();
        garminWork_->map.reset();
    }
    editPlaces([](PlacesState& s) {
        s.garminTiles.reset();
        s.placeResults.clear();
        s.placeTilesRead = 0;
        s.placeTilesTotal = 0;
        s.placeFocus.reset();
    });
}

std::set<std::uint8_t> AppModel::hiddenCategories() const {
    if (places_.hiddenPlaceCategories) return *places_.hiddenPlaceCategories;
    std::set<std::uint8_t> hidden;
    for (const auto& category : places_.placeCategories)
        if (!category.shown) hidden.insert(category.id);
    return hidden;
}

void AppModel::setCategory(std::uint8_t id, bool shown) {
    std::set<std::uint8_t> hidden = hiddenCategories();
    if (shown)
        hidden.erase(id);
    else
        hidden.insert(id);
    setHiddenPlaceCategories(hidden);
    if (places_.garminTiles) places_.garminTiles->setHidden(hidden);
    std::string name = std::to_string(id);
    for (const auto& category : places_.placeCategories)
        if (category.id == id) name = category.name;
    AppLog::note(std::string("map: ") + (shown ? "shows" : "hides") + " " + name);
}

void AppModel::showAllCategories(bool show) {
    std::set<std::uint8_t> hidden;
    if (!show)
        for (const auto& category : places_.placeCategories) hidden.insert(category.id);
    setHiddenPlaceCategories(hidden);
    if (places_.garminTiles) places_.garminTiles->setHidden(hidden);
    AppLog::note(show ? "map: shows every kind of place" : "map: hides every kind of place");
}

void AppModel::readPlaces() {
    assertMain();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    garminWork_->index.cancel();
    if (!places_.garminTiles || !garminWork_->map) return;
    garminWork_->indexStarted = std::chrono::steady_clock::now();
    garminWork_->indexStep(*this, garminWork_->map, searchNear());
}

std::optional<Coordinate> AppModel::searchNear() const {
    if (!plan_.openTripID) return std::nullopt;
    for (const auto& trip : plan_.trips) {
        if (trip.id != *plan_.openTripID) continue;
        if (trip.stops.empty()) return std::nullopt;
        const auto days = trip.days();
        if (plan_.planDay >= 1 && plan_.planDay <= std::int64_t(days.size())) {
            const auto& to = days[std::size_t(plan_.planDay - 1)].to();
            return Coordinate{to.lat, to.lon};
        }
        return Coordinate{trip.stops.back().lat, trip.stops.back().lon};
    }
    return std::nullopt;
}

void AppModel::searchPlaces(bool debounce) {
    assertMain();
    if (!garminWork_) garminWork_ = std::make_shared<GarminMapWork>();
    GarminMapWork& work = *garminWork_;
    work.search.cancel();
    if (work.debounce) work.debounce->stop();
    std::string query = places_.placeQuery;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!query.empty() && blank(query.back())) query.pop_back();
    std::size_t first = 0;
    while (first < query.size() && blank(query[first])) ++first;
    query.erase(0, first);
    if (!places_.garminTiles || !work.map || query.empty()) {
        editPlaces([](PlacesState& s) { s.placeResults.clear(); });
        return;
    }
    const auto go = [this, from = work.map, query, near = searchNear()] {
        garminWork_->search.start(
            this, [from, query, near](std::stop_token) { return from->search(query, near, 50); },
            [this](Background::Value<std::optional<kit::PlaceSearchAnswer>> answer) {
                editPlaces([&](PlacesState& s) {
                    s.placeResults =
                        answer && *answer ? (*answer)->places : std::vector<kit::FoundPlace>();
                });
            });
    };
    if (!debounce) {
        go();
        return;
    }
    if (!work.debounce) work.debounce = parts_.timers.make();
    work.debounce->start(searchPause, false, go);
}

void AppModel::focus(const kit::FoundPlace& place) {
    editPlaces([&](PlacesState& s) { s.placeFocus = place; });
}

void AppModel::addStop(Coordinate at, const std::optional<std::string>& named) {
    assertMain();
    const auto openTrip = [this]() -> const kit::Trip* {
        if (!plan_.openTripID) return nullptr;
        for (const auto& trip : plan_.trips)
            if (trip.id == *plan_.openTripID) return &trip;
        return nullptr;
    };
    const kit::Trip* before = openTrip();
    const std::size_t expected = (before ? before->stops.size() : 0) + 1;
    if (tab_ != Tab::plan) return;
    planner().addStop(at);
    if (!named) return;
    const std::string name = stopName(*named);
    const kit::Trip* after = openTrip();
    // Only a stop really added takes the name: the planner may have refused it.
    if (name.empty() || !after || after->stops.size() != expected || !plan_.planStop) return;
    planner().renameStop(*plan_.planStop, name);
}

bool AppModel::showsGarminMap(bool online) const {
    return places_.garminTiles && (!online || baseMap() == BaseMapStyle::garmin);
}

void installGarminMapHooks() {
    auto& hooks = AppModel::Hooks::table();
    hooks.garminMapChanged = [](AppModel& model) { model.garminMapChanged(); };
    hooks.searchPlaces = [](AppModel& model, bool debounce) { model.searchPlaces(debounce); };
}

}  // namespace pathwright::app
