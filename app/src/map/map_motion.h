// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace pathwright::map {

class OfflineCamera;

/// The camera's moves over time: a pan that glides on after a quick release and slows to a
/// stop, and zoom steps that animate and add up about one point. Time comes from a clock the
/// tests drive; with the look's motion off every move jumps to its end.
class MapMotion : public QObject {
    Q_OBJECT

  public:
    /// How long a glide's speed takes to fall to 1/e, and a zoom step's length, in ms.
    static constexpr double glideMs = 325;
    static constexpr double zoomMs = 180;
    /// A step that comes while a zoom runs goes on from where the zoom is, for this long: the
    /// map rests soon after the last step of a turn of the wheel.
    static constexpr double stepMs = 80;
    /// Only the pointer's last moves count for the release speed.
    static constexpr double velocityWindowMs = 80;

    /// `now` gives milliseconds; without one the motion uses a steady clock and a frame timer.
    explicit MapMotion(OfflineCamera& camera, std::function<double()> now = {},
                       QObject* parent = nullptr);

    /// A pointer sample of a pan in progress, in view points, made at `eventMs` (the input
    /// event's own time) or, without one, now.
    void panSample(QPointF at, std::optional<double> eventMs = {});
    /// The button is up (at `eventMs`, or now): glide on with the speed of the last moves, if any.
    void release(std::optional<double> eventMs = {});
    /// Anything that takes hold of the map (a press, a fit, a show) stops the motion.
    void stop();
    /// An animated zoom by a factor about a view point.
    void zoom(double factor, QPointF at);

    bool active() const { return glide_.has_value() || zoom_.has_value(); }
    bool gliding() const { return glide_.has_value(); }
    /// Moves the camera to where the motion is at the clock's time; the frame timer calls it.
    void advance();

  signals:
    void moved();

  private:
    struct Sample {
        double t;
        QPointF at;
    };
    struct Glide {
        double t0;
        QPointF velocity;  ///< points per ms at t0
        QPointF centre0;
        QPointF travelled;  ///< view points covered so far
    };
    struct Zoom {
        double t0;
        double scale0;
        double target;
        QPointF centre0;
        QPointF at;
        double length;
    };
    double now() const;
    void schedule();
    void finishZoom();
    QPointF zoomedCentre(const Zoom& z, double s) const;

    OfflineCamera& camera_;
    std::function<double()> now_;
    QTimer frames_;
    std::deque<Sample> samples_;
    std::optional<Glide> glide_;
    std::optional<Zoom> zoom_;
};

}  // namespace pathwright::map
