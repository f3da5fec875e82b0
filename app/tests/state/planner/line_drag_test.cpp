// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/line_drag.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <limits>

#include "joins/line_drag_map.h"
#include "map/offline_camera.h"
#include "planner_fixture.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "testkit/town_map.h"

namespace pathwright::app::test {
namespace {

using kit::Trip;
using kit::TripLeg;
using kit::TripStop;

// Degrees to points, exactly: 8192 points a degree, so 1/32 of a degree is 256 points and the
// distances the rules compare come out without rounding.
constexpr double pointsPerDegree = 8192;
// The corner that lies at (0, 0) on the screen.
constexpr double north = 45.5;
constexpr double west = 7.0;

std::optional<QPointF> affine(Coordinate c) {
    return QPointF((c.lon - west) * pointsPerDegree, (north - c.lat) * pointsPerDegree);
}

// The inverse of affine, so that cases can be written in screen points and handed over in degrees.
Coordinate under(QPointF p) {
    return {north - p.y() / pointsPerDegree, west + p.x() / pointsPerDegree};
}

// Each call gives a new id, so two stops with the same name and place are still different stops.
TripStop stopAt(const std::string& name, Coordinate at) {
    return TripStop(Uuid::random(), name, at);
}

// A straight road line from a to b in `steps` equal steps.
std::vector<Coordinate> roadLine(Coordinate a, Coordinate b, int steps = 4) {
    // Holds steps + 1 points, both ends included. `steps` must be above zero, or the division
    // below gives no usable fraction.
    std::vector<Coordinate> line;
    for (int i = 0; i <= steps; ++i) {
        // The cast keeps this from being an integer division, which would give 0 for each point
        // but the last.
        const double t = double(i) / steps;
        line.push_back({a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon)});
    }
    return line;
}

// The line is given apart from the stops, so a case can place it far from them and test one rule
// at a time.
DayStretch stretch(std::int64_t after, QPointF from, QPointF to, std::vector<QPointF> line) {
    DayStretch out{after, stopAt("A", under(from)), stopAt("B", under(to)), {}};
    for (QPointF p : line) out.line.push_back(under(p));
    return out;
}

TEST(LineDragHandle, PointerRules) {
    // The line of the first stretch runs along y = 4096 from x = 0 to x = 1024, its stops at the
    // ends.
    const QPointF a(0, 4096), b(1024, 4096);
    // Spelled out in screen points: four segments of 256 points each, with stop A at the left end
    // and stop B at the right.
    const DayStretch along = stretch(0, a, b, {a, {256, 4096}, {512, 4096}, {768, 4096}, b});
    // A view that ends a quarter of a degree east of its west edge. A point at x = 2048 still has
    // a place, one beyond it has none.
    const auto offView = [](Coordinate c) -> std::optional<QPointF> {
        if (c.lon > west + 2048 / pointsPerDegree) return std::nullopt;
        return affine(c);
    };
    // The two last fields have defaults, so a case without a handle can leave them out.
    struct Case {
        const char* name;
        std::vector<DayStretch> stretches;
        QPointF pointer;
        std::optional<std::int64_t> after;  ///< none: no handle
        double handleX = 0;
        line_drag::Screen screen = affine;
    };
    // Two rules meet in these cases: the pointer must be within 8 points of a segment, and the
    // handle at least 14 points from both stops. With the pointer at (5, 4095) the first line is 1
    // point away and the upright one 5. The first is nearest, but its handle would be 5 points
    // from stop A, so there is none at all. At y = 4092, lines at 4088 and 4096 are both 4 away
    // and the earlier wins; moved to 4086 it is 6 away and loses.
    const std::vector<Case> cases = {
        {"8 points from a segment gets the handle", {along}, {500, 4096 - 8}, 0, 500},
        {"8.01 points does not", {along}, {500, 4096 - 8.01}, std::nullopt},
        {"a handle 13.9 points from a stop is refused", {along}, {13.9, 4095}, std::nullopt},
        {"at 14 points it is shown", {along}, {14, 4095}, 0, 14},
        {"13.9 points from the far stop too", {along}, {1024 - 13.9, 4095}, std::nullopt},
        {"the nearest refused means none, though another segment is in reach",
         {along, stretch(3, {10, 3000}, {10, 5000}, {{10, 3000}, {10, 5000}})},
         {5, 4095},
         std::nullopt},
        {"equal distances go to the earlier stretch",
         {stretch(2, {0, 4088}, {1024, 4088}, {{0, 4088}, {1024, 4088}}), along},
         {500, 4092},
         2,
         500},
        {"a nearer later stretch wins",
         {stretch(2, {0, 4086}, {1024, 4086}, {{0, 4086}, {1024, 4086}}), along},
         {500, 4092},
         0,
         500},
        {"a segment whose ends meet on screen is skipped",
         {stretch(1, {0, 0}, {1024, 0}, {{500, 4096}, {500, 4096}})},
         {500, 4096},
         std::nullopt},
        {"a segment with an end off the view is skipped",
         {stretch(1, {0, 0}, {4096, 0}, {{2000, 4096}, {3000, 4096}})},
         {2010, 4096},
         std::nullopt,
         0,
         offView},
        {"a stop off the view keeps the handle next to the other stop",
         {stretch(1, {3000, 4096}, {0, 4096}, {{0, 4096}, {1024, 4096}})},
         {5, 4095},
         1,
         5,
         offView},
        {"no stretches, no handle", {}, {500, 4096}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto handle = line_drag::nearestHandle(test.pointer, test.stretches, test.screen);
        // ASSERT, so that below this line either both the handle and the expected stretch exist or
        // neither does.
        ASSERT_EQ(handle.has_value(), test.after.has_value());
        if (!handle) continue;
        EXPECT_EQ(handle->after, *test.after);
        EXPECT_FALSE(handle->dragging);
        // Turning the handle's degrees back into points checks where it sits on the line, not
        // where the pointer was.
        EXPECT_NEAR(affine(handle->at)->x(), test.handleX, 1e-6);
        const auto& chosen =
            *std::find_if(test.stretches.begin(), test.stretches.end(),
                          [&](const DayStretch& s) { return s.after == *test.after; });
        // The handle carries the whole line of its stretch and both of its stops, not just the
        // segment under the pointer.
        EXPECT_EQ(handle->line, chosen.line);
        EXPECT_EQ(handle->from, chosen.from.coordinate());
        EXPECT_EQ(handle->to, chosen.to.coordinate());
    }
}

TEST(LineDragHandle, TheHandleIsInterpolatedInDegreesWithTheScreensFraction) {
    // A projection that stretches longitude unevenly: the fraction found on the screen is used
    // on the coordinates, not the screen point turned back.
    const auto squared = [](Coordinate c) -> std::optional<QPointF> {
        // Longitude 9 gives 128 squared, which is 16384, and the pointer at 4096 is a quarter of
        // that. A quarter of the two degrees is 7.5. Turning the screen point back instead would
        // give a root of 64, one degree, and so longitude 8.
        const double x = (c.lon - west) * 64;
        return QPointF(x * x, (north - c.lat) * pointsPerDegree);
    };
    DayStretch only{0, stopAt("A", {45, 7}), stopAt("B", {45, 9}), {{45, 7}, {45, 9}}};
    // The segment runs from x = 0 to x = 16384 on screen; the pointer is a quarter along.
    const auto handle = line_drag::nearestHandle({4096, 4096}, {only}, squared);
    ASSERT_TRUE(handle);
    EXPECT_DOUBLE_EQ(handle->at.lon, 7.5);
    EXPECT_DOUBLE_EQ(handle->at.lat, 45);
}

TEST(LineDragDrop, TheRoadMustBeWithin2000Metres) {
    struct Case {
        std::optional<double> offRoadMetres;  ///< none: no route
        bool taken;
        std::string distance;
    };
    // The limit itself is still taken. Beyond it the distance is cut to whole metres, not rounded:
    // 2417.8 reads 2417 and 2000.5 reads 2000. NaN and infinity have no whole number to show, so
    // they read like a missing route. NaN also makes any ordered comparison false, so a check
    // written as "more than 2000 is refused" would let it through.
    const Case cases[] = {
        {0, true, ""},
        {2000, true, ""},
        {2000.5, false, "2000 m"},
        {2417.8, false, "2417 m"},
        {std::nullopt, false, "too far"},
        {std::numeric_limits<double>::quiet_NaN(), false, "too far"},
        {std::numeric_limits<double>::infinity(), false, "too far"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offRoadMetres ? std::to_string(*test.offRoadMetres) : "no route");
        std::optional<kit::RoadLeg> leg;
        // No route is an empty optional, which is different from a route that starts far away.
        if (test.offRoadMetres) {
            leg = kit::RoadLeg{};
            leg->from = {45.25, 7.5};
            leg->fromOffRoadMetres = *test.offRoadMetres;
        }
        const auto verdict = line_drag::judge(leg);
        EXPECT_EQ(verdict.through.has_value(), test.taken);
        if (verdict.through) {
            // The stop goes where the route starts on the road, not where the pointer let go.
            EXPECT_EQ(*verdict.through, (Coordinate{45.25, 7.5}));
        }
        EXPECT_EQ(verdict.distance, test.distance);
    }
}

TEST(LineDragDrop, TheThroughStopTakesTheFirstFreeName) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // The plain name counts as the first, and the numbers start at 2. The lowest free one is
    // taken, so a gap is filled: with the plain name and 3 in use the next is 2. A number in use
    // does not block the plain name, and a name in other letter case does not count as the same.
    const Case cases[] = {
        {{"Start", "Place 1"}, "Through point"},
        {{"Through point", "Through point 2"}, "Through point 3"},
        {{"Through point 2"}, "Through point"},
        {{"Through point", "Through point 3"}, "Through point 2"},
        {{"through point"}, "Through point"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        Trip trip;
        // The stops share one place, since the name depends on their names alone.
        for (const auto& name : test.names) trip.stops.push_back(stopAt(name, {45, 7}));
        EXPECT_EQ(line_drag::throughName(trip), test.expected);
    }
}

// These trips are written straight into the state, so no map and no routing is involved, and the
// handle's rules can be tested with lines whose screen positions are known exactly.
class LineDragTest : public PlannerTest {
  protected:
    // A trip of three stops 1/8 of a degree apart on one parallel, joined by road legs (or
    // straight ones), opened on day 1.
    void openLineTrip(bool roads = true) {
        // On the affine screen the stops lie at x = 0, 1024 and 2048, all at y = 4096. The trip is
        // made without legs because each leg is built from the stops it already holds.
        Trip trip(Uuid::random(), "Lines", std::nullopt, 450,
                  {stopAt("Start", {45, 7}), stopAt("Mid", {45, 7.125}), stopAt("End", {45, 7.25})},
                  {}, model.now());
        for (std::size_t i = 0; i + 1 < trip.stops.size(); ++i) {
            const auto line = roadLine(trip.stops[i].coordinate(), trip.stops[i + 1].coordinate());
            // Both kinds of leg get the same line of five points. The missing seconds alone make a
            // leg straight, so a test of straight legs does not depend on their shape.
            trip.legs.emplace_back(trip.stops[i], trip.stops[i + 1], 9800,
                                   roads ? std::optional<double>(600) : std::nullopt, line,
                                   std::nullopt);
        }
        // Trip, open trip and day are set in one edit, so the state is not seen with one of them
        // left over from before.
        model.planner().edit([&](PlanState& s) {
            s.trips = {trip};
            s.openTripID = trip.id;
            s.planDay = 1;
        });
    }

    // Goes through the same screen function as the handle rules above, so positions can be
    // reckoned in points.
    void hover(QPointF at) { model.planner().hoverLine(at, affine); }

    // On the first stretch's line, away from its stops.
    const QPointF onLine{512, 4096};
};

TEST_F(LineDragTest, TheHandleShowsOnlyOnThePlanTabWithATripOpenAndNoEdit) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> change;
    };
    // Each change takes away one of the conditions for a handle and leaves the others as they
    // were.
    const Case cases[] = {
        {"another tab", [](AppModel& m) { m.setTab(Tab::history); }},
        {"a point edit open",
         [](AppModel& m) { m.graph().edit([](EditingState& s) { s.pointEditing = "edit"; }); }},
        {"a track change open",
         [](AppModel& m) { m.graph().edit([](EditingState& s) { s.trackChange = "trim"; }); }},
        {"the trip closed", [](AppModel& m) { m.planner().closeTrip(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The tab and the two edits are put back first, since the model is shared by the cases and
        // the one before has changed one of them.
        model.setTab(Tab::plan);
        model.graph().edit([](EditingState& s) {
            s.pointEditing.reset();
            s.trackChange.reset();
        });
        openLineTrip();
        hover(onLine);
        ASSERT_TRUE(model.planner().state().lineDrag);
        EXPECT_EQ(model.planner().state().lineDrag->after, 0);
        EXPECT_EQ(line_drag_map::toMap(model).has_value(), true);
        test.change(model);
        // Asked before the pointer moves again. The state may still hold the old handle at this
        // moment, so toMap has to check the conditions itself.
        EXPECT_FALSE(line_drag_map::toMap(model)) << "the map draws no handle left from before";
        // The next hover then clears the handle from the state as well.
        hover(onLine);
        EXPECT_FALSE(model.planner().state().lineDrag);
    }
}

TEST_F(LineDragTest, ADayOfStraightLegsOffersNoHandle) {
    openLineTrip(false);
    hover(onLine);
    EXPECT_FALSE(model.planner().state().lineDrag);
    // Without a pointer position this asks for a handle on the day's first stretch, and straight
    // legs give it nothing to choose either.
    model.planner().snapshotLineDrag(std::nullopt);
    EXPECT_FALSE(model.planner().state().lineDrag);
}

TEST_F(LineDragTest, TheHandleIsPublishedOnlyWhenItChanges) {
    openLineTrip();
    QSignalSpy drag(&model, &AppModel::lineDragChanged);
    QSignalSpy plan(&model, &AppModel::planChanged);
    // Three hovers make one change: the second is the same position, and the third, 3 points
    // lower, is still in reach and meets the line at the same x.
    hover(onLine);
    hover(onLine);
    hover(onLine + QPointF(0, 3));  // the same point of the line
    EXPECT_EQ(drag.count(), 1);
    // 40 points along the line is another place on it, which makes the second change.
    hover(onLine + QPointF(40, 0));
    EXPECT_EQ(drag.count(), 2);
    // Over a thousand points from the line, so the handle goes, which is the third change. The
    // next hover finds none again and publishes nothing.
    hover({512, 3000});
    hover({512, 2000});
    EXPECT_EQ(drag.count(), 3);
    EXPECT_FALSE(model.planner().state().lineDrag);
    // The plan's views are built again when a drag starts and ends, never for a move.
    EXPECT_EQ(plan.count(), 0) << "hovering";
    hover(onLine);
    model.planner().dragLine({45.1, 7.06});
    EXPECT_EQ(plan.count(), 1) << "the drag started";
    for (int i = 1; i <= 5; ++i) model.planner().dragLine({45.1, 7.06 + 0.001 * i});
    EXPECT_EQ(plan.count(), 1) << "five moves";
    // Four changes while hovering, counting the handle that came back just before the drag, then
    // one for the start and one for each of the five moves.
    EXPECT_EQ(drag.count(), 4 + 1 + 5);
    model.planner().dropLine();
    EXPECT_EQ(plan.count(), 2) << "let go";
    // Lets whatever the drop started come to its end inside the test.
    harness.settle();
}

TEST_F(LineDragTest, TheHandleFollowsTheLegsAndTheDayAsTheyChange) {
    openLineTrip();
    hover(onLine);
    ASSERT_TRUE(model.planner().state().lineDrag);
    // The first leg worked out again along another road, 1/32 of a degree north.
    model.planner().edit([](PlanState& s) {
        Trip& trip = s.trips.front();
        const Coordinate a = trip.stops[0].coordinate(), b = trip.stops[1].coordinate();
        trip.legs[0] = TripLeg(
            trip.stops[0], trip.stops[1], 12000, 700,
            std::vector<Coordinate>{a, {45.03125, 7.03125}, {45.03125, 7.09375}, b}, std::nullopt);
    });
    hover(onLine);
    // The new line passes 256 points above the pointer, far outside the reach of 8, though the leg
    // joins the same two stops.
    EXPECT_FALSE(model.planner().state().lineDrag) << "the old line is no longer drawn";
    // Latitude 45.03125 lies at y = 3840, which is 4096 - 256, so this point is on the new line.
    hover({512, 4096 - 256});
    ASSERT_TRUE(model.planner().state().lineDrag);
    EXPECT_EQ(model.planner().state().lineDrag->line.size(), 4u);
    // Mid becomes a night stop: day 2 starts there, and its one stretch is the second leg.
    model.planner().edit([](PlanState& s) { s.trips.front().stops[1].night = true; });
    // x = 1536 is the middle of the second leg, which runs from 1024 to 2048.
    hover(onLine + QPointF(1024, 0));
    EXPECT_FALSE(model.planner().state().lineDrag) << "day 1 holds the first leg only";
    model.planner().edit([](PlanState& s) { s.planDay = 2; });
    hover(onLine + QPointF(1024, 0));
    ASSERT_TRUE(model.planner().state().lineDrag);
    // The number counts stops in the whole trip, not in the day: Mid is the first stop of day 2
    // but has index 1.
    EXPECT_EQ(model.planner().state().lineDrag->after, 1);
    // The first leg still exists, but the open day no longer holds it.
    hover({512, 4096 - 256});
    EXPECT_FALSE(model.planner().state().lineDrag);
}

TEST_F(LineDragTest, DraggingWithoutAMapPutsTheLineBackAndSaysSo) {
    openLineTrip();
    const Trip before = trip();
    // Neither without a handle nor after hovering alone.
    model.planner().dragLine({45.1, 7.1});
    EXPECT_FALSE(model.planner().state().lineDrag);
    hover(onLine);
    const auto hovered = model.planner().state().lineDrag;
    // Letting go without having dragged is not a drop: the hover's handle stays as it was and
    // nothing is logged.
    model.planner().dropLine();
    EXPECT_EQ(model.planner().state().lineDrag, hovered);
    EXPECT_TRUE(planningLines().empty());

    model.planner().dragLine({45.1, 7.06});
    ASSERT_TRUE(model.planner().state().lineDrag);
    EXPECT_TRUE(model.planner().state().lineDrag->dragging);
    // While dragged, the handle is at the place given and is no longer held to the line.
    EXPECT_EQ(model.planner().state().lineDrag->at, (Coordinate{45.1, 7.06}));
    ASSERT_TRUE(model.previews().preview());
    EXPECT_EQ(model.previews().preview()->strip,
              (Preview::Strip{"MOVING THE LINE", "let go on a road · Esc puts it back", false}));
    // This point is far from the line, so an ordinary hover would have taken the handle away.
    hover({0, 0});
    EXPECT_TRUE(model.planner().state().lineDrag) << "hovering never moves a dragged handle";

    model.planner().dropLine();
    // With no map the drop is refused, and the trip's stops stay as they were.
    harness.settle();
    EXPECT_FALSE(model.planner().state().lineDrag);
    EXPECT_EQ(planningLines(), (std::vector<std::string>{
                                   "planning: the line was dragged, but there is no map to plan "
                                   "on; nothing added"}));
    const Preview::Strip failed{"NO ROAD THERE ON THIS MAP",
                                "the line is back where it was · try nearer a road", true};
    EXPECT_EQ(model.previews().preview()->strip, failed);
    // Longer than the six seconds after which a failed drop on a map is cleared, so a timer of
    // that kind would have shown here.
    harness.advance(std::chrono::seconds(10));
    EXPECT_EQ(model.previews().preview()->strip, failed) << "no timer clears this failure";
    EXPECT_EQ(trip().stops, before.stops);
    // A new drag hides it at once.
    hover(onLine);
    model.planner().dragLine({45.1, 7.06});
    // Starting the next drag is what ends this failure.
    EXPECT_FALSE(model.planner().state().lineDragFailed);
}

TEST_F(LineDragTest, EscPutsTheLineBackWithNothingRoutedOrShown) {
    openLineTrip();
    const Trip before = trip();
    hover(onLine);
    // A real drag is under way first, so that the clearing below has something to take back.
    model.planner().dragLine({45.1, 7.06});
    planningLines();
    // What the window's Esc does.
    model.planner().edit([](PlanState& s) { s.lineDrag.reset(); });
    // The release still arrives after the handle is gone, so dropLine() must cope with having
    // none: no route is asked for and no failure is shown.
    model.planner().dropLine();  // the end of the gesture
    harness.settle();
    EXPECT_EQ(trip().stops, before.stops);
    EXPECT_FALSE(model.previews().preview()->strip);
    EXPECT_TRUE(planningLines().empty());
}

TEST_F(LineDragTest, TheDrawnMapsHoverReachesTheModelThroughItsCamera) {
    openLineTrip();
    map::OfflineCamera camera;
    camera.layout({1300, 820}, 300);
    // The view is centred close to the first leg, so that the middle of that leg has a place on
    // the screen.
    camera.setView(map::projection::project({45, 7.1}), 8000);
    const QPointF onScreen = camera.place({45, 7.0625});
    // 6 points below the line is within the reach of 8. Moving straight down does not shift the
    // place along a line that runs level, so the longitude found is that of the leg's middle.
    EXPECT_TRUE(line_drag_map::handle(model, map::HoverLine{onScreen + QPointF(0, 6)}, camera));
    ASSERT_TRUE(model.planner().state().lineDrag);
    EXPECT_NEAR(model.planner().state().lineDrag->at.lon, 7.0625, 1e-9);
    const map::Coordinate to{45.01, 7.06};
    EXPECT_TRUE(line_drag_map::handle(model, map::DragLine{to}, camera));
    // ASSERT on the flag, as the checks of the drawn handle below are about a drag.
    ASSERT_TRUE(model.planner().state().lineDrag->dragging);
    const auto drawn = line_drag_map::toMap(model);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->dragging);
    // The drawn handle takes its place from the drag, while its line is still the stretch's own,
    // point for point.
    EXPECT_EQ(drawn->at.lat, 45.01);
    EXPECT_EQ(drawn->line.size(), model.planner().state().lineDrag->line.size());
    EXPECT_TRUE(line_drag_map::handle(model, map::DropLine{}, camera));
    EXPECT_FALSE(model.planner().state().lineDrag);
    // Adding a stop has nothing to do with the line, and the false result tells the caller that it
    // was not dealt with here.
    EXPECT_FALSE(line_drag_map::handle(model, map::AddStop{}, camera));
}

// On the town map, with the real core and router.
class TownLineDragTest : public LineDragTest {
  protected:
    // Returns nothing, because ASSERT can be used only in a void function. A failure here leaves
    // this helper but not the test that called it.
    void useTown(const std::filesystem::path& map) {
        model.planner().addPlanMap(map);
        ASSERT_TRUE(model.planner().planMap());
        if (model.planner().state().keepingMap)
            model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
    }

    // Drags the open day's first stretch to `to` and lets it go.
    void dragTo(Coordinate to) {
        // Asking without a pointer position gives the first stretch its handle, so a test need not
        // know where the line lies on a screen. It must come first: dragLine() and dropLine() do
        // nothing without a handle.
        model.planner().snapshotLineDrag(std::nullopt);
        ASSERT_TRUE(model.planner().state().lineDrag);
        model.planner().dragLine(to);
        model.planner().dropLine();
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& stop : trip().stops) out.push_back(stop.name);
        return out;
    }

    // The distance comes in kilometres and is compared in metres.
    static double metresApart(Coordinate a, Coordinate b) {
        return kit::Geo::distanceKm(a, b) * 1000;
    }
};

TEST_F(TownLineDragTest, ADropOnAParallelRoadBecomesAThroughStopAndTheDayGoesThroughIt) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(20, 2), townAt(20, 30)});
    ASSERT_EQ(trip().legs.size(), 1u);
    // The leg must be a road leg, since a straight one would offer no handle to drag.
    ASSERT_TRUE(trip().legs[0].seconds);
    planningLines();
    dragTo(townAt(26, 16));
    // Checked before settle(): the handle does not wait for the route to be found.
    EXPECT_FALSE(model.planner().state().lineDrag) << "the handle goes at once";
    harness.settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Start", "Through point", "Place 1"}));
    const TripStop& through = trip().stops[1];
    EXPECT_TRUE(through.through);
    EXPECT_EQ(through.stayMinutes, 0);
    EXPECT_FALSE(through.night);
    // The stop is moved onto the road, so it may lie a little away from the place where the line
    // was let go.
    EXPECT_LT(metresApart(through.coordinate(), townAt(26, 16)), 60);
    EXPECT_FALSE(model.planner().state().lineDragFailed);
    // Worked out again through it, and kept.
    EXPECT_FALSE(model.planner().state().planWorking);
    // The new stop splits the one stretch in two, and both are routed again because neither pair
    // had a leg before.
    ASSERT_EQ(trip().legs.size(), 2u);
    for (const auto& leg : trip().legs) EXPECT_TRUE(leg.seconds);
    const auto day = model.planner().openDay();
    ASSERT_TRUE(day);
    ASSERT_EQ(day->visits.size(), 3u);
    EXPECT_EQ(day->visits[1].stop.id, through.id);
    EXPECT_EQ(stored().stops.size(), 3u);
    const auto lines = planningLines();
    // The log counts places from 1, so place 2 is index 1 in the list of stops.
    EXPECT_EQ(containing(lines, "planning: Cape: added Through point at place 2"), 1);
    EXPECT_EQ(containing(lines,
                         "planning: the line was dragged; the day now goes through a new "
                         "silent pin"),
              1);
}

