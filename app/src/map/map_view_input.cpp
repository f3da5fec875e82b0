// SPDX-License-Identifier: GPL-3.0-or-later
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "log/app_log.h"
#include "map/map_view.h"
#include "map/offline_camera.h"

namespace pathwright::map {
namespace {

// When the hand made the event, in ms; none where the platform gives no time.
std::optional<double> handTime(const QInputEvent& event) {
    if (event.timestamp() == 0) return std::nullopt;
    return static_cast<double>(event.timestamp());
}

// No exception may leave an event handler: a fault in a rule is logged and the event dropped.
template <class F>
void guarded(const char* what, F&& work) noexcept {
    try {
        // A throw drops only the rest of the work. Fields the handler has already changed, such as
        // pressed_ or grabbed_, keep their new values.
        work();
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("map: ") + what + " failed: " + e.what());
    } catch (...) {
        kit::AppLog::error(std::string("map: ") + what + " failed");
    }
}

}  // namespace

// Built afresh for each event, because its two functions ask the camera as it stands. Pass
// withMarks only where the drawn marks are to be hit; on the web ground it changes nothing.
InputContext MapView::context(bool withMarks) {
    const QRectF area = rect();
    auto coordinate = [this, area](QPointF at) -> std::optional<Coordinate> {
        // Qt keeps sending moves while a button is held, even outside the widget. Such a point
        // gets no coordinate.
        if (!area.contains(at)) return std::nullopt;
        return camera_.coordinateAt(at);
    };
    auto screen = [this](Coordinate c) -> std::optional<QPointF> {
        const QPointF p = camera_.place(c);
        // NaN fails every comparison and infinity swamps any distance, so a coordinate without a
        // finite view point is handed on as none.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
        return p;
    };
    // Over the web tiles the marks are where the last paint put them.
    if (onWeb()) return InputContext{input_, scene_, coordinate, screen, webMarks_.painted()};
    // Only a press and a click look at the drawn marks: a pointer move over thousands of points
    // places none of them.
    if (withMarks)
        marks_ = DrawnLayers::marksOf(scene_, [this](Coordinate c) { return camera_.place(c); });
    else
        marks_ = {};
    return InputContext{input_, scene_, coordinate, screen, marks_, left(), tiles_};
}

// Zoom and pan end here, at the camera. Every other call goes on to the handler, if one is set.
void MapView::handle(const MapCall& call) {
    if (const auto* zoom = std::get_if<ZoomBy>(&call)) {
        motion_->zoom(zoom->factor, zoom->at);
        return;
    }
    if (const auto* pan = std::get_if<PanBy>(&call)) {
        // A glide still running would go on moving the camera on top of this pan.
        motion_->stop();
        camera_.pan(pan->by);
        return;
    }
    // No return in this branch: the place is kept here for the repaint, and the handler still gets
    // the call.
    if (const auto* at = std::get_if<SetNewPlaceAt>(&call)) {
        newPlaceAt_ = at->at;
        update();
    }
    if (callHandler_) callHandler_(call);
}

void MapView::handle(const std::vector<MapCall>& calls) {
    for (const MapCall& call : calls) handle(call);
}

// A press only records where it began and what it holds. Whether it becomes a click, a mark's drag
// or a pan is settled by the moves and the release that follow.
void MapView::mousePressEvent(QMouseEvent* event) {
    guarded("a press", [&] {
        if (event->button() != Qt::LeftButton) return;
        // Both movements end before the marks are looked up, so the grab is judged on a camera
        // that stands still.
        motion_->stop();
        flight_.stop();
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
        // The grab is kept for the whole drag, so the mark stays held when the pointer runs ahead
        // of it.
        grabbed_ = input::grab(context(true), pressAt_);
        panFrom_.reset();
        motion_->panSample(pressAt_, handTime(*event));
    });
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    guarded("a drag", [&] {
        const QPointF at = event->position();
        if (!pressed_) {
            handle(input::hover(context(), at, true));
            if (onWeb()) {
                const MarkGrab over = input::grab(context(), at);
                setCursor(over.kind == MarkGrab::Kind::none ? Qt::ArrowCursor
                                                            : Qt::PointingHandCursor);
            }
            return;
        }
        // Measured from the press and not from the last event, so rounding does not add up over a
        // long drag.
        const QPointF moved = at - pressAt_;
        const double distance = std::hypot(moved.x(), moved.y());
        if (grabbed_.kind != MarkGrab::Kind::none) {
            // A mark's drag starts only some points away; less is a click.
            if (!dragging_ && distance < input::markDragDistance) return;
            dragging_ = true;
            if (const auto call = input::markDragChanged(context(), grabbed_, at)) handle(*call);
            return;
        }
        // A press that moves a point or more pans.
        if (!dragging_ && distance < 1) return;
        // Once set, this stays until the release: a pan brought back to its starting point is
        // still a pan and does not end as a click.
        dragging_ = true;
        if (!panFrom_) panFrom_ = camera_.center();
        motion_->panSample(at, handTime(*event));
        const double s = camera_.scale();
        // View y grows downwards and projected y upwards, hence the opposite signs. At scale 100,
        // a drag 50 right and 20 down moves the centre by -0.5 and +0.2, which keeps the same
        // ground under the pointer.
        camera_.setCenter({panFrom_->x() - moved.x() / s, panFrom_->y() + moved.y() / s});
    });
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    guarded("a release", [&] {
        // The release that ends a double click stops here too, since mouseDoubleClickEvent() has
        // cleared pressed_.
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        if (!dragging_) {
            // The chip lies over the map, so it is asked before the click rule, which never sees a
            // click on it.
            if (!chip().isEmpty() && chipRect().contains(event->position())) {
                emit tileServerWanted();
                return;
            }
            if (const auto call = input::click(context(true), event->position(),
                                               event->modifiers() & Qt::ShiftModifier))
                handle(*call);
            return;
        }
        dragging_ = false;
        if (grabbed_.kind != MarkGrab::Kind::none) {
            // The rule reads the grab, so it is cleared only afterwards.
            if (const auto call = input::markDragEnded(context(), grabbed_)) handle(*call);
            grabbed_ = {};
            update();
            return;
        }
        panFrom_.reset();
        motion_->release(handTime(*event));
        // The rest comes after a pause; cameraRested() then takes the new scale and the point
        // edit's step.
        if (onWeb()) flight_.restLater();
    });
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded("a double click", [&] {
        if (event->button() != Qt::LeftButton) return;
        // Qt sends press, release, double click, release. The first release has already counted as
        // a click; clearing this keeps the second from being another.
        pressed_ = false;
        motion_->zoom(2, event->position());
    });
}

