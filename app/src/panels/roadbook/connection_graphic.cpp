// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/connection_graphic.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "look/motion.h"
#include "look/symbols.h"
#include "look/theme.h"

namespace pathwright::app::roadbook {
namespace {

using look::Theme;

const QColor litScreen = QColor::fromRgbF(0.975f, 0.955f, 0.895f);
const QColor darkScreen = QColor::fromRgbF(0.25f, 0.23f, 0.21f);

double fractional(double x) { return x - std::floor(x); }

// The plug's spring overshoots, so an opacity made from its position can pass 0 or 1.
QColor faded(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

void fillRounded(QPainter& painter, const QRectF& rect, double corner, QColor colour) {
    QPainterPath path;
    path.addRoundedRect(rect, corner, corner);
    painter.fillPath(path, colour);
}

// The unit's body and screen, and where its port is.
struct Unit {
    QPointF port;
    QPainterPath screen;
    QRectF routeRect;
};

Unit unitShape(double width, double middle, bool watch) {
    Unit unit;
    if (!watch) {
        const QRectF body(width - 118, middle - 31, 110, 58);
        const QRectF screen = body.adjusted(7, 7, -7, -7);
        unit.screen.addRoundedRect(screen, 4, 4);
        unit.routeRect = screen;
        unit.port = {body.left() + 1, body.center().y() + 9};
    } else {
        const QRectF face(width - 91, middle - 32, 62, 62);
        const QRectF crown(face.left() - 7, middle + 2, 10, 12);
        const QRectF screen = face.adjusted(6, 6, -6, -6);
        unit.screen.addEllipse(screen);
        unit.routeRect = screen.adjusted(screen.width() * 0.17, screen.height() * 0.17,
                                         -screen.width() * 0.17, -screen.height() * 0.17);
        unit.port = {crown.left() + 1, crown.center().y()};
    }
    return unit;
}

}  // namespace

QPointF Cable::at(double u) const {
    const double v = 1 - u;
    return v * v * v * p0 + 3 * u * v * v * c1 + 3 * u * u * v * c2 + u * u * u * p3;
}

Cable cableGeometry(QSizeF size, double p, bool watch) {
    const double middle = 0.48 * size.height();
    const double q = 1 - p;
    Cable cable;
    cable.port = unitShape(size.width(), middle, watch).port;
    cable.p0 = {97, middle + 27};
    const double x = (cable.port.x() - 36) + 36 * p;
    const double y = (cable.port.y() + 15) - 15 * p;
    cable.angle = 0.5 * q;
    cable.p3 = {x - 13 * std::cos(cable.angle), y - 13 * std::sin(cable.angle)};
    cable.c1 = {cable.p0.x() + 44, cable.p0.y() + 24};
    cable.c2 = {cable.p3.x() - 46, cable.p3.y() + 18 - 16 * q};
    return cable;
}

std::vector<QPointF> dotCentres(const Cable& cable, Mood mood, double seconds) {
    if (mood == Mood::live) return {cable.at(fractional(0.42 * seconds))};
    if (mood != Mood::busy) return {};
    const double u = fractional(1.3 * seconds);
    const double v = fractional(1.3 * seconds + 0.5);
    return {cable.at(u), cable.at(1 - u), cable.at(v), cable.at(1 - v)};
}

double springProgress(double seconds) {
    if (seconds <= 0) return 0;
    constexpr double response = 0.6;
    constexpr double damping = 0.58;
    const double omega = 2 * std::numbers::pi / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) +
                        damping * omega / damped * std::sin(damped * seconds));
}

namespace {

double monotonicSeconds() {
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

}  // namespace

ConnectionGraphic::ConnectionGraphic(QWidget* parent, Clock clock)
    : QWidget(parent),
      clock_(clock ? std::move(clock) : Clock(monotonicSeconds)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("connectionGraphic"));
    setMinimumHeight(104);
    setAccessibleName(moodLabel(mood_, watch_));
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, [this] {
        const bool moving = springStart_ >= 0;
        if (moving && clock_() - springStart_ > springSettles) springStart_ = -1;
        if (moving) {
            update();
        } else {
            // Only the dots move: repaint where they were and where they go.
            const QRegion now = dotsRegion(clock_());
            update(now + dotsShown_);
            dotsShown_ = now;
        }
        updateTimer();
    });
}