TEST_F(TownLineDragTest, OnADayThatStartsAtANightStopTheStopGoesAfterIt) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(20, 2), townAt(20, 16), townAt(20, 30)});
    // The middle stop ends day 1 and starts day 2, so it belongs to both days.
    model.planner().toggleNight(trip().stops[1].id);
    // These names use up the plain one and number 2, so the new stop has to take number 3,
    // although neither stop was made by a drag.
    model.planner().renameStop(trip().stops[0].id, "Through point");
    model.planner().renameStop(trip().stops[2].id, "Through point 2");
    harness.settle();
    model.planner().selectDay(2);
    dragTo(townAt(26, 23));
    harness.settle();
    ASSERT_EQ(trip().stops.size(), 4u);
    // Index 2 lies after the night stop at index 1. One place earlier it would have fallen into
    // day 1.
    EXPECT_EQ(trip().stops[2].name, "Through point 3");
    EXPECT_TRUE(trip().stops[1].night);
    const auto day = model.planner().openDay();
    ASSERT_TRUE(day);
    EXPECT_EQ(day->number, 2);
    // The night stop, the new stop and the last one.
    ASSERT_EQ(day->visits.size(), 3u);
    EXPECT_EQ(day->visits[1].stop.id, trip().stops[2].id);
}

TEST_F(TownLineDragTest, ADropWithNoWayFromItShowsTheFailureForSixSecondsEach) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(20, 2), townAt(20, 30)});
    // A copy, to be compared with the stops as they are after the failed drop.
    const auto stops = trip().stops;
    planningLines();
    const auto [lat, lon] = testkit::town::islandAt(5, 5);
    dragTo({lat, lon});
    harness.settle();
    EXPECT_EQ(trip().stops, stops);
    EXPECT_EQ(planningLines(), (std::vector<std::string>{"planning: the line was let go too far "
                                                         "from a road; nothing added"}));
    ASSERT_TRUE(model.previews().preview());
    ASSERT_TRUE(model.previews().preview()->strip);
    EXPECT_EQ(model.previews().preview()->strip->title, "NO ROAD THERE ON THIS MAP");
    // On the test's clock the first failure is at 0 and the second at 3 seconds. At 5.9 the
    // message still stands, and at 6.0 it goes.
    harness.advance(std::chrono::seconds(3));
    // A second failure meanwhile does not put off the first one's end.
    dragTo({lat, lon});
    harness.settle();
    EXPECT_TRUE(model.planner().state().lineDragFailed);
    harness.advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(model.planner().state().lineDragFailed);
    harness.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(model.planner().state().lineDragFailed);
    EXPECT_FALSE(model.previews().preview()->strip);
    // This reaches 9 seconds, when six seconds from the second failure are over; that moment
    // brings nothing back.
    harness.advance(std::chrono::seconds(3));
    EXPECT_FALSE(model.planner().state().lineDragFailed);
}

