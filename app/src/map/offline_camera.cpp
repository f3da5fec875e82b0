// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/offline_camera.h"

#include <algorithm>
#include <cmath>

namespace pathwright::map {

// Holds the map's centre and scale and converts between projected degrees and view points. The
// centre is drawn at the anchor, the middle of the fit area, which layout derives from the view
// size, the side panel and whatever covers the map. Moves check their values first, then store
// them and emit one change, and stay silent when nothing differs. Layout has to run with the real
// view size before a fit, because the fit area comes from it.
OfflineCamera::OfflineCamera(QObject* parent)
    : QObject(parent), center_(20, projection::mercatorY(-2)) {}

void OfflineCamera::setCenter(QPointF center) {
    if (!std::isfinite(center.x()) || !std::isfinite(center.y()) || center == center_) return;
    center_ = center;
    emit changed();
}

void OfflineCamera::setScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == scale_) return;
    scale_ = scale;
    emit changed();
}

// Not built from the two setters, which would emit twice and show listeners the new centre with
// the old scale.
void OfflineCamera::setView(QPointF center, double scale) {
    if (!std::isfinite(center.x()) || !std::isfinite(center.y()) || !std::isfinite(scale) ||
        scale <= 0)
        return;
    if (center == center_ && scale == scale_) return;
    center_ = center;
    scale_ = scale;
    emit changed();
}

QPointF OfflineCamera::screen(QPointF p) const {
    // Projected y grows northwards and view y downwards, hence the swapped difference below. With
    // anchor (800, 420) and scale 2, a point 10 east and 10 north of the centre lands on (820,
    // 400).
    return {anchor_.x() + (p.x() - center_.x()) * scale_,
            anchor_.y() + (center_.y() - p.y()) * scale_};
}

QPointF OfflineCamera::projectedAt(QPointF v) const {
    return {center_.x() + (v.x() - anchor_.x()) / scale_,
            center_.y() - (v.y() - anchor_.y()) / scale_};
}

QRectF OfflineCamera::visible(QSizeF viewSize) const {
    // The origin takes the view's bottom edge because that is the lowest projected y.
    return {center_.x() - anchor_.x() / scale_,
            center_.y() - (viewSize.height() - anchor_.y()) / scale_, viewSize.width() / scale_,
            viewSize.height() / scale_};
}

double OfflineCamera::clampedScale(double scale) const {
    // The lower limit lets at most 400 projected degrees fill the width: a view 1300 wide stops at
    // 3.25.
    return std::min(std::max(scale, size_.width() / 400), maxScale);
}

void OfflineCamera::zoom(double factor, QPointF at) {
    // A factor of zero, infinity or NaN would leave the camera nowhere: keep the view instead.
    if (!std::isfinite(factor) || factor <= 0) return;
    const double s0 = scale_;
    const double s1 = clampedScale(factor * s0);
    // Shifts the centre by the difference between the point's offset at the old and the new scale.
    // A point 100 right of the anchor, going from scale 2 to 4, moves the centre 50 - 25 = 25
    // east.
    const QPointF c(center_.x() + (at.x() - anchor_.x()) / s0 - (at.x() - anchor_.x()) / s1,
                    center_.y() - (at.y() - anchor_.y()) / s0 + (at.y() - anchor_.y()) / s1);
    if (!std::isfinite(s1) || s1 <= 0 || !std::isfinite(c.x()) || !std::isfinite(c.y())) return;
    if (s1 == s0 && c == center_) return;
    scale_ = s1;
    center_ = c;
    emit changed();
}

void OfflineCamera::pan(QSizeF by) {
    // The content follows the translation, so the centre goes the other way: 10 points right at
    // scale 2 moves it 5 west.
    setCenter({center_.x() - by.width() / scale_, center_.y() + by.height() / scale_});
}

void OfflineCamera::show(Coordinate c, double webZoom) {
    const QPointF p = projection::project(c);
    const double s = std::min(std::max(scale_, projection::scaleOfZoom(webZoom)), maxScale);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(s)) return;
    if (p == center_ && s == scale_) return;
    center_ = p;
    scale_ = s;
    emit changed();
}

