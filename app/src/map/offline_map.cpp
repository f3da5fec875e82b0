// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/offline_map.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "log/app_log.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "map/line_simplify.h"
#include "map/map_text.h"
#include "map/map_tiles.h"
#include "map/marks/place_glyph.h"
#include "map/offline_camera.h"

namespace pathwright::map {
namespace {

using look::Theme;

// When the hand made the event, in ms; none where the platform gives no time.
std::optional<double> eventTime(const QInputEvent& event) {
    // Paints the offline map and turns mouse, wheel and pinch events into camera moves and map
    // calls. A camera change or a new scene asks for a repaint, and draw then lays the grounds,
    // names, preview, marks and scale over each other in a fixed order. Events run inside guarded;
    // the input functions turn them into calls, and handle applies those to the camera or passes
    // them to the call handler. The scene's generation tells the preview caches when to start
    // afresh, and layout must precede a fit.
    if (event.timestamp() == 0) return std::nullopt;
    return static_cast<double>(event.timestamp());
}

const QColor outlineSea = QColor::fromRgbF(0.2f, 0.24f, 0.25f);
const QColor outlineLand = QColor::fromRgbF(0.45f, 0.38f, 0.27f);

QPen dashedInk() {
    QPen pen(Theme::ink(), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dash lengths count in pen widths, so 3 / 1.5 makes dashes and gaps of 3 points.
    pen.setDashPattern({3 / 1.5, 3 / 1.5});
    return pen;
}

// No exception may leave an event handler: a fault in a rule is logged and the event dropped.
template <class F>
void guarded(const char* what, F&& work) noexcept {
    try {
        work();
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("map: ") + what + " failed: " + e.what());
    } catch (...) {
        kit::AppLog::error(std::string("map: ") + what + " failed");
    }
}

bool samePreview(const std::optional<Preview>& a, const std::optional<Preview>& b) {
    // With one side missing they match only if both are.
    if (!a || !b) return a.has_value() == b.has_value();
    const auto samePins = [](const RoutePoint& x, const RoutePoint& y) {
        return x.coordinate == y.coordinate && x.kind == y.kind;
    };
    const auto sameMembers = [](const PreviewMember& x, const PreviewMember& y) {
        return x.id == y.id && x.name == y.name && x.line == y.line && x.lengthKm == y.lengthKm;
    };
    const auto sameTags = [](const MapEditTag& x, const MapEditTag& y) {
        return x.title == y.title && x.text == y.text && x.coordinate == y.coordinate &&
               x.handle == y.handle;
    };
    // A preview field that affects the drawing must be compared here; otherwise setScene keeps the
    // generation and the cached picture stays.
    return a->line == b->line && a->reference == b->reference && a->quiet == b->quiet &&
           a->faintMembers == b->faintMembers && a->fitPoints == b->fitPoints &&
           std::equal(a->pins.begin(), a->pins.end(), b->pins.begin(), b->pins.end(), samePins) &&
           std::equal(a->members.begin(), a->members.end(), b->members.begin(), b->members.end(),
                      sameMembers) &&
           std::equal(a->editTags.begin(), a->editTags.end(), b->editTags.begin(),
                      b->editTags.end(), sameTags);
}

}  // namespace

// The camera is held by reference and must outlive the widget; motion_ drives the same one.
OfflineMap::OfflineMap(OfflineCamera& camera, QWidget* parent)
    : QWidget(parent),
      camera_(camera),
      motion_(std::make_unique<MapMotion>(camera)),
      outline_(WorldOutline::shared()) {
    outlineGround_.layer().setOutline(outline_);
    // Without tracking, Qt sends moves only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Qt then does not clear the widget before painting, so the grounds in draw have to cover all
    // of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    clock_.start();
    connect(&camera_, &OfflineCamera::changed, this, qOverload<>(&QWidget::update));
    for (GroundLayer* ground : std::initializer_list<GroundLayer*>{&outlineGround_, &garminGround_})
        ground->setChanged([this] { update(); });
    connect(&camera_, &OfflineCamera::changed, &garminGround_.layer(),
            [this] { garminGround_.layer().viewChanged(camera_); });
    // The connection above reports only later changes, so the layer is told the starting view
    // here.
    garminGround_.layer().viewChanged(camera_);
}

OfflineMap::~OfflineMap() = default;

void OfflineMap::setScene(MapScene scene) {
    // The preview's simplified line and raster are kept while it stays the same: a point
    // edit's hover sets a new scene on every change, over a track of any length.
    if (!samePreview(scene.preview, scene_.preview)) ++sceneGeneration_;
    scene_ = std::move(scene);
    update();
}

// No repaint: the value is read when the next event builds its context.
void OfflineMap::setInputState(InputView view) { input_ = view; }

void OfflineMap::setPanelWidth(double width) {
    if (width == panelWidth_) return;
    panelWidth_ = width;
    // Layout moves the anchor without emitting a change, hence the explicit update below.
    camera_.layout(size(), panelWidth_);
    update();
}

void OfflineMap::setCover(MapCover cover) {
    camera_.setCover(std::move(cover));
    // The chip's place depends on the cover even when the camera's anchor does not move, so the
    // camera's own signal is not enough.
    if (!chip_.isEmpty()) update();
}

void OfflineMap::setChip(QString text) {
    if (text == chip_) return;
    chip_ = std::move(text);
    update();
}

QRectF OfflineMap::chipRect() const {
    // The same calculation as at the end of draw, so the area that takes the click is the one
    // painted.
    return map::chipRect(chip_, size(), panelWidth_, camera_.cover().pieces);
}

void OfflineMap::setOutline(std::shared_ptr<const WorldOutline> outline) {
    outline_ = std::move(outline);
    // The layer and outline_ must hold the same outline: draw tests the member and the layer does
    // the painting.
    outlineGround_.layer().setOutline(outline_);
    update();
}

void OfflineMap::setTiles(MapTiles* tiles) {
    // Only the pointer is kept, so the tiles must stay alive until another pointer or null is set.
    // Null means drawing the outline in its own colours.
    tiles_ = tiles;
    update();
}

void OfflineMap::fitPreview() {
    // A motion still running would carry the camera on from the fitted view.
    motion_->stop();
    camera_.fit(scene_.preview);
}

void OfflineMap::setCallHandler(std::function<void(const MapCall&)> handler) {
    callHandler_ = std::move(handler);
}

void OfflineMap::setSynchronousLayers(bool on) {
    outlineGround_.layer().setSynchronous(on);
    garminGround_.layer().setSynchronous(on);
}

Place OfflineMap::placeOf() const {
    // Reads the camera at each call, so a kept Place follows later moves; it must not outlive the
    // widget.
    return [this](Coordinate c) { return camera_.place(c); };
}

double OfflineMap::fade(double kmPerPoint) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(kmPerPoint > 0)) return 0;
    // Runs from 0 at 0.08 km per point to 1 at 0.8; 0.25 gives about 0.49.
    return std::clamp(std::log10(kmPerPoint / 0.08), 0.0, 1.0);
}

