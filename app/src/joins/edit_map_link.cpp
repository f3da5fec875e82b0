// SPDX-License-Identifier: GPL-3.0-or-later
#include "joins/edit_map_link.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "panels/edit/edit_parts.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/preview.h"

namespace pathwright::app {

using edit_parts::qt;
namespace edit_map {

namespace {

// Carries the open edits between the app state and the drawn map, in both directions. Going out,
// `EditMapLink::refresh` copies the map's scene, replaces the preview and the point edit in it,
// and sets it back. Coming in, `handle` turns a map call into a `TrackEditing` action, and a call
// it does not know goes on to `others_`. The placing for hovers is made in `fillPointEdit` while
// the view rests and asked for again in `handle`; both must pass the same `screenOf` and `viewKey`
// of one camera for it to be found again.
map::Coordinate drawn(const Coordinate& c) { return {c.lat, c.lon}; }
Coordinate ground(const map::Coordinate& c) { return {c.lat, c.lon}; }

std::vector<map::Coordinate> drawn(const std::vector<Coordinate>& line) {
    std::vector<map::Coordinate> out;
    out.reserve(line.size());
    for (const auto& c : line) out.push_back(drawn(c));
    return out;
}

// No list stays none and an empty list stays an empty list, so the scene can still tell the two
// apart.
std::optional<std::vector<QString>> qtList(const std::optional<std::vector<std::string>>& list) {
    if (!list) return std::nullopt;
    std::vector<QString> out;
    for (const auto& text : *list) out.push_back(qt(text));
    return out;
}

}  // namespace

map::Preview toMap(const Preview& preview) {
    map::Preview out;
    out.line = drawn(preview.line);
    // Two kinds are enough here: a pin that is not `via` is drawn as `shaping`.
    for (const auto& pin : preview.pins)
        out.pins.push_back({drawn(pin.coordinate), pin.kind == kit::RoutePointKind::via
                                                       ? map::PointKind::via
                                                       : map::PointKind::shaping});
    out.reference = drawn(preview.reference);
    for (const auto& member : preview.members)
        out.members.push_back(
            {qt(member.id), qt(member.name), drawn(member.line), member.lengthKm});
    out.quiet = preview.quiet;
    out.faintMembers = preview.faintMembers;
    for (const auto& tag : preview.editTags) {
        std::optional<map::ChangeHandle> handle;
        // The number is checked before the cast, so 3 or -1 never becomes an enum value. Such a
        // tag is still added, only without a handle to drag.
        if (tag.handle && *tag.handle >= 0 && *tag.handle <= 2)
            handle = static_cast<map::ChangeHandle>(*tag.handle);
        out.editTags.push_back({qt(tag.title), qt(tag.text), drawn(tag.coordinate), handle});
    }
    out.fitPoints = drawn(preview.fitPoints);
    return out;
}

std::optional<map::TrackChangeKind> changeKind(const AppModel& model) {
    const auto& change = TrackEditing::of(model).trackChange();
    if (!change) return std::nullopt;
    // Cast by number, so the enumerators of both kinds must keep the same values; a kind added or
    // moved on one side has to be changed on the other too.
    return static_cast<map::TrackChangeKind>(change->kind);
}

// Equal for equal views, so the edit keeps its placing of the track between pointer moves.
std::uint64_t viewKey(const map::OfflineCamera& camera) {
    std::uint64_t key = 1469598103934665603ull;
    for (const double v :
         {camera.center().x(), camera.center().y(), camera.scale(), camera.anchor().x(),
          camera.anchor().y(), camera.size().width(), camera.size().height()}) {
        // The bits are mixed in without rounding, so the smallest pan or zoom changes the key. The
        // order of the seven values counts as well: swapping x and y gives another key.
        key ^= std::bit_cast<std::uint64_t>(v);
        key *= 1099511628211ull;
    }
    return key;
}

edit_geometry::Screen screenOf(const map::OfflineCamera& camera) {
    struct Placing {
        QPointF anchor, center;
        double scale;
        QRectF view;
        std::optional<QPointF> operator()(const Coordinate& c) const {
            const QPointF p = map::projection::project(drawn(c));
            // The plane's y grows northward and the view's grows downward, hence the swapped
            // subtraction. With anchor (400, 300), center (10, 50) and scale 100, the plane point
            // (11, 51) lands at (500, 200).
            const QPointF at(anchor.x() + (p.x() - center.x()) * scale,
                             anchor.y() + (center.y() - p.y()) * scale);
            if (!view.contains(at)) return std::nullopt;
            return at;
        }
        // The ground under the square around at, a view point wider for rounding. The plane
        // stops at the latitude limit: a square reaching it holds every latitude beyond.
        std::optional<edit_geometry::GroundBox> back(QPointF at, double reach) const {
            // Written as a negation so that NaN is turned away along with zero and negative
            // scales; the divisions below need a positive, finite scale.
            if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
            namespace projection = map::projection;
            const double r = reach + 1;
            // The reverse of the placing above. In the same example, a reach of 9 around (500,
            // 200) makes r 10, so west is 10.9, east 11.1, top 51.1 and bottom 50.9. Only top and
            // bottom are then turned into latitudes.
            const double west = center.x() + (at.x() - r - anchor.x()) / scale;
            const double east = center.x() + (at.x() + r - anchor.x()) / scale;
            const double top = center.y() - (at.y() - r - anchor.y()) / scale;
            const double bottom = center.y() - (at.y() + r - anchor.y()) / scale;
            const double inf = std::numeric_limits<double>::infinity();
            const double north = top >= projection::mercatorY(projection::latitudeLimit)
                                     ? inf
                                     : projection::latitude(top);
            const double south = bottom <= projection::mercatorY(-projection::latitudeLimit)
                                     ? -inf
                                     : projection::latitude(bottom);
            return edit_geometry::GroundBox{south, west, north, east};
        }
    };
    const Placing placing{camera.anchor(), camera.center(), camera.scale(),
                          QRectF(QPointF(0, 0), camera.size())};
    // Both directions get their own copy of one `Placing`, so they agree on the view even after
    // the camera has moved on.
    return edit_geometry::Screen(
        placing, [placing](QPointF at, double reach) { return placing.back(at, reach); });
}

double pointsPerDegree(const map::OfflineCamera& camera) {
    // Measured by placing two points a degree of longitude apart at the anchor's latitude, so it
    // follows whatever scale the camera has now.
    const map::Coordinate middle = camera.coordinateAt(camera.anchor());
    return std::abs(camera.place({middle.lat, middle.lon + 1}).x() -
                    camera.place({middle.lat, middle.lon}).x());
}

std::optional<ShownPoints> fillEditScene(const AppModel& model, map::MapScene& scene,
                                         double pointsPerDegree) {
    const auto& editing = TrackEditing::of(model);
    const auto& edit = editing.pointEditing();
    // Cleared before the early return: the scene handed in is a copy of the one on show, and a
    // closed edit would otherwise stay drawn.
    scene.pointEditing.reset();
    scene.shownPoints.clear();
    scene.chosenWords.reset();
    scene.hoverWords.reset();
    if (!edit) return std::nullopt;
    map::PointEditing shown;
    shown.points.reserve(edit->view.points.size());
    for (const auto& point : edit->view.points) shown.points.push_back({point.lat, point.lon});
    for (const auto i : edit->view.changed) shown.changed.push_back(static_cast<int>(i));
    if (edit->chosen)
        shown.chosen = std::make_pair(static_cast<int>(edit->chosen->first),
                                      static_cast<int>(edit->chosen->second));
    if (edit->hover) shown.hover = static_cast<int>(*edit->hover);
    if (edit->addAt)
        shown.addAt =
            map::PointEditing::AddAt{static_cast<int>(edit->addAt->after), drawn(edit->addAt->at)};
    if (edit->dragging)
        shown.dragging = map::PointEditing::Dragging{static_cast<int>(edit->dragging->index),
                                                     drawn(edit->dragging->at)};
    scene.pointEditing = std::move(shown);
    // The scene takes the indices, and the whole result is returned so that `fillPointEdit` need
    // not thin the points a second time.
    ShownPoints thinned = editing.shownPoints(pointsPerDegree);
    scene.shownPoints.assign(thinned.indices.begin(), thinned.indices.end());
    const PointWords& words = editing.pointWords();
    scene.chosenWords = qtList(words.chosen);
    scene.hoverWords = qtList(words.hover);
    return thinned;
}

void fillPointEdit(AppModel& model, map::MapScene& scene, const map::OfflineCamera& camera) {
    const auto thinned = fillEditScene(model, scene, pointsPerDegree(camera));
    // Without an open point edit the stored step is left as it was.
    if (!thinned) return;
    TrackEditing::of(model).setPointsEvery(thinned->every);
    // Placed while the view rests, so the first pointer move on it is a look-up.
    TrackEditing::of(model).prepareHover(thinned->indices, screenOf(camera), viewKey(camera));
}

// True means that the call's type belongs to the edits, not that the action changed something. A
// caller tries its next handler only on false.
bool handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera) {
    if (const auto* click = std::get_if<map::ClickPoints>(&call)) {
        TrackEditing::of(model).clickPoints(click->extend);
        return true;
    }
    if (const auto* move = std::get_if<map::MoveChange>(&call)) {
        TrackEditing::of(model).moveChange(static_cast<ChangeHandle>(move->handle),
                                           ground(move->to));
        return true;
    }
    if (const auto* hover = std::get_if<map::HoverPoints>(&call)) {
        const std::vector<std::int64_t> shown(hover->shown.begin(), hover->shown.end());
        // The key is built from the camera as it is now, so a view that moved since `prepareHover`
        // is not mistaken for the prepared one.
        TrackEditing::of(model).hoverPoints(hover->at, shown, screenOf(camera), viewKey(camera));
        return true;
    }
    if (const auto* drag = std::get_if<map::SetPointDragging>(&call)) {
        TrackEditing::of(model).setDragging(PointEditing::Dragging{drag->index, ground(drag->at)});
        return true;
    }
    if (const auto* move = std::get_if<map::MovePoint>(&call)) {
        TrackEditing::of(model).movePoint(move->index, ground(move->to));
        return true;
    }
    return false;
}

}  // namespace edit_map

