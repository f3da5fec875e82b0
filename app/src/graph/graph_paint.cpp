// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "graph/graph_chart.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app::graph_chart {

namespace {

using look::Theme;

// Paints the chart in layers: grid and ticks, then each track's fill and line, then the pointer's
// marker and label on top. Samples become polylines broken at missing values, and these are
// thinned to what the device can show before they are stroked. One mapping serves both the plot
// and the pointer, so the marker lands on the line. The pointer is resolved against the full
// samples, so a sample dropped by thinning can still be marked.
const QFont& tickFont() {
    static const QFont font = look::faceFont(look::Face::DinAlternate, 9);
    return font;
}

/// One line of a track: its pieces between samples without the quantity.
struct Pieces {
    std::vector<QPolygonF> parts;
    bool empty() const { return parts.empty(); }
};

// The points of a piece the stroke needs at this many device pixels a point: in each device
// column only the first, lowest, highest and last, then none that stands within a quarter
// of a device pixel of the line without it. The same picture from far fewer points.
QPolygonF thinnedToColumns(const QPolygonF& part, double ratio) {
    // With fewer than three points there is nothing between the ends to drop.
    if (part.size() < 3) return part;
    QPolygonF columns;
    columns.reserve(part.size());
    qsizetype from = 0;
    // At a ratio of 2, x values 10.2 and 10.4 share device column 20, and 10.6 starts column 21.
    const auto column = [&](qsizetype i) { return std::floor(part[i].x() * ratio); };
    const auto flush = [&](qsizetype to) {  // the run [from, to)
        qsizetype low = from, high = from;
        for (qsizetype i = from; i < to; ++i) {
            if (part[i].y() < part[low].y()) low = i;
            if (part[i].y() > part[high].y()) high = i;
        }
        // These indexes never decrease, so comparing with the last one taken is enough to drop
        // repeats. A run 4 to 9 with its lowest point at 7 and highest at 5 keeps 4, 5, 7, 9, and
        // a run of one point keeps just that point.
        qsizetype kept[] = {from, std::min(low, high), std::max(low, high), to - 1};
        qsizetype last = -1;
        for (const qsizetype k : kept)
            if (k != last) columns << part[(last = k)];
    };
    // The loop goes one past the end so that the final run is flushed too. The size test comes
    // first because column(i) must not read there.
    for (qsizetype i = 1; i <= part.size(); ++i)
        if (i == part.size() || column(i) != column(from)) {
            flush(i);
            from = i;
        }
    if (columns.size() < 3) return columns;
    // A quarter of a device pixel in the chart's own units: 0.125 at a ratio of 2.
    const double tolerance = 0.25 / ratio;
    std::vector<char> keep(static_cast<std::size_t>(columns.size()), 0);
    keep.front() = keep.back() = 1;
    // Each span is a stretch whose two ends are already kept. The point farthest from the line
    // between them is kept if it exceeds the tolerance, and the span splits there. An explicit
    // stack avoids deep recursion on long tracks.
    std::vector<std::pair<qsizetype, qsizetype>> spans{{0, columns.size() - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        const QPointF d = columns[b] - columns[a];
        const double length = std::hypot(d.x(), d.y());
        qsizetype far = -1;
        double farthest = tolerance;
        for (qsizetype i = a + 1; i < b; ++i) {
            const QPointF e = columns[i] - columns[a];
            // The cross product over the length is the distance from the line. When both ends
            // coincide there is no line to measure from, so the distance to that point is used and
            // no division by zero occurs.
            const double off = length > 0 ? std::abs(d.x() * e.y() - d.y() * e.x()) / length
                                          : std::hypot(e.x(), e.y());
            if (off > farthest) {
                farthest = off;
                far = i;
            }
        }
        // No point lies beyond the tolerance, so everything between the two ends stays dropped.
        if (far < 0) continue;
        keep[static_cast<std::size_t>(far)] = 1;
        spans.push_back({a, far});
        spans.push_back({far, b});
    }
    QPolygonF out;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (keep[static_cast<std::size_t>(i)]) out << columns[i];
    return out;
}

// A sample without a finite value or distance closes the current piece, and the next good one
// opens another. Values 5, 6, none, 7 give pieces of two points and one. A piece is created only
// together with its first point, so none is ever empty.
Pieces piecesOf(const ChartMapping& m, const kit::TrackGraph::Profile& profile, bool speed) {
    Pieces out;
    bool open = false;
    for (const auto& sample : profile.samples) {
        const auto value = sample.value(speed);
        if (!value || !std::isfinite(*value) || !std::isfinite(sample.km)) {
            open = false;
            continue;
        }
        if (!open) out.parts.emplace_back();
        open = true;
        out.parts.back() << QPointF(m.x(sample.km), m.y(*value));
    }
    return out;
}

}  // namespace

void paintPlot(QPainter& painter, const ChartMapping& m, const ChartScene& scene) {
    const double W = m.size.width();
    const double B = m.baseline();
    painter.setFont(tickFont());
    for (const auto& tick : scene.band.yTicks) {
        const double y = m.y(tick.value);
        painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.1f), 1));
        painter.drawLine(QPointF(m.left, y), QPointF(W - m.right, y));
        painter.setPen(Theme::inkSoft());
        // The 20 point high box is centred on the grid line and ends 8 points left of the plot, so
        // labels of any width line up at their right edge.
        painter.drawText(QRectF(0, y - 10, m.left - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(tick.label));
    }
    const QPen axis(Theme::withAlpha(Theme::ink(), 0.55f), 1);
    painter.setPen(axis);
    painter.drawLine(QPointF(m.left, B), QPointF(W - m.right, B));
    for (const auto& tick : scene.band.xTicks) {
        const double x = m.x(tick.value);
        painter.setPen(axis);
        painter.drawLine(QPointF(x, B), QPointF(x, B + 3));
        painter.setPen(Theme::inkSoft());
        painter.drawText(QRectF(x - 60, B + 5, 120, 16), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdString(tick.label));
    }
    const bool single = scene.tracks.size() == 1;
    // Thinning works in device pixels, so a high-density screen keeps more points than a plain
    // one.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto& track : scene.tracks) {
        if (!track.profile.draws(scene.speed)) continue;
        Pieces pieces = piecesOf(m, track.profile, scene.speed);
        if (pieces.empty()) continue;
        for (auto& part : pieces.parts) part = thinnedToColumns(part, ratio);
        if (single) {
            // Each piece is filled down to the baseline on its own: a gap holds no values, so
            // nothing is shaded over it.
            QPainterPath fill;
            for (const auto& part : pieces.parts) {
                QPolygonF area = part;
                // Goes down at the last point and back along the baseline to the first, so the
                // outline does not cross itself. Reading front and back relies on the piece having
                // a point.
                area << QPointF(part.back().x(), B) << QPointF(part.front().x(), B);
                fill.addPolygon(area);
                fill.closeSubpath();
            }
            painter.fillPath(fill, Theme::withAlpha(Theme::routeColor(track.colorIndex), 0.2f));
        }
        // The stroke comes after the fill so that the shading does not tint the line.
        painter.setPen(QPen(Theme::routeColor(track.colorIndex), single ? 2.0 : 2.2, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // A piece of one point has no length and draws no line.
        for (const auto& part : pieces.parts)
            if (part.size() > 1) painter.drawPolyline(part);
    }
}