bool OfflineMap::drawnQuiet(const Preview& preview, const Place& place) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    bool any = false;
    auto take = [&](Coordinate c) {
        const QPointF p = place(c);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
        any = true;
    };
    for (const auto& c : preview.line) take(c);
    for (const auto& member : preview.members)
        for (const auto& c : member.line) take(c);
    for (const auto& pin : preview.pins) take(pin.coordinate);
    // Quiet means that line, members and pins together take up less than 60 points each way. A
    // preview with none of them is not quiet, and its reference line and fit points do not count.
    return any && maxX - minX < 60 && maxY - minY < 60;
}

const Preview& OfflineMap::drawnPreview(double tolerance) {
    // Callers must make sure the scene has a preview, as it is dereferenced here. The work is
    // repeated only for a new generation or tolerance, and the returned reference shows the new
    // content after the next such call.
    if (simplified_.generation != sceneGeneration_ || simplified_.tolerance != tolerance) {
        simplified_.preview = simplifiedPreview(*scene_.preview, tolerance);
        simplified_.generation = sceneGeneration_;
        simplified_.tolerance = tolerance;
    }
    return simplified_.preview;
}

void OfflineMap::draw(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double s = camera_.scale();
    const double f = fade(camera_.kmPerPoint());
    const double leftEdge = left();
    const QRectF visible = camera_.visible(size);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Place place = placeOf();
    // A zoom's frames are frames of a moving map too: no smooth filter waits on them.
    const bool moving = motion_->active() || dragging_ || garminGround_.layer().zooming();

    // Zoomed in to 0.08 km per point or closer the fade is 0, and the outline is left out
    // altogether.
    const bool outlined = f > 0 && outline_;
    outlineGround_.setLook({tiles_ ? tiles_->water() : outlineSea,
                            tiles_ ? tiles_->land() : outlineLand, f, tiles_ != nullptr});
    // The Garmin map's land lies under the outline and its tiles over it; where no outline is
    // drawn only the land shows through the tiles, and a zoom's opaque picture of them hides the
    // ground whole.
    plainGround_.setLand(tiles_ ? std::optional<QColor>(tiles_->land()) : std::nullopt);
    garminGround_.setTiles(
        tiles_, tiles_ && !outlined ? std::optional<QColor>(tiles_->land()) : std::nullopt);
    paintGrounds(
        painter, {camera_, size, ratio, moving},  // 1-4
        {&plainGround_, outlined ? &outlineGround_ : nullptr, tiles_ ? &garminGround_ : nullptr});
    const double webZoom = projection::zoomOfScale(s);
    const std::vector<MapTile>& tiles = garminGround_.listed();
    drawGrid(painter, size, visible);  // 5
    labelsDrawn_ = 0;
    // A fade of 0.3 is reached at about 0.16 km per point. With tiles loaded, outline labels also
    // stop at web zoom 5.
    if (f > 0.3 && outline_ && (!tiles_ || webZoom < 5))  // 6
        drawLabels(painter, *outline_, visible, f);
    // A zoom in only moves placed places apart: its frames draw the last pass's places again
    // while the scale has grown by less than a quarter, so the view still shows what was placed.
    if (tiles_ && !(garminGround_.layer().zoomingIn() && s < placedScale_ * 1.25 &&
                    tiles_->drawPlacesAgain(painter, place, leftEdge))) {
        // The names keep off the pins drawn over them, as a town under the start's A.
        std::vector<QRectF> pins;
        if (scene_.preview)
            for (const RoutePoint& pin : scene_.preview->pins) {
                const QPointF at = place(pin.coordinate);
                pins.emplace_back(at.x() - 14, at.y() - 14, 28, 28);
            }
        tiles_->drawPlaces(painter, tiles, webZoom, place, leftEdge, pins);  // 7
        // Set only after a full placing pass, so a zoom's growth is measured from there: places
        // laid out at scale 100 are drawn again until it reaches 125.
        placedScale_ = s;
    }
    drawFoundPlace(painter);  // 8
    if (scene_.preview) {     // 9
        // Half a device pixel off the line is never seen.
        const Preview& shown = drawnPreview(0.5 / (ratio * s));
        previewLayer_.draw(painter, camera_, size, static_cast<std::uint64_t>(sceneGeneration_),
                           PreviewLayer::bounds(shown, place), [&](QPainter& onto) {
                               if (drawnQuiet(shown, place) && !shown.quiet) {
                                   // The flag is set on a copy because shown refers to the cached
                                   // preview, which must keep the scene's own value.
                                   Preview quiet = shown;
                                   quiet.quiet = true;
                                   MapStandIn::drawPreview(onto, quiet, place);
                               } else {
                                   MapStandIn::drawPreview(onto, shown, place);
                               }
                           });
        drawEditTags(painter, scene_.preview->editTags, place);
    }
    if (scene_.lineDrag) drawLineDrag(painter, *scene_.lineDrag, place);  // 10
    drawPlaces(painter, size);                                            // 11
    // Both are needed: the scene says a place is awaited, and newPlaceAt_ holds the last position
    // given by a SetNewPlaceAt call.
    if (scene_.newPlaceWaiting && newPlaceAt_) {                          // 12
        const QPointF at = *newPlaceAt_;
        painter.setPen(dashedInk());
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(at.x() - 12, at.y() - 12, 24, 24));
        drawDarkTag(painter, {at.x() - 90, at.y() + 20}, tr("CLICK TO PUT THE PLACE HERE"), {});
    }
    if (scene_.pointEditing)  // 13
        drawPoints(painter, *scene_.pointEditing, scene_.shownPoints, scene_.chosenWords,
                   scene_.hoverWords, size, place);
    drawGraphPointer(painter, size);  // 14
    // The Garmin map's land and water are light: a paper bar on them has no readable length.
    const bool light = tiles_ && tiles_->land().lightnessF() > 0.5;
    // The inverse of kilometres per point is points per kilometre.
    MapStandIn::drawScale(painter, {leftEdge + 32, h - 46}, 1 / camera_.kmPerPoint(),  // 15
                          w - leftEdge, light);
    drawChip(painter, map::chipRect(chip_, size, panelWidth_, camera_.cover().pieces), chip_);
}

