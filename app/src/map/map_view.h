// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "map/drawn_grounds.h"
#include "map/drawn_layers.h"
#include "map/map_cover.h"
#include "map/map_input.h"
#include "map/map_motion.h"
#include "map/map_scene.h"
#include "map/route/camera_flight.h"
#include "map/route/route_lines.h"
#include "map/route/web_marks.h"
#include "map/web/tile_settings.h"

namespace pathwright::map {

class MapTiles;
class OfflineCamera;
struct WorldOutline;
namespace web {
class TileNetwork;
class WebGround;
class WebTiles;
}  // namespace web

/// What the map lies on: the ground the program draws itself (the world outline, and the Garmin
/// map's tiles when some are set), or the web tiles of the tile servers.
enum class MapGround { drawn, web };

/// The window's one map. It paints a fixed stack, bottom first: the plain ground, the world
/// outline, the Garmin tiles and the web tiles (those the ground wants), then the selection's
/// lines and marks and the overlays (grid, names, places, scale bar, chip). One camera, pan,
/// glide, pinch and zoom; clicks, hovering and drags of marks become the input rules' calls.
/// On the web ground the lines grow in when the selection changes and the camera flies to
/// them; on the drawn ground they are framed at once.
class MapView : public QWidget {
    Q_OBJECT

  public:
    /// The drawn map on a camera the window shares with its zoom controls; setNetwork() lets it
    /// lie on the web tiles too.
    explicit MapView(OfflineCamera& camera, QWidget* parent = nullptr);
    /// The map over the web tiles, on a camera of its own.
    explicit MapView(web::TileNetwork& network, QWidget* parent = nullptr);
    ~MapView() override;

    /// Lays the map on a ground; its object name follows ("offlineMap", "routeMap"). The web
    /// ground needs the network.
    void setGround(MapGround ground);
    MapGround ground() const { return ground_; }
    bool onWeb() const { return ground_ == MapGround::web; }

    /// What to draw. On the drawn ground the window frames it again with fitPreview() when the
    /// selection changes; on the web ground with focus() and drawIn().
    void setScene(MapScene scene);
    const MapScene& scene() const { return scene_; }
    /// The pins' names, for their tooltips over the web tiles, in the preview's order.
    void setPinNames(std::vector<QString> names) { webMarks_.setPinNames(std::move(names)); }
    /// The app state's view the input rules read (tab, trip, edits, graph).
    void setInputState(InputView view) { input_ = view; }
    void setPanelWidth(double width);
    double panelWidth() const { return panelWidth_; }
    /// What the window lays over the map; fits, framing and the chip keep clear of it.
    void setCover(MapCover cover);
    /// Where the calls of the input rules go (the app state's actions).
    void setCallHandler(std::function<void(const MapCall&)> handler);
    /// The point edit's thinning step for a scale, and the step the app state holds: the web
    /// ground thins the points at the camera's rest.
    void setPointsEvery(std::function<int(double)> everyAt, std::function<int()> current,
                        std::function<void(int)> write);

    OfflineCamera& camera() const { return camera_; }
    MapMotion& motion() { return *motion_; }

    // The drawn ground.
    void setOutline(std::shared_ptr<const WorldOutline> outline);
    void setTiles(MapTiles* tiles);
    /// The chip at the drawn map's foot offering what its ground lacks (a tile server); empty
    /// for none.
    void setChip(QString text);
    /// Frames the preview in the fit area at once, ending any glide.
    void fitPreview();
    /// Paint new outline rasters and smooth tile copies at once instead of on the pool.
    void setSynchronousLayers(bool on);
    int labelsDrawn() const { return drawn_.labelsDrawn(); }
    const std::vector<QRectF>& namesDrawn() const { return drawn_.namesDrawn(); }