TEST_F(TownLineDragTest, ATripChangedWhileTheRouteIsWorkedOutGainsNothing) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    struct Case {
        const char* name;
        std::function<void(AppModel&)> meanwhile;
    };
    const Case cases[] = {
        {"another trip opened",
         [](AppModel& m) { m.planner().newTrip("Other", std::nullopt, 450); }},
        {"a stop added before the stretch",
         [](AppModel& m) {
             // A stop put in front shifts the others by one, so the index noted when the drag
             // began now names a different stop.
             m.planner().changeTrip([](Trip& trip) {
                 trip.stops.insert(trip.stops.begin(), stopAt("Early", townAt(25, 2)));
             });
         }},
        {"the trip closed", [](AppModel& m) { m.planner().closeTrip(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        tripThrough({townAt(20, 2), townAt(20, 30)});
        // dragTo() returns without settling, so the route is still on its way when the change
        // below is made.
        dragTo(townAt(26, 16));
        test.meanwhile(model);
        // Drops the lines of the trip's making and of the change, so that those counted below come
        // from the route's arrival.
        planningLines();
        harness.settle();
        const auto lines = planningLines();
        EXPECT_EQ(containing(lines,
                             "planning: the line was dragged, but the trip changed "
                             "meanwhile; nothing added"),
                  1);
        EXPECT_EQ(containing(lines, "Through point"), 0);
        // Looks through each trip, not just the open one: the dragged trip may no longer be open,
        // and a trip opened since must not get the stop either.
        for (const auto& t : model.planner().state().trips)
            for (const auto& stop : t.stops) EXPECT_NE(stop.name, "Through point");
    }
}

}  // namespace
}  // namespace pathwright::app::test