// The pointers returned lead into the given tracks, so they hold only while that vector is alive
// and unchanged. A missing pointer or an index out of range gives nothing, which covers a pointer
// left over from a longer list.
std::optional<std::pair<const GraphTrack*, const kit::TrackGraph::Sample*>> pointed(
    const std::vector<GraphTrack>& tracks, const std::optional<GraphPointer>& pointer) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!pointer || pointer->track < 0 || std::size_t(pointer->track) >= tracks.size())
        return std::nullopt;
    const GraphTrack& track = tracks[std::size_t(pointer->track)];
    const auto& samples = track.profile.samples;
    if (pointer->sample < 0 || std::size_t(pointer->sample) >= samples.size()) return std::nullopt;
    return std::pair{&track, &samples[std::size_t(pointer->sample)]};
}

void paintPointer(QPainter& painter, const ChartMapping& m, const GraphTrack& track,
                  const kit::TrackGraph::Sample& sample, bool speed) {
    const auto value = sample.value(speed);
    if (!value) return;
    const double x = m.x(sample.km);
    const double y = m.y(*value);
    painter.setPen(QPen(Theme::ink(), 1));
    painter.drawLine(QPointF(x, m.top - 6), QPointF(x, m.baseline()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::paper());
    // The paper disc of radius 7 under the coloured one of radius 5 leaves a ring 2 points wide
    // that lifts the marker off the line.
    painter.drawEllipse(QPointF(x, y), 7, 7);
    painter.setBrush(Theme::routeColor(track.colorIndex));
    painter.drawEllipse(QPointF(x, y), 5, 5);

    static const QFont first = look::faceFont(look::Face::DinAlternate, 9.5);
    static const QFont second = look::faceFont(look::Face::Regular, 11);
    const QString one = QString::fromStdString(sample.kmText);
    const QString two = QString::fromStdString(sample.text(speed));
    const double w1 = QFontMetricsF(first).boundingRect(QRectF(0, 0, 200, 20), 0, one).width();
    const double w2 =
        two.isEmpty() ? 0
                      : QFontMetricsF(second).boundingRect(QRectF(0, 0, 300, 20), 0, two).width();
    // Margins of 8 stand at both ends and between the texts. Widths of 30 and 40 give a box of 94,
    // with the texts starting at 8 and 46.
    const double width = two.isEmpty() ? w1 + 16 : w1 + w2 + 24;
    const QRectF box = labelBox(m, x, width);
    painter.fillRect(box, Theme::ink());
    painter.setFont(first);
    painter.setPen(Theme::paper());
    painter.drawText(QRectF(box.left() + 8, box.top(), w1 + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, one);
    if (!two.isEmpty()) {
        painter.setFont(second);
        painter.setPen(Theme::withAlpha(Theme::paper(), 0.85f));
        painter.drawText(QRectF(box.left() + 16 + w1, box.top(), w2 + 1, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, two);
    }
}

void paint(QPainter& painter, QSizeF size, const ChartScene& scene) {
    painter.setRenderHint(QPainter::Antialiasing);
    const ChartMapping mapping(size, scene.band);
    paintPlot(painter, mapping, scene);
    if (const auto at = pointed(scene.tracks, scene.pointer))
        paintPointer(painter, mapping, *at->first, *at->second, scene.speed);
}

}  // namespace pathwright::app::graph_chart