void OfflineMap::drawFoundPlace(QPainter& painter) {
    if (!scene_.placeFocus) return;
    const QPointF at = camera_.place(*scene_.placeFocus);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::signal(), 3));
    painter.drawEllipse(at, 13, 13);
    painter.setPen(QPen(Theme::withAlpha(Theme::paper(), 0.9f), 1.5));
    painter.drawEllipse(at, 16, 16);
}

void OfflineMap::drawPlaces(QPainter& painter, QSizeF size) {
    // The margin keeps a mark whose middle lies just outside the view but whose square still
    // reaches into it.
    const QRectF reach = QRectF(QPointF(0, 0), size).adjusted(-40, -40, 40, 40);
    struct Drawn {
        const SavedPlace* place;
        QPointF at;
        bool dragged;
        bool marked;
        QRectF square;
    };
    std::vector<Drawn> drawn;
    std::vector<QRectF> squares, names;
    std::vector<bool> first;
    for (const SavedPlace& place : scene_.places) {
        const bool dragged = scene_.placeDrag && scene_.placeDrag->id == place.id;
        // A place being dragged is drawn under the pointer's position, while its stored position
        // stays in place.at.
        const QPointF at = camera_.place(dragged ? scene_.placeDrag->at : place.at);
        if (!reach.contains(at)) continue;
        const bool marked = place.id == scene_.openPlaceId || dragged;
        const double side = marked ? 28 : 24;
        const QRectF square(at.x() - side / 2, at.y() - side / 2, side, side);
        const QSizeF name = MapText(place.name, MapFace::avenirDemiBold, 11.5).size({400, 30});
        // All four lists get one entry for each place within reach, so an index means the same
        // place in each. Places skipped above must not add to just some of them.
        drawn.push_back({&place, at, dragged, marked, square});
        squares.push_back(square.adjusted(-1.5, -1.5, 1.5, 1.5));
        names.push_back(
            QRectF(square.right() + 6, at.y() - name.height() / 2, name.width(), name.height()));
        first.push_back(marked);
    }
    // Places close together (all of them, zoomed out to the world) keep their marks; a name
    // that would lie over another's is left out, the open place's never.
    const std::vector<bool> named = labelsClear(squares, names, first);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        if (d.dragged) {
            // The dashed square marks where the place is still stored while its mark is being
            // dragged.
            const QPointF stored = camera_.place(d.place->at);
            painter.setPen(dashedInk());
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(stored.x() - 12, stored.y() - 12, 24, 24));
        }
        const QRectF& square = d.square;
        painter.fillRect(square.adjusted(-1.5, -1.5, 1.5, 1.5), Theme::paper());
        painter.fillRect(square, d.marked ? Theme::signal() : Theme::ink());
        // A square of 24 leaves a glyph of 24 - 2 * 5.76 = 12.48.
        const double inset = square.width() * 0.24;
        look::paintSymbol(painter, places::PlaceGlyph::name(d.place->symbol),
                          square.adjusted(inset, inset, -inset, -inset), Theme::paper());
        if (named[i])
            MapText(d.place->name, MapFace::avenirDemiBold, 11.5)
                .drawLeftMiddle(painter, {square.right() + 6, d.at.y()}, Theme::ink());
    }
    // Keeps the rectangles of the names painted in this pass, replacing those of the last.
    namesDrawn_.clear();
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (named[i]) namesDrawn_.push_back(names[i]);
}

