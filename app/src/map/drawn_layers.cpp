// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/drawn_layers.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/symbols.h"
#include "look/theme.h"
#include "map/drawn_grounds.h"
#include "map/line_simplify.h"
#include "map/map_stand_in.h"
#include "map/map_text.h"
#include "map/map_tiles.h"
#include "map/marks/place_glyph.h"
#include "map/offline_camera.h"
#include "map/world_outline.h"

namespace pathwright::map {
namespace {

using look::Theme;

// Paints what lies over the map's grounds, in the fixed order that paint calls it, so later steps
// cover earlier ones. Two things are kept between frames for the selection: its simplified lines
// and its picture, both tied to a generation number that sceneChanged raises when the preview
// differs. Place names also carry over from one frame to the next during a zoom in. Apart from
// painting, marksOf works out from the same scene the boxes in which marks take presses, so a
// change to where a mark is drawn has to be made there too.
QPen dashedInk() {
    QPen pen(Theme::ink(), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt counts dashes in pen widths, so 3 / 1.5 = 2 widths of a 1.5 point pen make dashes and
    // gaps of 3 points.
    pen.setDashPattern({3 / 1.5, 3 / 1.5});
    return pen;
}

// Compares by content, as a new scene can carry an equal preview. Two absent previews are the
// same, and one absent differs from one present. The four-iterator std::equal also compares
// lengths, so an added or removed pin counts as a change. A new field of Preview that affects the
// drawing has to be added here, or the old picture stays up.
bool samePreview(const std::optional<Preview>& a, const std::optional<Preview>& b) {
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
    return a->line == b->line && a->reference == b->reference && a->quiet == b->quiet &&
           a->faintMembers == b->faintMembers && a->fitPoints == b->fitPoints &&
           std::equal(a->pins.begin(), a->pins.end(), b->pins.begin(), b->pins.end(), samePins) &&
           std::equal(a->members.begin(), a->members.end(), b->members.begin(), b->members.end(),
                      sameMembers) &&
           std::equal(a->editTags.begin(), a->editTags.end(), b->editTags.begin(),
                      b->editTags.end(), sameTags);
}

}  // namespace

void DrawnLayers::sceneChanged(const MapScene& was, const MapScene& now) {
    // A raised generation makes both the simplified lines and the preview layer's picture out of
    // date; an equal preview leaves both in use.
    if (!samePreview(now.preview, was.preview)) ++sceneGeneration_;
}

double DrawnLayers::fade(double kmPerPoint) {
    // Written as a negated test so that NaN gives 0 too, along with zero and negative values.
    if (!(kmPerPoint > 0)) return 0;
    // Grows with the logarithm of the scale: 0.08 km per point or less gives 0, about 0.25 gives
    // 0.5, and 0.8 or more gives 1.
    return std::clamp(std::log10(kmPerPoint / 0.08), 0.0, 1.0);
}

bool DrawnLayers::drawnQuiet(const Preview& preview, const Place& place) {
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
    // Without the check on any, an empty preview would count as quiet, as its extent comes out as
    // minus infinity. An extent of 59 by 59 points is quiet, one of 60 by 10 is not.
    return any && maxX - minX < 60 && maxY - minY < 60;
}

// The scene must have a preview, which is read without a test. The result refers to the kept copy
// and holds until the next call that simplifies afresh.
const Preview& DrawnLayers::drawnPreview(const MapScene& scene, double tolerance) {
    // The tolerance depends on scale and pixel ratio alone, so panning reuses the lines while a
    // zoom simplifies them again. The kept generation starts at -1, which never matches, so the
    // first call fills the copy.
    if (simplified_.generation != sceneGeneration_ || simplified_.tolerance != tolerance) {
        simplified_.preview = simplifiedPreview(*scene.preview, tolerance);
        simplified_.generation = sceneGeneration_;
        simplified_.tolerance = tolerance;
    }
    return simplified_.preview;
}

void DrawnLayers::paint(QPainter& painter, const Frame& frame, const MapScene& scene) {
    const OfflineCamera& camera = frame.camera;
    MapTiles* const garminTiles = frame.tiles;
    const QSizeF size = frame.size;
    const double w = size.width(), h = size.height();
    const double s = camera.scale();
    const double f = fade(camera.kmPerPoint());
    const double leftEdge = frame.left();
    const QRectF visible = camera.visible(size);
    const double ratio = frame.ratio;
    const Place place = [&camera](Coordinate c) { return camera.place(c); };
    const double webZoom = projection::zoomOfScale(s);
    // The frame's garmin is read without a test, so it has to be set even when no Garmin tiles are
    // drawn.
    const std::vector<MapTile>& tiles = frame.garmin->listed();
    drawGrid(painter, frame, visible);  // 5
    // Reset before the test below, so a frame that skips the names reports 0. Names need a fade
    // above 0.3, about 0.16 km per point, and over Garmin tiles also a web zoom below 5.
    labelsDrawn_ = 0;
    if (f > 0.3 && frame.outline && (!garminTiles || webZoom < 5))  // 6
        drawLabels(painter, frame, *frame.outline, visible, f);
    // A zoom in only moves placed places apart: its frames draw the last pass's places again
    // while the scale has grown by less than a quarter, so the view still shows what was placed.
    if (garminTiles && !(frame.garmin->layer().zoomingIn() && s < placedScale_ * 1.25 &&
                         garminTiles->drawPlacesAgain(painter, place, leftEdge))) {
        // The names keep off the pins drawn over them, as a town under the start's A.
        std::vector<QRectF> pins;
        if (scene.preview)
            for (const RoutePoint& pin : scene.preview->pins) {
                const QPointF at = place(pin.coordinate);
                pins.emplace_back(at.x() - 14, at.y() - 14, 28, 28);
            }
        garminTiles->drawPlaces(painter, tiles, webZoom, place, leftEdge, pins);  // 7
        // Set only after a full placing, so growth is measured from there and not from the frame
        // before: names placed at scale 100 are drawn again up to just under 125. A zoom out, or a
        // redraw that returns false, places them anew.
        placedScale_ = s;
    }
    drawFoundPlace(painter, frame, scene);  // 8
    if (scene.preview) {                    // 9
        // Half a device pixel off the line is never seen.
        const Preview& shown = drawnPreview(scene, 0.5 / (ratio * s));
        // The generation tells the layer whether its picture still shows this preview; the
        // callback draws the preview when the layer needs it drawn.
        previewLayer_.draw(painter, camera, size, static_cast<std::uint64_t>(sceneGeneration_),
                           PreviewLayer::bounds(shown, place), [&](QPainter& onto) {
                               if (drawnQuiet(shown, place) && !shown.quiet) {
                                   // The flag is set on a copy, since shown refers to the
                                   // simplified preview that later frames reuse.
                                   Preview quiet = shown;
                                   quiet.quiet = true;
                                   MapStandIn::drawPreview(onto, quiet, place);
                               } else {
                                   MapStandIn::drawPreview(onto, shown, place);
                               }
                           });
        // Tags are painted straight onto the map after the layer's picture, so they lie over the
        // selection's lines.
        drawEditTags(painter, scene.preview->editTags, place);
    }
    if (scene.lineDrag) drawLineDrag(painter, *scene.lineDrag, place);  // 10
    drawPlaces(painter, frame, scene);                                  // 11
    // Both are needed: the scene says that a place is waiting, the frame where it would go.
    if (scene.newPlaceWaiting && frame.newPlaceAt) {                    // 12
        const QPointF at = *frame.newPlaceAt;
        painter.setPen(dashedInk());
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(at.x() - 12, at.y() - 12, 24, 24));
        drawDarkTag(painter, {at.x() - 90, at.y() + 20}, QObject::tr("CLICK TO PUT THE PLACE HERE"),
                    {});
    }
    if (scene.pointEditing)  // 13
        drawPoints(painter, *scene.pointEditing, scene.shownPoints, scene.chosenWords,
                   scene.hoverWords, size, place);
    drawGraphPointer(painter, frame, scene);  // 14
    // The Garmin map's land and water are light: a paper bar on them has no readable length.
    const bool light = garminTiles && garminTiles->land().lightnessF() > 0.5;
    MapStandIn::drawScale(painter, {leftEdge + 32, h - 46}, 1 / camera.kmPerPoint(),  // 15
                          w - leftEdge, light);
}

void DrawnLayers::drawFoundPlace(QPainter& painter, const Frame& frame, const MapScene& scene) {
    const OfflineCamera& camera = frame.camera;
    if (!scene.placeFocus) return;
    const QPointF at = camera.place(*scene.placeFocus);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::signal(), 3));
    // At 3 points wide this ring spans radii 11.5 to 14.5. The paper ring, 1.5 wide at radius 16,
    // starts at 15.25, so a thin gap shows between them.
    painter.drawEllipse(at, 13, 13);
    painter.setPen(QPen(Theme::withAlpha(Theme::paper(), 0.9f), 1.5));
    painter.drawEllipse(at, 16, 16);
}

