// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <limits>
#include <vector>

class QPainter;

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

/// Which labels to draw so that none lies over another label or over another's mark: those
/// marked `first` (the open place) before the rest, each in list order.
std::vector<bool> labelsClear(const std::vector<QRectF>& marks, const std::vector<QRectF>& labels,
                              const std::vector<bool>& first);

/// The dark chip at the foot of a map that says what its ground lacks ("NO MAP TILES · SET A
/// TILE SERVER…"): centred right of the panel, above the pieces it would meet.
QRectF chipRect(const QString& text, QSizeF size, double panelWidth,
                const std::vector<QRectF>& pieces);
void drawChip(QPainter& painter, const QRectF& box, const QString& text);

}  // namespace pathwright::map