void OfflineMap::drawGraphPointer(QPainter& painter, QSizeF size) {
    const GraphSample* sample = scene_.graphPointed();
    if (!sample) return;
    const QPointF p = camera_.place({sample->lat, sample->lon});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::paper());
    painter.drawEllipse(p, 8, 8);
    painter.setPen(QPen(Theme::ink(), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(p, 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink());
    painter.drawEllipse(p, 2.5, 2.5);
    const QString second = scene_.graphSpeed ? sample->speedText : sample->heightText;
    const double width = darkTagWidth(sample->kmText, second);
    double x = p.x() + 14;
    // A tag that would pass the right edge goes to the left of the point: with the point at 780, a
    // width of 100 and a view of 800, it starts at 678 and ends 2 points before the point. It does
    // not start left of 0.
    if (x + width > size.width()) x = std::max(0.0, p.x() + 14 - width - 16);
    drawDarkTag(painter, {x, p.y() - 11}, sample->kmText, second);
}

// Input ------------------------------------------------------------------------------------

PaintedMarks OfflineMap::marksOf(const MapScene& scene, const Place& place) {
    // Boxes of the reach each mark has on this map: a place 14 points about its middle, the
    // line's handle 12, a point 10, a change tag's handle 16. Boxes of places and tags can
    // overlap (a loop's START and END): the first of them is listed last, on top, and wins.
    const auto box = [](QPointF at, double reach) {
        return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach);
    };
    PaintedMarks marks;
    for (auto saved = scene.places.rbegin(); saved != scene.places.rend(); ++saved) {
        // The box follows the drag, as the painted mark does.
        const bool dragged = scene.placeDrag && scene.placeDrag->id == saved->id;
        marks.places.push_back(
            {saved->id, box(place(dragged ? scene.placeDrag->at : saved->at), 14)});
    }
    if (scene.lineDrag) marks.lineHandle = box(place(scene.lineDrag->at), 12);
    if (const auto& edit = scene.pointEditing) {
        const int count = static_cast<int>(edit->points.size());
        for (const int i : scene.shownPoints) {
            // The shown indices are a list of their own and may not match the points, so those out
            // of range are passed over.
            if (i < 0 || i >= count) continue;
            const bool dragged = edit->dragging && edit->dragging->index == i;
            marks.points.push_back(
                {i, box(place(dragged ? edit->dragging->at : edit->points[std::size_t(i)]), 10)});
        }
    }
    if (scene.preview)
        for (auto tag = scene.preview->editTags.rbegin(); tag != scene.preview->editTags.rend();
             ++tag)
            if (tag->handle) marks.tags.push_back({*tag->handle, box(place(tag->coordinate), 16)});
    return marks;
}

