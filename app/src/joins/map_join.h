// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "map/map_input.h"
#include "maps/garmin_map.h"
#include "state/app_records.h"

class QWidget;

namespace pathwright::map {
class GarminTiles;
class MapView;
class OfflineCamera;
}  // namespace pathwright::map
namespace pathwright::map::web {
class TileNetwork;
}

namespace pathwright::app {

class AppModel;

/// Joins the window's map to the app state: its scene and input state follow the app state, its
/// calls reach the app state's actions the same way on every ground, and it frames the preview
/// anew when the selection, the tab, the plan's focus or the history table changes, a change
/// opens or a preview arrives after its selection. On the drawn ground the map draws the Garmin
/// tiles of the app state or the world outline; over the web tiles its lines are drawn in on a
/// new selection and its point edit thinned at rest.
class MapJoin : public QObject {
    Q_OBJECT
  public:
    /// In a snapshot the Garmin tiles of the first view are asked for before the picture.
    /// `viewKept`: the camera starts at the view kept from the last run, which the first map
    /// drawn does not move.
    MapJoin(AppModel& model, map::MapView& map, bool isSnapshot = false, bool viewKept = false);
    ~MapJoin() override;

    /// Fills the map's scene from the app state now.
    void refresh();
    /// Some joined map is still loading tiles.
    static bool drawingUnderWay();

    /// A call of the map's input rules on the app state.
    static void handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera);
    /// The app state as the map's input rules read it.
    static map::InputView inputView(const AppModel& model);

    /// The process's one connection to the tile servers, with its cache in
    /// AppFolders::cache()/Tiles.
    static map::web::TileNetwork& tileNetwork();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool onWeb() const;
    void followTiles();
    void followCamera();
    void frameOnChange();

    AppModel& model_;
    map::MapView& map_;
    bool isSnapshot_ = false;
    bool viewKept_ = false;
    bool tilesSeen_ = false;
    std::shared_ptr<map::GarminTiles> tiles_;
    std::optional<Preview> shownPreview_;
    /// What a fit follows: the preview is framed anew only when one of these changes.
    struct Framing {
        std::set<Selection> selection;
        Tab tab = Tab::toSend;
        std::int64_t planFocus = 0;
        bool tableOpen = false;
        bool changing = false;
        bool hasPreview = false;
        friend bool operator==(const Framing&, const Framing&) = default;
    };
    std::optional<Framing> framed_;
    std::optional<kit::FoundPlace> focused_;
};

}  // namespace pathwright::app