void MapView::wheelEvent(QWheelEvent* event) {
    guarded("a scroll", [&] {
        flight_.stop();
        const auto call =
            input::wheel(context(), event->position(), event->angleDelta(), event->pixelDelta());
        // Over the web tiles the map takes every scroll, under the panel too.
        if (!call && !onWeb()) {
            // An ignored wheel event passes on to the parent widget.
            event->ignore();
            return;
        }
        event->accept();
        // Any other call still uses up the scroll but is not carried out.
        if (call && (std::holds_alternative<ZoomBy>(*call) || std::holds_alternative<PanBy>(*call)))
            handle(*call);
    });
}

void MapView::leaveEvent(QEvent*) {
    guarded("leaving", [&] { handle(input::hover(context(), {}, false)); });
}

void MapView::contextMenuEvent(QContextMenuEvent* event) {
    if (!onWeb()) {
        event->ignore();
        return;
    }
    guarded("the menu", [&] {
        QMenu menu(this);
        menu.addAction(tr("Tile Server…"), this, &MapView::tileServerWanted);
        // exec() returns only when the menu has closed, so the menu can live on the stack.
        menu.exec(event->globalPos());
    });
}

// Works from the view at the pinch's start, with total as the whole factor since then, and keeps
// the ground under `at` in place. At scale 100 and total 2, a point 60 right of the anchor lies
// 0.6 from the centre; at 200 it would lie 0.3 away, so the centre moves 0.3 towards it. With
// total at 1, sliding the fingers moves nothing.
void MapView::pinch(double total, QPointF at, bool started, bool ended) {
    if (started || !pinchFrom_) pinchFrom_ = std::pair{camera_.center(), camera_.scale()};
    const auto [centre0, s0] = *pinchFrom_;
    // Clamped before the centre is worked out, so that both use the scale really set and the map
    // does not slide at the zoom limit.
    const double s1 = camera_.clampedScale(s0 * total);
    const QPointF a = camera_.anchor();
    camera_.setView({centre0.x() + (at.x() - a.x()) / s0 - (at.x() - a.x()) / s1,
                     centre0.y() - (at.y() - a.y()) / s0 + (at.y() - a.y()) / s1},
                    s1);
    if (ended) pinchFrom_.reset();
}

bool MapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && onWeb()) {
        guarded("a tooltip", [&] {
            const QPoint at = static_cast<QHelpEvent*>(event)->pos();
            // Without a preview, marks left from an earlier paint give no tip.
            const QString tip = scene_.preview ? webMarks_.tipAt(at) : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        });
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            guarded("a pinch", [&] {
                motion_->stop();
                flight_.stop();
                // The gesture's begin event is not used: an empty pinchFrom_ marks the first step.
                const bool started = !pinchFrom_;
                // Each native event carries only its own change, so the factors are multiplied:
                // two steps of 0.1 give 1.1, then 1.21.
                pinchTotal_ = started ? 1 + gesture->value() : pinchTotal_ * (1 + gesture->value());
                pinch(pinchTotal_, gesture->position(), started, false);
            });
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            // Native steps never pass ended to pinch(), so the start view is dropped here.
            // Otherwise the next pinch would go on from the old one.
            pinchFrom_.reset();
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinchGesture = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            guarded("a pinch", [&] {
                motion_->stop();
                flight_.stop();
                const QPointF at = mapFromGlobal(pinchGesture->centerPoint().toPoint());
                // Qt gives this factor as the total since the start, so nothing is multiplied up
                // here.
                pinch(pinchGesture->totalScaleFactor(), at,
                      pinchGesture->state() == Qt::GestureStarted,
                      pinchGesture->state() == Qt::GestureFinished ||
                          pinchGesture->state() == Qt::GestureCanceled);
            });
            return true;
        }
    }
    // The mouse, wheel and menu events reach their own handlers through this call.
    return QWidget::event(event);
}

}  // namespace pathwright::map
