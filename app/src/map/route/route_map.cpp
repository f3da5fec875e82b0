// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/route_map.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "async/background.h"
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

constexpr double mapPointsPerDegree = projection::worldMapPoints / 360;
constexpr int drawInDelayMs = 420;
constexpr int drawInStepMs = 17;
constexpr int focusMs = 900;

}  // namespace

RouteMap::RouteMap(web::TileNetwork& network, QWidget* parent)
    : QWidget(parent), ground_(network), motion_(std::make_unique<MapMotion>(camera_)) {
    setObjectName(QStringLiteral("routeMap"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
    connect(&camera_, &OfflineCamera::changed, this, [this] {
        update();
        rest_.start();
    });
    connect(motion_.get(), &MapMotion::moved, this, qOverload<>(&QWidget::update));
    linePicture_.setLanded(this, [this] { update(); });
    ground_.setChanged([this] { update(); });
    drawTimer_.setSingleShot(true);
    drawTimer_.setTimerType(Qt::PreciseTimer);
    connect(&drawTimer_, &QTimer::timeout, this, [this] {
        if (stepDrawIn()) drawTimer_.start(drawInStepMs);
    });
    focusMotion_.setStartValue(0.0);
    focusMotion_.setEndValue(1.0);
    focusMotion_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&focusMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const QPointF centre = flight_.from + (flight_.to - flight_.from) * t;
        const double scale = flight_.fromScale * std::pow(flight_.toScale / flight_.fromScale, t);
        const double s = scale * mapPointsPerDegree;
        const QPointF middle(width() / 2.0, height() / 2.0);
        const QPointF a = camera_.anchor();
        const QPointF p = projection::fromMapPoints(centre);
        camera_.setView({p.x() - (middle.x() - a.x()) / s, p.y() + (middle.y() - a.y()) / s}, s);
    });
    rest_.setSingleShot(true);
    rest_.setInterval(120);
    connect(&rest_, &QTimer::timeout, this, [this] {
        if (pressed_ || motion_->active() || focusMotion_.state() == QAbstractAnimation::Running) {
            rest_.start();
            return;
        }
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
    const bool sameLines =
        scene_.preview && scene.preview && scene_.preview->line == scene.preview->line &&
        scene_.preview->reference == scene.preview->reference &&
        scene_.preview->members.size() == scene.preview->members.size() &&
        std::equal(scene_.preview->members.begin(), scene_.preview->members.end(),
                   scene.preview->members.begin(),
                   [](const PreviewMember& a, const PreviewMember& b) { return a.line == b.line; });
    scene_ = std::move(scene);
    if (!sameLines) {
        auto lines = std::make_shared<Projected>();
        auto project = [&lines](const std::vector<Coordinate>& line) {
            std::vector<QPointF> out;
            out.reserve(line.size());
            for (const Coordinate& c : line) out.push_back(projection::project(c));
            LineDetail detail = LineDetail::unranked(std::move(out));
            if (!detail.empty()) {
                // By corners: a one-point line's empty rectangle still counts.
                const QRectF b = detail.bounds();
                QRectF& all = lines->bounds;
                all = lines->hasBounds ? QRectF(QPointF(std::min(all.left(), b.left()),
                                                        std::min(all.top(), b.top())),
                                                QPointF(std::max(all.right(), b.right()),
                                                        std::max(all.bottom(), b.bottom())))
                                       : b;
                lines->hasBounds = true;
            }
            return detail;
        };
        ++linesGeneration_;
        if (scene_.preview) {
            lines->line = project(scene_.preview->line);
            lines->reference = project(scene_.preview->reference);
            for (const PreviewMember& member : scene_.preview->members)
                lines->members.push_back(project(member.line));
        }
        projected_ = std::move(lines);
        if (scene_.preview) rankLines();
    }
    update();
}

void RouteMap::rankLines() {
    // Ranking a long line's points takes longer than a frame; until it is done every point is
    // stroked, and the draw-in waits longer than that before it starts. The ranked lines are
    // made there whole, as the pool may be stroking the unranked ones meanwhile.
    app::Background::run(
        this, "map: ranking the lines' points",
        [unranked = projected_] {
            auto ranked = std::make_shared<Projected>();
            ranked->bounds = unranked->bounds;
            ranked->hasBounds = unranked->hasBounds;
            ranked->line = LineDetail(unranked->line.points());
            ranked->reference = LineDetail(unranked->reference.points());
            ranked->members.reserve(unranked->members.size());
            for (const LineDetail& member : unranked->members)
                ranked->members.emplace_back(member.points());
            return std::shared_ptr<const Projected>(std::move(ranked));
        },
        [this, generation = linesGeneration_](
            app::Background::Value<std::shared_ptr<const Projected>> ranked) {
            if (!ranked || generation != linesGeneration_) return;
            projected_ = std::move(*ranked);
            update();
        });
}

void RouteMap::setInputState(InputView view) { input_ = view; }

void RouteMap::setPanelWidth(double width) {
    panelWidth_ = width;
    update();
}

void RouteMap::setCallHandler(std::function<void(const MapCall&)> handler) {
    callHandler_ = std::move(handler);
}

void RouteMap::setPointsEvery(std::function<int(double)> everyAt, std::function<int()> current,
                              std::function<void(int)> write) {
    everyAt_ = std::move(everyAt);
    everyNow_ = std::move(current);
    everyWrite_ = std::move(write);
}

bool RouteMap::hasGround(bool satellite) const { return ground_.hasGround(satellite); }

QString RouteMap::noTilesText() { return tr("NO MAP TILES · SET A TILE SERVER…"); }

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
    const QSizeF view = size().isEmpty() ? QSizeF(1300, 820) : QSizeF(size());
    setCameraFit(fit(mapRect, view), animated);
}

void RouteMap::setCameraFit(const Fit& target, bool animated) {
    if (!(target.pointsPerMapPoint > 0) || !std::isfinite(target.pointsPerMapPoint)) return;
    const QSizeF view = size().isEmpty() ? QSizeF(1300, 820) : QSizeF(size());
    const double s = camera_.scale();
    const QPointF middle(view.width() / 2, view.height() / 2);
    const QPointF nowCentre = projection::toMapPoints(camera_.projectedAt(middle));
    flight_ = {nowCentre, target.centre, s / mapPointsPerDegree, target.pointsPerMapPoint};
    focusMotion_.stop();
    motion_->stop();
    const int ms = animated ? look::Motion::duration(focusMs) : 0;
    if (ms == 0) {
        focusMotion_.setDuration(1);
        emit focusMotion_.valueChanged(1.0);
        rest_.start();
        return;
    }
    focusMotion_.setDuration(ms);
    focusMotion_.start();
}

void RouteMap::placeAtStart() {
    if (!startView_) {
        setCameraRect(startRegion(), false);
        return;
    }
    camera_.setView(startView_->first, camera_.clampedScale(startView_->second));
    rest_.start();
}

void RouteMap::finishFocus() {
    if (focusMotion_.state() != QAbstractAnimation::Running) return;
    focusMotion_.stop();
    emit focusMotion_.valueChanged(1.0);
}

void RouteMap::restNow() {
    if (!rest_.isActive()) return;
    rest_.stop();
    cameraRested();
    update();
}

void RouteMap::focus() {
    if (!scene_.preview) return;
    const auto rect = focusRect(*scene_.preview, width() > 0 ? width() : 1300, panelWidth_);
    const auto box = pointsBox(*scene_.preview);
    if (!rect || !box) return;
    // Framed for the height the map has once the graph band is in, and clear of the caption,
    // the notice and the buttons, so no end pin lies under them.
    const QSizeF whole = size().isEmpty() ? QSizeF(1300, 820) : QSizeF(size());
    const QSizeF view(whole.width(), std::min(whole.height(), cover_.bottom));
    const QRectF room = uncovered(
        QRectF(panelWidth_ + 14, 0, std::max(view.width() - panelWidth_ - 14, 1.0), view.height()),
        cover_.pieces, 0);
    setCameraFit(keepInside(fit(*rect, view), *box, view, room, 16), true);
}

void RouteMap::drawIn() {
    drawTimer_.stop();
    drawStep_ = -1;
    if (!scene_.preview) return;
    const int members = static_cast<int>(scene_.preview->members.size());
    drawSteps_ = DrawIn::steps(members);
    drawExponent_ = DrawIn::exponent(members);
    drawIn_.progress = 0;
    drawStep_ = 0;
    update();
    if (!look::Motion::enabled()) {
        while (stepDrawIn()) {
        }
        return;
    }
    // The growing line's layers are made on the pool while the draw-in waits to start.
    const QSize pixels = GrowingLine::pixelsFor(size(), devicePixelRatioF());
    if (!pixels.isEmpty() && !growingLine_.holds(pixels))
        app::Background::run(
            this, "map: readying the growing line",
            [pixels] { return GrowingLine::cleared(pixels); },
            [this](app::Background::Value<std::pair<QImage, QImage>> layers) {
                if (layers) growingLine_.adopt(std::move(*layers));
            });
    if (!pixels.isEmpty() && !scene_.preview->members.empty() && !grownMembers_.holds(pixels))
        app::Background::run(
            this, "map: readying the grown members",
            [pixels] { return GrowingLine::cleared(pixels).first; },
            [this](app::Background::Value<QImage> layer) {
                if (layer) grownMembers_.adopt(std::move(*layer));
            });
    drawTimer_.start(drawInDelayMs);
}

bool RouteMap::stepDrawIn() {
    if (drawStep_ < 0) return false;
    ++drawStep_;
    if (drawStep_ >= drawSteps_) {
        drawIn_.progress = 1;
        drawStep_ = -1;
        update();
        return false;
    }
    drawIn_.progress = DrawIn::at(drawStep_, drawSteps_, drawExponent_);
    update();
    return true;
}

bool RouteMap::cameraMoving() const {
    return pressed_ || motion_->active() || focusMotion_.state() == QAbstractAnimation::Running ||
           rest_.isActive();
}

void RouteMap::cameraRested() {
    const QRectF seen = camera_.visible(size());
    const CameraRest rest =
        input::cameraRest(width(), seen.width(), scene_.pointEditing.has_value(), everyAt_,
                          everyNow_ ? everyNow_() : 0);
    pointsPerDegree_ = rest.pointsPerDegree;
    if (rest.every && everyWrite_) everyWrite_(*rest.every);
}

std::optional<QPointF> RouteMap::viewPoint(Coordinate c) const {
    const QPointF p = camera_.place(c);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
    return p;
}

InputContext RouteMap::context() const {
    const QRectF area = rect();
    return InputContext{input_, scene_,
                        [this, area](QPointF at) -> std::optional<Coordinate> {
                            if (!area.contains(at)) return std::nullopt;
                            return camera_.coordinateAt(at);
                        },
                        [this](Coordinate c) { return viewPoint(c); }, marks_};
}

void RouteMap::handle(const MapCall& call) {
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
    if (!placed_ && !size().isEmpty()) {
        placed_ = true;
        placeAtStart();
    }
}

void RouteMap::showEvent(QShowEvent*) {
    camera_.layout(size(), 0);
    if (!placed_) {
        placed_ = true;
        placeAtStart();
    }
    // Only the first showing frames the preview; later ones keep where the user left it.
    if (!shown_) {
        shown_ = true;
        if (scene_.preview) focus();
    }
}

void RouteMap::mousePressEvent(QMouseEvent* event) {
    guarded("a press", [&] {
        if (event->button() != Qt::LeftButton) return;
        motion_->stop();
        focusMotion_.stop();
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
        grabbed_ = input::grab(context(), pressAt_);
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
            dragging_ = true;
            if (const auto call = input::markDragChanged(context(), grabbed_, at)) handle(*call);
            return;
        }
        if (!dragging_ && distance < 1) return;
        dragging_ = true;
        if (!panFrom_) panFrom_ = camera_.center();
        motion_->panSample(at, handTime(*event));
        const double s = camera_.scale();
        camera_.setCenter({panFrom_->x() - moved.x() / s, panFrom_->y() + moved.y() / s});
    });
}

