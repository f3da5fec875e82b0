// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "map/map_cover.h"
#include "map/map_input.h"
#include "map/map_motion.h"
#include "map/map_scene.h"
#include "map/offline_camera.h"
#include "map/route/camera_flight.h"
#include "map/route/route_framing.h"
#include "map/route/route_lines.h"
#include "map/route/web_marks.h"
#include "map/web/tile_settings.h"
#include "map/web/web_ground.h"

namespace pathwright::map::route {

/// The window's map over raster tiles from the tile servers of the settings: the selection's
/// lines growing in when it changes, its pins, tags and the other features' marks, a camera that
/// frames the selection beside the panel, pan, glide and zoom. Clicks, hovering and drags of
/// marks become the same calls as on the drawn map.
class RouteMap : public QWidget {
    Q_OBJECT

  public:
    explicit RouteMap(web::TileNetwork& network, QWidget* parent = nullptr);
    ~RouteMap() override;

    void setServers(web::TileServers servers);
    const web::TileServers& servers() const { return ground_.servers(); }
    /// Satellite imagery (with the label layer over it, when set) or the plain map.
    void setSatellite(bool on);
    bool satellite() const { return ground_.satellite(); }

    void setScene(MapScene scene);
    /// The pins' names, for their tooltips, in the preview's order.
    void setPinNames(std::vector<QString> names) { marks_.setPinNames(std::move(names)); }
    const MapScene& scene() const { return scene_; }
    void setInputState(InputView view);
    void setPanelWidth(double width);
    /// Whether a tile server is set for this ground (satellite imagery or the road map).
    bool hasGround(bool satellite) const;
    /// The chip's words while the map has no ground.
    static QString noTilesText();
    /// Where the map opens instead of its start region: a projected centre and a scale.
    void setStartView(QPointF center, double scale) { startView_ = std::pair{center, scale}; }
    /// What the window lays over the map: framing and the badge keep clear of it.
    void setCover(MapCover cover);
    /// The badge's box in this size, clear of the cover; empty without a badge.
    QRectF badgeRect(QSizeF size) const;
    void setCallHandler(std::function<void(const MapCall&)> handler);
    /// The point edit's thinning step for a scale, and the step the app state holds.
    void setPointsEvery(std::function<int(double)> everyAt, std::function<int()> current,
                        std::function<void(int)> write);

    /// Frames the camera on the preview (animated); nothing without a preview or coordinate.
    void focus();
    /// Starts the lines' growth; cancels one under way. Without a preview it only cancels.
    void drawIn();
    /// The draw-in's next step at once, for tests; false when none runs.
    bool stepDrawIn();
    /// Ends the camera's animation at its target, for tests.
    void finishFocus();
    /// The camera's rest at once instead of after its pause, for tests.
    void restNow();

    OfflineCamera& camera() { return camera_; }
    const OfflineCamera& camera() const { return camera_; }
    MapMotion& motion() { return *motion_; }
    double progress() const { return lines_.progress(); }
    bool drawingIn() const { return lines_.drawingIn(); }
    double pointsPerDegree() const { return pointsPerDegree_; }
    /// The badge over the map, empty when none shows.
    QString badge() const;
    const PaintedMarks& paintedMarks() const { return marks_.painted(); }
    /// The grown lines' picture, for tests.
    const LinePicture& linePicture() const { return lines_.linePicture(); }
    const GrowingLine& growingLine() const { return lines_.growingLine(); }
    const GrownMembers& grownMembers() const { return lines_.grownMembers(); }
    /// The lines' picture painted on the main thread at once, to compare with the pool's.
    void setLinesPaintedAtOnce(bool on) { lines_.setPaintedAtOnce(on); }
    /// The camera is on its way: dragged, gliding, flying or not yet at rest.
    bool cameraMoving() const;
    /// The tiles of the ground and of the labels over it, when their servers are set.
    web::WebTiles* groundTiles() const { return ground_.ground(); }
    web::WebTiles* labelTiles() const { return ground_.labels(); }

    /// Paints the whole map, as the widget does.
    void draw(QPainter& painter, QSizeF size);
    /// The camera came to rest: the scale is taken and the point edit's step written on change.
    void cameraRested();

    /// The view's projected rectangle and scale as the tiles see them.
    QRectF visible() const { return camera_.visible(size()); }

  signals:
    /// The badge or the context menu asked for the tile server's settings.
    void tileServerWanted();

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
    InputContext context() const;
    void handle(const MapCall& call);
    void handle(const std::vector<MapCall>& calls);
    void drawContent(QPainter& painter, QSizeF size);
    void drawBadge(QPainter& painter, QSizeF size);
    void setCameraRect(const QRectF& mapRect, bool animated);
    void setCameraFit(const Fit& target, bool animated);
    void placeAtStart();

    web::WebGround ground_;
    OfflineCamera camera_;
    std::unique_ptr<MapMotion> motion_;
    MapScene scene_;
    InputView input_;
    double panelWidth_ = 0;
    MapCover cover_;
    std::optional<std::pair<QPointF, double>> startView_;
    std::function<void(const MapCall&)> callHandler_;
    std::function<int(double)> everyAt_;
    std::function<int()> everyNow_;
    std::function<void(int)> everyWrite_;
    RouteLines lines_;
    WebMarks marks_;
    CameraFlight flight_;
    double pointsPerDegree_ = 100;
    bool placed_ = false;  ///< the start region has been laid out
    bool shown_ = false;
    std::optional<QPointF> newPlaceAt_;
    // A press and what it took hold of.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    MarkGrab grabbed_;
    std::optional<QPointF> panFrom_;
};

}  // namespace pathwright::map::route
