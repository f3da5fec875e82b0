// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "map/drawn_grounds.h"
#include "map/map_cover.h"
#include "map/map_input.h"
#include "map/map_motion.h"
#include "map/map_scene.h"
#include "map/map_stand_in.h"
#include "map/outline_layer.h"
#include "map/preview_layer.h"
#include "map/tile_layer.h"
#include "map/world_outline.h"

class QNativeGestureEvent;
class QGestureEvent;

namespace pathwright::map {

class MapTiles;
class OfflineCamera;

/// The map the program draws itself: ground, world outline or Garmin tiles, grid, names, the
/// selection and its marks, places and the scale bar, with pan, glide and zoom.
class OfflineMap : public QWidget {
    Q_OBJECT

  public:
    OfflineMap(OfflineCamera& camera, QWidget* parent = nullptr);
    ~OfflineMap() override;

    /// What to draw; the window frames it again with fitPreview() when the selection changes.
    void setScene(MapScene scene);
    const MapScene& scene() const { return scene_; }
    /// The app state's view the input rules read (tab, trip, edits, graph).
    void setInputState(InputView view);
    void setPanelWidth(double width);
    /// What the window lays over the map; fits keep clear of it.
    void setCover(MapCover cover);
    /// The chip at the map's foot offering what its ground lacks (a tile server); empty for
    /// none. A click on it asks for it with chipClicked().
    void setChip(QString text);
    QRectF chipRect() const;
    void setOutline(std::shared_ptr<const WorldOutline> outline);
    void setTiles(MapTiles* tiles);
    /// Frames the preview in the fit area at once, ending any glide.
    void fitPreview();
    /// Where the calls of the input rules go (the app state's actions).
    void setCallHandler(std::function<void(const MapCall&)> handler);
    /// Paint new outline rasters and smooth tile copies at once instead of on the pool.
    void setSynchronousLayers(bool on);

    OfflineCamera& camera() const { return camera_; }
    MapMotion& motion() { return *motion_; }

    /// Paints the whole map, as the widget does.
    void draw(QPainter& painter, QSizeF size);
    void drawGrid(QPainter& painter, QSizeF size, const QRectF& visible) const;
    /// A level or upright line of one point's width, the same device pixels as an unantialiased
    /// drawLine, copied from `strip` (a picture kept between frames): a line across the view is
    /// a span for each row or pixel, which Qt splits across its painting threads.
    static void drawGridLine(QPainter& painter, QPointF from, QPointF to, QColor colour,
                             QImage& strip);
    void drawLabels(QPainter& painter, const WorldOutline& outline, const QRectF& visible,
                    double fade) const;
    static void drawEditTags(QPainter& painter, const std::vector<MapEditTag>& tags,
                             const Place& place);
    static void drawLineDrag(QPainter& painter, const LineDrag& drag, const Place& place);
    static void drawPoints(QPainter& painter, const PointEditing& edit,
                           const std::vector<int>& shown,
                           const std::optional<std::vector<QString>>& chosenWords,
                           const std::optional<std::vector<QString>>& hoverWords, QSizeF size,
                           const Place& place);

    /// The grid's step in degrees and its label decimals for a target step.
    struct GridStep {
        double step = 30;
        int decimals = 0;
    };
    static GridStep gridStep(double target);
    /// A grid label: the absolute value with its decimals, the degree sign and the letter.
    static QString gridLabel(QChar positive, QChar negative, int decimals, double value);
    /// How strongly the outline shows at this many kilometres per point, 0 to 1.
    static double fade(double kmPerPoint);
    /// Whether the preview is drawn quiet: its points all lie within 60 points each way.
    static bool drawnQuiet(const Preview& preview, const Place& place);
    /// Where the marks that take presses lie, with the reach each has on this map.
    static PaintedMarks marksOf(const MapScene& scene, const Place& place);
    /// Labels drawn by the last paint, for tests.
    int labelsDrawn() const { return labelsDrawn_; }
    /// The boxes of the saved places' names the last paint drew.
    const std::vector<QRectF>& namesDrawn() const { return namesDrawn_; }

  signals:
    void chipClicked();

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
    bool event(QEvent* event) override;

  private:
    double left() const { return panelWidth_ + 14; }
    Place placeOf() const;
    /// The rules' view of the map now, with its marks placed for the camera as it is or none.
    InputContext context(bool withMarks = false);
    void handle(const MapCall& call);
    void handle(const std::vector<MapCall>& calls);
    const Preview& drawnPreview(double tolerance);
    void drawPlaces(QPainter& painter, QSizeF size);
    void drawGraphPointer(QPainter& painter, QSizeF size);
    void drawFoundPlace(QPainter& painter);
    void pinch(double scaleFactor, QPointF at, bool started, bool ended);

    OfflineCamera& camera_;
    std::unique_ptr<MapMotion> motion_;
    // The grounds, bottom first.
    PlainGround plainGround_;
    OutlineGround outlineGround_;
    GarminGround garminGround_;
    PreviewLayer previewLayer_;
    std::shared_ptr<const WorldOutline> outline_;
    MapTiles* tiles_ = nullptr;
    MapScene scene_;
    InputView input_;
    double panelWidth_ = 0;
    // Framed on showing before any size was given: the first size given frames it again.
    bool fitUnplaced_ = false;
    std::function<void(const MapCall&)> callHandler_;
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
    int labelsDrawn_ = 0;
    QString chip_;
    std::vector<QRectF> namesDrawn_;
    mutable QImage gridStrips_[2];  // level, upright
    double placedScale_ = 0;        // of the last place pass
    int sceneGeneration_ = 0;
    // The preview's lines simplified for the scale last drawn: same picture, fewer points.
    struct Simplified {
        int generation = -1;
        double tolerance = 0;
        Preview preview;
    } simplified_;
};

}  // namespace pathwright::map
