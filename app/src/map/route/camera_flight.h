// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>

#include "map/route/route_framing.h"

class QWidget;

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::map::route {

/// The web map's framing: the camera flies to a fit, and comes to rest a pause after it last
/// moved, when nothing holds it.
class CameraFlight : public QObject {
    Q_OBJECT

  public:
    /// `busy` tells whether a hand or a glide still holds the camera, which puts the rest off.
    CameraFlight(OfflineCamera& camera, QWidget& view, std::function<bool()> busy);

    /// Flies to the fit, or jumps there at once; a fit of no finite scale changes nothing.
    void fly(const Fit& target, bool animated);
    bool flying() const { return motion_.state() == QAbstractAnimation::Running; }
    void stop() { motion_.stop(); }
    /// Ends the flight at its target.
    void finish();

    /// The camera moved: its rest comes a pause after the last move.
    void restLater() { rest_.start(); }
    bool restPending() const { return rest_.isActive(); }
    /// The rest at once instead of after its pause; false when none was pending.
    bool restNow();

  signals:
    /// The camera came to rest.
    void rested();

  private:
    OfflineCamera& camera_;
    QWidget& view_;
    std::function<bool()> busy_;
    QVariantAnimation motion_;
    struct Flight {
        QPointF from, to;  ///< centres in map points
        double fromScale = 1, toScale = 1;
    } flight_;
    QTimer rest_;
};

}  // namespace pathwright::map::route
