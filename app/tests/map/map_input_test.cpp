// SPDX-License-Identifier: GPL-3.0-or-later
// The map's clicks, hovering, drags of marks, scrolls and camera rests, as pure rules: one line a
// case.
#include "map/map_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "map/drawn_layers.h"
#include "map/map_tiles.h"
#include "map/map_view.h"

namespace pathwright::map {
namespace {

// A plain plane: 64 view points per degree (exact in binary), north up, the map 1000 × 800
// points from (0, 0).
QPointF onView(Coordinate c) { return {c.lon * 64, -c.lat * 64}; }

// A Garmin map with one drawn place, "Hut", at a view point.
class OnePlaceTiles final : public MapTiles {
  public:
    // View point of the one hut. place() measures from here, not from the hut's coordinate.
    QPointF at;
    QColor land() const override { return Qt::white; }
    QColor water() const override { return Qt::blue; }
    std::vector<MapTile> tiles(const QRectF&, int) override { return {}; }
    void drawPlaces(QPainter&, const std::vector<MapTile>&, double,
                    const std::function<QPointF(Coordinate)>&, double,
                    const std::vector<QRectF>&) override {}
    // Takes a point at exactly the reach as a hit. The coordinate returned, 46, 7, is fixed and
    // unrelated to the view point, so a stop that took the hut's position can be told from one
    // placed at the click: a click near inside would itself give a latitude of -6.
    std::optional<DrawnPlace> place(QPointF p, double reach) const override {
        if (std::hypot(p.x() - at.x(), p.y() - at.y()) <= reach) return DrawnPlace{"Hut", {46, 7}};
        return std::nullopt;
    }
};

// The state one case runs on. A case changes the defaults first and then asks for context(), which
// passes the pieces to the rules under test. By default there are no marks, no covering panel and
// no tiles.
struct World {
    InputView view;
    MapScene scene;
    PaintedMarks marks;
    // The x up to which a panel covers the map, the edge itself included: with 314, a click at 314
    // does nothing and one at 315 acts. Minus infinity means that no point is covered.
    double left = -std::numeric_limits<double>::infinity();
    OnePlaceTiles garmin;
    // While this is false the rules get a null tile map, even though garmin is a member of every
    // World.
    bool withTiles = false;

    // The context can hold a pointer to this World's garmin, so the World must outlive the
    // context. The two conversions it carries are inverses of each other within the map's bounds.
    InputContext context() const {
        return {view,
                scene,
                [](QPointF at) -> std::optional<Coordinate> {
                    // The map's edges count as on the map. A point such as outside, at x 1200, has
                    // no coordinate, which is how the rules learn that a click missed the map.
                    if (at.x() < 0 || at.y() < 0 || at.x() > 1000 || at.y() > 800)
                        return std::nullopt;
                    // Undoes onView: inside, at (512, 384), becomes latitude -6 and longitude 8.
                    // Dividing by 64 is exact for such values, so no rounding blurs the distances
                    // checked below.
                    return Coordinate{-at.y() / 64, at.x() / 64};
                },
                [](Coordinate c) -> std::optional<QPointF> { return onView(c); },
                marks,
                left,
                withTiles ? &garmin : nullptr};
    }
};

// Turns a call into a short text, so that a case can state its expected result as one string. Only
// the fields that the cases check are written out; movePlace, for instance, comes without its
// coordinate.
std::string name(const std::optional<MapCall>& call) {
    if (!call) return "nothing";
    // The lambda is generic and names its return type because its branches yield both literals and
    // strings. With if constexpr the branches for other types are not instantiated, so a field
    // such as c.id is needed only in the type that has it.
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, MakePlace>) return "makePlace";
            if constexpr (std::is_same_v<T, OpenPlace>) return "openPlace " + c.id.toStdString();
            if constexpr (std::is_same_v<T, ClickPoints>)
                return c.extend ? "clickPoints extend" : "clickPoints";
            // The handle is shown as its enumerator's number: the cases below expect 0 for start,
            // 1 for end and 2 for the cut of a split.
            if constexpr (std::is_same_v<T, MoveChange>)
                return "moveChange " + std::to_string(int(c.handle));
            if constexpr (std::is_same_v<T, AddStop>) return "addStop";
            // The latitude is cut to a whole number, enough to show whether the stop took the
            // hut's 46.
            if constexpr (std::is_same_v<T, AddStopNamed>)
                return "addStop " + c.name.toStdString() + " " + std::to_string(int(c.at.lat));
            if constexpr (std::is_same_v<T, SetPlaceDrag>) return "setPlaceDrag";
            if constexpr (std::is_same_v<T, DragLine>) return "dragLine";
            if constexpr (std::is_same_v<T, DropLine>) return "dropLine";
            if constexpr (std::is_same_v<T, MovePlace>) return "movePlace";
            if constexpr (std::is_same_v<T, SetPointDragging>) return "setPointDragging";
            if constexpr (std::is_same_v<T, MovePoint>) return "movePoint";
            if constexpr (std::is_same_v<T, HoverLine>) return "hoverLine";
            if constexpr (std::is_same_v<T, HoverPoints>) return "hoverPoints";
            if constexpr (std::is_same_v<T, SetNewPlaceAt>)
                return c.at ? "newPlaceAt" : "newPlaceAt none";
            if constexpr (std::is_same_v<T, SetGraphPointer>)
                return c.pointer ? "pointer " + std::to_string(c.pointer->track) + "/" +
                                       std::to_string(c.pointer->sample)
                                 : "pointer none";
            // The factor is rounded to thousandths, which keeps floating-point noise out of the
            // comparison: 1.2 gives 1200, and two notches back give 1 / 1.44 = 0.6944, so 694.
            if constexpr (std::is_same_v<T, ZoomBy>) {
                const double f = c.factor;
                return "zoom " + std::to_string(std::lround(f * 1000));
            }
            if constexpr (std::is_same_v<T, PanBy>)
                return "pan " + std::to_string(int(c.by.width())) + "," +
                       std::to_string(int(c.by.height()));
            // A call of a type not listed above reads as "other", so it fails a case that expects
            // a listed call or nothing.
            return "other";
        },
        *call);
}