void ConnectionGraphic::setState(double plugged, Mood mood, bool watch) {
    if (plugged != target_) {
        from_ = shownPlug();
        target_ = plugged;
        springStart_ = look::Motion::enabled() ? clock_() : -1;
    }
    mood_ = mood;
    watch_ = watch;
    setAccessibleName(moodLabel(mood_, watch_));
    update();
    updateTimer();
}

double ConnectionGraphic::shownPlug() const {
    if (springStart_ < 0) return target_;
    const double t = clock_() - springStart_;
    if (t > springSettles) return target_;
    return from_ + (target_ - from_) * springProgress(t);
}

bool ConnectionGraphic::ticking() const { return timer_->isActive(); }

void ConnectionGraphic::updateTimer() {
    const bool moving = springStart_ >= 0;
    const bool wanted = isVisible() && (animates(mood_) || moving);
    if (wanted && !timer_->isActive()) timer_->start();
    if (!wanted && timer_->isActive()) timer_->stop();
}

void ConnectionGraphic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void ConnectionGraphic::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void ConnectionGraphic::paintEvent(QPaintEvent*) {
    const double p = shownPlug();
    const double ratio = devicePixelRatioF();
    // Between frames only the dots move: the rest is drawn again only when it changes.
    const StillKey key{size(), ratio, p, mood_, watch_};
    if (!(key == stillKey_) || still_.isNull()) {
        still_ = QPixmap((QSizeF(size()) * ratio).toSize());
        still_.setDevicePixelRatio(ratio);
        still_.fill(Qt::transparent);
        QPainter stillPainter(&still_);
        drawStill(stillPainter, size(), p);
        stillKey_ = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, still_);
    const double now = clock_();
    drawDots(painter, size(), p, now);
}

QRegion ConnectionGraphic::dotsRegion(double seconds) const {
    QRegion region;
    const Cable cable = cableGeometry(size(), shownPlug(), watch_);
    for (const QPointF& c : dotCentres(cable, mood_, seconds))
        region += QRectF(c.x() - 5, c.y() - 5, 10, 10).toAlignedRect();
    return region;
}

void ConnectionGraphic::draw(QPainter& painter, QSizeF size, double seconds) const {
    const double p = shownPlug();
    drawStill(painter, size, p);
    drawDots(painter, size, p, seconds);
}

void ConnectionGraphic::drawDots(QPainter& painter, QSizeF size, double p, double seconds) const {
    if (!animates(mood_)) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::signal());
    const double dot = mood_ == Mood::live ? 7.2 : 6;
    for (const QPointF& c : dotCentres(cableGeometry(size, p, watch_), mood_, seconds))
        painter.drawEllipse(c, dot / 2, dot / 2);
    painter.setBrush(Qt::NoBrush);
}

void ConnectionGraphic::drawRoute(QPainter& painter, const QRectF& r, QColor colour) const {
    auto at = [&](double fx, double fy) {
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height());
    };
    QPainterPath route(at(0.10, 0.80));
    route.cubicTo(at(0.24, 0.84), at(0.26, 0.42), at(0.42, 0.46));
    route.cubicTo(at(0.60, 0.50), at(0.66, 0.16), at(0.88, 0.22));
    QPen pen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(route, pen);

    QPen side(faded(Theme::trackBrown(), 0.55), 1.6, Qt::CustomDashLine, Qt::RoundCap);
    side.setDashPattern({3 / 1.6, 3 / 1.6});
    painter.setPen(side);
    painter.drawLine(at(0.42, 0.46), at(0.56, 0.84));
    painter.setPen(Qt::NoPen);

    const QPointF o = at(0.10, 0.80);
    QPainterPath arrow(o + QPointF(6, -6));
    arrow.lineTo(o + QPointF(-5, -1));
    arrow.lineTo(o + QPointF(1, 5));
    arrow.closeSubpath();
    painter.fillPath(arrow, Theme::ink());
}

