// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_cover.h"

#include <QPainter>
#include <algorithm>
#include <array>

#include "look/theme.h"
#include "map/map_text.h"

namespace pathwright::map {

// Rectangle arithmetic for a map partly covered by other things: it finds the area left free,
// lifts a box above what it meets, picks labels that do not collide, and places and paints the
// chip. The functions hold no state and work in one shared set of view points. The chip takes two
// steps: its box is measured and lifted clear first, then handed to the painting with the same
// text.
QRectF uncovered(QRectF area, const std::vector<QRectF>& pieces, double margin) {
    for (const QRectF& piece : pieces) {
        const QRectF p = piece.adjusted(-margin, -margin, margin, margin);
        if (!p.intersects(area)) continue;
        // The strips below, above, right of and left of the piece. A 100 by 100 area with a piece
        // over its top 20 keeps the strip below, 100 by 80. Later pieces cut what is left, so
        // their order can matter.
        const std::array<QRectF, 4> cuts{
            QRectF(QPointF(area.left(), p.bottom()), area.bottomRight()),
            QRectF(area.topLeft(), QPointF(area.right(), p.top())),
            QRectF(QPointF(p.right(), area.top()), area.bottomRight()),
            QRectF(area.topLeft(), QPointF(p.left(), area.bottom())),
        };
        QRectF best;
        double most = 0;
        for (const QRectF& cut : cuts) {
            // A piece reaching past an edge of the area leaves a strip of negative size on that
            // side.
            if (cut.width() <= 0 || cut.height() <= 0) continue;
            const double kept = cut.width() * cut.height();
            if (kept > most) {
                most = kept;
                best = cut;
            }
        }
        if (most > 0) area = best;
    }
    return area;
}

QRectF clearOf(QRectF box, const std::vector<QRectF>& pieces, double gap) {
    // Each move lifts the box above one more piece, so as many rounds as pieces settle it.
    for (std::size_t round = 0; round <= pieces.size(); ++round) {
        bool moved = false;
        for (const QRectF& piece : pieces) {
            if (!piece.adjusted(-gap, -gap, gap, gap).intersects(box)) continue;
            // With a piece's top at 100 and a gap of 10 the bottom lands on 90. Edges that only
            // touch do not intersect, so the box is then clear of this piece, but it may have
            // moved into one checked earlier, hence another round.
            box.moveBottom(piece.top() - gap);
            moved = true;
        }
        if (!moved) break;
    }
    return box;
}

std::vector<bool> labelsClear(const std::vector<QRectF>& marks, const std::vector<QRectF>& labels,
                              const std::vector<bool>& first) {
    const std::size_t n = std::min({marks.size(), labels.size(), first.size()});
    std::vector<bool> drawn(n, false);
    std::vector<QRectF> taken;
    // Draws label i only if it is clear of the labels already accepted and of the other marks,
    // including marks whose own label was refused. A refused label takes no room from later ones.
    const auto place = [&](std::size_t i) {
        for (const QRectF& other : taken)
            if (other.intersects(labels[i])) return;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && marks[j].intersects(labels[i])) return;
        drawn[i] = true;
        taken.push_back(labels[i]);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (first[i]) place(i);
    for (std::size_t i = 0; i < n; ++i)
        if (!first[i]) place(i);
    return drawn;
}

QRectF chipRect(const QString& text, QSizeF size, double panelWidth,
                const std::vector<QRectF>& pieces) {
    if (text.isEmpty()) return {};
    const double w = MapText(text, MapFace::dinAlternate, 10, 1.2).size({800, 30}).width() + 24;
    // Centred between the panel's edge and the right side: a view 1000 wide, a panel of 200 and a
    // chip of 300 give 450. In a narrow view the chip stays 30 points off the panel instead.
    const double left = std::max(panelWidth + 30, (size.width() + panelWidth - w) / 2);
    // Above the notice card and the map buttons when it would meet them.
    return clearOf({left, size.height() - 54, w, 26}, pieces, 10);
}

void drawChip(QPainter& painter, const QRectF& box, const QString& text) {
    if (text.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look::Theme::withAlpha(look::Theme::ink(), 0.85f));
    painter.drawRoundedRect(box, 3, 3);
    // The inset of 12 is half of the 24 that chipRect adds to the text's width; face, size and
    // spacing must match there too, or the text will not fit its box.
    MapText(text, MapFace::dinAlternate, 10, 1.2)
        .drawLeftMiddle(painter, {box.left() + 12, box.center().y()}, look::Theme::paper());
    painter.restore();
}

}  // namespace pathwright::map
