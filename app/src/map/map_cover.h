// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <limits>
#include <vector>

namespace pathwright::map {

/// What the window lays over the map, in the map's own points: the caption, the notice card,
/// the map buttons and the strip at the top, each where it rests once it is in, and the top
/// of the graph band once the band is in (the map's height shrinks to it while it comes).
struct MapCover {
    std::vector<QRectF> pieces;
    double bottom = std::numeric_limits<double>::infinity();
    friend bool operator==(const MapCover&, const MapCover&) = default;
};

/// The part of `area` that no piece, grown by `margin`, covers: each piece it meets is cut
/// away along the side that keeps the most of it. A piece that would leave nothing is kept.
QRectF uncovered(QRectF area, const std::vector<QRectF>& pieces, double margin);

/// The box moved up until it keeps `gap` points clear of every piece.
QRectF clearOf(QRectF box, const std::vector<QRectF>& pieces, double gap);

}  // namespace pathwright::map
