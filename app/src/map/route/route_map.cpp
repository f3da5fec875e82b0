// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/route_map.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "log/app_log.h"
#include "look/motion.h"
#include "map/marks/map_marks.h"
#include "map/projection.h"
#include "map/web/web_tiles.h"

namespace pathwright::map::route {
namespace {

// No exception leaves an event handler: it is logged and the event dropped.
template <class F>
void guarded(const char* what, F&& f) {
    try {
        // What f changed before it threw stays changed; only the rest of the handler is skipped.
        f();
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("map: ") + what + " failed: " + e.what());
    } catch (...) {
        kit::AppLog::error(std::string("map: ") + what + " failed");
    }
}

// The hand's own time of an input event, when the platform gives one.
std::optional<double> handTime(const QInputEvent& event) {
    if (event.timestamp() == 0) return std::nullopt;
    return static_cast<double>(event.timestamp());
}
}  // namespace

// Wires the camera's two movers to it: motion_ for the hand's pans and zooms, flight_ for framing.
// The callback given to flight_ tells it whether a press or a motion is under way. Each camera
// change repaints and asks for a rest later, and the rest in turn runs cameraRested.
RouteMap::RouteMap(web::TileNetwork& network, QWidget* parent)
    : QWidget(parent),
      ground_(network),
      motion_(std::make_unique<MapMotion>(camera_)),
      lines_(*this),
      flight_(camera_, *this, [this] { return pressed_ || motion_->active(); }) {
    setObjectName(QStringLiteral("routeMap"));
    // Qt no longer clears the background before a paint, so drawing has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the hover and cursor
    // handling in mouseMoveEvent would not run.
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
    connect(&camera_, &OfflineCamera::changed, this, [this] {
        update();
        flight_.restLater();
    });
    connect(motion_.get(), &MapMotion::moved, this, qOverload<>(&QWidget::update));
    connect(&lines_, &RouteLines::changed, this, qOverload<>(&QWidget::update));
    ground_.setChanged([this] { update(); });
    connect(&flight_, &CameraFlight::rested, this, [this] {
        cameraRested();
        // At rest the lines are stroked and the tiles smoothed for the scale reached.
        update();
    });
}

RouteMap::~RouteMap() = default;

void RouteMap::setServers(web::TileServers servers) {
    if (ground_.setServers(std::move(servers))) update();
}

void RouteMap::setSatellite(bool on) {
    if (ground_.setSatellite(on)) update();
}

void RouteMap::setScene(MapScene scene) {
    // Compared before the move below replaces the old scene. Equal lines keep their projected and
    // ranked points, so a change of pins alone costs just a repaint. Two scenes without a preview
    // count as different.
    const bool sameLines = RouteLines::sameLines(scene_.preview, scene.preview);
    scene_ = std::move(scene);
    if (!sameLines) lines_.project(scene_.preview);
    update();
}

void RouteMap::setInputState(InputView view) { input_ = view; }

void RouteMap::setPanelWidth(double width) {
    panelWidth_ = width;
    update();
}

void RouteMap::setCallHandler(std::function<void(const MapCall&)> handler) {
    callHandler_ = std::move(handler);
}

// The three callbacks are used when the camera rests: everyAt goes into the calculation, current
// supplies the value in force, and write receives a new one if there is any.
void RouteMap::setPointsEvery(std::function<int(double)> everyAt, std::function<int()> current,
                              std::function<void(int)> write) {
    everyAt_ = std::move(everyAt);
    everyNow_ = std::move(current);
    everyWrite_ = std::move(write);
}

bool RouteMap::hasGround(bool satellite) const { return ground_.hasGround(satellite); }

QString RouteMap::noTilesText() { return tr("NO MAP TILES · SET A TILE SERVER…"); }

// An empty text means there is nothing to report; mouseReleaseEvent relies on that to decide
// whether a click in the badge's area counts.
QString RouteMap::badge() const {
    const web::WebTiles* tiles = ground_.ground();
    if (!tiles) return noTilesText();
    if (tiles->unreachable()) return tr("MAP TILES UNREACHABLE · ") + tiles->host();
    return {};
}

void RouteMap::setCover(MapCover cover) {
    if (cover == cover_) return;
    cover_ = std::move(cover);
    update();
}

void RouteMap::setCameraRect(const QRectF& mapRect, bool animated) {
    // Before the widget has a size, 1300 by 820 is assumed, so that the fit still gets a usable
    // scale.
    const QSizeF view = size().isEmpty() ? QSizeF(1300, 820) : QSizeF(size());
    setCameraFit(fit(mapRect, view), animated);
}

void RouteMap::setCameraFit(const Fit& target, bool animated) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // scales.
    if (!(target.pointsPerMapPoint > 0) || !std::isfinite(target.pointsPerMapPoint)) return;
    // A glide left running would move the camera against the flight.
    motion_->stop();
    flight_.fly(target, animated);
}