void ConnectionGraphic::drawStill(QPainter& painter, QSizeF size, double p) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double m = 0.48 * size.height();
    const double q = 1 - p;
    const QColor ink = Theme::ink();

    // The laptop.
    const QRectF lid(8, m - 30, 84, 52);
    QPainterPath lidPath;
    lidPath.addRoundedRect(lid, 5, 5);
    painter.strokePath(lidPath, QPen(ink, 2.2));
    const QRectF display = lid.adjusted(6, 6, -6, -6);
    fillRounded(painter, display, 2, Theme::paperShade());
    const double tx = display.left() + 7;
    painter.fillRect(QRectF(tx, display.top() + 8, 34, 3), faded(ink, 0.75));
    painter.fillRect(QRectF(tx, display.top() + 18, 46, 3), faded(ink, 0.35));
    painter.fillRect(QRectF(tx, display.top() + 28, 28, 3), faded(ink, 0.35));
    const bool lit = mood_ != Mood::locked && p > 0.5;
    painter.fillRect(QRectF(display.right() - 15, display.top() + 8, 8, 23),
                     faded(Theme::signal(), lit ? 0.9 : 0.25));
    fillRounded(painter, QRectF(0, m + 24, 100, 6), 3, ink);

    // The unit.
    const Unit unit = unitShape(w, m, watch_);
    if (!watch_) {
        const QRectF body(w - 118, m - 31, 110, 58);
        painter.fillRect(QRectF(body.center().x() - 5, body.bottom() - 1, 10, 8), ink);
        QPainterPath foot;
        foot.addEllipse(QRectF(body.center().x() - 23, body.bottom() + 5, 46, 8));
        painter.fillPath(foot, ink);
        fillRounded(painter, body, 10, ink);
    } else {
        fillRounded(painter, QRectF(w - 79, m - 46, 38, 92), 9, faded(ink, 0.82));
        const QRectF face(w - 91, m - 32, 62, 62);
        fillRounded(painter, QRectF(face.left() - 7, m + 2, 10, 12), 2, ink);
        QPainterPath casePath;
        casePath.addEllipse(face);
        painter.fillPath(casePath, ink);
    }
    switch (mood_) {
        case Mood::off:
            painter.fillPath(unit.screen, darkScreen);
            break;
        case Mood::live:
        case Mood::busy:
            painter.fillPath(unit.screen, litScreen);
            drawRoute(painter, unit.routeRect, Theme::signal());
            break;
        case Mood::locked:
            painter.fillPath(unit.screen, litScreen);
            painter.fillPath(unit.screen, faded(Theme::amber(), 0.55));
            drawRoute(painter, unit.routeRect, faded(ink, 0.35));
            break;
        case Mood::trouble:
            painter.fillPath(unit.screen, litScreen);
            painter.fillPath(unit.screen, faded(Theme::signal(), 0.22));
            break;
    }

    // The cable and the plug.
    const Cable cable = cableGeometry(size, p, watch_);
    QPainterPath wire(cable.p0);
    wire.cubicTo(cable.c1, cable.c2, cable.p3);
    QPen wirePen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    wirePen.setMiterLimit(10);
    painter.strokePath(wire, wirePen);
    painter.save();
    painter.translate(cable.p3);
    painter.rotate(cable.angle * 180 / std::numbers::pi);
    fillRounded(painter, QRectF(0, -4.5, 13, 9), 2, ink);
    if (drawsPortMarks(p)) painter.fillRect(QRectF(13, -2.5, 5, 5), faded(ink, 0.55 * q));
    painter.restore();
    if (drawsPortMarks(p)) {
        const QPointF c = cable.port;
        fillRounded(painter, QRectF(c.x() + 1.5, c.y() - 3.5, 5, 7), 1,
                    faded(Theme::paper(), 0.9 * q));
        painter.setPen(QPen(faded(Theme::signal(), q), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(c + QPointF(-5.85, -4.05), c + QPointF(-13, -9));
        painter.drawLine(c + QPointF(-7.65, 0), c + QPointF(-17, 0));
        painter.drawLine(c + QPointF(-5.85, 4.05), c + QPointF(-13, 9));
        painter.setPen(Qt::NoPen);
    }

    // The badge on the cable's middle.
    painter.setPen(Qt::NoPen);
    if (mood_ == Mood::locked || mood_ == Mood::trouble) {
        const QPointF c = cable.at(0.5);
        painter.setBrush(Theme::paper());
        painter.drawEllipse(c, 14.5, 14.5);
        painter.setBrush(mood_ == Mood::locked ? Theme::amber() : Theme::signal());
        painter.drawEllipse(c, 12, 12);
        const QString symbol =
            mood_ == Mood::locked ? QStringLiteral("lock.fill") : QStringLiteral("exclamationmark");
        look::paintSymbol(painter, symbol, QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11),
                          Theme::paper());
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace pathwright::app::roadbook
