// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_view.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "log/app_log.h"
#include "map/map_text.h"
#include "map/map_tiles.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "map/route/route_framing.h"
#include "map/web/web_ground.h"
#include "map/web/web_tiles.h"
#include "map/world_outline.h"

namespace pathwright::map {
namespace {

const QColor outlineSea = QColor::fromRgbF(0.2f, 0.24f, 0.25f);
const QColor outlineLand = QColor::fromRgbF(0.45f, 0.38f, 0.27f);

// A view that has not been given its size yet is framed for the window's usual one.
QSizeF viewOr(QSize size) { return size.isEmpty() ? QSizeF(1300, 820) : QSizeF(size); }

}  // namespace

MapView::MapView(OfflineCamera& camera, QWidget* parent)
    : MapView(&camera, nullptr, nullptr, parent) {}

MapView::MapView(web::TileNetwork& network, QWidget* parent)
    : MapView(nullptr, std::make_unique<OfflineCamera>(), &network, parent) {
    setGround(MapGround::web);
}

MapView::MapView(OfflineCamera* camera, std::unique_ptr<OfflineCamera> own,
                 web::TileNetwork* network, QWidget* parent)
    : QWidget(parent),
      ownCamera_(std::move(own)),
      camera_(camera ? *camera : *ownCamera_),
      motion_(std::make_unique<MapMotion>(camera_)),
      webGround_(network ? std::make_unique<web::WebGround>(*network) : nullptr),
      lines_(*this),
      flight_(camera_, *this, [this] { return pressed_ || motion_->active(); }),
      outline_(WorldOutline::shared()) {
    setObjectName(QStringLiteral("offlineMap"));
    outlineGround_.layer().setOutline(outline_);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    clock_.start();
    connect(&camera_, &OfflineCamera::changed, this, [this] {
        update();
        // Over the web tiles the lines are stroked again and the point edit thinned at rest.
        if (onWeb()) flight_.restLater();
    });
    connect(motion_.get(), &MapMotion::moved, this, [this] {
        if (onWeb()) update();
    });
    for (GroundLayer* ground :
         std::initializer_list<GroundLayer*>{&outlineGround_, &garminGround_, webGround_.get()})
        if (ground) ground->setChanged([this] { update(); });
    connect(&camera_, &OfflineCamera::changed, &garminGround_.layer(),
            [this] { garminGround_.layer().viewChanged(camera_); });
    garminGround_.layer().viewChanged(camera_);
    connect(&lines_, &route::RouteLines::changed, this, qOverload<>(&QWidget::update));
    connect(&flight_, &route::CameraFlight::rested, this, [this] {
        if (!onWeb()) return;
        cameraRested();
        // At rest the lines are stroked and the tiles smoothed for the scale reached.
        update();
    });
}

MapView::~MapView() = default;

void MapView::setGround(MapGround ground) {
    if (ground == MapGround::web && !webGround_) return;
    if (ground == ground_) return;
    ground_ = ground;
    setObjectName(onWeb() ? QStringLiteral("routeMap") : QStringLiteral("offlineMap"));
    motion_->stop();
    flight_.stop();
    // The picture stays where it is while the camera takes the ground's layout.
    const QPointF was = camera_.anchor();
    camera_.layout(size(), layoutWidth());
    const QPointF moved = camera_.anchor() - was;
    if (!moved.isNull()) {
        const double s = camera_.scale();
        camera_.setCenter(
            {camera_.center().x() + moved.x() / s, camera_.center().y() - moved.y() / s});
    }
    if (onWeb())
        projectLines();
    else if (std::exchange(drawnStale_, false))
        drawn_.forgetScene();
    newPlaceAt_.reset();
    marks_ = {};
    webMarks_.clear();
    emit groundChanged();
    if (isVisible()) groundShown();
    update();
}

void MapView::setScene(MapScene scene) {
    // Only the ground shown compares the preview, which a point edit's hover sets anew on every
    // change over a track of any length; the other ground takes it afresh when it is laid.
    if (onWeb()) {
        if (!route::RouteLines::sameLines(scene_.preview, scene.preview)) linesStale_ = true;
        drawnStale_ = true;
    } else {
        drawn_.sceneChanged(scene_, scene);
        linesStale_ = true;
    }
    scene_ = std::move(scene);
    if (onWeb()) projectLines();
    update();
}

void MapView::projectLines() {
    if (!std::exchange(linesStale_, false)) return;
    lines_.project(scene_.preview);
}

void MapView::setPanelWidth(double width) {
    if (width == panelWidth_) return;
    panelWidth_ = width;
    if (!onWeb()) camera_.layout(size(), panelWidth_);
    update();
}

void MapView::setCover(MapCover cover) {
    if (cover == camera_.cover()) return;
    camera_.setCover(std::move(cover));
    if (onWeb() || !chip_.isEmpty()) update();
}

void MapView::setCallHandler(std::function<void(const MapCall&)> handler) {
    callHandler_ = std::move(handler);
}

void MapView::setPointsEvery(std::function<int(double)> everyAt, std::function<int()> current,
                             std::function<void(int)> write) {
    everyAt_ = std::move(everyAt);
    everyNow_ = std::move(current);
    everyWrite_ = std::move(write);
}

void MapView::setOutline(std::shared_ptr<const WorldOutline> outline) {
    outline_ = std::move(outline);
    outlineGround_.layer().setOutline(outline_);
    update();
}

void MapView::setTiles(MapTiles* tiles) {
    tiles_ = tiles;
    update();
}

void MapView::setChip(QString text) {
    if (text == chip_) return;
    chip_ = std::move(text);
    update();
}

void MapView::fitPreview() {
    motion_->stop();
    camera_.fit(scene_.preview);
}

void MapView::setSynchronousLayers(bool on) {
    outlineGround_.layer().setSynchronous(on);
    garminGround_.layer().setSynchronous(on);
}

void MapView::setNetwork(web::TileNetwork& network) {
    if (webGround_) return;
    webGround_ = std::make_unique<web::WebGround>(network);
    webGround_->setChanged([this] { update(); });
}

void MapView::setServers(web::TileServers servers) {
    if (webGround_ && webGround_->setServers(std::move(servers))) update();
}

const web::TileServers& MapView::servers() const {
    static const web::TileServers none;
    return webGround_ ? webGround_->servers() : none;
}

void MapView::setSatellite(bool on) {
    if (webGround_ && webGround_->setSatellite(on)) update();
}

bool MapView::satellite() const { return webGround_ && webGround_->satellite(); }

bool MapView::hasGround(bool satellite) const {
    return webGround_ && webGround_->hasGround(satellite);
}

QString MapView::noTilesText() { return tr("NO MAP TILES · SET A TILE SERVER…"); }

web::WebTiles* MapView::groundTiles() const { return webGround_ ? webGround_->ground() : nullptr; }

web::WebTiles* MapView::labelTiles() const { return webGround_ ? webGround_->labels() : nullptr; }

QString MapView::chip() const {
    if (!onWeb()) return chip_;
    const web::WebTiles* tiles = groundTiles();
    if (!tiles) return noTilesText();
    if (tiles->unreachable()) return tr("MAP TILES UNREACHABLE · ") + tiles->host();
    return {};
}

QRectF MapView::chipRect() const {
    return map::chipRect(chip(), size(), panelWidth_, camera_.cover().pieces);
}

QRectF MapView::visible() const { return camera_.visible(size()); }

bool MapView::cameraMoving() const {
    return pressed_ || motion_->active() || flight_.flying() || flight_.restPending();
}

void MapView::restNow() {
    if (flight_.restNow()) update();
}

void MapView::cameraRested() {
    const QRectF seen = camera_.visible(size());
    const CameraRest rest =
        input::cameraRest(width(), seen.width(), scene_.pointEditing.has_value(), everyAt_,
                          everyNow_ ? everyNow_() : 0);
    pointsPerDegree_ = rest.pointsPerDegree;
    if (rest.every && everyWrite_) everyWrite_(*rest.every);
}

void MapView::placeAtStart() {
    if (!startView_) {
        motion_->stop();
        flight_.fly(route::fit(route::startRegion(), viewOr(size())), false);
        return;
    }
    camera_.setView(startView_->first, camera_.clampedScale(startView_->second));
    flight_.restLater();
}

void MapView::focus() {
    if (!scene_.preview) return;
    const auto rect = route::focusRect(*scene_.preview, width() > 0 ? width() : 1300, panelWidth_);
    const auto box = route::pointsBox(*scene_.preview);
    if (!rect || !box) return;
    // Framed for the height the map has once the graph band is in, and clear of the caption,
    // the notice and the buttons, so no end pin lies under them.
    const MapCover& cover = camera_.cover();
    const QSizeF whole = viewOr(size());
    const QSizeF view(whole.width(), std::min(whole.height(), cover.bottom));
    const QRectF room = uncovered(
        QRectF(panelWidth_ + 14, 0, std::max(view.width() - panelWidth_ - 14, 1.0), view.height()),
        cover.pieces, 0);
    motion_->stop();
    flight_.fly(route::keepInside(route::fit(*rect, view), *box, view, room, 16), true);
}

void MapView::groundShown() {
    camera_.layout(size(), layoutWidth());
    if (!onWeb()) {
        camera_.fit(scene_.preview);
        fitUnplaced_ = !testAttribute(Qt::WA_Resized);
        return;
    }
    if (!webPlaced_) {
        webPlaced_ = true;
        placeAtStart();
    }
    // Only the first showing frames the preview; later ones keep where the user left it.
    if (!webShown_) {
        webShown_ = true;
        if (scene_.preview) focus();
    }
}

void MapView::draw(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (onWeb())
        drawWeb(painter, size);
    else
        drawDrawn(painter, size);
    drawChip(painter, map::chipRect(chip(), size, panelWidth_, camera_.cover().pieces), chip());
}

void MapView::drawDrawn(QPainter& painter, QSizeF size) {
    const double f = DrawnLayers::fade(camera_.kmPerPoint());
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A zoom's frames are frames of a moving map too: no smooth filter waits on them.
    const bool moving = motion_->active() || dragging_ || garminGround_.layer().zooming();
    const bool outlined = f > 0 && outline_;
    outlineGround_.setLook({tiles_ ? tiles_->water() : outlineSea,
                            tiles_ ? tiles_->land() : outlineLand, f, tiles_ != nullptr});
    // The Garmin map's land lies under the outline and its tiles over it; where no outline is
    // drawn only the land shows through the tiles, and a zoom's opaque picture of them hides the
    // ground whole.
    plainGround_.setLand(tiles_ ? std::optional<QColor>(tiles_->land()) : std::nullopt);
    garminGround_.setTiles(
        tiles_, tiles_ && !outlined ? std::optional<QColor>(tiles_->land()) : std::nullopt);
    paintGrounds(painter, {camera_, size, ratio, moving},
                 {&plainGround_, outlined ? &outlineGround_ : nullptr,
                  tiles_ ? &garminGround_ : nullptr, nullptr});
    drawn_.paint(
        painter,
        {camera_, size, ratio, panelWidth_, tiles_, outline_.get(), &garminGround_, newPlaceAt_},
        scene_);
}

void MapView::drawWeb(QPainter& painter, QSizeF size) {
    paintGrounds(painter, {camera_, size, devicePixelRatioF(), cameraMoving()},
                 {nullptr, nullptr, nullptr, webGround_.get()});
    webMarks_.clear();
    // With no preview the map shows nothing of its own, not even the saved places.
    if (!scene_.preview) return;
    painter.save();
    lines_.paint(painter, camera_, size, *scene_.preview, cameraMoving());
    // Marks stand over every line.
    webMarks_.paint(painter, camera_, size, scene_, lines_.growth(), newPlaceAt_);
    painter.restore();
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    try {
        draw(painter, size());
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("map: painting failed: ") + e.what());
    } catch (...) {
        kit::AppLog::error("map: painting failed");
    }
}

void MapView::resizeEvent(QResizeEvent*) {
    camera_.layout(size(), layoutWidth());
    if (onWeb()) {
        if (!webPlaced_ && !size().isEmpty()) {
            webPlaced_ = true;
            placeAtStart();
        }
        return;
    }
    // Shown before its parent placed it, the map framed the preview in a size it never had.
    if (std::exchange(fitUnplaced_, false)) camera_.fit(scene_.preview);
}

void MapView::showEvent(QShowEvent*) { groundShown(); }

}  // namespace pathwright::map