InputContext OfflineMap::context(bool withMarks) {
    // Only a press and a click look at the marks: a pointer move over thousands of points
    // places none of them.
    if (withMarks)
        marks_ = marksOf(scene_, placeOf());
    else
        marks_ = {};
    const QRectF area = rect();
    // The first function gives no coordinate for a position outside the widget, and the second no
    // position when the projection is not finite, so the input rules have to handle both cases.
    return InputContext{input_,
                        scene_,
                        [this, area](QPointF at) -> std::optional<Coordinate> {
                            if (!area.contains(at)) return std::nullopt;
                            return camera_.coordinateAt(at);
                        },
                        [this](Coordinate c) -> std::optional<QPointF> {
                            const QPointF p = camera_.place(c);
                            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
                            return p;
                        },
                        marks_,
                        left(),
                        tiles_};
}

void OfflineMap::handle(const MapCall& call) {
    // Zooms and pans end here and do not reach the call handler. A SetNewPlaceAt is both
    // remembered for drawing and passed on, like all remaining calls.
    if (const auto* zoom = std::get_if<ZoomBy>(&call)) {
        motion_->zoom(zoom->factor, zoom->at);
        return;
    }
    if (const auto* pan = std::get_if<PanBy>(&call)) {
        motion_->stop();
        camera_.pan(pan->by);
        return;
    }
    if (const auto* at = std::get_if<SetNewPlaceAt>(&call)) {
        newPlaceAt_ = at->at;
        update();
    }
    if (callHandler_) callHandler_(call);
}

