// SPDX-License-Identifier: GPL-3.0-or-later
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRgba64>
#include <cmath>

#include "base/geo.h"
#include "look/theme.h"
#include "map/drawn_layers.h"
#include "map/map_text.h"
#include "map/offline_camera.h"
#include "map/world_outline.h"

namespace pathwright::map {
namespace {

using look::Theme;

// Callers multiply a base opacity by a fade, so the product is clamped to 0..1 before it becomes
// an alpha.
QColor paperAt(double opacity) {
    return Theme::withAlpha(Theme::paper(), static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}

void disc(QPainter& painter, QPointF at, double diameter, QColor fill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(at, diameter / 2, diameter / 2);
}

// The pen straddles the outline: diameter 16 with a pen of 3 covers radii 6.5 to 9.5.
void ring(QPainter& painter, QPointF at, double diameter, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, diameter / 2, diameter / 2);
}

// Both ends count, so {4, 4} holds just index 4; no range, or a reversed one, holds nothing.
bool within(std::optional<std::pair<int, int>> range, int index) {
    return range && index >= range->first && index <= range->second;
}

}  // namespace

// Takes the first step of the rising table that is not below the target: 0.3 gives 0.5 with one
// decimal, 12 gives 20 with none.
DrawnLayers::GridStep DrawnLayers::gridStep(double target) {
    static constexpr double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2,
                                       0.5,   1,     2,     5,    10,   20,   30};
    // Stays in force when the target is above the whole table.
    double step = 30;
    for (double candidate : steps)
        if (candidate >= target) {
            step = candidate;
            break;
        }
    // Just enough decimals to write a multiple of the step in full: 0.005 needs three, 0.02 two,
    // 0.5 one.
    const int decimals = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
    return {step, decimals};
}

// The sign is dropped from the number and carried by the letter: -12.5 with one decimal and 'N',
// 'S' reads 12.5°S.
QString DrawnLayers::gridLabel(QChar positive, QChar negative, int decimals, double value) {
    QString text = QString::number(std::abs(value), 'f', decimals) + QChar(0x00B0);
    // A value that rounds to zero is the line itself: no hemisphere.
    if (QString::number(std::abs(value), 'f', decimals).toDouble() == 0) return text;
    if (value > 0) text += positive;
    if (value < 0) text += negative;
    return text;
}

// Copies a one-colour image where the line would be instead of stroking it. The caller keeps
// `strip` between calls, so lines of the same length, thickness and colour reuse it.
void DrawnLayers::drawGridLine(QPainter& painter, QPointF from, QPointF to, QColor colour,
                               QImage& strip) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool upright = from.x() == to.x();
    // The strip works only for an upright or level line running right or down under no transform.
    // Anything else is stroked, and so is a NaN coordinate, which must not reach the casts to int
    // below.
    if (!painter.worldTransform().isIdentity() || (!upright && from.y() != to.y()) ||
        !(from.x() <= to.x() && from.y() <= to.y())) {
        painter.setPen(QPen(colour, 1));
        painter.drawLine(from, to);
        return;
    }
    // The device pixels whose centres lie within half a point of the line, to half a point
    // past its ends, as the pen's square cap.
    const auto edge = [ratio](double v) { return static_cast<int>(std::floor(v * ratio + 0.5)); };
    // QRect's second corner is inclusive, hence the -1. At ratio 2 an upright line at x = 10 gives
    // edges 19 and 21, so it fills columns 19 and 20: one point wide.
    const QRect pixels(QPoint(edge(from.x() - 0.5), edge(from.y() - 0.5)),
                       QPoint(edge(to.x() + 0.5) - 1, edge(to.y() + 0.5) - 1));
    if (pixels.isEmpty()) return;
    // Premultiplied as the painter does its pen colour, so the blend is the same.
    const QRgb premultiplied = colour.rgba64().premultiplied().toArgb32();
    // The size is compared first because a null strip has no pixel to read; it can't match a size
    // that isn't empty. One pixel speaks for the whole strip, which is filled with a single
    // colour.
    if (strip.size() != pixels.size() ||
        reinterpret_cast<const QRgb*>(strip.constScanLine(0))[0] != premultiplied) {
        strip = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        strip.fill(premultiplied);
    }
    // The strip is sized in device pixels; with the ratio set, and its corner divided by it, it
    // lands on whole pixels without being scaled.
    strip.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(pixels.left() / ratio, pixels.top() / ratio), strip);
}

