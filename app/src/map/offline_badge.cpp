// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/offline_badge.h"

#include <QPainter>
#include <cmath>

#include "look/theme.h"
#include "map/map_text.h"

namespace pathwright::map {
namespace {

using look::Theme;

// Shows a one-line label over the map: a bold title with the map's name and a quieter hint about
// the pointer. The same text builders serve sizeHint and paintEvent, so the measured width matches
// what is painted. A new state therefore asks for both a new layout and a repaint.
MapText titleText(const QString& text) { return MapText(text, MapFace::dinAlternate, 10.5, 1.6); }
MapText subtitleText(const QString& text) { return MapText(text, MapFace::avenirRegular, 11); }

}  // namespace

OfflineBadge::OfflineBadge(QWidget* parent) : QWidget(parent) {
    // Lets clicks and drags pass through to the map below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OfflineBadge::setState(std::optional<QString> mapName, bool planning) {
    mapName_ = std::move(mapName);
    planning_ = planning;
    updateGeometry();
    update();
}

QString OfflineBadge::title(const std::optional<QString>& mapName) {
    if (!mapName) return tr("OFFLINE · OUTLINE MAP");
    return tr("OFFLINE · ") + mapName->toUpper();
}

QString OfflineBadge::subtitle(const std::optional<QString>& mapName, bool planning) {
    // Without a map name the planning flag makes no difference.
    if (!mapName) return tr("drag, pinch or scroll · roads come back online");
    if (planning) return tr("drag, pinch or scroll · click the map to add a place");
    return tr("drag, pinch or scroll");
}

QSize OfflineBadge::sizeHint() const {
    // Margin, title, gap, subtitle, margin: texts 150 and 200 wide give 12 + 150 + 8 + 200 + 12 =
    // 382. The offsets in paintEvent must stay the same as these.
    const double width = 12 + titleText(title(mapName_)).size().width() + 8 +
                         subtitleText(subtitle(mapName_, planning_)).size().width() + 12;
    return {static_cast<int>(std::ceil(width)), 28};
}

void OfflineBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.82f));
    painter.fillRect(QRectF(0, 0, 4, height()), Theme::signal());
    const MapText first = titleText(title(mapName_));
    const double middle = height() / 2.0;
    first.drawLeftMiddle(painter, {12, middle}, Theme::paper());
    subtitleText(subtitle(mapName_, planning_))
        .drawLeftMiddle(painter, {12 + first.size().width() + 8, middle},
                        Theme::withAlpha(Theme::paper(), 0.75f));
}

// A rectangle from (0, 0) of 20 by 10 gives the segment from (0, 5) to (20, 5).
QPainterPath linePath(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(rect.left(), rect.center().y());
    path.lineTo(rect.right(), rect.center().y());
    return path;
}

}  // namespace pathwright::map
