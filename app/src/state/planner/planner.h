// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QPointF>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maps/planning_maps.h"
#include "maps/road_map.h"
#include "state/app_model.h"
#include "state/planner/line_drag.h"
#include "state/subsystem_states.h"
#include "trip/trip_records.h"

namespace pathwright::app {

class LatestTask;
struct StartSettings;
struct WorkedLegs;

/// The planner's actions on the app state: trips and stops (every change through changeTrip),
/// their legs, the maps to plan on, the days put in to send, the plan tab's preview and dragging
/// the planned line. It keeps the PlanState; everything runs on the main thread.
class Planner {
  public:
    Planner(AppModel& model, const StartSettings& start);
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    const PlanState& state() const { return plan_; }
    /// Changes the state in one step and signals planChanged.
    void edit(const std::function<void(PlanState&)>& change);

    /// A pointer into trips, null for none: views read it on each redraw instead of copying.
    const kit::Trip* openTrip() const;
    /// The open trip's day planDay, held within its days; none without days.
    std::optional<kit::TripDay> openDay() const;
    void newTrip(const std::string& named, std::optional<QDate> firstDay, std::int64_t leaveAt);
    void open(const Uuid& trip);
    void closeTrip();
    void deleteTrip(const Uuid& trip);
    void selectDay(std::int64_t day);
    /// A click on the map: on the plan tab with a trip open, a stop there on the open day.
    void addStop(Coordinate at);
    void renameStop(const Uuid& stop, const std::string& name);
    /// Swaps the stop with the one `by` places away (-1 earlier, 1 later).
    void moveStop(const Uuid& stop, std::int64_t by);
    void removeStop(const Uuid& stop);
    void setStay(std::int64_t minutes, const Uuid& at);
    void setLeave(std::int64_t minutes, const Uuid& from);
    void toggleNight(const Uuid& at);
    void toggleThrough(const Uuid& at);
    /// The one path of every change of the open trip: logged in words, stale legs dropped,
    /// stamped, saved at once, and its missing legs worked out anew.
    void changeTrip(const std::function<void(kit::Trip&)>& edit);
    /// Starts the work on the open trip's missing legs; a newer start drops the older answer.
    void workOutLegs();
    /// The road map of the map in use, opened once and kept; every routing task holds a copy.
    std::shared_ptr<kit::RoadMap> openedRoadMap();

    /// At start: the places, the trips, the maps and the map in use.
    void loadPlan();
    const kit::PlanningMap* planMap() const;
    bool planMapPresent() const;
    std::optional<kit::PlanningMap> planMapMissing() const;
    std::optional<kit::PlanningMap> firstUsableMap();
    std::vector<kit::PlanningMap> otherPlanMaps() const;
    /// The maps installed for Garmin's own software that the library does not hold yet.
    std::vector<std::filesystem::path> garminMapsNotListed() const;
    /// Why the map cannot be planned on: the last known answer for its path, asked where first
    /// wanted and again by refreshMapFiles().
    std::optional<kit::PlanningMaps::Unusable> unusable(const kit::PlanningMap& map);
    /// Whether the map's file is there, as last known (see PlanState::presentMaps).
    bool mapPresent(const kit::PlanningMap& map) const;
    /// Reads again, off the main thread, which maps' files are there, why each cannot be
    /// planned on and what Garmin's folder holds; a change comes back as planChanged, and the
    /// drawn map follows when the one in use came or went.
    void refreshMapFiles();
    void choosePlanMap();
    void addPlanMap(const std::filesystem::path& url);
    void addGarminMap(const std::filesystem::path& url);
    void use(const Uuid& planMap);
    void removePlanMap();
    void moveMapIntoAppFolder(const kit::PlanningMap& map);
    void leaveMapInPlace(const kit::PlanningMap& map);
    /// The map planned on; written to the settings at once, and the drawn map follows.
    void setPlanMapID(std::optional<Uuid> id);
    /// The plan's map enlarged over the panel; written to the settings at once.
    void setPlanEnlarged(bool enlarged);

    /// Every day of the open trip as a route on the list to send.
    void putDaysInToSend();
    void splitIntoDays(double maxHours);
    /// What the map and the strip show on the plan tab; none without an open trip with stops.
    std::optional<Preview> planPreview() const;

    // Dragging the planned line (state/planner/line_drag.cpp).
    /// The pointer moved over a map: shows, moves or hides the handle; `screen` is the map's
    /// projection into the space of `at`.
    void hoverLine(QPointF at, const line_drag::Screen& screen);
    /// Moves the handle there and marks it dragged; nothing without a handle.
    void dragLine(kit::Coordinate to);
    /// Lets the dragged handle go: routes from there in the background and adds a through
    /// stop where the route meets the road, or shows the failure for a while.
    void dropLine();
    /// The strip under the map while dragging or after a failed drop.
    std::optional<Preview::Strip> lineDragStrip() const;
    /// The demo pictures: a handle on the middle of the open day's first stretch, dragged by
    /// (degrees of latitude, of longitude) when given.
    void snapshotLineDrag(std::optional<std::pair<double, double>> by);

  private:
    /// unusable() for a choice being made: a path not asked yet is read now.
    std::optional<kit::PlanningMaps::Unusable> unusableNow(const kit::PlanningMap& map);
    void saveTrip(const kit::Trip& trip);
    /// As saveTrip, the file written off the main thread after the earlier saves, from the
    /// shared copy of the trip as it stands (made when none is given).
    void saveTripLater(const kit::Trip& trip, std::shared_ptr<const kit::Trip> copy = nullptr);
    /// As saveTripLater of the trip as it stands once the views have drawn the change: the copy
    /// of every line point waits until then.
    void saveTripSoon(const Uuid& id);
    /// What a failed write of a trip's file logs and shows.
    std::function<void(const std::string& name, const kit::CoreFailure& failure)> tripSaveFailed();
    /// workOutLegs with the missing stretches the edit already found (none: the task finds
    /// them); `copy`, when given, is the open trip as it stands, shared rather than copied again.
    void workOutLegs(std::optional<std::vector<std::pair<kit::TripStop, kit::TripStop>>> missing,
                     std::shared_ptr<const kit::Trip> copy = nullptr,
                     std::optional<std::string> first = std::nullopt);
    /// workOutLegs with `first` logged before any line of the work, once the task has begun
    /// where nothing else is logged before it.
    void workOutLegsAfter(std::optional<std::string> first);
    void tryStraightLegsAgain();
    void takeLegs(const kit::Trip& sent, WorkedLegs worked,
                  const std::optional<std::string>& mapName, double seconds);
    /// planDay = the first day holding the stop (every stop but the trip's first).
    void openDayHolding(const Uuid& stop);

    // Dragging the planned line.
    struct LineDragWork;
    /// The open day's stretches that have a driving time, kept while the trip and day stand.
    std::shared_ptr<const std::vector<DayStretch>> dayStretches() const;
    /// Adds the silent through stop after stop `place.after`, while the trip still fits.
    void insertThrough(kit::Coordinate at, const std::optional<ThroughPlace>& place);
    /// Publishes the handle only when it differs.
    void setLineDrag(std::optional<LineDrag> drag);
    /// Changes the line drag's fields of the plan and publishes lineDragChanged.
    void editLineDrag(const std::function<void(PlanState&)>& change);

    AppModel& model_;
    /// Its working fields (caches, tasks) change in place, with no signal.
    PlanState plan_;
    /// The work on the open trip's legs; made on first use.
    std::shared_ptr<LatestTask> planTask_;
    mutable std::shared_ptr<LineDragWork> lineDragWork_;
};

}  // namespace pathwright::app