void OfflineMap::handle(const std::vector<MapCall>& calls) {
    for (const MapCall& call : calls) handle(call);
}

void OfflineMap::mousePressEvent(QMouseEvent* event) {
    guarded("a press", [&] {
        if (event->button() != Qt::LeftButton) return;
        // A press catches the map: a motion under way stops before the marks are measured, so the
        // grab sees the view as it stands.
        motion_->stop();
        pressed_ = true;
        dragging_ = false;
        pressAt_ = event->position();
        // What the press takes hold of is settled here for the whole drag, even if the pointer
        // later crosses other marks.
        grabbed_ = input::grab(context(true), pressAt_);
        // Stays empty until the press turns into a pan; the centre at that moment becomes its
        // starting point.
        panFrom_.reset();
        motion_->panSample(pressAt_, eventTime(*event));
    });
}

void OfflineMap::mouseMoveEvent(QMouseEvent* event) {
    guarded("a drag", [&] {
        const QPointF at = event->position();
        if (!pressed_) {
            // No press is held, so the move only updates what lies under the pointer.
            handle(input::hover(context(), at, true));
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
        dragging_ = true;
        if (!panFrom_) panFrom_ = camera_.center();
        motion_->panSample(at, eventTime(*event));
        const double s = camera_.scale();
        // Places the centre from the pan's start by the whole distance: 10 points right at scale 2
        // puts it 5 west of panFrom_.
        camera_.setCenter({panFrom_->x() - moved.x() / s, panFrom_->y() + moved.y() / s});
    });
}

void OfflineMap::mouseReleaseEvent(QMouseEvent* event) {
    guarded("a release", [&] {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        if (!dragging_) {
            // The chip lies on top of everything, so it takes the click before any mark or the map
            // below it.
            if (!chip_.isEmpty() && chipRect().contains(event->position())) {
                emit chipClicked();
                return;
            }
            // A press that did not become a drag is a click, and the marks are built anew for it
            // because moves leave them empty.
            if (const auto call = input::click(context(true), event->position(),
                                               event->modifiers() & Qt::ShiftModifier))
                handle(*call);
            return;
        }
        dragging_ = false;
        if (grabbed_.kind != MarkGrab::Kind::none) {
            // The rule needs the grabbed mark, so it is cleared only afterwards.
            if (const auto call = input::markDragEnded(context(), grabbed_)) handle(*call);
            grabbed_ = {};
            update();
            return;
        }
        panFrom_.reset();
        motion_->release(eventTime(*event));
    });
}

void OfflineMap::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded("a double click", [&] {
        if (event->button() != Qt::LeftButton) return;
        // Qt sends another release after a double click; with the press cleared, that release
        // returns early and does not count as a second click.
        pressed_ = false;
        motion_->zoom(2, event->position());
    });
}

