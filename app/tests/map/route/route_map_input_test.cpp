// SPDX-License-Identifier: GPL-3.0-or-later
// The web map's clicks, hovering, drags of marks and camera rests, as pure rules.
#include "map/route/route_map_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pathwright::map::route {
namespace {

// A plain plane: 64 view points per degree (exact in binary), north up, the map 1000 × 800
// points from (0, 0).
QPointF onView(Coordinate c) { return {c.lon * 64, -c.lat * 64}; }

// Every case starts from a fresh World and its setter changes just the fields its rule depends on,
// so the rest stay at their defaults.
struct World {
    InputView view;
    MapScene scene;
    PaintedMarks marks;

    // The two functions stand in for the camera. The first gives no coordinate off the map; the
    // second gives a view point for any coordinate, even one outside the map's rectangle.
    RouteInputContext context() const {
        return {view, scene,
                [](QPointF at) -> std::optional<Coordinate> {
                    // The edges count as on the map: x = 1000 still gives a coordinate, while the
                    // x = 1200 of `outside` gives none.
                    if (at.x() < 0 || at.y() < 0 || at.x() > 1000 || at.y() > 800)
                        return std::nullopt;
                    // This undoes onView. The cursor at (512, 384) becomes latitude -6, longitude
                    // 8, which is why the graph samples below are placed around that coordinate.
                    return Coordinate{-at.y() / 64, at.x() / 64};
                },
                [](Coordinate c) -> std::optional<QPointF> { return onView(c); }, marks};
    }
};

// Turns a call into short text so that one table can compare calls of different types. Only the
// parts that tell cases apart are written out: a place's id, the extend flag, the handle's number
// and the graph pointer.
std::string name(const std::optional<MapCall>& call) {
    if (!call) return "nothing";
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            // The branches are resolved per type, so `c.id` or `c.extend` is compiled just for the
            // type that has it. A kind of call without a branch here still compiles and comes out
            // as "other".
            if constexpr (std::is_same_v<T, MakePlace>) return "makePlace";
            if constexpr (std::is_same_v<T, OpenPlace>) return "openPlace " + c.id.toStdString();
            if constexpr (std::is_same_v<T, ClickPoints>)
                return c.extend ? "clickPoints extend" : "clickPoints";
            // The handle is printed as its enum number, so reordering ChangeHandle would change
            // the expected "moveChange 1" and "moveChange 2" in the table.
            if constexpr (std::is_same_v<T, MoveChange>)
                return "moveChange " + std::to_string(int(c.handle));
            if constexpr (std::is_same_v<T, AddStop>) return "addStop";
            if constexpr (std::is_same_v<T, SetPlaceDrag>) return "setPlaceDrag";
            if constexpr (std::is_same_v<T, DragLine>) return "dragLine";
            if constexpr (std::is_same_v<T, DropLine>) return "dropLine";
            if constexpr (std::is_same_v<T, MovePlace>) return "movePlace";
            if constexpr (std::is_same_v<T, SetPointDragging>) return "setPointDragging";
            if constexpr (std::is_same_v<T, MovePoint>) return "movePoint";
            if constexpr (std::is_same_v<T, HoverLine>) return "hoverLine";
            if constexpr (std::is_same_v<T, HoverPoints>) return "hoverPoints";
            if constexpr (std::is_same_v<T, SetNewPlaceAt>) return "newPlaceAt";
            if constexpr (std::is_same_v<T, SetGraphPointer>)
                return c.pointer ? "pointer " + std::to_string(c.pointer->track) + "/" +
                                       std::to_string(c.pointer->sample)
                                 : "pointer none";
            return "other";
        },
        *call);
}

// Joins the calls in the order they were returned, so the expected text also fixes their order:
// "hoverLine, pointer 0/1" fails if the pointer comes first.
std::string names(const std::vector<MapCall>& calls) {
    std::string out;
    for (const auto& call : calls) out += (out.empty() ? "" : ", ") + name(call);
    return out.empty() ? "nothing" : out;
}

// The cursor's place, and graph samples 14 points from it and then 14.01 (or 13) points.
const QPointF inside(512, 384), outside(1200, 384);
// Both samples lie on the cursor's latitude, so their distance is purely horizontal. The first is
// at x = 512 + 14 = 526, and 14/64 is exact in binary, so the distance is exactly 14 and not a
// rounding away from it.
void twoSamples(World& w, bool nearerSecond) {
    GraphTrack track;
    track.hasHeights = true;
    track.samples.push_back({-6.0, 8 + 14.0 / 64, "1 km", "100 m", ""});
    track.samples.push_back({-6.0, 8 + (nearerSecond ? 13.0 : 14.01) / 64, "2 km", "110 m", ""});
    w.scene.graphTracks = {track};
    w.scene.graphShown = true;
}

