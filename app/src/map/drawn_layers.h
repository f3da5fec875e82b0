// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "map/map_input.h"
#include "map/map_scene.h"
#include "map/preview_layer.h"

class QPainter;

namespace pathwright::map {

class GarminGround;
class MapTiles;
class OfflineCamera;
struct WorldOutline;

/// What the drawn map paints over its grounds: the grid, the outline's names, the Garmin map's
/// places, the found place, the selection's lines and marks, saved places, the line drag, the
/// point edit, the graph's pointer and the scale bar. It keeps the pictures and counts of the
/// last paint between frames.
class DrawnLayers {
  public:
    /// One frame as the layers see it.
    struct Frame {
        const OfflineCamera& camera;
        QSizeF size;
        double ratio = 1;
        double panelWidth = 0;
        MapTiles* tiles = nullptr;              ///< the Garmin map's, when one is drawn
        const WorldOutline* outline = nullptr;  ///< for the names, when the outline shows
        GarminGround* garmin = nullptr;         ///< the tiles the grounds readied
        std::optional<QPointF> newPlaceAt;      ///< where the new place waits
        double left() const { return panelWidth + 14; }
    };

    /// The scene changed: the preview's simplified line and picture are kept while it stays
    /// the same, as a point edit's hover sets a new scene on every change.
    void sceneChanged(const MapScene& was, const MapScene& now);
    /// The next paint takes the preview afresh.
    void forgetScene() { ++sceneGeneration_; }
    void paint(QPainter& painter, const Frame& frame, const MapScene& scene);

    /// Labels drawn by the last paint, for tests.
    int labelsDrawn() const { return labelsDrawn_; }
    /// The boxes of the saved places' names the last paint drew.
    const std::vector<QRectF>& namesDrawn() const { return namesDrawn_; }

    void drawGrid(QPainter& painter, const Frame& frame, const QRectF& visible) const;
    /// A level or upright line of one point's width, the same device pixels as an unantialiased
    /// drawLine, copied from `strip` (a picture kept between frames): a line across the view is
    /// a span for each row or pixel, which Qt splits across its painting threads.
    static void drawGridLine(QPainter& painter, QPointF from, QPointF to, QColor colour,
                             QImage& strip);
    void drawLabels(QPainter& painter, const Frame& frame, const WorldOutline& outline,
                    const QRectF& visible, double fade);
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

  private:
    const Preview& drawnPreview(const MapScene& scene, double tolerance);
    void drawPlaces(QPainter& painter, const Frame& frame, const MapScene& scene);
    static void drawGraphPointer(QPainter& painter, const Frame& frame, const MapScene& scene);
    static void drawFoundPlace(QPainter& painter, const Frame& frame, const MapScene& scene);

    PreviewLayer previewLayer_;
    int labelsDrawn_ = 0;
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
