#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "graph/graph_chart.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app::graph_chart {

namespace {

using look::Theme;

const QFont& tickFont() {
    static const QFont font = look::faceFont(look::Face::DinAlternate, 9);
    return font;
}

/// One line of a track: its pieces between samples without the quantity.
struct Pieces {
    std::vector<QPolygonF> parts;
    bool empty() const { return parts.empty(); }
};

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
    for (const auto& track : scene.tracks) {
        if (!track.profile.draws(scene.speed)) continue;
        const Pieces pieces = piecesOf(m, track.profile, scene.speed);
        if (pieces.empty()) continue;
        QPainterPath line;
        for (const auto& part : pieces.parts) line.addPolygon(part);
        if (single) {
            // Each piece is filled down to the baseline on its own: a gap holds no values, so
            // nothing is shaded over it.
            QPainterPath fill;
            for (const auto& part : pieces.parts) {
                QPolygonF area = part;
                area << QPointF(part.back().x(), B) << QPointF(part.front().x(), B);
                fill.addPolygon(area);
                fill.closeSubpath();
            }
            painter.fillPath(fill, Theme::withAlpha(track.color, 0.2f));
        }
        painter.setPen(
            QPen(track.color, single ? 2.0 : 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
}

std::optional<std::pair<const GraphTrack*, const kit::TrackGraph::Sample*>> pointed(
    const std::vector<GraphTrack>& tracks, const std::optional<GraphPointer>& pointer) {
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
    painter.drawEllipse(QPointF(x, y), 7, 7);
    painter.setBrush(track.color);
    painter.drawEllipse(QPointF(x, y), 5, 5);

    static const QFont first = look::faceFont(look::Face::DinAlternate, 9.5);
    static const QFont second = look::faceFont(look::Face::Regular, 11);
    const QString one = QString::fromStdString(sample.kmText);
    const QString two = QString::fromStdString(sample.text(speed));
    const double w1 = QFontMetricsF(first).boundingRect(QRectF(0, 0, 200, 20), 0, one).width();
    const double w2 =
        two.isEmpty() ? 0
                      : QFontMetricsF(second).boundingRect(QRectF(0, 0, 300, 20), 0, two).width();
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
