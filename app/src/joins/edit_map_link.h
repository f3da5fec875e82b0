// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "map/map_input.h"
#include "map/map_scene.h"
#include "state/app_records.h"
#include "state/edit/edit_geometry.h"

namespace pathwright::map {
class OfflineCamera;
class MapView;
}  // namespace pathwright::map

namespace pathwright::app {

class AppModel;

/// How the drawn map takes part in the open edits: what it draws of them and which of its calls
/// go to the app state's edit actions.
namespace edit_map {

/// The app's preview as the map draws it.
map::Preview toMap(const Preview& preview);
/// The kind of the open change, for the map's click rules.
std::optional<map::TrackChangeKind> changeKind(const AppModel& model);
/// View points per degree of longitude at the camera's zoom.
double pointsPerDegree(const map::OfflineCamera& camera);
/// Where the camera places a coordinate, none off its view; it holds the camera's values, so it
/// may be called on another thread.
edit_geometry::Screen screenOf(const map::OfflineCamera& camera);
/// Puts the open point edit, its points thinned for the scale and its words into the scene;
/// the points drawn, none without an open point edit.
std::optional<ShownPoints> fillEditScene(const AppModel& model, map::MapScene& scene,
                                         double pointsPerDegree);
/// Puts the open point edit, its drawn points and its words into the scene, and stores the
/// drawn points' `every` in the app state.
void fillPointEdit(AppModel& model, map::MapScene& scene, const map::OfflineCamera& camera);
/// Runs a call of the map that belongs to the edits; false for any other call.
bool handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera);

}  // namespace edit_map

/// Joins a drawn map to the app state for the edits: its scene follows the preview and the
/// open point edit, and its edit calls reach the app state; other calls go to `others`.
class EditMapLink : public QObject {
    Q_OBJECT
  public:
    EditMapLink(AppModel& model, map::MapView& map,
                std::function<void(const map::MapCall&)> others = {});
    /// Fills the map's scene from the app state now.
    void refresh();

  private:
    AppModel& model_;
    map::MapView& map_;
    std::function<void(const map::MapCall&)> others_;
    /// The open edit has been framed.
    bool framed_ = false;
};

}  // namespace pathwright::app