void OfflineMap::wheelEvent(QWheelEvent* event) {
    guarded("a scroll", [&] {
        const auto call =
            input::wheel(context(), event->position(), event->angleDelta(), event->pixelDelta());
        if (!call) {
            // An event without a call goes on to the parent widget, which may scroll with it.
            event->ignore();
            return;
        }
        event->accept();
        handle(*call);
    });
}

void OfflineMap::leaveEvent(QEvent*) {
    guarded("leaving", [&] { handle(input::hover(context(), {}, false)); });
}

void OfflineMap::pinch(double total, QPointF at, bool started, bool ended) {
    // Also starts from the current view when no start was reported.
    if (started || !pinchFrom_) pinchFrom_ = std::pair{camera_.center(), camera_.scale()};
    const auto [centre0, s0] = *pinchFrom_;
    // Scales the view the pinch began with by the total factor, so steps do not pile up errors.
    // From scale 2 a total of 1.5 gives 3, and fingers 60 points right of the anchor move the
    // centre 30 - 20 = 10 east.
    const double s1 = camera_.clampedScale(s0 * total);
    const QPointF a = camera_.anchor();
    camera_.setView({centre0.x() + (at.x() - a.x()) / s0 - (at.x() - a.x()) / s1,
                     centre0.y() - (at.y() - a.y()) / s0 + (at.y() - a.y()) / s1},
                    s1);
    if (ended) pinchFrom_.reset();
}

bool OfflineMap::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            guarded("a pinch", [&] {
                motion_->stop();
                const bool started = !pinchFrom_;
                // Native events carry only the change since the last one, so the factors are
                // multiplied up: two steps of 0.1 give 1.1 * 1.1 = 1.21. The first event after an
                // ended pinch starts the product again.
                pinchTotal_ = started ? 1 + gesture->value() : pinchTotal_ * (1 + gesture->value());
                pinch(pinchTotal_, gesture->position(), started, false);
            });
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            // Forgetting the start is what makes the next zoom event begin a new pinch.
            pinchFrom_.reset();
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinchGesture = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            guarded("a pinch", [&] {
                motion_->stop();
                // The gesture gives its centre in screen coordinates, while pinch works in the
                // widget's. Its scale factor is already the total, so nothing is multiplied up
                // here.
                const QPointF at = mapFromGlobal(pinchGesture->centerPoint().toPoint());
                pinch(pinchGesture->totalScaleFactor(), at,
                      pinchGesture->state() == Qt::GestureStarted,
                      pinchGesture->state() == Qt::GestureFinished ||
                          pinchGesture->state() == Qt::GestureCanceled);
            });
            return true;
        }
    }
    // Everything else, mouse and paint events included, reaches its handler through the base
    // class.
    return QWidget::event(event);
}

void OfflineMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    guarded("painting", [&] { draw(painter, size()); });
}

void OfflineMap::resizeEvent(QResizeEvent*) {
    // The fit below uses the area that layout sets, so the new size has to go in first.
    camera_.layout(size(), panelWidth_);
    // Shown before its parent placed it, the map framed the preview in a size it never had.
    if (std::exchange(fitUnplaced_, false)) camera_.fit(scene_.preview);
}

void OfflineMap::showEvent(QShowEvent*) {
    camera_.layout(size(), panelWidth_);
    camera_.fit(scene_.preview);
    // Without an explicit size so far, the fit above used a provisional one; the flag makes the
    // next resize fit once more, and only that one.
    fitUnplaced_ = !testAttribute(Qt::WA_Resized);
}

}  // namespace pathwright::map