    // The web ground.
    /// The connection the web ground's tiles come through, given once before it is first laid.
    void setNetwork(web::TileNetwork& network);
    void setServers(web::TileServers servers);
    const web::TileServers& servers() const;
    /// Satellite imagery (with the label layer over it, when set) or the plain map.
    void setSatellite(bool on);
    bool satellite() const;
    /// Whether a tile server is set for this ground (satellite imagery or the road map).
    bool hasGround(bool satellite) const;
    /// The chip's words while the web map has no ground.
    static QString noTilesText();
    /// Where the web ground first opens instead of its start region: a projected centre and a
    /// scale.
    void setStartView(QPointF center, double scale) { startView_ = std::pair{center, scale}; }
    /// Frames the camera on the preview (animated); nothing without a preview or coordinate.
    void focus();
    /// Starts the lines' growth; cancels one under way. Without a preview it only cancels.
    void drawIn() { lines_.drawIn(scene_.preview); }
    /// The draw-in's next step at once, for tests; false when none runs.
    bool stepDrawIn() { return lines_.stepDrawIn(); }
    /// Ends the camera's flight at its target, for tests.
    void finishFocus() { flight_.finish(); }
    /// The camera's rest at once instead of after its pause, for tests.
    void restNow();
    double progress() const { return lines_.progress(); }
    bool drawingIn() const { return lines_.drawingIn(); }
    double pointsPerDegree() const { return pointsPerDegree_; }
    const PaintedMarks& paintedMarks() const { return webMarks_.painted(); }
    const route::LinePicture& linePicture() const { return lines_.linePicture(); }
    const route::GrowingLine& growingLine() const { return lines_.growingLine(); }
    const route::GrownMembers& grownMembers() const { return lines_.grownMembers(); }
    /// The lines' picture painted on the main thread at once, to compare with the pool's.
    void setLinesPaintedAtOnce(bool on) { lines_.setPaintedAtOnce(on); }
    /// The camera is on its way over the web tiles: dragged, gliding, flying or not yet at rest.
    bool cameraMoving() const;
    /// The tiles of the web ground and of the labels over it, when their servers are set.
    web::WebTiles* groundTiles() const;
    web::WebTiles* labelTiles() const;
    /// The camera came to rest: the scale is taken and the point edit's step written on change.
    void cameraRested();
    /// The view's projected rectangle as the tiles see it.
    QRectF visible() const;

    /// The chip over the map (the drawn ground's offer, the web ground's badge), empty when
    /// none shows; a click on it asks for a tile server.
    QString chip() const;
    QRectF chipRect() const;

    /// Paints the whole map, as the widget does.
    void draw(QPainter& painter, QSizeF size);

  signals:
    /// The chip or the web ground's menu asked for the tile server's settings.
    void tileServerWanted();
    /// The ground changed: what the scene holds for it may differ.
    void groundChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    MapView(OfflineCamera* camera, std::unique_ptr<OfflineCamera> own, web::TileNetwork* network,
            QWidget* parent);
    /// The panel width the camera lays out for: the web ground centres on the whole view.
    double layoutWidth() const { return onWeb() ? 0 : panelWidth_; }
    double left() const { return panelWidth_ + 14; }
    /// The ground came into view: the drawn one frames the preview, the web one opens on its
    /// start the first time and flies to the preview.
    void groundShown();
    void placeAtStart();
    /// The preview's lines projected for the web ground when they changed.
    void projectLines();
    void drawDrawn(QPainter& painter, QSizeF size);
    void drawWeb(QPainter& painter, QSizeF size);
    /// The rules' view of the map now; the drawn ground places its marks for the camera as it
    /// is when asked, the web ground gives those it painted.
    InputContext context(bool withMarks = false);
    void handle(const MapCall& call);
    void handle(const std::vector<MapCall>& calls);
    void pinch(double scaleFactor, QPointF at, bool started, bool ended);

    std::unique_ptr<OfflineCamera> ownCamera_;
    OfflineCamera& camera_;
    std::unique_ptr<MapMotion> motion_;
    MapGround ground_ = MapGround::drawn;
    // The stack of grounds, bottom first.
    PlainGround plainGround_;
    OutlineGround outlineGround_;
    GarminGround garminGround_;
    std::unique_ptr<web::WebGround> webGround_;
    DrawnLayers drawn_;
    route::RouteLines lines_;
    route::WebMarks webMarks_;
    route::CameraFlight flight_;
    std::shared_ptr<const WorldOutline> outline_;
    MapTiles* tiles_ = nullptr;
    MapScene scene_;
    InputView input_;
    double panelWidth_ = 0;
    QString chip_;
    std::function<void(const MapCall&)> callHandler_;
    std::function<int(double)> everyAt_;
    std::function<int()> everyNow_;
    std::function<void(int)> everyWrite_;
    std::optional<std::pair<QPointF, double>> startView_;
    double pointsPerDegree_ = 100;
    // What the ground not shown has yet to take of the scene.
    bool linesStale_ = false;
    bool drawnStale_ = false;
    bool webPlaced_ = false;  ///< the web ground's start has been laid out
    bool webShown_ = false;
    // Framed on showing before any size was given: the first size given frames it again.
    bool fitUnplaced_ = false;
    std::optional<QPointF> newPlaceAt_;
    PaintedMarks marks_;
    // A press and what it took hold of.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    MarkGrab grabbed_;
    std::optional<QPointF> panFrom_;
    QElapsedTimer clock_;
    std::optional<std::pair<QPointF, double>> pinchFrom_;
    double pinchTotal_ = 1;
};

}  // namespace pathwright::map
