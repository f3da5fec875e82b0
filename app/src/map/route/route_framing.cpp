// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/route_framing.h"

#include <algorithm>
#include <cmath>

#include "map/projection.h"

namespace pathwright::map::route {
namespace {

// Works out where the camera should stand for a selected route and how much of the route shows
// while it grows in. A preview's coordinates become a framing rectangle and a tighter box; the
// rectangle is fitted to the view as a centre and scale, which are then corrected until the box
// lies in the free part of the view. The growth half turns a step number into a progress, and that
// progress into point counts and pin visibility.
QPointF mapPoint(Coordinate c) { return projection::toMapPoints(projection::project(c)); }

}  // namespace

QRectF startRegion() {
    const QPointF northWest = mapPoint({-25.5 + 13, 20.5 - 17});
    const QPointF southEast = mapPoint({-25.5 - 13, 20.5 + 17});
    return QRectF(northWest, southEast);
}

std::optional<QRectF> focusRect(const Preview& preview, double viewWidth, double panelWidth) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    bool any = false;
    auto take = [&](Coordinate c) {
        const QPointF p = mapPoint(c);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        any = true;
    };
    for (const auto& c : preview.line) take(c);
    for (const auto& c : preview.reference) take(c);
    for (const auto& pin : preview.pins) take(pin.coordinate);
    for (const auto& member : preview.members)
        for (const auto& c : member.line) take(c);
    for (const auto& c : preview.fitPoints) take(c);
    if (!any) return std::nullopt;
    const double w = maxX - minX, h = maxY - minY;
    // The floor of 20000 map points keeps a single pin or a very short line from being framed at
    // an extreme zoom.
    const double v = std::max({w, h, 20000.0});
    // The cap of 0.8 keeps the divisor below at 0.2 or more, however wide the panel is.
    const double covered = std::min((panelWidth + 40) / std::max(viewWidth, 700.0), 0.8);
    const double a = std::max(w, v / 2) / (1 - covered);
    const double hh = std::max(h, 0.3 * v);
    const double d =
        preview.members.empty() ? 0.36 : std::min(0.4 + 0.04 * double(preview.members.size()), 0.9);
    // The spare width goes to the left, where the panel lies. With w 70000, h 50000, a 350 panel
    // in a 1300 view and no members, covered is 0.3 and a is 100000: the rectangle runs from maxX
    // - 107000 to maxX + 7000, and from minY - 18000 to minY + 57000.
    return QRectF(maxX - 1.07 * a, minY - d * hh, 1.14 * a, (d + 1.14) * hh);
}

Fit fit(const QRectF& mapRect, QSizeF view) {
    const double w = std::max(mapRect.width(), 1e-6), h = std::max(mapRect.height(), 1e-6);
    return {mapRect.center(), std::min(view.width() / w, view.height() / h)};
}

std::optional<QRectF> pointsBox(const Preview& preview) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    bool any = false;
    auto take = [&](Coordinate c) {
        const QPointF p = mapPoint(c);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        any = true;
    };
    for (const auto& c : preview.line) take(c);
    for (const auto& pin : preview.pins) take(pin.coordinate);
    for (const auto& member : preview.members)
        for (const auto& c : member.line) take(c);
    // Reference and fit points are not taken here, so a preview holding only those has a focusRect
    // but no box.
    if (!any) return std::nullopt;
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

Fit keepInside(Fit target, const QRectF& box, QSizeF view, QRectF room, double pad) {
    room.adjust(pad, pad, -pad, -pad);
    if (room.width() <= 0 || room.height() <= 0 || !(target.pointsPerMapPoint > 0)) return target;
    double s = target.pointsPerMapPoint;
    // A box side longer than the room's is above zero, so neither division can fail; the scale is
    // only ever lowered.
    if (box.width() * s > room.width()) s = room.width() / box.width();
    if (box.height() * s > room.height()) s = room.height() / box.height();
    const QPointF middle(view.width() / 2, view.height() / 2);
    const auto screen = [&](QPointF m) { return middle + (m - target.centre) * s; };
    const QRectF drawn(screen(box.topLeft()), screen(box.bottomRight()));
    double dx = 0, dy = 0;
    if (drawn.left() < room.left())
        dx = room.left() - drawn.left();
    else if (drawn.right() > room.right())
        dx = room.right() - drawn.right();
    if (drawn.top() < room.top())
        dy = room.top() - drawn.top();
    else if (drawn.bottom() > room.bottom())
        dy = room.bottom() - drawn.bottom();
    // The centre moves against the drawing: to shift it 30 view points right at scale 0.01, the
    // centre goes 3000 map points left.
    return {target.centre - QPointF(dx, dy) / s, s};
}

// One member takes 54 steps, two take 63, and from twelve on the cap of 150 holds.
int DrawIn::steps(int members) { return std::min(54 + 9 * std::max(members - 1, 0), 150); }

double DrawIn::exponent(int members) { return members >= 2 ? 1.4 : 2.4; }

double DrawIn::at(int k, int n, double e) {
    // Returns exactly 1 at the end, which the progress >= 1 tests rely on, and avoids dividing by
    // a zero n.
    if (k >= n) return 1;
    return 1 - std::pow(1 - double(k) / n, e);
}

std::size_t DrawIn::visibleCount(std::size_t count) const {
    if (progress >= 1) return count;
    const double n = std::floor(progress * double(count));
    return n < 1 ? 0 : std::min(count, static_cast<std::size_t>(n));
}

std::size_t DrawIn::visibleCount(std::size_t count, int part, int members) const {
    // Each member owns an equal share of the progress. At 0.625 with four members the product is
    // 2.5: parts 0 and 1 are whole, part 2 shows half its points and part 3 none.
    const double f = progress * members - part;
    if (f < 0) return 0;
    if (f >= 1) return count;
    return std::min(count, static_cast<std::size_t>(std::floor(f * double(count))));
}

bool DrawIn::pinIsVisible(int index, int count) const {
    // Fewer than two pins would make the divisor below zero or negative. Of three pins, the second
    // appears at 0.5 and the last at 1.
    if (progress >= 1 || count < 2) return true;
    return double(index) / (count - 1) <= progress;
}

}  // namespace pathwright::map::route