void RouteMap::placeAtStart() {
    if (!startView_) {
        setCameraRect(startRegion(), false);
        return;
    }
    // The stored scale is clamped first, as it may lie outside the range the camera allows.
    camera_.setView(startView_->first, camera_.clampedScale(startView_->second));
    flight_.restLater();
}

void RouteMap::finishFocus() { flight_.finish(); }

void RouteMap::restNow() {
    if (flight_.restNow()) update();
}

void RouteMap::focus() {
    if (!scene_.preview) return;
    // The rectangle sets the framing, while the box is what must stay visible; without either the
    // camera is left where it is.
    const auto rect = focusRect(*scene_.preview, width() > 0 ? width() : 1300, panelWidth_);
    const auto box = pointsBox(*scene_.preview);
    if (!rect || !box) return;
    // Framed for the height the map has once the graph band is in, and clear of the caption,
    // the notice and the buttons, so no end pin lies under them.
    const QSizeF whole = size().isEmpty() ? QSizeF(1300, 820) : QSizeF(size());
    const QSizeF view(whole.width(), std::min(whole.height(), cover_.bottom));
    // The room starts 14 points right of the panel: with a 350 panel in a 1300 view it spans 364
    // to 1300, and keepInside's pad of 16 narrows that to 380 to 1284. The width is held to at
    // least 1 when the panel fills the view.
    const QRectF room = uncovered(
        QRectF(panelWidth_ + 14, 0, std::max(view.width() - panelWidth_ - 14, 1.0), view.height()),
        cover_.pieces, 0);
    setCameraFit(keepInside(fit(*rect, view), *box, view, room, 16), true);
}

void RouteMap::drawIn() { lines_.drawIn(scene_.preview); }

bool RouteMap::stepDrawIn() { return lines_.stepDrawIn(); }

bool RouteMap::cameraMoving() const {
    // A pending rest still counts as moving, so the camera is not taken as settled between its
    // last change and the rest.
    return pressed_ || motion_->active() || flight_.flying() || flight_.restPending();
}

// Recomputes what depends on the scale only once the camera has settled, not on each frame of a
// pan or zoom. The writer is called only when the calculation yields a value.
void RouteMap::cameraRested() {
    const QRectF seen = camera_.visible(size());
    const CameraRest rest =
        input::cameraRest(width(), seen.width(), scene_.pointEditing.has_value(), everyAt_,
                          everyNow_ ? everyNow_() : 0);
    pointsPerDegree_ = rest.pointsPerDegree;
    if (rest.every && everyWrite_) everyWrite_(*rest.every);
}

// Built afresh for each event, because it captures the widget's current area and reads the camera
// through this. Points outside the widget give no coordinate, and coordinates that project to no
// finite point give no position, so callers must handle both.
InputContext RouteMap::context() const {
    const QRectF area = rect();
    return InputContext{input_, scene_,
                        [this, area](QPointF at) -> std::optional<Coordinate> {
                            if (!area.contains(at)) return std::nullopt;
                            return camera_.coordinateAt(at);
                        },
                        [this](Coordinate c) -> std::optional<QPointF> {
                            const QPointF p = camera_.place(c);
                            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
                            return p;
                        },
                        marks_.painted()};
}

void RouteMap::handle(const MapCall& call) {
    // The new place is kept here for painting and still passed on below, so the handler sees this
    // call like the others.
    if (const auto* at = std::get_if<SetNewPlaceAt>(&call)) {
        newPlaceAt_ = at->at;
        update();
    }
    if (callHandler_) callHandler_(call);
}

void RouteMap::handle(const std::vector<MapCall>& calls) {
    for (const MapCall& call : calls) handle(call);
}

void RouteMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    guarded("painting", [&] { draw(painter, size()); });
}

void RouteMap::resizeEvent(QResizeEvent*) {
    camera_.layout(size(), 0);
    // Places the camera once, at the first size that is not empty; later resizes keep the user's
    // view. The layout above comes first so that the placing works with the new size.
    if (!placed_ && !size().isEmpty()) {
        placed_ = true;
        placeAtStart();
    }
}

void RouteMap::showEvent(QShowEvent*) {
    camera_.layout(size(), 0);
    // Covers a widget shown before any usable resize. It precedes the focus below, which then
    // flies from a placed camera.
    if (!placed_) {
        placed_ = true;
        placeAtStart();
    }
    // Only the first showing frames the preview; later ones keep where the user left it.
    if (!shown_) {
        // Set even without a preview, so a preview that arrives later is not framed by a second
        // showing.
        shown_ = true;
        if (scene_.preview) focus();
    }
}

