// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "map/map_scene.h"

namespace pathwright::map::route {

/// The web map's start: centred at 25.5° S 20.5° E, 26° of latitude high and 34° of longitude
/// wide, in 2^28 map points (y southward).
QRectF startRegion();

/// The rectangle in map points that frames the preview beside the panel, or nothing when the
/// preview has no coordinate. `panelWidth` is the panel's width for this view's width.
std::optional<QRectF> focusRect(const Preview& preview, double viewWidth, double panelWidth);

/// A map-point rectangle fitted into a view, widening its shorter side: the centre in map points
/// and the view points per map point.
struct Fit {
    QPointF centre;
    double pointsPerMapPoint = 0;
};
Fit fit(const QRectF& mapRect, QSizeF view);

/// The box in map points of every coordinate of the preview, or nothing without one.
std::optional<QRectF> pointsBox(const Preview& preview);

/// The fit moved, and zoomed out when it must, so that `box` (map points) is drawn inside
/// `room` (view points, inset by `pad`); a fit that already shows it there is kept.
Fit keepInside(Fit target, const QRectF& box, QSizeF view, QRectF room, double pad);

/// How the lines grow when the selection changes: `progress` from 0 to 1 over `steps` steps of
/// an ease-out with `exponent`.
struct DrawIn {
    double progress = 1;

    static int steps(int members);
    static double exponent(int members);
    /// The progress after step k of n.
    static double at(int k, int steps, double exponent);

    /// How many points of a line of `count` points are drawn.
    std::size_t visibleCount(std::size_t count) const;
    /// The same for member `part` of `members`: the members grow one after another.
    std::size_t visibleCount(std::size_t count, int part, int members) const;
    bool pinIsVisible(int index, int count) const;
    /// A member's tag shows once the growth has reached the member.
    bool tagIsVisible(int part, int members) const { return progress * members > part; }
};

template <class T>
std::vector<T> prefix(const std::vector<T>& line, std::size_t count) {
    return std::vector<T>(line.begin(), line.begin() + std::min(count, line.size()));
}

}  // namespace pathwright::map::route
