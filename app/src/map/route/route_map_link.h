// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <set>

#include "map/map_input.h"
#include "state/app_model.h"

namespace pathwright::map::web {
class TileNetwork;
}

namespace pathwright::map::route {

class RouteMap;

/// Joins a web map to the app state: its scene follows the preview, the places, the point edit
/// and the graph; it frames the preview when the selection, the tab, the planner's focus or the
/// history table changes (drawing the lines in on a new selection); its calls reach the app
/// state's actions.
class RouteMapLink : public QObject {
    Q_OBJECT

  public:
    RouteMapLink(app::AppModel& model, RouteMap& map);
    /// Fills the map's scene from the app state now.
    void refresh();

    /// The process's one connection to the tile servers, with its cache in
    /// AppFolders::cache()/Tiles.
    static web::TileNetwork& network();
    /// A web map joined to the app state, for the window's slot.
    static RouteMap* make(app::AppModel& model, QWidget* parent);

  private:
    void handle(const MapCall& call);

    app::AppModel& model_;
    RouteMap& map_;
    struct Seen {
        std::set<app::Selection> selection;
        app::Tab tab = app::Tab::toSend;
        std::int64_t planFocus = 0;
        bool tableOpen = false;
    };
    std::optional<Seen> seen_;
};

}  // namespace pathwright::map::route