// Joins the calls in the order they were returned, so the cases check that order too. An empty
// list reads "nothing", the same word name() gives for a missing call.
std::string names(const std::vector<MapCall>& calls) {
    std::string out;
    for (const auto& call : calls) out += (out.empty() ? "" : ", ") + name(call);
    return out.empty() ? "nothing" : out;
}

// The cursor's place, and graph samples 14 points from it and then 14.01 (or 13) points.
const QPointF inside(512, 384), outside(1200, 384);
// Puts one track with two samples to the right of inside, at the same height. Heights are marked
// as present and times are not set, which is what the speed graph case relies on.
void twoSamples(World& w, bool nearerSecond) {
    GraphTrack track;
    track.hasHeights = true;
    // Latitude -6 is y 384, and 14 / 64 of a degree past longitude 8 is x 526: exactly 14 points
    // from inside, as 14 / 64 has an exact binary form.
    track.samples.push_back({-6.0, 8 + 14.0 / 64, "1 km", "100 m", ""});
    // Either nearer than the first sample, so that it should win, or just beyond the 14-point
    // reach, so that it should lose.
    track.samples.push_back({-6.0, 8 + (nearerSecond ? 13.0 : 14.01) / 64, "2 km", "110 m", ""});
    w.scene.graphTracks = {track};
    w.scene.graphShown = true;
}

