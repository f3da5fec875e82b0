// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "maps/garmin_map.h"
#include "state/app_records.h"
#include "state/subsystem_states.h"

namespace pathwright::app {

class AppModel;
struct StartSettings;

/// The Garmin map drawn on the window: it follows the planner's map in use, keeps the kinds of
/// place left out, reads the map's places into an index and searches them, and hands a found
/// place to the planner as a stop. It keeps the PlacesState, the saved places' too; everything
/// runs on the main thread.
class DrawnMap {
  public:
    DrawnMap(AppModel& model, const StartSettings& start);
    ~DrawnMap();

    const PlacesState& state() const { return places_; }
    /// Changes the state in one step and signals placesChanged.
    void edit(const std::function<void(PlacesState&)>& change);

    /// Opens the planning map for drawing, or closes the drawn map when there is none.
    void garminMapChanged();
    /// The categories left out of the drawn map: the user's choice, else the map's defaults.
    std::set<std::uint8_t> hiddenCategories() const;
    void setCategory(std::uint8_t id, bool shown);
    void showAllCategories(bool show);
    /// Reads the drawn map's places into its index, tile by tile, nearest searchNear first.
    void readPlaces();
    /// The open day's last stop, else the open trip's last stop.
    std::optional<Coordinate> searchNear() const;
    /// A different text searches the drawn map again after a short pause.
    void setPlaceQuery(std::string query);
    /// Searches placeQuery on the drawn map; with debounce after a short pause.
    void searchPlaces(bool debounce);
    void focus(const kit::FoundPlace& place);
    /// Adds a stop to the open trip, named after the place when a name is given.
    void addStop(Coordinate at, const std::optional<std::string>& named);
    /// Whether the window shows the drawn Garmin map rather than the web map.
    bool showsGarminMap(bool online) const;
    /// The PLAN tab's base map on that tab, the other one elsewhere.
    BaseMapStyle baseMap() const;
    /// Sets the base map of the tab shown; each is written to the settings at once.
    void setBaseMap(BaseMapStyle style);
    void setPlanBaseMap(BaseMapStyle style);
    void setOtherBaseMap(BaseMapStyle style);
    /// The user's choice of categories left out; none: the map's defaults (written at once).
    void setHiddenPlaceCategories(std::optional<std::set<std::uint8_t>> codes);

  private:
    void closeGarminMap();

    AppModel& model_;
    PlacesState places_;
    struct GarminMapWork;
    std::shared_ptr<GarminMapWork> garminWork_;
};

}  // namespace pathwright::app