// Aims at about five columns across the part right of the left edge: 10 degrees in view ask for a
// step of 2. Parallels and meridians share that step in degrees.
void DrawnLayers::drawGrid(QPainter& painter, const Frame& frame, const QRectF& visible) const {
    const OfflineCamera& camera = frame.camera;
    const double w = frame.size.width(), h = frame.size.height(), s = camera.scale();
    const double leftEdge = frame.left();
    const GridStep grid = gridStep((w - leftEdge) / s / 5);
    if (!(grid.step > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPen line(paperAt(0.12), 1);
    const QColor labelColour = paperAt(0.55);
    // Callers give the bottom-left corner, so a label can sit just above its line whatever its
    // text height.
    auto label = [&](const QString& text, QPointF bottomLeft) {
        const MapText t(text, MapFace::dinAlternate, 8.5);
        t.drawTopLeft(painter, {bottomLeft.x(), bottomLeft.y() - t.size().height()}, labelColour);
    };
    // Projected y grows northwards while QRectF's top() is its smaller y, so top() is the southern
    // edge.
    const double south = projection::latitude(visible.top());
    const double north = projection::latitude(visible.bottom());
    // Counted in whole steps so that a long run of additions never drifts off the grid.
    const double firstLat = std::ceil(south / grid.step);
    // With a step of 0.5 and a southern edge at 47.3, k starts at 95, which is 47.5. The stop at
    // 85 is needed because Mercator's y runs to infinity at the pole.
    for (double k = firstLat; k * grid.step <= north && k * grid.step <= 85; ++k) {
        const double lat = k * grid.step;
        // Latitude has to go through the Mercator projection, so parallels are not evenly spaced
        // on the view; longitude is used as it is.
        const double y = camera.screen({0, projection::mercatorY(lat)}).y();
        // Level and upright lines differ in size, so each direction has its own strip; sharing one
        // would rebuild it on the switch between them.
        drawGridLine(painter, QPointF(leftEdge, y), QPointF(w, y), line.color(), gridStrips_[0]);
        // Near the top and bottom of the view the line is still drawn, but without its label.
        if (y > 60 && y < h - 90)
            label(gridLabel('N', 'S', grid.decimals, lat), {leftEdge + 26, y - 3});
    }
    for (double k = std::ceil(visible.left() / grid.step); k * grid.step <= visible.right(); ++k) {
        const double lon = k * grid.step;
        const double x = camera.screen({lon, 0}).x();
        if (x <= leftEdge) continue;
        drawGridLine(painter, QPointF(x, 0), QPointF(x, h), line.color(), gridStrips_[1]);
        label(gridLabel('E', 'W', grid.decimals, lon), {x + 4, h - 64});
    }
    painter.restore();
}

// Places labels greedily: an earlier label in the outline keeps its room and a later one that
// would overlap it is dropped, so the order of `outline.labels` is the priority.
void DrawnLayers::drawLabels(QPainter& painter, const Frame& frame, const WorldOutline& outline,
                             const QRectF& visible, double fade) {
    const OfflineCamera& camera = frame.camera;
    const double zoom = projection::zoomOfScale(camera.scale());
    std::vector<QRectF> taken;
    int drawn = 0;
    for (const WorldOutline::Label& label : outline.labels) {
        // The limit counts labels drawn, not labels looked at.
        if (drawn >= 70) break;
        const double lead = label.kind == 0 ? 0.5 : 0.8;
        // Labels appear a little before their own zoom: with minZoom 5, kind 0 shows from 4.5 and
        // the others from 4.2.
        if (!(zoom >= label.minZoom - lead)) continue;
        if (!visible.contains(label.at)) continue;
        const QPointF p = camera.screen(label.at);
        if (!(p.x() > frame.panelWidth + 40)) continue;
        const MapText text = label.kind == 0
                                 ? MapText(label.name.toUpper(), MapFace::dinAlternate, 10, 1.6)
                             : label.kind == 2 ? MapText(label.name, MapFace::avenirDemiBold, 11)
                                               : MapText(label.name, MapFace::avenirRegular, 10);
        const QSizeF measured = text.size({240, 30});
        // Kind 0 has no dot and is centred on its place. The others start 6 points to the right,
        // which clears the dot and the ring of kind 2, whose outer edge is at 5.
        const double x = label.kind == 0 ? p.x() - measured.width() / 2 : p.x() + 6;
        const QRectF rect(x, p.y() - measured.height() / 2, measured.width(), measured.height());
        // The margin is for the overlap test alone. As both boxes carry it, two texts stay at
        // least 12 points apart sideways or 6 up and down.
        const QRectF box = rect.adjusted(-6, -3, 6, 3);
        bool overlaps = false;
        for (const QRectF& other : taken)
            if (other.intersects(box)) {
                overlaps = true;
                break;
            }
        if (overlaps) continue;
        // Recorded only once the label is sure to be drawn, so a dropped label blocks no later
        // one.
        taken.push_back(box);
        if (label.kind != 0) {
            disc(painter, p, 5, paperAt(0.85 * fade));
            if (label.kind == 2) ring(painter, p, 9, QPen(paperAt(0.6 * fade), 1));
        }
        text.drawTopLeft(painter, rect.topLeft(), paperAt((label.kind == 0 ? 0.5 : 0.8) * fade));
        ++drawn;
    }
    labelsDrawn_ = drawn;
}

// A tag without a handle gets a light tag and a plain dot, and its `text` is not shown; one with a
// handle gets a target to grab and a dark tag with both texts.
void DrawnLayers::drawEditTags(QPainter& painter, const std::vector<MapEditTag>& tags,
                               const Place& place) {
    for (const MapEditTag& tag : tags) {
        const QPointF p = place(tag.coordinate);
        if (!tag.handle) {
            drawLightTag(painter, p, tag.title, 9.5, {260, 20}, 16, 22, 32);
            disc(painter, p, 8, Theme::ink());
            continue;
        }
        // Painted from the outside in: a disc of radius 10, a ring from 6.5 to 9.5 on it, then a
        // centre of radius 3. Another order would cover the smaller parts.
        disc(painter, p, 20, Theme::paper());
        ring(painter, p, 16, QPen(Theme::ink(), 3));
        disc(painter, p, 6, Theme::signal());
        drawDarkTag(painter, {p.x() + 14, p.y() - 11}, tag.title, tag.text);
    }
}

// While dragging, the old stretch goes down first, then the new one, and the handle last so that
// neither line crosses it.
void DrawnLayers::drawLineDrag(QPainter& painter, const LineDrag& drag, const Place& place) {
    const QPointF p = place(drag.at);
    if (drag.dragging) {
        QPolygonF was;
        for (const Coordinate& c : drag.line) was << place(c);
        QPen old(Theme::withAlpha(Theme::ink(), 0.6f), 2.5, Qt::CustomDashLine, Qt::RoundCap,
                 Qt::MiterJoin);
        old.setMiterLimit(10);
        // Qt counts dashes in pen widths, so dividing by 2.5 gives 4 points on and 5 off. The
        // round caps add 1.25 at each end, leaving about 6.5 and 2.5 to the eye.
        old.setDashPattern({4 / 2.5, 5 / 2.5});
        painter.setPen(old);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(was);
        // The tag sits at the middle vertex by count, not by distance; an empty line has none to
        // index.
        if (!drag.line.empty())
            drawLightTag(painter, place(drag.line[drag.line.size() / 2]), QObject::tr("AS IT WAS"),
                         9.5, {120, 20}, 16, 22, 32);
        QPen fresh(Theme::signal(), 2.5, Qt::CustomDashLine, Qt::RoundCap);
        fresh.setDashPattern({6 / 2.5, 5 / 2.5});
        painter.setPen(fresh);
        // Two straight segments through the pointer, not a course along roads.
        painter.drawPolyline(QPolygonF({place(drag.from), p, place(drag.to)}));
    }
    // A solid pen again, or the handle's outline would be dashed after a drag.
    painter.setPen(QPen(Theme::signal(), 2.5));
    painter.setBrush(Theme::paper());
    painter.drawEllipse(p, 7, 7);
    if (drag.dragging)
        drawDarkTag(painter, {p.x() + 14, p.y() - 11}, QObject::tr("LET GO ON A ROAD"),
                    QObject::tr("the day will go through here"));
    else
        drawDarkTag(painter, {p.x() + 14, p.y() - 11}, QObject::tr("DRAG THE LINE"),
                    QObject::tr("to send it along another road"));
}

// `shown` limits the plain dots alone; the range tags, the dragged or hovered point and the chosen
// words go by their own indices. Of dragging, hovering and adding, the first that applies is
// drawn.
void DrawnLayers::drawPoints(QPainter& painter, const PointEditing& edit,
                             const std::vector<int>& shown,
                             const std::optional<std::vector<QString>>& chosenWords,
                             const std::optional<std::vector<QString>>& hoverWords, QSizeF size,
                             const Place& place) {
    const int count = static_cast<int>(edit.points.size());
    // Gives the dragged point's present place, so the dots and range tags follow the pointer. It
    // doesn't check the index; callers do that first.
    auto at = [&](int index) {
        if (edit.dragging && edit.dragging->index == index) return place(edit.dragging->at);
        return place(edit.points[index]);
    };
    // The test is on a dot's centre, so the margin keeps dots that reach into the view from just
    // outside it.
    const QRectF canvas = QRectF(QPointF(0, 0), size).adjusted(-20, -20, 20, 20);
    for (int index : shown) {
        if (index < 0 || index >= count) continue;
        const QPointF p = at(index);
        if (!canvas.contains(p)) continue;
        // Being chosen or changed gives the signal colour, but only being chosen makes the dot
        // larger.
        const bool chosen = within(edit.chosen, index);
        const bool changed =
            std::find(edit.changed.begin(), edit.changed.end(), index) != edit.changed.end();
        painter.setPen(QPen(Theme::ink(), 1.4));
        painter.setBrush(chosen || changed ? Theme::signal() : Theme::paper());
        const double radius = chosen ? 5 : 3.5;
        painter.drawEllipse(p, radius, radius);
    }
    // True for at least two points with both ends in bounds, which also keeps the middle index
    // below valid. A single chosen point, such as {3, 3}, gets no FIRST and LAST.
    const bool range = edit.chosen && edit.chosen->second > edit.chosen->first &&
                       edit.chosen->first >= 0 && edit.chosen->second < count;
    if (range) {
        drawLightTag(painter, at(edit.chosen->first), QObject::tr("FIRST"), 9, {100, 20}, 14, 20,
                     30);
        drawLightTag(painter, at(edit.chosen->second), QObject::tr("LAST"), 9, {100, 20}, 14, 20,
                     30);
    }
    if (edit.dragging && edit.dragging->index >= 0 && edit.dragging->index < count) {
        const Coordinate from = edit.points[edit.dragging->index];
        // Uses the stored coordinate and not at(), which would give the dragged place: the dashed
        // ring marks where the point came from.
        const QPointF old = place(from);
        QPen dashed(Theme::ink(), 1.5, Qt::CustomDashLine, Qt::FlatCap);
        dashed.setDashPattern({3 / 1.5, 3 / 1.5});
        ring(painter, old, 12, dashed);
        const QPointF p = place(edit.dragging->at);
        painter.setPen(QPen(Theme::paper(), 2));
        painter.setBrush(Theme::signal());
        painter.drawEllipse(p, 7, 7);
        // Measured from the stored place to the pointer and shown in whole metres: 0.0426 km reads
        // 43.
        const double metres = base::geo::distanceKm(from.lat, from.lon, edit.dragging->at.lat,
                                                    edit.dragging->at.lon) *
                              1000;
        drawDarkTag(
            painter, {p.x() + 14, p.y() - 11},
            QObject::tr("MOVED ") + QString::number(std::llround(metres)) + QObject::tr(" M"),
            QObject::tr("let go to leave it here"));
    } else if (edit.hover && *edit.hover >= 0 && *edit.hover < count && hoverWords &&
               hoverWords->size() == 2) {
        const QPointF p = at(*edit.hover);
        ring(painter, p, 14, QPen(Theme::ink(), 2.5));
        drawDarkTag(painter, {p.x() + 14, p.y() - 11}, (*hoverWords)[0], (*hoverWords)[1]);
    } else if (edit.addAt) {
        // This place is on no existing point, so it is projected directly and not looked up by
        // index.
        const QPointF p = place(edit.addAt->at);
        painter.setPen(QPen(Theme::signal(), 2));
        painter.setBrush(Theme::paper());
        painter.drawEllipse(p, 5, 5);
        drawDarkTag(painter, {p.x() + 12, p.y() - 11}, QObject::tr("CLICK TO ADD A POINT HERE"),
                    {});
    }
    if (range && chosenWords && chosenWords->size() == 2) {
        // Whole-number division takes the earlier of two middle points: 4 to 7 gives 5. The tag
        // hangs 8 points below it, while the other dark tags start 11 above theirs.
        const int middle = (edit.chosen->first + edit.chosen->second) / 2;
        const QPointF p = at(middle);
        drawDarkTag(painter, {p.x() + 14, p.y() + 8}, (*chosenWords)[0], {});
    }
}

}  // namespace pathwright::map