// The map is the parent and so deletes the link, which keeps plain references to both map and
// model. The closing `refresh` fills the scene without waiting for a first change.
EditMapLink::EditMapLink(AppModel& model, map::MapView& map,
                         std::function<void(const map::MapCall&)> others)
    : QObject(&map), model_(model), map_(map), others_(std::move(others)) {
    map_.setCallHandler([this](const map::MapCall& call) {
        if (edit_map::handle(model_, call, map_.camera())) return;
        // `others` may be left empty, and calling an empty `std::function` throws.
        if (others_) others_(call);
    });
    connect(&model_, &AppModel::changed, this, &EditMapLink::refresh);
    // The thinning depends on the scale and the hover placing on the whole view, so both are made
    // anew when the camera changes.
    connect(&map_.camera(), &map::OfflineCamera::changed, this, &EditMapLink::refresh);
    refresh();
}

void EditMapLink::refresh() {
    // Starting from the current scene keeps the fields that this link does not fill.
    map::MapScene scene = map_.scene();
    const std::optional<Preview> preview = model_.previews().preview();
    scene.preview = preview ? std::optional<map::Preview>(edit_map::toMap(*preview)) : std::nullopt;
    edit_map::fillPointEdit(model_, scene, map_.camera());
    map::InputView view;
    view.tab = static_cast<map::MapTab>(model_.tab());
    view.trackChange = edit_map::changeKind(model_);
    map_.setInputState(view);
    map_.setScene(std::move(scene));
    // An edit that opens is framed at once, so its tags and points are in view.
    const bool changing = TrackEditing::of(model_).changing();
    // Runs after `setScene`, so the map already holds the preview to fit. If an edit opens before
    // its preview is there, `framed_` stays false and the fit comes with the preview. Closing the
    // edit resets it for the next one.
    if (changing && !framed_ && preview) map_.fitPreview();
    framed_ = changing && preview;
}

}  // namespace pathwright::app