// Works in two passes: the first gathers the places in reach with their squares and name boxes,
// the second paints them once labelsClear has chosen the names. The lists are filled together, one
// entry for each place kept, so one index serves them all; a skip between the pushes would give
// names to the wrong places.
void DrawnLayers::drawPlaces(QPainter& painter, const Frame& frame, const MapScene& scene) {
    const OfflineCamera& camera = frame.camera;
    const QSizeF size = frame.size;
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
    for (const SavedPlace& place : scene.places) {
        const bool dragged = scene.placeDrag && scene.placeDrag->id == place.id;
        const QPointF at = camera.place(dragged ? scene.placeDrag->at : place.at);
        // The test is on the place's middle, so 40 points of slack keep a mark that is only partly
        // in view, and a name that reaches in from the left edge.
        if (!reach.contains(at)) continue;
        const bool marked = place.id == scene.openPlaceId || dragged;
        const double side = marked ? 28 : 24;
        const QRectF square(at.x() - side / 2, at.y() - side / 2, side, side);
        // Measured with the same face and size as the name is drawn with below; the two must
        // change together, or the boxes checked for overlap no longer match the text.
        const QSizeF name = MapText(place.name, MapFace::avenirDemiBold, 11.5).size({400, 30});
        drawn.push_back({&place, at, dragged, marked, square});
        // Grown by the paper border painted around the square, so names keep clear of the border
        // too.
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
            // While a place is dragged, a dashed square stays at its stored position and the solid
            // mark follows the drag.
            const QPointF stored = camera.place(d.place->at);
            painter.setPen(dashedInk());
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(stored.x() - 12, stored.y() - 12, 24, 24));
        }
        const QRectF& square = d.square;
        painter.fillRect(square.adjusted(-1.5, -1.5, 1.5, 1.5), Theme::paper());
        painter.fillRect(square, d.marked ? Theme::signal() : Theme::ink());
        // A 24 point square is inset by 5.76 on each side, which leaves 12.48 points for the
        // symbol; the marked square of 28 leaves 14.56.
        const double inset = square.width() * 0.24;
        look::paintSymbol(painter, places::PlaceGlyph::name(d.place->symbol),
                          square.adjusted(inset, inset, -inset, -inset), Theme::paper());
        if (named[i])
            MapText(d.place->name, MapFace::avenirDemiBold, 11.5)
                .drawLeftMiddle(painter, {square.right() + 6, d.at.y()}, Theme::ink());
    }
    // Rebuilt on each paint, so the boxes describe the last frame and leave out the names that
    // gave way.
    namesDrawn_.clear();
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (named[i]) namesDrawn_.push_back(names[i]);
}

