// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/map_style_switch.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {
namespace {

using look::Theme;

// Draws the base-map choices as a row of titled segments and reports a click through a callback.
// setState() rebuilds the segments, and the size hint, painting, clicks and tooltips all rest on
// the same cached widths, so they agree on where a segment lies. A click does not move the
// highlight itself; that happens when the owner calls setState() with the new style.
constexpr int segmentHeight = 26;
constexpr int segmentPadding = 12;

// Shared by measuring and painting; with two different fonts the titles would not fit their
// segments.
QFont segmentFont() { return look::faceFont(look::Face::DinAlternate, 10.5, 1.4); }

}  // namespace

std::vector<MapStyleSwitch::Segment> MapStyleSwitch::segments(
    BaseMapStyle style, const std::optional<QString>& garminName) {
    std::vector<Segment> out;
    out.push_back({QStringLiteral("SATELLITE"),
                   {},
                   BaseMapStyle::satellite,
                   style == BaseMapStyle::satellite});
    // With the Garmin style set but no map name to offer, MAP is marked instead, so the switch
    // does not stand without a choice.
    out.push_back({QStringLiteral("MAP"),
                   {},
                   BaseMapStyle::map,
                   style == BaseMapStyle::map || (style == BaseMapStyle::garmin && !garminName)});
    // A long name is cut to 18 characters in the title; the tooltip carries it whole.
    if (garminName)
        out.push_back({garminName->toUpper().left(18),
                       *garminName + QStringLiteral(": the map the planner works out the roads "
                                                    "on, with its places. It also shows offline."),
                       BaseMapStyle::garmin, style == BaseMapStyle::garmin});
    return out;
}

MapStyleSwitch::MapStyleSwitch(std::function<void(BaseMapStyle)> choose, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)) {
    setObjectName(QStringLiteral("mapStyleSwitch"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setState(BaseMapStyle::satellite, std::nullopt);
}

void MapStyleSwitch::setState(BaseMapStyle style, std::optional<QString> garminName) {
    std::vector<Segment> next = segments(style, garminName);
    const auto sameTitle = [](const Segment& a, const Segment& b) { return a.title == b.title; };
    // Widths depend on the titles alone, so a change of choice keeps them. The comparison also
    // fails when the counts differ, as when the Garmin segment appears, and it must run before
    // segments_ is replaced.
    if (!std::equal(next.begin(), next.end(), segments_.begin(), segments_.end(), sameTitle))
        widths_.clear();
    segments_ = std::move(next);
    updateGeometry();
    update();
}

const std::vector<int>& MapStyleSwitch::widths() const {
    // Asked for by every arrangement of the map's furniture and every paint; measured once per
    // set of titles.
    if (widths_.empty()) {
        // Rounded up so no title is clipped: 61.2 pixels of text become 62 + 2 × 12 = 86.
        const QFontMetricsF metrics(segmentFont());
        for (const auto& s : segments_)
            widths_.push_back(static_cast<int>(std::ceil(metrics.horizontalAdvance(s.title))) +
                              2 * segmentPadding);
    }
    return widths_;
}

// Sums the widths before the segment: with 90, 50 and 120, index 2 starts at 140. The index must
// name a present segment.
QRect MapStyleSwitch::segmentRect(int index) const {
    const std::vector<int>& w = widths();
    int x = 0;
    for (int i = 0; i < index; ++i) x += w[static_cast<std::size_t>(i)];
    return {x, 0, w.at(static_cast<std::size_t>(index)), segmentHeight};
}

QSize MapStyleSwitch::sizeHint() const {
    int total = 0;
    for (int w : widths()) total += w;
    return {total, segmentHeight};
}

void MapStyleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(segmentFont());
    for (int i = 0; i < static_cast<int>(segments_.size()); ++i) {
        const Segment& s = segments_[static_cast<std::size_t>(i)];
        const QRect r = segmentRect(i);
        painter.fillRect(r, s.chosen ? Theme::ink() : Theme::paper());
        painter.setPen(s.chosen ? Theme::paper() : Theme::ink());
        painter.drawText(r, Qt::AlignCenter, s.title);
    }
    painter.setPen(QPen(Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels; on the bare edge
    // half of the line would fall outside.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void MapStyleSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < static_cast<int>(segments_.size()); ++i)
        if (segmentRect(i).contains(event->position().toPoint())) {
            // The loop must end after this call, since the callback may lead back to setState()
            // and replace segments_.
            if (choose_) choose_(segments_[static_cast<std::size_t>(i)].style);
            return;
        }
}

bool MapStyleSwitch::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < static_cast<int>(segments_.size()); ++i)
            if (segmentRect(i).contains(help->pos()) &&
                !segments_[static_cast<std::size_t>(i)].help.isEmpty()) {
                QToolTip::showText(help->globalPos(), segments_[static_cast<std::size_t>(i)].help,
                                   this);
                return true;
            }
        // Over a segment without help an open tip is closed, and the ignored event passes on to
        // the parent widget.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace pathwright::app
