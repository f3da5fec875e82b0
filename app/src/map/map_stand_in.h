// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

#include "map/map_scene.h"

class QPainter;

namespace pathwright::map {

/// From a coordinate to a point of the drawing.
using Place = std::function<QPointF(Coordinate)>;

/// The plain map: the preview fitted onto a warm brown ground with no map under it, and the
/// preview and scale-bar drawings the drawn map shares.
class MapStandIn : public QWidget {
    Q_OBJECT

  public:
    explicit MapStandIn(QWidget* parent = nullptr);

    void setPreview(std::optional<Preview> preview);
    void setPanelWidth(double width);

    /// Draws the plain map into a canvas of this size.
    static void drawPlain(QPainter& painter, QSizeF size, const std::optional<Preview>& preview,
                          double panelWidth);
    /// The plain map's projection of the preview, or nothing when it has no coordinate.
    static std::optional<Place> plainProjection(const Preview& preview, QSizeF size,
                                                double panelWidth);
    /// Member lines, reference, line and pins; `quiet` is read from the preview.
    static void drawPreview(QPainter& painter, const Preview& preview, const Place& place);
    /// The kilometre scale bar from `at`, a fifth of `width` long at most; `light` says the
    /// ground under it is light, so the bar is drawn in ink over a paper halo.
    static void drawScale(QPainter& painter, QPointF at, double pointsPerKm, double width,
                          bool light);
    /// The bar's step in kilometres and its label, for a width and a scale.
    static double scaleStep(double pointsPerKm, double width);
    static QString scaleLabel(double stepKm);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<Preview> preview_;
    double panelWidth_ = 0;
};

/// The brown ground behind every drawn map: a gradient from the top-left to the bottom-right.
void fillGround(QPainter& painter, QSizeF size);

}  // namespace pathwright::map