void RouteMap::mousePressEvent(QMouseEvent* event) {
    guarded("a press", [&] {
        if (event->button() != Qt::LeftButton) return;
        // The hand takes over at once: both movers stop before the press is recorded.
        motion_->stop();
        flight_.stop();
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
        // What lies under the press decides the whole gesture, a mark's drag or a pan, even if the
        // pointer later crosses other marks.
        grabbed_ = input::grab(context(), pressAt_);
        // The pan's starting centre is taken at its first real move, so a plain click sets none.
        panFrom_.reset();
        motion_->panSample(pressAt_, handTime(*event));
    });
}

void RouteMap::mouseMoveEvent(QMouseEvent* event) {
    guarded("a drag", [&] {
        const QPointF at = event->position();
        if (!pressed_) {
            handle(input::hover(context(), at, true));
            const MarkGrab over = input::grab(context(), at);
            setCursor(over.kind == MarkGrab::Kind::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
            return;
        }
        const QPointF moved = at - pressAt_;
        const double distance = std::hypot(moved.x(), moved.y());
        if (grabbed_.kind != MarkGrab::Kind::none) {
            // A mark's drag starts only after 10 points; less is a click.
            if (!dragging_ && distance < input::markDragDistance) return;
            // Once set, the drag goes on even if the pointer comes back within the starting
            // distance.
            dragging_ = true;
            if (const auto call = input::markDragChanged(context(), grabbed_, at)) handle(*call);
            return;
        }
        // Less than one point of jitter still counts as a click.
        if (!dragging_ && distance < 1) return;
        dragging_ = true;
        if (!panFrom_) panFrom_ = camera_.center();
        motion_->panSample(at, handTime(*event));
        const double s = camera_.scale();
        // Measured from the press and not from the last event, so rounding does not add up. The y
        // signs differ because projected y grows northward: at scale 50, a drag 100 right and 100
        // down moves the centre by -2 in x and +2 in y.
        camera_.setCenter({panFrom_->x() - moved.x() / s, panFrom_->y() + moved.y() / s});
    });
}

void RouteMap::mouseReleaseEvent(QMouseEvent* event) {
    guarded("a release", [&] {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        if (!dragging_) {
            // The badge is tested first, so a click on it does not also reach the map beneath.
            if (badgeRect(size()).contains(event->position()) && !badge().isEmpty()) {
                emit tileServerWanted();
                return;
            }
            if (const auto call = input::click(context(), event->position(),
                                               event->modifiers() & Qt::ShiftModifier))
                handle(*call);
            return;
        }
        dragging_ = false;
        if (grabbed_.kind != MarkGrab::Kind::none) {
            // The grab is read here and cleared only afterwards, as ending the drag needs to know
            // which mark was held.
            if (const auto call = input::markDragEnded(context(), grabbed_)) handle(*call);
            grabbed_ = {};
            update();
            return;
        }
        panFrom_.reset();
        // Hands the samples gathered since the press to motion_, with the release time. The rest
        // is asked for as well, since the press stopped any flight.
        motion_->release(handTime(*event));
        flight_.restLater();
    });
}

void RouteMap::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded("a double click", [&] {
        if (event->button() != Qt::LeftButton) return;
        // Qt sends this in place of the second press, and a release follows. With pressed_ false
        // that release returns early, so the second click is not handled as a click of its own.
        pressed_ = false;
        motion_->zoom(2, event->position());
    });
}

void RouteMap::wheelEvent(QWheelEvent* event) {
    guarded("a scroll", [&] {
        // Accepted even when no call results, so that the scroll does not travel on to a parent
        // widget.
        event->accept();
        flight_.stop();
        const auto call =
            input::wheel(context(), event->position(), event->angleDelta(), event->pixelDelta());
        if (const auto* pan = call ? std::get_if<PanBy>(&*call) : nullptr) {
            // A pan ends a running motion, but a zoom is handed to motion_ without stopping it
            // first.
            motion_->stop();
            camera_.pan(pan->by);
        } else if (const auto* zoom = call ? std::get_if<ZoomBy>(&*call) : nullptr) {
            motion_->zoom(zoom->factor, zoom->at);
        }
    });
}

void RouteMap::leaveEvent(QEvent*) {
    // The empty point carries no position; the false tells hover that the pointer is gone.
    guarded("leaving", [&] { handle(input::hover(context(), {}, false)); });
}

void RouteMap::contextMenuEvent(QContextMenuEvent* event) {
    guarded("the menu", [&] {
        QMenu menu(this);
        menu.addAction(tr("Tile Server…"), this, &RouteMap::tileServerWanted);
        // Blocks in its own event loop until the menu closes, so timers and repaints go on
        // meanwhile.
        menu.exec(event->globalPos());
    });
}

bool RouteMap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        guarded("a tooltip", [&] {
            const QPoint at = static_cast<QHelpEvent*>(event)->pos();
            const QString tip = scene_.preview ? marks_.tipAt(at) : QString();
            // Hiding explicitly removes a tip left from a mark the pointer has moved off.
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        });
        // The tooltip event is consumed even when no tip was found or the lookup threw.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace pathwright::map::route
