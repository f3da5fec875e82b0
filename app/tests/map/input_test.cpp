// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "map/map_tiles.h"
#include "map/offline_camera.h"
#include "map/offline_map_input.h"

namespace pathwright::map {
namespace {

// A tile map with one drawn place at a view point.
class OnePlaceTiles final : public MapTiles {
  public:
    // The fake place sits at a point of the view, while the coordinate it reports is set on its
    // own, so a test can tell the place's position from the position of the click.
    QPointF at;
    Coordinate where;
    QColor land() const override { return Qt::white; }
    QColor water() const override { return Qt::blue; }
    std::vector<MapTile> tiles(const QRectF&, int) override { return {}; }
    void drawPlaces(QPainter&, const std::vector<MapTile>&, double,
                    const std::function<QPointF(Coordinate)>&, double,
                    const std::vector<QRectF>&) override {}
    std::optional<DrawnPlace> place(QPointF p, double reach) const override {
        // The limit itself counts as a hit, and the distance is straight-line. The reach comes
        // from the caller, so the 9 and 10 point click cases test the reach that the input code
        // asks for.
        if (std::hypot(p.x() - at.x(), p.y() - at.y()) <= reach) return DrawnPlace{"Hut", where};
        return std::nullopt;
    }
};

// Turns a call into text so that the case tables can hold plain strings; an empty optional reads
// "none". A bare MapCall, as in the lists from hover and dragEnded, converts to the optional by
// itself.
std::string nameOf(const std::optional<MapCall>& call) {
    if (!call) return "none";
    // The table is indexed by the variant's position, so it must list the alternatives in the
    // order MapCall declares them. A new alternative needs its name at the same position, or the
    // names after it shift and the last one reads past the end.
    static const char* names[] = {"MakePlace",     "OpenPlace",   "ClickPoints",
                                  "MoveChange",    "AddStop",     "AddStopNamed",
                                  "SetPlaceDrag",  "DragLine",    "SetPointDragging",
                                  "MovePoint",     "DropLine",    "MovePlace",
                                  "HoverLine",     "HoverPoints", "SetGraphPointer",
                                  "SetNewPlaceAt", "PanCenterTo", "ZoomBy",
                                  "PanBy"};
    return names[call->index()];
}

// The state one input call looks at, built anew for each case so that nothing carries over. The
// tests change its members directly and never apply the returned calls, so the scene and the
// camera stay put between two steps unless the test moves them.
struct World {
    OfflineCamera camera;
    InputView view;
    MapScene scene;
    OnePlaceTiles garmin;
    bool withTiles = false;
    double panel = 300;
    World() {
        // The camera is laid out before its view is set. At this scale 1000 view points make one
        // map unit, which the pan checks below divide by.
        camera.layout({1300, 820}, panel);
        camera.setView({10, 40}, 1000);
    }
    InputContext context() const {
        // The edge passed in is 300 + 14 = 314, and the cases at x = 314 and 315 sit on either
        // side of it. The tile map is a null pointer unless a case asks for it, so the click code
        // also runs without one.
        return {view, scene, camera, panel + 14, withTiles ? &garmin : nullptr};
    }
    // Places, handles and samples are put down by view point through the same camera that the
    // input code uses, so distances in points hold without working out the projection.
    Coordinate at(QPointF p) const { return camera.coordinateAt(p); }
};

// Each case gives the state, the click and the one call expected. Limits are tested in pairs, the
// last point that counts and the first that does not, and several states set more than one thing
// that could take the click, to fix which goes first.
TEST(OfflineMapInput, ClickRules) {
    struct Case {
        const char* name;
        std::function<void(World&)> setUp;
        QPointF click;
        bool shift;
        std::string call;
    };
    const QPointF place(800, 400);
    const Case cases[] = {
        {"on the panel's edge nothing",
         [](World& w) {
             w.view.tab = MapTab::plan;
             w.view.tripOpen = true;
         },
         {314, 400},
         false,
         "none"},
        {"a point right of it acts",
         [](World& w) {
             w.view.tab = MapTab::plan;
             w.view.tripOpen = true;
         },
         {315, 400},
         false,
         "AddStop"},
        {"a waiting place goes down even over a saved one",
         [&](World& w) {
             w.scene.newPlaceWaiting = true;
             w.view.tab = MapTab::plan;
             w.view.planShowsPlaces = true;
             w.scene.places = {{"p", "Camp", "camp", w.at(place)}};
         },
         place, false, "MakePlace"},
        {"a saved place within 14 points opens",
         [&](World& w) {
             // The click is exactly 14 points off and still opens the place, though the open trip
             // would otherwise take a stop there. The next case has the same state with the click
             // one point further out.
             w.view.tab = MapTab::plan;
             w.view.planShowsPlaces = true;
             w.view.tripOpen = true;
             w.scene.places = {{"p", "Camp", "camp", w.at(place)}};
         },
         place + QPointF(14, 0), false, "OpenPlace"},
        {"at 15 points a stop is added",
         [&](World& w) {
             w.view.tab = MapTab::plan;
             w.view.planShowsPlaces = true;
             w.view.tripOpen = true;
             w.scene.places = {{"p", "Camp", "camp", w.at(place)}};
         },
         place + QPointF(15, 0), false, "AddStop"},
        {"a point edit takes the click before the trip",
         [](World& w) {
             // The open trip alone would give AddStop here; the point edit has to win even though
             // it holds no points yet. This is also the one case with shift held, which the check
             // on extend below relies on.
             w.view.tab = MapTab::plan;
             w.view.tripOpen = true;
             w.scene.pointEditing = PointEditing{};
         },
         place, true, "ClickPoints"},
        {"a split moves its cut", [](World& w) { w.view.trackChange = TrackChangeKind::split; },
         place, false, "MoveChange"},
        {"a trim does not", [](World& w) { w.view.trackChange = TrackChangeKind::trim; }, place,
         false, "none"},
        {"a Garmin place within 9 points names the stop",
         [&](World& w) {
             w.view.tab = MapTab::plan;
             w.view.tripOpen = true;
             w.withTiles = true;
             w.garmin.at = place;
             // Unrelated to the click's own coordinate, so the check on the named stop proves that
             // the stop takes the place's position and not the clicked one.
             w.garmin.where = {46, 7};
         },
         place + QPointF(9, 0), false, "AddStopNamed"},
        {"at 10 points the stop is at the click",
         [&](World& w) {
             w.view.tab = MapTab::plan;
             w.view.tripOpen = true;
             w.withTiles = true;
             w.garmin.at = place;
         },
         place + QPointF(10, 0), false, "AddStop"},
        {"another tab without edits does nothing", [](World& w) { w.view.tab = MapTab::history; },
         place, false, "none"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        test.setUp(world);
        const auto call = input::click(world.context(), test.click, test.shift);
        EXPECT_EQ(nameOf(call), test.call);
        // The call is tested before it is dereferenced, because several cases rightly return none.
        // Only the kinds that carry more than their name are looked into.
        if (const auto* points = call ? std::get_if<ClickPoints>(&*call) : nullptr) {
            EXPECT_TRUE(points->extend);
        }
        if (const auto* named = call ? std::get_if<AddStopNamed>(&*call) : nullptr) {
            EXPECT_EQ(named->name, "Hut");
            EXPECT_EQ(named->at, (Coordinate{46, 7}));
        }
    }
}

// Each case sends two moves of one gesture, 1 point and then 200 points from the start. What is
// grabbed depends on the start, so the second move must give the same kind of call although the
// pointer has long left the handle.
TEST(OfflineMapInput, DragRules) {
    struct Case {
        const char* name;
        std::function<void(World&)> setUp;
        QPointF start;
        std::string first;
        std::string later;  ///< after the drag has gone 200 points on
    };
    const QPointF handle(800, 400);
    auto lineDrag = [&](World& w) {
        LineDrag drag;
        drag.at = w.at(handle);
        w.scene.lineDrag = drag;
    };
    const Case cases[] = {
        {"on empty map it pans", [](World&) {}, {700, 300}, "PanCenterTo", "PanCenterTo"},
        {"12 points from the line handle it moves the line", lineDrag, handle + QPointF(12, 0),
         "DragLine", "DragLine"},
        {"13 points away it pans", lineDrag, handle + QPointF(13, 0), "PanCenterTo", "PanCenterTo"},
        {"a saved place is dragged on the plan tab with places",
         [&](World& w) {
             w.view.tab = MapTab::plan;
             w.view.planShowsPlaces = true;
             w.scene.places = {{"p", "Camp", "camp", w.at(handle)}};
         },
         handle, "SetPlaceDrag", "SetPlaceDrag"},
        {"a hovered point within 10 points is dragged",
         [&](World& w) {
             PointEditing edit;
             edit.points = {w.at(handle)};
             // The hover is an index into the points above, so 0 is the one point there. The drag
             // starts 9.5 points below it, just inside the limit of 10.
             edit.hover = 0;
             w.scene.pointEditing = edit;
         },
         handle + QPointF(0, 9.5), "SetPointDragging", "SetPointDragging"},
        {"a change tag with a handle within 16 points moves the change",
         [&](World& w) {
             Preview preview;
             preview.editTags = {{"START", "", w.at(handle), ChangeHandle::start}};
             w.scene.preview = preview;
         },
         handle + QPointF(16, 0), "MoveChange", "MoveChange"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        test.setUp(world);
        // One state for both moves of a case and a new one for the next case: it carries the
        // choice made at the first move on to the later ones.
        GestureState gesture;
        const auto first = input::dragChanged(world.context(), gesture, test.start,
                                              test.start + QPointF(1, 0), {1, 0});
        EXPECT_EQ(nameOf(first), test.first);
        const auto later = input::dragChanged(world.context(), gesture, test.start,
                                              test.start + QPointF(200, 0), {200, 0});
        EXPECT_EQ(nameOf(later), test.later);
    }
}

// The pan starts 200 points left of a line handle, and the move with x = 200 lands exactly on it.
// Only the start may grab a handle, so that move pans like the others.
TEST(OfflineMapInput, APanThatPassesOverAHandleKeepsPanning) {
    World world;
    LineDrag drag;
    drag.at = world.at({800, 400});
    world.scene.lineDrag = drag;
    GestureState gesture;
    const QPointF start(600, 400);
    const QPointF centre = world.camera.center();
    for (double x : {1.0, 100.0, 200.0, 300.0}) {
        const auto call =
            input::dragChanged(world.context(), gesture, start, start + QPointF(x, 0), {x, 0});
        ASSERT_EQ(nameOf(call), "PanCenterTo");
        // The new centre is absolute and measured from where the drag began: 100 points to the
        // right put it 0.1 map units left of the first centre. Adding each move to the last would
        // give a different result.
        EXPECT_NEAR(std::get<PanCenterTo>(*call).center.x(), centre.x() - x / 1000, 1e-12);
    }
    // A pan has nothing left to commit, so its end returns no calls; it must still clear the
    // state, or the next drag would start from this one's origin.
    EXPECT_TRUE(input::dragEnded(world.context(), gesture).empty());
    EXPECT_FALSE(gesture.dragFrom);
}

// The start is 5 points from the line handle, so the first move grabs the line. The move with x =
// 95 then reaches 900, right on the change tag, which must not be picked up in the middle of a
// gesture.
TEST(OfflineMapInput, ALineDragPutBackByEscNeitherPansNorGrabsForTheRestOfTheGesture) {
    World world;
    Preview preview;
    preview.editTags = {{"START", "", world.at({900, 400}), ChangeHandle::start}};
    world.scene.preview = preview;
    LineDrag drag;
    drag.at = world.at({800, 400});
    world.scene.lineDrag = drag;
    GestureState gesture;
    const QPointF start(805, 400);
    EXPECT_EQ(
        nameOf(input::dragChanged(world.context(), gesture, start, start + QPointF(1, 0), {1, 0})),
        "DragLine");
    // The line drag leaves the scene while the gesture goes on. The gesture state still knows that
    // it held the line, which is what keeps the following moves from turning into a pan.
    world.scene.lineDrag.reset();  // Esc
    const QPointF centre = world.camera.center();
    for (double x : {50.0, 95.0, 300.0})
        EXPECT_EQ(nameOf(input::dragChanged(world.context(), gesture, start, start + QPointF(x, 0),
                                            {x, 0})),
                  "none");
    EXPECT_EQ(world.camera.center(), centre);
    // Ending the gesture clears that memory. The same start then pans, as the line handle is gone
    // and the tag is 95 points away, well beyond its reach of 16.
    EXPECT_TRUE(input::dragEnded(world.context(), gesture).empty());
    // The next gesture starts afresh.
    EXPECT_EQ(
        nameOf(input::dragChanged(world.context(), gesture, start, start + QPointF(1, 0), {1, 0})),
        "PanCenterTo");
}

// What gets committed is read from the scene, not from the gesture, which is a fresh one here.
// Three drags are set at once to fix the order of the calls: point, line, place.
TEST(OfflineMapInput, TheEndOfADragCommitsWhatItMoved) {
    World world;
    LineDrag drag;
    world.scene.lineDrag = drag;  // never reached dragging: no drop
    GestureState gesture;
    EXPECT_TRUE(input::dragEnded(world.context(), gesture).empty());
    world.scene.lineDrag->dragging = true;
    world.scene.placeDrag = PlaceDrag{"p", {1, 2}};
    PointEditing edit;
    edit.points = {{0, 0}};
    edit.dragging = PointEditing::Dragging{0, {3, 4}};
    world.scene.pointEditing = edit;
    const auto calls = input::dragEnded(world.context(), gesture);
    // An assertion and not an expectation, because the lines after it index the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(nameOf(calls[0]), "MovePoint");
    EXPECT_EQ(nameOf(calls[1]), "DropLine");
    EXPECT_EQ(nameOf(calls[2]), "MovePlace");
}

TEST(OfflineMapInput, TheGraphPointerSnapsToTheNearestSampleAndTheEarlierTrackWinsTies) {
    World world;
    world.scene.graphShown = true;
    const QPointF at(800, 400);
    auto sampleAt = [&](QPointF p) {
        const Coordinate c = world.at(p);
        return GraphSample{c.lat, c.lon, "", "", ""};
    };
    // Distances from the pointer are 20 and 6 points in track 0, 6 and 3 in track 1, and 6 in
    // track 2. With heights shown, the sample at 3 points is passed over because its track has
    // none; with speed shown, it is the one found.
    world.scene.graphTracks = {
        {{sampleAt(at + QPointF(20, 0)), sampleAt(at + QPointF(6, 0))}, true, false},
        {{sampleAt(at + QPointF(0, 6)), sampleAt(at + QPointF(0, 3))}, false, true},
        {{sampleAt(at + QPointF(-6, 0))}, true, false},
    };
    // Keeps two outcomes apart: an empty result means a call came that removes the pointer, while
    // -1, -1 means no such call came at all. The check over the panel therefore fails if hover
    // merely stays silent there.
    auto pointer = [&](QPointF p) -> std::optional<MapScene::Pointer> {
        for (const MapCall& call : input::hover(world.context(), p, true))
            if (const auto* set = std::get_if<SetGraphPointer>(&call)) return set->pointer;
        return MapScene::Pointer{-1, -1};
    };
    // Heights: track 1 has none; tracks 0 and 2 tie at 6 points and the first wins.
    auto found = pointer(at);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->track, 0);
    EXPECT_EQ(found->sample, 1);
    world.scene.graphSpeed = true;
    found = pointer(at);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->track, 1);
    EXPECT_EQ(found->sample, 1);
    // Written only on a change.
    world.scene.graphPointer = MapScene::Pointer{1, 1};
    // The scene already holds the sample that hover would find, so the whole list must be empty,
    // with no other hover call in it either.
    EXPECT_EQ(input::hover(world.context(), at, true).size(), 0u);
    // Over the panel the pointer goes.
    EXPECT_FALSE(pointer({100, 400}));
}

TEST(OfflineMapInput, WheelAndTrackpad) {
    World world;
    struct Case {
        QPointF at;
        double notches;
        std::optional<QSizeF> pixels;
        std::string call;
        double factor;
    };
    // Each notch multiplies the zoom by 1.2, so -2 gives 1 / (1.2 * 1.2) = 1 / 1.44. A pixel
    // distance pans instead. On the panel's edge, or with neither notches nor pixels, nothing
    // happens. The factor counts only for ZoomBy and is 0 elsewhere.
    const Case cases[] = {{{800, 400}, 1, std::nullopt, "ZoomBy", 1.2},
                          {{800, 400}, -2, std::nullopt, "ZoomBy", 1 / 1.44},
                          {{800, 400}, 0, QSizeF(10, -5), "PanBy", 0},
                          {{314, 400}, 1, std::nullopt, "none", 0},
                          {{800, 400}, 0, std::nullopt, "none", 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.call);
        const auto call = input::wheel(world.context(), test.at, test.notches, test.pixels);
        EXPECT_EQ(nameOf(call), test.call);
        if (const auto* zoom = call ? std::get_if<ZoomBy>(&*call) : nullptr) {
            EXPECT_NEAR(zoom->factor, test.factor, 1e-12);
        }
    }
    const QPointF before = world.camera.center();
    world.camera.pan({10, -5});
    // The map follows the fingers, so the centre goes the other way in x. In y the sign stays the
    // same, because map units grow upwards while view points grow downwards.
    EXPECT_NEAR(world.camera.center().x() - before.x(), -10 / 1000.0, 1e-12);
    EXPECT_NEAR(world.camera.center().y() - before.y(), -5 / 1000.0, 1e-12);
}

}  // namespace
}  // namespace pathwright::map