void RouteMap::mouseReleaseEvent(QMouseEvent* event) {
    guarded("a release", [&] {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        if (!dragging_) {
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
            if (const auto call = input::markDragEnded(context(), grabbed_)) handle(*call);
            grabbed_ = {};
            update();
            return;
        }
        panFrom_.reset();
        motion_->release(handTime(*event));
        rest_.start();
    });
}

void RouteMap::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded("a double click", [&] {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = false;
        motion_->zoom(2, event->position());
    });
}

void RouteMap::wheelEvent(QWheelEvent* event) {
    guarded("a scroll", [&] {
        event->accept();
        focusMotion_.stop();
        const auto call =
            input::wheel(context(), event->position(), event->angleDelta(), event->pixelDelta());
        if (const auto* pan = call ? std::get_if<PanBy>(&*call) : nullptr) {
            motion_->stop();
            camera_.pan(pan->by);
        } else if (const auto* zoom = call ? std::get_if<ZoomBy>(&*call) : nullptr) {
            motion_->zoom(zoom->factor, zoom->at);
        }
    });
}

void RouteMap::leaveEvent(QEvent*) {
    guarded("leaving", [&] { handle(input::hover(context(), {}, false)); });
}

void RouteMap::contextMenuEvent(QContextMenuEvent* event) {
    guarded("the menu", [&] {
        QMenu menu(this);
        menu.addAction(tr("Tile Server…"), this, &RouteMap::tileServerWanted);
        menu.exec(event->globalPos());
    });
}

bool RouteMap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        guarded("a tooltip", [&] {
            const QPoint at = static_cast<QHelpEvent*>(event)->pos();
            QString tip;
            if (scene_.preview) {
                // The pins' names come from files: shown as plain text, never as markup.
                for (const auto& [hit, name] : pinTips_)
                    if (hit.contains(at)) tip = name.toHtmlEscaped();
                for (const auto& tag : marks_.tags)
                    if (tag.hit.contains(at)) tip = marks::EditTagMark::help();
            }
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        });
        return true;
    }
    return QWidget::event(event);
}

}  // namespace pathwright::map::route
