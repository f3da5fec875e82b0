// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/camera_flight.h"

#include <QEasingCurve>
#include <QWidget>
#include <cmath>

#include "look/motion.h"
#include "map/offline_camera.h"
#include "map/projection.h"

namespace pathwright::map::route {
namespace {

// Moves the camera to a fit by running one animation value from 0 to 1 and turning it into a
// centre and a scale. fly() records both ends of the way and the value handler sets the camera
// from them, so a jump or an early finish just emits 1. A separate single-shot timer tells when
// the camera has come to rest, and re-arms itself while a flight or the busy callback still holds
// it.
constexpr double pointsPerDegreeOfMap = projection::worldMapPoints / 360;
constexpr int flightMs = 900;

}  // namespace

CameraFlight::CameraFlight(OfflineCamera& camera, QWidget& view, std::function<bool()> busy)
    : camera_(camera), view_(view), busy_(std::move(busy)) {
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    motion_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const QPointF centre = flight_.from + (flight_.to - flight_.from) * t;
        // The scale changes by equal ratios, not equal steps, so the zoom looks even: from 1 to 4
        // it stands at 2 when t is 0.5.
        const double scale = flight_.fromScale * std::pow(flight_.toScale / flight_.fromScale, t);
        const double s = scale * pointsPerDegreeOfMap;
        const QPointF middle(view_.width() / 2.0, view_.height() / 2.0);
        const QPointF a = camera_.anchor();
        const QPointF p = projection::fromMapPoints(centre);
        // Shifts the centre by the way from the anchor to the middle, so that p lands mid-view
        // wherever the anchor lies; the signs differ because projected y grows upwards and the
        // view's downwards.
        camera_.setView({p.x() - (middle.x() - a.x()) / s, p.y() + (middle.y() - a.y()) / s}, s);
    });
    rest_.setSingleShot(true);
    rest_.setInterval(120);
    connect(&rest_, &QTimer::timeout, this, [this] {
        if (flying() || (busy_ && busy_())) {
            rest_.start();
            return;
        }
        emit rested();
    });
}

void CameraFlight::fly(const Fit& target, bool animated) {
    // The negated test refuses NaN as well as zero and negative scales, which the handler's power
    // could not take.
    if (!(target.pointsPerMapPoint > 0) || !std::isfinite(target.pointsPerMapPoint)) return;
    const QSizeF view = view_.size().isEmpty() ? QSizeF(1300, 820) : QSizeF(view_.size());
    const double s = camera_.scale();
    const QPointF middle(view.width() / 2, view.height() / 2);
    const QPointF nowCentre = projection::toMapPoints(camera_.projectedAt(middle));
    flight_ = {nowCentre, target.centre, s / pointsPerDegreeOfMap, target.pointsPerMapPoint};
    motion_.stop();
    const int ms = animated ? look::Motion::duration(flightMs) : 0;
    if (ms == 0) {
        motion_.setDuration(1);
        emit motion_.valueChanged(1.0);
        rest_.start();
        return;
    }
    motion_.setDuration(ms);
    motion_.start();
}

void CameraFlight::finish() {
    if (!flying()) return;
    motion_.stop();
    emit motion_.valueChanged(1.0);
}

bool CameraFlight::restNow() {
    if (!rest_.isActive()) return false;
    rest_.stop();
    emit rested();
    return true;
}

}  // namespace pathwright::map::route