TEST(RouteMapInput, ClicksHoversDragsAndRestsFollowTheRules) {
    using Set = std::function<void(World&)>;
    // `set` arranges the world, `act` applies the rule to its context and returns text, and
    // `calls` is the text expected.
    struct Case {
        const char* what;
        Set set;
        std::function<std::string(const RouteInputContext&)> act;
        std::string calls;
    };
    // The inner lambda copies `at` and `shift`, because it runs long after this call has returned
    // and its parameters are gone.
    auto click = [](QPointF at, bool shift = false) {
        return [=](const RouteInputContext& c) { return name(route_input::click(c, at, shift)); };
    };
    auto hover = [](QPointF at, bool active) {
        return [=](const RouteInputContext& c) { return names(route_input::hover(c, at, active)); };
    };
    const Set pointEdit = [](World& w) { w.scene.pointEditing = PointEditing{}; };
    // With this state a click on bare map adds a stop. The cases that build on it show what takes
    // the click before that happens.
    const Set planTrip = [](World& w) {
        w.view.tab = MapTab::plan;
        w.view.tripOpen = true;
    };
    const Case cases[] = {
        {"a new place waits during a point edit: the place is made",
         [&](World& w) {
             // Both modes are on together, so the result shows which one wins: the waiting place
             // goes before the point edit.
             pointEdit(w);
             w.scene.newPlaceWaiting = true;
         },
         click(inside), "makePlace"},
        {"a new place waits but the click is off the map: the point edit takes it",
         [&](World& w) {
             // The state is the same as in the case before, but x = 1200 has no coordinate. No
             // place can be made there, and the click falls through to the point edit, which is
             // expected to answer even off the map.
             pointEdit(w);
             w.scene.newPlaceWaiting = true;
         },
         click(outside), "clickPoints"},
        {"Shift during a point edit", pointEdit, click(inside, true), "clickPoints extend"},
        {"a split open on PLAN with a trip: the cut moves, no stop",
         [&](World& w) {
             planTrip(w);
             w.view.trackChange = TrackChangeKind::split;
         },
         click(inside), "moveChange 2"},
        {"a trim open on PLAN with a trip: a stop",
         [&](World& w) {
             // Compare with the split above: an open trim does not claim the click, so the trip's
             // stop rule still applies.
             planTrip(w);
             w.view.trackChange = TrackChangeKind::trim;
         },
         click(inside), "addStop"},
        {"HISTORY with nothing open", [](World& w) { w.view.tab = MapTab::history; }, click(inside),
         "nothing"},
        {"a click on a place's mark on PLAN with the places listed opens it",
         [&](World& w) {
             planTrip(w);
             w.view.planShowsPlaces = true;
             // The rectangle runs from x 505 to 565 and y 375 to 399, so the cursor at (512, 384)
             // is inside it.
             w.marks.places.push_back({"p7", QRectF(505, 375, 60, 24)});
         },
         click(inside), "openPlace p7"},
        {"a click on a place's mark elsewhere does nothing, not even a stop",
         [&](World& w) {
             // planShowsPlaces is not set here. The mark still swallows the click, which would
             // otherwise have added a stop to the open trip.
             planTrip(w);
             w.marks.places.push_back({"p7", QRectF(505, 375, 60, 24)});
         },
         click(inside), "nothing"},
        {"hover on HISTORY with the graph: only the pointer, at exactly 14 points",
         [](World& w) {
             // No trip is open, so no hoverLine is expected. The second sample, at 14.01 points,
             // loses to the first, which shows that a distance of exactly 14 is still within
             // reach.
             w.view.tab = MapTab::history;
             twoSamples(w, false);
         },
         hover(inside, true), "pointer 0/0"},
        {"a tie at 14 points keeps the first sample",
         [](World& w) {
             w.view.tab = MapTab::history;
             twoSamples(w, false);
             // Moves the second sample onto the first, so both are exactly 14 points away and the
             // index alone decides.
             w.scene.graphTracks[0].samples[1].lon = 8 + 14.0 / 64;
         },
         hover(inside, true), "pointer 0/0"},
        {"a sample 14.01 points away is never taken",
         [](World& w) {
             w.view.tab = MapTab::history;
             // The sample stands alone, so no nearer one can hide its rejection. The answer is
             // "nothing" and not "pointer none", as no pointer was set that would need clearing.
             GraphTrack track;
             track.hasHeights = true;
             track.samples.push_back({-6.0, 8 + 14.01 / 64, "1 km", "100 m", ""});
             w.scene.graphTracks = {track};
             w.scene.graphShown = true;
         },
         hover(inside, true), "nothing"},
        {"on PLAN with a trip the line is hovered, then the graph followed",
         [&](World& w) {
             planTrip(w);
             // The second sample is 13 points away and the first 14, so 0/1 proves that the
             // nearest is taken and not the first within reach.
             twoSamples(w, true);
         },
         hover(inside, true), "hoverLine, pointer 0/1"},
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
        {"a place dragged on ON THE GPS: nothing moves, nothing is stored",
         [](World& w) {
             w.view.tab = MapTab::onGPS;
             w.marks.places.push_back({"p7", QRectF(505, 375, 60, 24)});
         },
         [](const RouteInputContext& c) {
             // The press at (507, 380) lands inside the mark. Both the move and the release must
             // stay silent, so the two results are checked together.
             const MarkGrab g = route_input::grab(c, {507, 380});
             return name(route_input::markDragChanged(c, g, {600, 400})) + "; " +
                    name(route_input::markDragEnded(c, g));
         },
         "nothing; nothing"},
        {"the line's handle let go off the map still drops",
         [](World& w) { w.marks.lineHandle = QRectF(504, 376, 16, 16); },
         [](const RouteInputContext& c) {
             // The handle is centred on the cursor. At x = 1500 there is no coordinate, so the
             // move yields no call, but the release must still end the drag.
             const MarkGrab g = route_input::grab(c, inside);
             return name(route_input::markDragChanged(c, g, {1500, 400})) + "; " +
                    name(route_input::markDragEnded(c, g));
         },
         "nothing; dropLine"},
        {"an edit tag with a handle moves its mark; one without is no mark at all",
         [](World& w) {
             w.marks.tags.push_back({ChangeHandle::end, QRectF(502, 374, 20, 20)});
         },
         [](const RouteInputContext& c) {
             // The first press is inside the tag, whose handle `end` prints as 1. The second, at
             // (100, 100), is outside its rectangle, so that grab holds no mark and its drag
             // yields no call.
             return name(
                        route_input::markDragChanged(c, route_input::grab(c, inside), {520, 400})) +
                    "; " +
                    name(route_input::markDragChanged(c, route_input::grab(c, {100, 100}),
                                                      {120, 100}));
         },
         "moveChange 1; nothing"},
        {"a point mark over the line's handle takes the press",
         [](World& w) {
             w.scene.pointEditing = PointEditing{};
             // The handle and the point share one rectangle, so position cannot settle the matter
             // and the result shows the order of precedence alone.
             w.marks.lineHandle = QRectF(504, 376, 16, 16);
             w.marks.points.push_back({4, QRectF(504, 376, 16, 16)});
         },
         [](const RouteInputContext& c) {
             return name(route_input::markDragChanged(c, route_input::grab(c, inside), {530, 400}));
         },
         "setPointDragging"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        c.set(w);
        // EXPECT lets the remaining cases run after a failure, and the trace names the case that
        // failed.
        EXPECT_EQ(c.act(w.context()), c.calls);
    }
}

TEST(RouteMapInput, ACameraRestTakesTheScaleAndWritesTheStepOnlyOnAChange) {
    struct Case {
        const char* what;
        double span;
        bool editing;
        // `every` is the step the chooser will return and `before` the step already in force.
        int every, before;
        double pointsPerDegree;
        // Empty means that no step is to be written.
        std::optional<int> written;
    };
    // A span of 0 gives 1000 × 100000, the same as a span of 0.00001°, so the division stays
    // finite. Otherwise it is width over span: 1000 / 10 = 100. The step 4 is written only when a
    // point edit is on and the old step was 3.
    const Case cases[] = {
        {"a span of 0", 0, false, 1, 1, 1000 * 100000.0, std::nullopt},
        {"a span of 10°", 10, false, 1, 1, 100, std::nullopt},
        {"an unchanged step", 10, true, 3, 3, 100, std::nullopt},
        {"a new step", 10, true, 4, 3, 100, 4},
        {"no point edit", 10, false, 4, 3, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chooser ignores the scale it is handed, so the case alone decides the step and the
        // scale is checked separately.
        const auto rest = route_input::cameraRest(
            1000, c.span, c.editing, [&](double) { return c.every; }, c.before);
        EXPECT_DOUBLE_EQ(rest.pointsPerDegree, c.pointsPerDegree);
        EXPECT_EQ(rest.every, c.written);
    }
}

}  // namespace
}  // namespace pathwright::map::route
