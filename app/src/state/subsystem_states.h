// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/history_records.h"
#include "maps/garmin_map.h"
#include "maps/planning_maps.h"
#include "maps/road_map.h"
#include "places/places.h"
#include "state/app_records.h"
#include "state/graph/graph_records.h"
#include "state/history/history_kinds.h"
#include "state/planner/line_drag.h"
#include "state/update/whats_new.h"
#include "track/track_figures.h"
#include "trip/trip_records.h"
#include "trip/trip_store.h"
#include "update/release.h"

namespace pathwright::app {

class TripSaving;

/// The window's base map: the raw values are the case names.
enum class BaseMapStyle { satellite, map, garmin };
/// How the history is shown: the raw values are the case names.
enum class HistoryView { byDate, groups, list, table };

/// "satellite", "map", "garmin" / "byDate", "groups", "list", "table", and back (exact case).
std::string rawValue(BaseMapStyle style);
std::optional<BaseMapStyle> baseMapStyle(std::string_view raw);
std::string rawValue(HistoryView view);
std::optional<HistoryView> historyView(std::string_view raw);

/// The planner's state; its actions live with the planner.
struct PlanState {
    std::vector<kit::Trip> trips;
    /// The unreadable trip files the window has told of in this run, so each is told once.
    std::set<std::string> toldLeftOut;
    std::optional<Uuid> openTripID;
    std::int64_t planDay = 1;
    std::optional<Uuid> planStop;
    std::vector<kit::PlanningMap> planMaps;
    std::optional<Uuid> planMapID;  ///< setting planMap
    bool planEnlarged = false;      ///< setting planEnlarged
    bool planWorking = false;
    std::optional<kit::PlanningMap> keepingMap;
    bool showNewTrip = false;
    bool showTripSettings = false;
    std::int64_t planFocus = 0;
    std::optional<LineDrag> lineDrag;
    bool lineDragFailed = false;
    // Plain: not observed.
    std::shared_ptr<kit::TripStore> tripStore;
    std::shared_ptr<kit::PlanningMaps> planningMaps;
    struct OpenRoadMap {
        Uuid id;
        std::string path;
        std::shared_ptr<kit::RoadMap> map;
    };
    std::optional<OpenRoadMap> roadMap;
    std::map<std::string, std::optional<kit::PlanningMaps::Unusable>> unusableMaps;
    /// The last known answer per map path to whether its file is there, and Garmin's
    /// installed-maps folder as last listed: read at start, then again off the main thread when
    /// the plan tab or the map menu opens and when a map is chosen, so no paint reads a file.
    /// A path not asked yet is asked once where it is first wanted.
    mutable std::map<std::string, bool> presentMaps;
    mutable std::optional<std::vector<std::filesystem::path>> garminInstalled;
    /// Counts the files looked at anew on the main thread, so an older read off it undoes none.
    std::uint64_t mapFilesGeneration = 0;
    int mapFilesAsking = 0;  ///< reads of the map files under way
    /// The trip files written off the main thread, in order; made on first use.
    std::shared_ptr<TripSaving> tripSaving;
};

/// The Garmin map drawn on the window, as the state opened it; the map's side draws its tiles.
struct DrawnGarminMap {
    std::shared_ptr<const kit::GarminMap> map;  ///< none for a stand-in with no file behind it
    std::string planMapId;
    std::string name;
};

/// The window map's and the places' state; their actions live with the map.
struct PlacesState {
    BaseMapStyle planBaseMap = BaseMapStyle::garmin;              ///< setting planBaseMap
    BaseMapStyle otherBaseMap = BaseMapStyle::satellite;          ///< setting baseMap
    std::optional<std::set<std::uint8_t>> hiddenPlaceCategories;  ///< setting
    /// None while no Garmin map is drawn on the window.
    std::optional<DrawnGarminMap> garminMap;
    std::vector<kit::PlaceCategory> placeCategories;
    std::string placeQuery;
    std::vector<kit::FoundPlace> placeResults;
    std::int64_t placeTilesRead = 0;
    std::int64_t placeTilesTotal = 0;
    std::optional<kit::FoundPlace> placeFocus;
    std::vector<kit::UserPlace> places;
    bool planShowsPlaces = false;
    bool newPlaceWaiting = false;
    std::optional<std::string> openPlaceID;
    bool pickingSymbol = false;
    std::set<std::string> placesTicked;
    std::optional<kit::UserPlace> placeDeleted;
    std::optional<std::string> placeDrag;
    std::optional<std::filesystem::path> placesFolderOverride;  ///< plain
};

/// The history's state; its actions live with the history.
struct HistoryState {
    std::vector<kit::HistoryEntry> history;
    std::vector<kit::HistoryGroup> historyGroups;
    HistoryView historyView = HistoryView::byDate;     ///< setting historyView
    bool historyNewestFirst = true;                    ///< setting historyNewestFirst
    std::optional<std::set<std::string>> historyOpen;  ///< setting historyOpen
    bool showGroupSheet = false;
    std::optional<kit::HistoryGroup> renamingGroup;
    std::optional<kit::HistoryGroup> deletingGroup;
    bool historyFolderMissing = false;
    bool showSettings = false;
    std::optional<std::string> settingsProblem;
    /// By entry id.
    std::map<std::string, kit::TrackFigures> historyFigures;
    /// By stage id.
    std::map<std::string, kit::TrackFigures> stageFigures;
    using TableSort = app::TableSort;
    TableSort tableSort;
    std::optional<GPXSaveAsk> gpxSaveAsk;
    std::optional<GPXSaveDone> gpxSaveDone;
    /// The figures being read, so a newer load does not start a second reader. Plain.
    bool figuresTask = false;
};

/// The track editing's and the graph's state; their actions live with them.
struct EditingState {
    std::optional<std::string> trackChange;
    std::optional<std::string> changeDone;
    std::optional<std::string> pointEditing;
    std::int64_t pointsEvery = 1;
    bool graphOpen = false;  ///< setting graphOpen
    bool graphSpeed = false;
    std::vector<GraphTrack> graphTracks;
    bool graphLoading = false;
    std::optional<GraphPointer> graphPointer;
    /// Plain: every profile read, by source id ("history:", "item:", "log:", "planner:", "plan:").
    std::map<std::string, kit::TrackGraph::Profile> graphCache;
};

/// A newer release on offer.
using Release = kit::Release;

/// The updater's state; its actions live with the updater.
struct UpdateState {
    std::optional<WhatsNew::Page> whatsNew;  ///< the page of release notes on show
    std::optional<Release> newerRelease;
    std::optional<std::string> updating;
    // Plain.
    std::optional<std::string> postponedVersion;
    std::optional<std::string> lastUpdateLine;
};

}  // namespace pathwright::app