TEST(MapInput, ClicksHoversDragsScrollsAndRestsFollowTheRules) {
    using Set = std::function<void(World&)>;
    // One rule as data: set prepares a fresh World, act runs an input function on its context and
    // turns the result into text, and calls is the text expected.
    struct Case {
        const char* what;
        Set set;
        std::function<std::string(const InputContext&)> act;
        std::string calls;
    };
    // The returned function copies the point and the Shift state, because it runs in the loop at
    // the end, long after these parameters are gone.
    auto click = [](QPointF at, bool shift = false) {
        return [=](const InputContext& c) { return name(input::click(c, at, shift)); };
    };
    // Leaving the map is told by active being false, not by the position: the cases for it pass an
    // empty point, which is (0, 0) and would lie on the map.
    auto hover = [](QPointF at, bool active) {
        return [=](const InputContext& c) { return names(input::hover(c, at, active)); };
    };
    // The angle follows Qt's wheel events, where 120 is one notch of a common mouse wheel. The
    // pixels stay null unless a case imitates a touchpad.
    auto wheel = [](QPointF at, QPoint angle, QPoint pixels = {}) {
        return [=](const InputContext& c) { return name(input::wheel(c, at, angle, pixels)); };
    };
    // Plays a whole drag: the press picks a mark, and the move and the release both use that grab.
    // The result reads "move; release". The calls are only named, not carried out, so the release
    // sees the same scene as the press.
    auto dragOf = [](QPointF from, QPointF to) {
        return [=](const InputContext& c) {
            const MarkGrab g = input::grab(c, from);
            return name(input::markDragChanged(c, g, to)) + "; " + name(input::markDragEnded(c, g));
        };
    };
    const Set pointEdit = [](World& w) { w.scene.pointEditing = PointEditing{}; };
    // PLAN with a trip open is the state in which a plain click on the map adds a stop.
    const Set planTrip = [](World& w) {
        w.view.tab = MapTab::plan;
        w.view.tripOpen = true;
    };
    // The mark spans x 505 to 565 and y 375 to 399, so it holds inside, while a click at (504,
    // 384) misses it by one point.
    const Set aPlace = [](World& w) { w.marks.places.push_back({"p7", QRectF(505, 375, 60, 24)}); };
    const Set panel = [&](World& w) {
        planTrip(w);
        w.left = 314;
    };
    const Case cases[] = {
        // Clicks.
        {"a new place waits during a point edit: the place is made",
         [&](World& w) { pointEdit(w), w.scene.newPlaceWaiting = true; }, click(inside),
         "makePlace"},
        {"a new place waits but the click is off the map: the point edit takes it",
         [&](World& w) { pointEdit(w), w.scene.newPlaceWaiting = true; }, click(outside),
         "clickPoints"},
        {"a new place waits over a saved place's mark on PLAN with places: the place opens",
         [&](World& w) {
             // Assignment binds tighter than the comma, so these setups run one after another from
             // left to right.
             planTrip(w), aPlace(w), w.view.planShowsPlaces = true, w.scene.newPlaceWaiting = true;
         },
         click(inside), "openPlace p7"},
        {"a new place waits over a saved place's mark elsewhere: nothing",
         [&](World& w) { aPlace(w), w.scene.newPlaceWaiting = true; }, click(inside), "nothing"},
        {"Shift during a point edit", pointEdit, click(inside, true), "clickPoints extend"},
        {"a point edit takes the click before the trip",
         [&](World& w) { planTrip(w), pointEdit(w); }, click(inside), "clickPoints"},
        {"a split open on PLAN with a trip: the cut moves, no stop",
         [&](World& w) { planTrip(w), w.view.trackChange = TrackChangeKind::split; }, click(inside),
         "moveChange 2"},
        {"a trim open on PLAN with a trip: a stop",
         [&](World& w) { planTrip(w), w.view.trackChange = TrackChangeKind::trim; }, click(inside),
         "addStop"},
        {"a trim alone does nothing", [](World& w) { w.view.trackChange = TrackChangeKind::trim; },
         click(inside), "nothing"},
        {"HISTORY with nothing open", [](World& w) { w.view.tab = MapTab::history; }, click(inside),
         "nothing"},
        {"a click on a place's mark on PLAN with the places listed opens it",
         [&](World& w) { planTrip(w), aPlace(w), w.view.planShowsPlaces = true; }, click(inside),
         "openPlace p7"},
        {"a click on a place's mark elsewhere does nothing, not even a stop",
         [&](World& w) { planTrip(w), aPlace(w); }, click(inside), "nothing"},
        {"just off a place's mark a stop goes in",
         [&](World& w) { planTrip(w), aPlace(w), w.view.planShowsPlaces = true; },
         click({504, 384}), "addStop"},
        {"a Garmin place 9 points away names the stop",
         [&](World& w) { planTrip(w), w.withTiles = true, w.garmin.at = inside; },
         click(inside + QPointF(9, 0)), "addStop Hut 46"},
        {"at 10 points the stop is at the click",
         [&](World& w) { planTrip(w), w.withTiles = true, w.garmin.at = inside; },
         click(inside + QPointF(10, 0)), "addStop"},
        {"on the panel's edge nothing", panel, click({314, 400}), "nothing"},
        {"a point right of it acts", panel, click({315, 400}), "addStop"},
        {"a click off the map adds no stop", planTrip, click(outside), "nothing"},
        // Hovering.
        {"hover on HISTORY with the graph: only the pointer, at exactly 14 points",
         [](World& w) { w.view.tab = MapTab::history, twoSamples(w, false); }, hover(inside, true),
         "pointer 0/0"},
        {"a tie at 14 points keeps the first sample",
         [](World& w) {
             w.view.tab = MapTab::history, twoSamples(w, false);
             // Moves the second sample onto the first, giving two equal distances of 14 points.
             // The later one must not replace the first.
             w.scene.graphTracks[0].samples[1].lon = 8 + 14.0 / 64;
         },
         hover(inside, true), "pointer 0/0"},
        {"a sample 14.01 points away is never taken",
         [](World& w) {
             twoSamples(w, false);
             // With the first sample gone, the one at 14.01 points is the only candidate. Left in,
             // the first would be taken at 14 and hide whether the second is refused.
             w.scene.graphTracks[0].samples.erase(w.scene.graphTracks[0].samples.begin());
         },
         hover(inside, true), "nothing"},
        {"the speed graph skips tracks without times",
         [](World& w) { twoSamples(w, false), w.scene.graphSpeed = true; }, hover(inside, true),
         "nothing"},
        {"over the panel the pointer goes",
         [](World& w) {
             twoSamples(w, false);
             w.scene.graphPointer = MapScene::Pointer{0, 0};
             // The panel now covers inside, at x 512. A sample is still within reach there, so the
             // pointer is cleared because of the panel and not for want of a sample.
             w.left = 600;
         },
         hover(inside, true), "pointer none"},
        {"on PLAN with a trip the line is hovered, then the graph followed",
         [&](World& w) { planTrip(w), twoSamples(w, true); }, hover(inside, true),
         "hoverLine, pointer 0/1"},
        {"the pointer is written only on a change",
         [](World& w) {
             twoSamples(w, false);
             // The pointer already names the sample this hover finds, 0/0, so there is nothing to
             // write.
             w.scene.graphPointer = MapScene::Pointer{0, 0};
         },
         hover(inside, true), "nothing"},
        {"leaving the map with the pointer set clears it",
         [](World& w) {
             twoSamples(w, false);
             w.scene.graphPointer = MapScene::Pointer{0, 1};
         },
         hover({}, false), "pointer none"},
        {"leaving the map with no pointer writes nothing", [](World& w) { twoSamples(w, false); },
         hover({}, false), "nothing"},
        {"hovering a point edit asks for the shown points", pointEdit, hover(inside, true),
         "hoverPoints"},
        {"a waiting new place follows the cursor, and the line is hovered too",
         [&](World& w) { planTrip(w), w.scene.newPlaceWaiting = true; }, hover(inside, true),
         "newPlaceAt, hoverLine"},
        {"leaving the map takes the new place's ghost away",
         [](World& w) { w.scene.newPlaceWaiting = true; }, hover({}, false), "newPlaceAt none"},
        // Drags of marks.
        {"a place dragged on PLAN with places moves and is stored",
         [&](World& w) {
             aPlace(w), w.view.tab = MapTab::plan, w.view.planShowsPlaces = true;
             // The setPlaceDrag call of the move is never applied to the scene, so a drag in
             // progress for the same place is set up beforehand for the release.
             w.scene.placeDrag = PlaceDrag{"p7", {1, 2}};
         },
         dragOf({507, 380}, {600, 400}), "setPlaceDrag; movePlace"},
        {"a place dragged on ON THE GPS: nothing moves, nothing is stored",
         [&](World& w) { w.view.tab = MapTab::onGPS, aPlace(w); }, dragOf({507, 380}, {600, 400}),
         "nothing; nothing"},
        {"the line's handle let go off the map still drops",
         [](World& w) { w.marks.lineHandle = QRectF(504, 376, 16, 16); },
         dragOf(inside, {1500, 400}), "nothing; dropLine"},
        {"an edit tag moves its handle and is done when let go",
         [](World& w) {
             w.marks.tags.push_back({ChangeHandle::end, QRectF(502, 374, 20, 20)});
         },
         dragOf(inside, {520, 400}), "moveChange 1; nothing"},
        {"a drag from no mark moves no mark", [](World&) {}, dragOf({100, 100}, {120, 100}),
         "nothing; nothing"},
        {"a point mark over the line's handle takes the press",
         [](World& w) {
             // The point and the line's handle get the same rectangle, so only the order between
             // the two kinds can decide the press. The drag under way names point 4, the same
             // point as the mark.
             w.scene.pointEditing = PointEditing{};
             w.scene.pointEditing->dragging = PointEditing::Dragging{4, {3, 4}};
             w.marks.lineHandle = QRectF(504, 376, 16, 16);
             w.marks.points.push_back({4, QRectF(504, 376, 16, 16)});
         },
         dragOf(inside, {530, 400}), "setPointDragging; movePoint"},
        {"a tag over a point takes the press",
         [](World& w) {
             w.scene.pointEditing = PointEditing{};
             w.marks.points.push_back({4, QRectF(504, 376, 16, 16)});
             // This tag's rectangle surrounds the point's, and the press lies in both. Together
             // with the case above, tags come before points, and points before the line's handle.
             w.marks.tags.push_back({ChangeHandle::start, QRectF(502, 374, 20, 20)});
         },
         dragOf(inside, {530, 400}), "moveChange 0; nothing"},
        {"of two places the later drawn, on top, takes the press",
         [&](World& w) {
             aPlace(w), w.view.tab = MapTab::plan, w.view.planShowsPlaces = true;
             // Overlaps the mark of p7 and also holds inside. It is later in the list, so it
             // counts as drawn on top.
             w.marks.places.push_back({"p8", QRectF(500, 370, 60, 24)});
         },
         click(inside), "openPlace p8"},
        // Scrolls.
        {"a notch zooms in by 1.2", [](World&) {}, wheel(inside, {0, 120}), "zoom 1200"},
        {"two notches back zoom out by 1.44", [](World&) {}, wheel(inside, {0, -240}), "zoom 694"},
        {"a touchpad's pixels pan", [](World&) {}, wheel(inside, {0, 30}, {10, -5}), "pan 10,-5"},
        {"a wheel's whole notches zoom even with pixels", [](World&) {},
         wheel(inside, {0, 120}, {0, 15}), "zoom 1200"},
        {"no notch does nothing", [](World&) {}, wheel(inside, {0, 0}), "nothing"},
        {"over the panel nothing", [](World& w) { w.left = 600; }, wheel(inside, {0, 120}),
         "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new World for each case, so no setup leaks into the next one.
        World w;
        c.set(w);
        EXPECT_EQ(c.act(w.context()), c.calls);
    }
}

// cameraRest gets 1000 points of map and the span they show, and gives the points per degree, plus
// a step only when it has to be written.
TEST(MapInput, ACameraRestTakesTheScaleAndWritesTheStepOnlyOnAChange) {
    struct Case {
        const char* what;
        double span;
        bool editing;
        // every is the step the rule is told to use at the new scale, before the step in force
        // until now.
        int every, before;
        double pointsPerDegree;
        std::optional<int> written;
    };
    // A span of 10° gives 1000 / 10 = 100 points per degree. A span of 0 must still give a finite
    // scale, the one a span of 0.00001° would have. The last two cases differ only in the point
    // edit: the step goes from 3 to 4 in both, but is written only while editing.
    const Case cases[] = {
        {"a span of 0", 0, false, 1, 1, 1000 * 100000.0, std::nullopt},
        {"a span of 10°", 10, false, 1, 1, 100, std::nullopt},
        {"an unchanged step", 10, true, 3, 3, 100, std::nullopt},
        {"a new step", 10, true, 4, 3, 100, 4},
        {"no point edit", 10, false, 4, 3, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The step function ignores the scale it is given, so what is written depends only on the
        // case's own numbers.
        const auto rest = input::cameraRest(
            1000, c.span, c.editing, [&](double) { return c.every; }, c.before);
        EXPECT_DOUBLE_EQ(rest.pointsPerDegree, c.pointsPerDegree);
        // Compares optionals, so an unexpected write fails just as a missing or wrong one does.
        EXPECT_EQ(rest.every, c.written);
    }
}

// The drawn map's marks take presses as far from them as they always did, and of two marks of a
// kind over each other (a loop's START and END) the first listed wins.
TEST(MapInput, TheDrawnMapsMarksReachAsFarAsTheyDid) {
    const QPointF at(500, 400);
    // Builds a scene, lets the drawn map work out its marks and presses at an offset from the
    // shared point. It returns the grabbed mark's kind and identity as text.
    const auto kindAt = [&](const std::function<void(MapScene&)>& set, QPointF offset) {
        MapScene scene;
        set(scene);
        // The marks come from DrawnLayers and not from rectangles written by hand, so the
        // distances checked here are those the drawn map really offers.
        const PaintedMarks marks =
            DrawnLayers::marksOf(scene, [](Coordinate c) { return onView(c); });
        World w;
        w.scene = scene;
        w.marks = marks;
        const MarkGrab g = input::grab(w.context(), at + offset);
        switch (g.kind) {
            case MarkGrab::Kind::place:
                return "place " + g.placeId.toStdString();
            case MarkGrab::Kind::lineHandle:
                // The lambda's return type is deduced, and every return must agree on it, so the
                // bare literals are made strings.
                return std::string("line");
            case MarkGrab::Kind::point:
                return "point " + std::to_string(g.point);
            case MarkGrab::Kind::tag:
                return "tag " + std::to_string(int(g.handle));
            case MarkGrab::Kind::none:
                break;
        }
        return std::string("none");
    };
    // The coordinate that onView puts at (500, 400): latitude -6.25 and longitude 7.8125. Both are
    // exact in binary, so an offset of 14 points is exactly 14.
    const Coordinate there{-at.y() / 64, at.x() / 64};
    // Two places on one spot. The first of the scene's list is expected to win, whereas among
    // painted marks, as with p7 and p8 above, the later one does.
    const auto places = [&](MapScene& s) {
        s.places = {{"a", "A", "camp", there}, {"b", "B", "camp", there}};
    };
    const auto line = [&](MapScene& s) { s.lineDrag = LineDrag{}, s.lineDrag->at = there; };
    // shownPoints holds indices into points. With both on one spot the later shown, index 1, takes
    // the press.
    const auto points = [&](MapScene& s) {
        s.pointEditing = PointEditing{};
        s.pointEditing->points = {there, there};
        s.shownPoints = {0, 1};
    };
    // A loop's START and END share a spot, and START, listed first, wins. NOTE has no handle to
    // move, so it must not be grabbed.
    const auto tags = [&](MapScene& s) {
        s.preview = Preview{};
        s.preview->editTags = {{"START", "", there, ChangeHandle::start},
                               {"END", "", there, ChangeHandle::end},
                               {"NOTE", "", there, std::nullopt}};
    };
    struct Case {
        const char* what;
        std::function<void(MapScene&)> set;
        QPointF offset;
        std::string grabbed;
    };
    // Each kind is tried at the last whole point that still grabs it and at one point farther. The
    // tag pressed at (-16, 16) is about 22.6 points away in a straight line, so its reach holds
    // along each axis, as a box and not a circle.
    const Case cases[] = {
        {"a place 14 points off", places, {14, 0}, "place a"},
        {"a place 15 points off", places, {15, 0}, "none"},
        {"the line's handle 12 points off", line, {0, 12}, "line"},
        {"the line's handle 13 points off", line, {0, 13}, "none"},
        {"a point 10 points off; the later shown on top", points, {10, 0}, "point 1"},
        {"a point 11 points off", points, {11, 0}, "none"},
        {"a loop's tags 16 points off: START", tags, {-16, 16}, "tag 0"},
        {"a tag 17 points off", tags, {17, 0}, "none"},
        {"a tag without a handle is no mark",
         [&](MapScene& s) {
             // Only NOTE is left, and the empty offset presses right on it, so the result cannot
             // be blamed on distance.
             tags(s), s.preview->editTags.erase(s.preview->editTags.begin(),
                                                s.preview->editTags.begin() + 2);
         },
         {},
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kindAt(c.set, c.offset), c.grabbed);
    }
}

}  // namespace
}  // namespace pathwright::map
