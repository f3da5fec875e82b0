// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_motion.h"

#include <chrono>
#include <cmath>

#include "look/motion.h"
#include "map/offline_camera.h"

namespace pathwright::map {
namespace {

// Below this speed, in points per ms, a glide is not worth starting and a running one ends.
constexpr double restSpeed = 0.05;

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double easeOut(double x) { return 1 - (1 - x) * (1 - x) * (1 - x); }

}  // namespace

MapMotion::MapMotion(OfflineCamera& camera, std::function<double()> now, QObject* parent)
    : QObject(parent), camera_(camera), now_(std::move(now)) {
    frames_.setInterval(16);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &MapMotion::advance);
}

// The centre at scale s of a zoom about its point, from where the zoom began, as the camera's
// own zoom puts it.
QPointF MapMotion::zoomedCentre(const Zoom& z, double s) const {
    const QPointF a = camera_.anchor();
    return {z.centre0.x() + (z.at.x() - a.x()) / z.scale0 - (z.at.x() - a.x()) / s,
            z.centre0.y() - (z.at.y() - a.y()) / z.scale0 + (z.at.y() - a.y()) / s};
}

double MapMotion::now() const { return now_ ? now_() : steadyMs(); }

void MapMotion::schedule() {
    if (!now_ && active() && !frames_.isActive()) frames_.start();
    if (!active()) frames_.stop();
}

// A busy main thread takes the moves late and in a bunch; the speed comes from when the hand made
// them, which the events carry, so a quick flick still glides.
void MapMotion::panSample(QPointF at, std::optional<double> eventMs) {
    const double t = eventMs.value_or(now());
    samples_.push_back({t, at});
    while (samples_.size() > 2 && t - samples_.front().t > velocityWindowMs) samples_.pop_front();
}

void MapMotion::release(std::optional<double> eventMs) {
    const double t = eventMs.value_or(now());
    while (!samples_.empty() && t - samples_.front().t > velocityWindowMs) samples_.pop_front();
    std::optional<QPointF> velocity;
    if (samples_.size() >= 2) {
        const Sample& first = samples_.front();
        const Sample& last = samples_.back();
        const double span = last.t - first.t;
        if (span > 0) velocity = (last.at - first.at) / span;
    }
    samples_.clear();
    if (!velocity || std::hypot(velocity->x(), velocity->y()) < restSpeed) return;
    if (!std::isfinite(velocity->x()) || !std::isfinite(velocity->y())) return;
    glide_ = Glide{now(), *velocity, camera_.center(), {}};
    if (!look::Motion::enabled()) {
        // No animation: the glide ends at once where it would have come to rest.
        camera_.pan(QSizeF(velocity->x() * glideMs, velocity->y() * glideMs));
        glide_.reset();
        emit moved();
        return;
    }
    schedule();
}

void MapMotion::stop() {
    samples_.clear();
    glide_.reset();
    if (zoom_) finishZoom();
    schedule();
}

void MapMotion::zoom(double factor, QPointF at) {
    if (!std::isfinite(factor) || factor <= 0) return;
    glide_.reset();
    if (!look::Motion::enabled()) {
        camera_.zoom(factor, at);
        emit moved();
        return;
    }
    // The steps add up: a new one aims past where the last one was going, and starts from
    // where the camera is now, so it neither jumps nor waits for the last to end.
    const double base = zoom_ ? zoom_->target : camera_.scale();
    const double target = camera_.clampedScale(base * factor);
    const double length = zoom_ ? stepMs : zoomMs;
    zoom_ = Zoom{now(), camera_.scale(), target, camera_.center(), at, length};
    schedule();
}

void MapMotion::finishZoom() {
    if (!zoom_) return;
    const Zoom z = *zoom_;
    zoom_.reset();
    camera_.setView(zoomedCentre(z, z.target), z.target);
}

void MapMotion::advance() {
    const double t = now();
    if (glide_) {
        const double elapsed = t - glide_->t0;
        const double decay = std::exp(-elapsed / glideMs);
        const double speed = std::hypot(glide_->velocity.x(), glide_->velocity.y()) * decay;
        // Distance covered by now: v0·τ·(1 − e^(−t/τ)); at rest the whole v0·τ.
        const double reach = speed < restSpeed ? 1.0 : 1 - decay;
        const QPointF total = glide_->velocity * glideMs * reach;
        const double scale = camera_.scale();
        camera_.setCenter(
            {glide_->centre0.x() - total.x() / scale, glide_->centre0.y() + total.y() / scale});
        glide_->travelled = total;
        if (speed < restSpeed) glide_.reset();
    }
    if (zoom_) {
        const double x = std::clamp((t - zoom_->t0) / zoom_->length, 0.0, 1.0);
        if (x >= 1) {
            finishZoom();
        } else {
            const Zoom& z = *zoom_;
            const double s = z.scale0 * std::pow(z.target / z.scale0, easeOut(x));
            camera_.setView(zoomedCentre(z, s), s);
        }
    }
    emit moved();
    schedule();
}

}  // namespace pathwright::map