void DrawnLayers::drawGraphPointer(QPainter& painter, const Frame& frame, const MapScene& scene) {
    const QSizeF size = frame.size;
    const GraphSample* sample = scene.graphPointed();
    // Nothing is drawn unless the scene has a pointed sample.
    if (!sample) return;
    const QPointF p = frame.camera.place({sample->lat, sample->lon});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::paper());
    painter.drawEllipse(p, 8, 8);
    painter.setPen(QPen(Theme::ink(), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(p, 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink());
    painter.drawEllipse(p, 2.5, 2.5);
    const QString second = scene.graphSpeed ? sample->speedText : sample->heightText;
    const double width = darkTagWidth(sample->kmText, second);
    double x = p.x() + 14;
    // A tag that would pass the right edge goes to the left of the point. In a view 600 wide, a
    // 100 wide tag for a point at 500 would end at 614, so it starts at 398 instead. The lower
    // limit of 0 keeps its start in view when the view is narrow.
    if (x + width > size.width()) x = std::max(0.0, p.x() + 14 - width - 16);
    drawDarkTag(painter, {x, p.y() - 11}, sample->kmText, second);
}

// Nothing is culled to the view here, so marks beyond its edges are listed as well. A dragged
// place or point gets its box at the drag's position, where it is seen, not at the stored one.
PaintedMarks DrawnLayers::marksOf(const MapScene& scene, const Place& place) {
    // Boxes of the reach each mark has on this map: a place 14 points about its middle, the
    // line's handle 12, a point 10, a change tag's handle 16. Boxes of places and tags can
    // overlap (a loop's START and END): the first of them is listed last, on top, and wins.
    const auto box = [](QPointF at, double reach) {
        // The reach counts from the middle, so 14 gives a box of 28 by 28.
        return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach);
    };
    PaintedMarks marks;
    for (auto saved = scene.places.rbegin(); saved != scene.places.rend(); ++saved) {
        const bool dragged = scene.placeDrag && scene.placeDrag->id == saved->id;
        marks.places.push_back(
            {saved->id, box(place(dragged ? scene.placeDrag->at : saved->at), 14)});
    }
    if (scene.lineDrag) marks.lineHandle = box(place(scene.lineDrag->at), 12);
    if (const auto& edit = scene.pointEditing) {
        const int count = static_cast<int>(edit->points.size());
        for (const int i : scene.shownPoints) {
            // The shown indices are held apart from the edited points, so one that no longer fits
            // the list is skipped before it is used to read a point.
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

}  // namespace pathwright::map
