// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "maps/garmin_map.h"
#include "places/places.h"
#include "state/app_model.h"

namespace pathwright::app {

/// A saved place being dragged on the window's map, and the map position under the pointer.
struct PlaceDrag {
    std::string id;
    Coordinate at;
    friend bool operator==(const PlaceDrag&, const PlaceDrag&) = default;
};

/// The saved places' actions on the app state: the list kept at once in places.json, the
/// PLACES face's state, its map preview and the list's order. A view of the model, cheap to
/// make for each call; everything runs on the main thread.
class SavedPlaces {
  public:
    explicit SavedPlaces(AppModel& model) : model_(model) {}

    /// placesFolderOverride, else the app's data folder (the one that holds Trips).
    static std::filesystem::path placesFolder(const AppModel& model);
    /// The same name already saved less than 0.05 km away.
    static bool isSaved(const AppModel& model, const kit::FoundPlace& place);
    /// The text, or the text and " 2", " 3" … while a saved place has it (exact text).
    static std::string freePlaceName(const AppModel& model, const std::string& base);
    /// The places sorted by name for the list: the user's locale, case ignored, stable.
    static std::vector<kit::UserPlace> placesInOrder(const AppModel& model);
    /// What the map shows while the PLACES face is open; none otherwise.
    static std::optional<Preview> placesPreview(const AppModel& model);
    /// The map's drag of a place under way, with where it is now.
    static std::optional<PlaceDrag> placeDrag(const AppModel& model);

    void loadPlaces();
    void showPlaces(bool on);
    /// + NEW PLACE and STOP: the wait for a click on the map starts or ends; the picker closes.
    void toggleNewPlace();
    /// Esc: ends the wait for a click on the map, when there is one.
    void stopWaitingForPlace();
    void makePlace(Coordinate at);
    void savePlace(const kit::FoundPlace& place);
    /// The id already open closes it; none closes.
    void openPlace(const std::optional<std::string>& id);
    void renamePlace(const std::string& id, const std::string& name);
    void setPlaceNote(const std::string& id, const std::string& note);
    void setPlaceSymbol(const std::string& id, const std::string& key);
    void setPickingSymbol(bool picking);
    void setPlaceDrag(std::optional<PlaceDrag> drag);
    /// Moves the place and keeps the list; the drag ends whether or not the id is known.
    void movePlace(const std::string& id, Coordinate to);
    void deletePlace(const std::string& id);
    void putPlaceBack();
    void togglePlaceTick(const std::string& id);
    void tickAllPlaces();
    void addPlaceToTrip(const std::string& id);
    void putPlacesInToSend();

  private:
    /// Writes the whole list; a failure stays on show as an error and the change is kept.
    void keepPlaces();

    AppModel& model_;
};

}  // namespace pathwright::app
