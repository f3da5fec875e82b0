// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <memory>

#include "map/garmin/garmin_tiles.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::map {

/// The drawn tiles of the Garmin map the state has open, one set for every view of a model: made
/// when the state opens a map, dropped when it closes it, the place kinds hidden as the state
/// says. The state keeps only the open map, so it knows nothing of pictures. The model's child;
/// main thread only.
class DrawnTiles : public QObject {
    Q_OBJECT

  public:
    static DrawnTiles& of(app::AppModel& model);

    /// The tiles of the map open now; none while no Garmin map is drawn.
    const std::shared_ptr<GarminTiles>& tiles();

  private:
    explicit DrawnTiles(app::AppModel& model);
    void follow();

    app::AppModel& model_;
    std::shared_ptr<GarminTiles> tiles_;
};

}  // namespace pathwright::map
