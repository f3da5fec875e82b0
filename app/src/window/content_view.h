// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "state/app_settings.h"

class QShortcut;
class QVariantAnimation;

namespace pathwright::map {
class MapView;
class OfflineCamera;
}  // namespace pathwright::map

namespace pathwright::app {

class AppModel;
class GraphFollows;
class MapViewMemory;
class MapFurniture;
class PanelEdge;
class SheetHost;
namespace roadbook {
class RoadbookPanel;
}

/// The one view of the main window: the map over the whole window with the graph band under
/// it, the roadbook panel floating on the left with its edge, the map furniture on the right,
/// the strip or offline badge at the top and the drop highlight; it presents the sheets and
/// keeps the graph following the selection. Everything it shows is read from the app state.
class ContentView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int graphHeight = 196;

    ContentView(AppModel& model, bool isSnapshot, QWidget* parent = nullptr);
    ~ContentView() override;

    bool isSnapshot() const { return isSnapshot_; }
    bool online() const { return online_; }
    /// Whether the computer is online, as the network watch tells it.
    void setOnline(bool online);
    /// Files are dragged over the window.
    void setDropTargeted(bool targeted);
    bool dropTargeted() const { return dropTargeted_; }

    /// The panel's width and the graph band's height now (g moves while it animates).
    double panelWidth() const { return w_; }
    double graphBandHeight() const { return g_; }
    /// The map shown now (the one map on its ground, or the still picture's stand-in), the graph
    /// row while there is one, the top strip.
    QWidget* map() const { return map_; }
    QWidget* graphRow() const { return graphRow_; }
    QWidget* topStrip() const { return topStrip_; }
    roadbook::RoadbookPanel* panel() const { return panel_; }
    PanelEdge* edge() const { return edge_; }
    MapFurniture* furniture() const { return furniture_; }
    SheetHost* sheets() const { return sheets_; }
    GraphFollows* graphFollows() const { return follows_.get(); }
    QShortcut* escape() const { return escape_; }
    map::OfflineCamera& offlineCamera() const { return *camera_; }

    /// The content view a widget lies in, or nullptr.
    static ContentView* of(QWidget* widget);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void placeLayers();
    void chooseMap();
    void chooseTopStrip();
    void askTileServer();
    void followGraph();
    void followLineDrag();
    void followCover();
    /// The map on the drawn ground: the one map, or a test's stand-in.
    QWidget* drawnMapView();
    /// The window's one map, made on first need.
    map::MapView* oneMap();

    AppModel& model_;
    const bool isSnapshot_;
    bool online_ = true;
    bool dropTargeted_ = false;
    bool appeared_ = false;
    double w_ = PanelWidths::narrowest;
    double g_ = 0;
    std::unique_ptr<map::OfflineCamera> camera_;
    // Before the furniture, whose zoom buttons may make the drawn map as it is made.
    bool viewKept_ = false;
    QWidget* mapColumn_;
    QWidget* map_ = nullptr;
    map::MapView* mapView_ = nullptr;
    bool webOpened_ = false;  ///< the one map's web ground has its tiles and its start
    // Tests' stand-ins for the map on either ground, and the still picture's map.
    QWidget* offlineMap_ = nullptr;
    QWidget* routeMap_ = nullptr;
    QWidget* standIn_ = nullptr;
    QWidget* graphRow_ = nullptr;
    QWidget* shadows_;
    QWidget* underPanel_;
    roadbook::RoadbookPanel* panel_;
    PanelEdge* edge_;
    MapFurniture* furniture_;
    QWidget* topStrip_ = nullptr;
    QWidget* changeStrip_ = nullptr;
    QWidget* offlineBadge_ = nullptr;
    QWidget* dropHighlight_;
    QShortcut* escape_;
    QVariantAnimation* graphMotion_;
    SheetHost* sheets_ = nullptr;
    std::unique_ptr<GraphFollows> follows_;
    MapViewMemory* memory_ = nullptr;
};

}  // namespace pathwright::app