std::optional<OfflineCamera::Frame> OfflineCamera::fitFrame(
    const std::optional<Preview>& preview) const {
    if (!preview) return std::nullopt;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    bool any = false;
    auto take = [&](Coordinate c) {
        const QPointF p = projection::project(c);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        any = true;
    };
    for (const auto& c : preview->line) take(c);
    for (const auto& c : preview->reference) take(c);
    for (const auto& pin : preview->pins) take(pin.coordinate);
    for (const auto& member : preview->members)
        for (const auto& c : member.line) take(c);
    for (const auto& c : preview->fitPoints) take(c);
    if (!any) return std::nullopt;
    // A single point has no span; the floor avoids dividing by zero, and clampedScale then cuts
    // the very large result to maxScale.
    const double spanX = std::max(maxX - minX, 0.0005);
    const double spanY = std::max(maxY - minY, 0.0005);
    // The smaller ratio is the one at which both width and height fit.
    const double s = clampedScale(std::min(fitArea_.width() / spanX, fitArea_.height() / spanY));
    const QPointF c((minX + maxX) / 2, (minY + maxY) / 2);
    // A longitude of NaN or infinity in the preview must not carry the camera off the map.
    if (!std::isfinite(s) || !std::isfinite(c.x()) || !std::isfinite(c.y())) return std::nullopt;
    return Frame{c, s};
}

void OfflineCamera::fit(const std::optional<Preview>& preview) {
    const auto frame = fitFrame(preview);
    if (!frame || (frame->center == center_ && frame->scale == scale_)) return;
    center_ = frame->center;
    scale_ = frame->scale;
    emit changed();
}

void OfflineCamera::frameArea(Coordinate southWest, Coordinate northEast) {
    Preview area;
    area.fitPoints = {southWest, northEast};
    fit(area);
}

bool OfflineCamera::shows(Coordinate southWest, Coordinate northEast) const {
    const QRectF area =
        QRectF(projection::project(southWest), projection::project(northEast)).normalized();
    const QRectF seen = visible(size_);
    // An empty rectangle intersects nothing in Qt, so the tiny margin lets a single point count.
    // An area 2 degrees wide counts as shown up to a view 16 wide.
    return seen.intersects(area.adjusted(-1e-9, -1e-9, 1e-9, 1e-9)) &&
           seen.width() <= 8 * std::max(area.width(), 1e-3);
}

double OfflineCamera::kmPerPoint() const {
    constexpr double pi = std::numbers::pi;
    // A degree at the equator is about 111.32 km and shrinks with the cosine of the latitude: at
    // 60 degrees and scale 100 a point is about 0.56 km.
    return std::cos(projection::latitude(center_.y()) * pi / 180) * 111.32 / scale_;
}

void OfflineCamera::layout(QSizeF viewSize, double panelWidth) {
    size_ = viewSize;
    panelWidth_ = panelWidth;
    // While the graph band comes in, the area is already the one it leaves.
    const double h = std::min(viewSize.height(), cover_.bottom);
    // With no cover, a view of 1300 by 820 and a panel of 300 give an area 860 by 490 at (370,
    // 250).
    const QRectF rule(panelWidth + 70, 250, std::max(viewSize.width() - panelWidth - 140, 120.0),
                      std::max(h - 330, 120.0));
    // Pins are drawn 12 points about their point: a margin of that keeps them whole.
    const QRectF clear = uncovered(rule, cover_.pieces, 14);
    // When the cover leaves less than 120 either way, the plain rule is used although it is partly
    // covered.
    fitArea_ = clear.width() >= 120 && clear.height() >= 120 ? clear : rule;
    anchor_ = fitArea_.center();
}

void OfflineCamera::setCover(MapCover cover) {
    if (cover == cover_) return;
    cover_ = std::move(cover);
    const QPointF was = anchor_;
    layout(size_, panelWidth_);
    const QPointF moved = anchor_ - was;
    if (moved.isNull()) return;
    // Moves the centre along with the anchor so the picture stands still: an anchor 20 further
    // right at scale 2 needs a centre 10 further east.
    setCenter({center_.x() + moved.x() / scale_, center_.y() - moved.y() / scale_});
}

}  // namespace pathwright::map
