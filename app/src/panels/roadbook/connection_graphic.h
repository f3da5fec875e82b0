// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

#include "panels/roadbook/roadbook_texts.h"

class QPainter;
class QTimer;

namespace pathwright::app::roadbook {

/// Where the cable runs for a canvas size, a plug position p (0 hanging free, 1 in the port)
/// and the kind of unit.
struct Cable {
    QPointF p0, c1, c2, p3;  ///< the cubic curve from the laptop to the plug
    QPointF port;            ///< the unit's port point
    double angle = 0;        ///< the plug's tilt in radians
    /// The curve's point at parameter u.
    QPointF at(double u) const;
};
Cable cableGeometry(QSizeF size, double p, bool watch);
/// Pins, socket and rays show only while the plug is not (nearly) in.
inline bool drawsPortMarks(double p) { return p < 0.98; }
/// The dots on the cable at this time: one while live, four while busy, none otherwise.
std::vector<QPointF> dotCentres(const Cable& cable, Mood mood, double seconds);
/// The moods that move by themselves.
inline bool animates(Mood mood) { return mood == Mood::live || mood == Mood::busy; }

/// The plug's spring: the share of the way done after t seconds (response 0.6 s, damping
/// 0.58), overshooting a little before it settles at 1.
double springProgress(double seconds);
/// The spring counts as settled after this long.
inline constexpr double springSettles = 2.5;

/// The drawn picture of the computer, the cable and the unit. It redraws itself 30 times a
/// second only while the unit is live or busy (or the plug moves) and the picture is visible.
class ConnectionGraphic : public QWidget {
    Q_OBJECT
  public:
    using Clock = std::function<double()>;  ///< seconds, monotonic

    explicit ConnectionGraphic(QWidget* parent = nullptr, Clock clock = {});

    /// The state to show; a change of plugged swings the plug on its spring.
    void setState(double plugged, Mood mood, bool watch);
    double plugged() const { return target_; }
    /// The plug's position drawn now.
    double shownPlug() const;
    Mood mood() const { return mood_; }
    bool ticking() const;

    /// Draws one frame at this time, as the widget does.
    void draw(QPainter& painter, QSizeF size, double seconds) const;

    QSize sizeHint() const override { return {300, 104}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updateTimer();
    void drawRoute(QPainter& painter, const QRectF& rect, QColor colour) const;
    /// Everything but the dots, for a plug position.
    void drawStill(QPainter& painter, QSizeF size, double p) const;
    void drawDots(QPainter& painter, QSizeF size, double p, double seconds) const;

    struct StillKey {
        QSize size;
        double ratio = 0;
        double plug = -1;
        Mood mood = Mood::off;
        bool watch = false;
        friend bool operator==(const StillKey&, const StillKey&) = default;
    };
    /// Where the dots are at this time, a little grown for their antialiased edge.
    QRegion dotsRegion(double seconds) const;

    StillKey stillKey_;
    QRegion dotsShown_;
    QPixmap still_;

    Clock clock_;
    QTimer* timer_;
    double target_ = 0;
    double from_ = 0;
    double springStart_ = -1;  ///< none while the plug rests
    Mood mood_ = Mood::off;
    bool watch_ = false;
};

}  // namespace pathwright::app::roadbook
