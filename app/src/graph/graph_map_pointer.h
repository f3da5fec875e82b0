// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "map/map_scene.h"

namespace pathwright::map {
class MapView;
}

namespace pathwright::app {

class AppModel;

/// The graph's part of the drawn map's scene: whether the band is shown, the mode, the tracks'
/// samples and the pointer, so the map marks the sample under the mouse on the chart.
void fillGraphScene(const AppModel& model, map::MapScene& scene);

/// Keeps the drawn map of the window that holds `anchor` in step with the graph. The map is
/// looked up when the graph changes, since the window makes it only when first shown.
class GraphMapPointer : public QObject {
  public:
    GraphMapPointer(AppModel& model, QWidget* anchor);

  private:
    void follow();

    AppModel& model_;
    QPointer<QWidget> anchor_;
    /// The tracks the map was last given: ids and sample counts.
    std::vector<std::pair<std::string, std::size_t>> given_;
    QPointer<map::MapView> map_;
};

}  // namespace pathwright::app
