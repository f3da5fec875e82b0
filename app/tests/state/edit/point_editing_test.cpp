// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "edit_world.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/preview.h"
#include "testkit/peers.h"

namespace pathwright::app::test {
namespace {

// Drives a point edit through TrackEditing from opening to saving or leaving, and reads the result
// back from the published state. Opened brings a test to the usual starting place: one walk added,
// chosen and open for editing. Hovering and choosing show at once, while opening, steps on the
// track and saving need settle() before their results can be read. plainScreen stands in for the
// map view, so a test can turn a track point into a pointer position and aim at it exactly.
constexpr std::time_t editMorning = 1762755000;

// Throws when no edit is open, so a test that lost its edit stops with a message instead of
// reading an empty optional.
const PointEditing& edit(AppModel& model) {
    const auto& e = TrackEditing::of(model).pointEditing();
    if (!e) throw std::runtime_error("no point edit is open");
    return *e;
}

// A street-level screen: a million view points per degree, north up, so the walk's points
// stand about 900 points apart.
std::optional<QPointF> plainScreen(const Coordinate& c) {
    // Latitude is negated because screen y grows downwards: -33.9 gives y 33900000 and the next
    // point, -33.8991, gives 33899100, which is 900 higher up the screen.
    return QPointF(c.lon * 1e6, -c.lat * 1e6);
}
// The result is dereferenced unchecked because plainScreen gives a position for any coordinate.
QPointF onScreen(const kit::TrackEdit::Point& p) { return *plainScreen(p.coordinate()); }

// The order in the constructor matters: the edit opens on the chosen entry, so the choice comes
// first, and it is open only after settle(). With the default 50 points the indexes run from 0 to
// 49.
struct Opened {
    EditWorld w;
    kit::HistoryEntry entry;
    explicit Opened(const std::string& name = "Dunes", int points = 50) {
        entry = w.addWalk(name, editMorning, points);
        w.choose({entry});
        TrackEditing::of(w.model()).startPointEdit();
        w.settle();
    }
    // Gives the index of each point in the current view, which is what hoverPoints takes as the
    // drawn points when nothing is thinned out.
    std::vector<std::int64_t> all() {
        std::vector<std::int64_t> shown;
        for (std::size_t i = 0; i < TrackEditing::of(w.model()).pointEditing()->view.points.size();
             ++i)
            shown.push_back(static_cast<std::int64_t>(i));
        return shown;
    }
};

TEST(PointEditing, OpensTheOneChosenEntry) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", editMorning, 30);
    const auto b = w.addWalk("Active Log", editMorning + 7200, 30);
    // A note with recognisable content, put straight into the state: a start that is refused must
    // leave it alone, while one that opens must clear it.
    const ChangeDone note{"T", "t", "A", {}};
    TrackEditing::of(w.model()).edit([&](TrackEditing::Records& s) { s.changeDone = note; });
    w.choose({a, b});
    TrackEditing::of(w.model()).startPointEdit();
    w.settle();
    EXPECT_FALSE(TrackEditing::of(w.model()).pointEditing().has_value());
    EXPECT_EQ(TrackEditing::of(w.model()).changeDone(), note);

    // A walk with a name of its own passes it on with a suffix, while "Active Log" is not carried
    // over and leaves plain "Edited".
    struct Case {
        kit::HistoryEntry entry;
        const char* name;
    } cases[] = {{a, "Dunes \u00b7 edited"}, {b, "Edited"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.choose({c.entry});
        TrackEditing::of(w.model()).startPointEdit();
        w.settle();
        ASSERT_TRUE(TrackEditing::of(w.model()).pointEditing().has_value());
        EXPECT_EQ(edit(w.model()).name, c.name);
        EXPECT_EQ(edit(w.model()).view.points.size(), 30u);
        EXPECT_FALSE(TrackEditing::of(w.model()).changeDone().has_value());
        EXPECT_TRUE(TrackEditing::of(w.model()).changing());
        // Nothing was changed, so even the unforced cancel closes at once, and the next case
        // starts with no edit open.
        TrackEditing::of(w.model()).cancelPointEdit(false);
        EXPECT_FALSE(TrackEditing::of(w.model()).pointEditing().has_value());
    }
}

TEST(PointEditing, ClicksChooseExtendAddAndClear) {
    Opened o;
    AppModel& m = o.w.model();
    const auto points = edit(m).view.points;
    const auto shown = o.all();
    // On point 10, then Shift on point 40.
    TrackEditing::of(m).hoverPoints(onScreen(points[10]), shown, plainScreen);
    EXPECT_EQ(edit(m).hover, 10);
    TrackEditing::of(m).clickPoints(false);
    EXPECT_EQ(edit(m).chosen, (PointEditing::Range{10, 10}));
    TrackEditing::of(m).hoverPoints(onScreen(points[40]), shown, plainScreen);
    TrackEditing::of(m).clickPoints(true);
    EXPECT_EQ(edit(m).chosen, (PointEditing::Range{10, 40}));
    // The anchor stays on the point clicked first, so a further Shift-click would still measure
    // from 10, not from 40.
    EXPECT_EQ(edit(m).anchor, 10);
    // Empty map clears the choice.
    TrackEditing::of(m).hoverPoints(onScreen(points[40]) + QPointF(500, 0), shown, plainScreen);
    // The walk runs straight up the screen, so 500 to the side is as far from the line as from the
    // point: neither a point to choose nor a place to add one is found.
    EXPECT_FALSE(edit(m).hover.has_value());
    EXPECT_FALSE(edit(m).addAt.has_value());
    TrackEditing::of(m).clickPoints(false);
    EXPECT_FALSE(edit(m).chosen.has_value());
    // Shift with no anchor takes only the point.
    TrackEditing::of(m).hoverPoints(onScreen(points[7]), shown, plainScreen);
    // Clearing must have dropped the anchor too: with 10 still in place, this click would choose 7
    // to 10.
    TrackEditing::of(m).clickPoints(true);
    EXPECT_EQ(edit(m).chosen, (PointEditing::Range{7, 7}));

    // Between 5 and 6 with only the ends drawn: a point is added after 5.
    const std::vector<std::int64_t> ends = {0, 49};
    // The middle is 450 from both points, too far to hover either, but only 3 to the side of the
    // line joining them, near enough to add a point.
    const QPointF middle = (onScreen(points[5]) + onScreen(points[6])) / 2 + QPointF(3, 0);
    TrackEditing::of(m).hoverPoints(middle, ends, plainScreen);
    EXPECT_FALSE(edit(m).hover.has_value());
    ASSERT_TRUE(edit(m).addAt.has_value());
    // The answer is 5, not 0, although only points 0 and 49 are drawn: the gap is looked for in
    // the whole track, not between drawn neighbours.
    EXPECT_EQ(edit(m).addAt->after, 5);
    TrackEditing::of(m).clickPoints(false);
    o.w.settle();
    EXPECT_EQ(edit(m).view.points.size(), 51u);
    EXPECT_EQ(edit(m).view.changes.size(), 1u);
    // The new point shifts the indexes after it, so a choice, hover or adding place found before
    // the step must not outlive it.
    EXPECT_FALSE(edit(m).chosen.has_value());
    EXPECT_FALSE(edit(m).hover.has_value());
    EXPECT_FALSE(edit(m).addAt.has_value());
}

// A view's placing of the track is made off the main thread once the view rests; every move
// before and after it answers as the scan of the whole track does.
TEST(PointEditing, AViewsPlacingComesLaterAndAnswersAsTheScan) {
    Opened o;
    AppModel& m = o.w.model();
    TrackEditing& editing = TrackEditing::of(m);
    const auto points = edit(m).view.points;
    const auto shown = o.all();
    const std::vector<std::int64_t> ends = {0, 49};
    // Makes one move and returns both things it can find, a point to hover and a place to add one,
    // so that two ways of answering can be compared as a whole.
    const auto answer = [&](QPointF at, std::span<const std::int64_t> drawn,
                            const edit_geometry::Screen& screen, std::optional<std::uint64_t> key) {
        editing.hoverPoints(at, drawn, screen, key);
        return std::pair{edit(m).hover, edit(m).addAt};
    };
    const auto between = (onScreen(points[5]) + onScreen(points[6])) / 2;
    // The places test the edges of the search: just under and just over 8 to the side of point 10,
    // 3 and 9 beside the middle of a gap, one spacing beyond the last point, and far away from the
    // track.
    const QPointF places[] = {onScreen(points[10]),
                              onScreen(points[10]) + QPointF(7.9, 0),
                              onScreen(points[10]) + QPointF(8.1, 0),
                              between + QPointF(3, 0),
                              between + QPointF(9, 0),
                              onScreen(points[49]) + QPointF(0, -900),
                              QPointF(-90000, 0)};
    const auto sameAsTheScan = [&](std::span<const std::int64_t> drawn,
                                   const edit_geometry::Screen& screen, std::uint64_t key) {
        for (const QPointF at : places) {
            SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
            // The same placing without its way back: the scan answers.
            const edit_geometry::Screen opaque([&](const Coordinate& c) { return screen(c); });
            const auto scanned = answer(at, drawn, opaque, std::nullopt);
            EXPECT_EQ(answer(at, drawn, screen, key), scanned);
        }
    };

    // Before the view rests, the moves scan.
    EXPECT_EQ(answer(onScreen(points[10]), shown, plainScreen, 7).first, 10);
    EXPECT_FALSE(editing.hoverPrepared(7));
    // qWaitFor runs the event loop until the placing is ready, or gives up after 10 s. The
    // assertion has to stop the test there, as the comparisons below would otherwise say nothing
    // about the placing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.hoverPrepared(7); }, 10000));
    sameAsTheScan(shown, plainScreen, 7);
    sameAsTheScan(ends, plainScreen, 7);  // other drawn points: not the placing made for all

    // A screen that goes back to the ground is answered from the track's table before its
    // placing is made, as the scan answers.
    const edit_geometry::Screen backed(
        plainScreen, [](QPointF at, double reach) -> std::optional<edit_geometry::GroundBox> {
            // This undoes plainScreen: latitude is -y / 1e6 and longitude x / 1e6. The box is one
            // view point wider than the reach on each side, so a reach of 8 gives 0.000009 degrees
            // and a point right at the edge is not lost.
            const double r = (reach + 1) / 1e6;
            return edit_geometry::GroundBox{-at.y() / 1e6 - r, at.x() / 1e6 - r, -at.y() / 1e6 + r,
                                            at.x() / 1e6 + r};
        });
    sameAsTheScan(shown, backed, 9);
    sameAsTheScan(ends, backed, 9);
    // Still not prepared after all those moves, so the answers above cannot have come from a
    // placing made for this view.
    EXPECT_FALSE(editing.hoverPrepared(9));

    // Another view answers for itself at once, never from the placing of the last one.
    const edit_geometry::Screen moved = [](const Coordinate& c) -> std::optional<QPointF> {
        return *plainScreen(c) + QPointF(300, 0);
    };
    EXPECT_EQ(answer(onScreen(points[10]) + QPointF(300, 0), shown, moved, 8).first, 10);
    // Point 10 is now drawn 300 further right, so its old position is empty map. The placing made
    // for view 7 would wrongly find it here.
    EXPECT_EQ(answer(onScreen(points[10]), shown, moved, 8),
              (std::pair<std::optional<std::int64_t>, std::optional<PointEditing::AddAt>>{}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.hoverPrepared(8); }, 10000));
    sameAsTheScan(shown, moved, 8);

    // A step makes a new view of the track: its placing is made again.
    editing.movePoint(20, {points[20].lat + 0.001, points[20].lon});
    o.w.settle();
    ASSERT_EQ(edit(m).view.changes.size(), 1u);
    // The key is the same as before the step, so the key alone does not make a placing valid: it
    // also has to belong to the current points.
    EXPECT_FALSE(editing.hoverPrepared(8));
    const auto after = edit(m).view.points;
    // The table came with the step's points.
    EXPECT_EQ(answer(onScreen(after[20]), shown, backed, 10).first, 20);
    EXPECT_NE(answer(onScreen(points[20]), shown, backed, 10).first, 20);
    EXPECT_EQ(answer(onScreen(after[20]) + QPointF(300, 0), shown, moved, 8).first, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editing.hoverPrepared(8); }, 10000));
    // The same question as before the wait, now that the placing for the new points is ready; the
    // answer must not change with the way it is found.
    EXPECT_EQ(answer(onScreen(after[20]) + QPointF(300, 0), shown, moved, 8).first, 20);
}

TEST(PointEditing, HoverOverEmptyMapPublishesNothing) {
    Opened o;
    AppModel& m = o.w.model();
    // The spy is made after the edit has opened, so the signals of the opening are not counted.
    QSignalSpy spy(&m, &AppModel::editingChanged);
    TrackEditing::of(m).hoverPoints({-90000, 0}, o.all(), plainScreen);
    // A different position with the same empty result: the pointer moving is not in itself a
    // reason to publish.
    TrackEditing::of(m).hoverPoints({-90001, 0}, o.all(), plainScreen);
    EXPECT_EQ(spy.count(), 0);
}

TEST(PointEditing, StepsUndoRedoAndAFailedDrag) {
    Opened o;
    AppModel& m = o.w.model();
    const auto p = edit(m).view.points[20];
    // A drag under way shows in the preview alone; the track itself changes with movePoint.
    TrackEditing::of(m).setDragging(PointEditing::Dragging{20, {p.lat + 0.001, p.lon}});
    auto preview = m.previews().preview();
    ASSERT_TRUE(preview.has_value());
    EXPECT_DOUBLE_EQ(preview->line[20].lat, p.lat + 0.001);
    // The move and the deletion are asked for without settling in between, so they must be carried
    // out in order. Points 3 to 6 are four points, which leaves 50 - 4 = 46.
    TrackEditing::of(m).movePoint(20, {p.lat + 0.001, p.lon});
    TrackEditing::of(m).choosePoint(3, false);
    TrackEditing::of(m).choosePoint(6, true);
    TrackEditing::of(m).deleteChosenPoints();
    o.w.settle();
    EXPECT_EQ(edit(m).view.changes.size(), 2u);
    EXPECT_EQ(edit(m).view.points.size(), 46u);
    EXPECT_FALSE(edit(m).dragging.has_value());
    TrackEditing::of(m).undoPoints();
    o.w.settle();
    EXPECT_EQ(edit(m).view.changes.size(), 1u);
    EXPECT_TRUE(edit(m).view.canRedo);
    TrackEditing::of(m).redoPoints();
    o.w.settle();
    EXPECT_EQ(edit(m).view.changes.size(), 2u);

    // A drag the core refuses (a place no map has) falls back to where the view has it.
    TrackEditing::of(m).setDragging(PointEditing::Dragging{5000, {0, 0}});
    EXPECT_EQ(m.previews().preview()->line.size(), 46u);  // an index outside the points is left out
    // Latitude ends at 90 degrees, so the core turns 200 down. The refused step must clear the
    // drag and leave the count of changes at 2.
    TrackEditing::of(m).setDragging(PointEditing::Dragging{20, {200, 0}});
    TrackEditing::of(m).movePoint(20, {200, 0});
    o.w.settle();
    EXPECT_FALSE(edit(m).dragging.has_value());
    EXPECT_EQ(edit(m).view.changes.size(), 2u);
    EXPECT_NE(m.previews().preview()->line[20].lat, 200);
}

TEST(PointEditing, LeavingAsksOnlyWithChanges) {
    Opened o;
    AppModel& m = o.w.model();
    const auto p = edit(m).view.points[3];
    TrackEditing::of(m).movePoint(3, {p.lat + 0.0003, p.lon});
    o.w.settle();
    ASSERT_EQ(edit(m).view.changes.size(), 1u);
    // Without force, a cancel with changes only raises the question and keeps the edit open; the
    // forced cancel below is the answer that closes it.
    TrackEditing::of(m).cancelPointEdit(false);
    EXPECT_TRUE(edit(m).leaving);
    // Empties the log, so that the count below covers only what leaving writes.
    o.w.harness().takeLog();
    TrackEditing::of(m).cancelPointEdit(true);
    EXPECT_FALSE(TrackEditing::of(m).pointEditing().has_value());
    EXPECT_EQ(AppHarness::count(o.w.harness().takeLog(),
                                "editing points: left without saving (1 changes)"),
              1);
}

TEST(PointEditing, SavesAsANewTrackNamedEditedWhenBlank) {
    PW_NEED_PEER("gpsbabel");
    Opened o;
    AppModel& m = o.w.model();
    TrackEditing::of(m).choosePoint(10, false);
    TrackEditing::of(m).choosePoint(14, true);
    TrackEditing::of(m).deleteChosenPoints();
    o.w.settle();
    // A name of spaces counts as blank, so the track is saved as "Edited" and not with the name
    // the edit opened with.
    TrackEditing::of(m).setPointName("   ");
    TrackEditing::of(m).savePointEdit();
    // saving is set before the work is done, and it is what makes the cancel below have no effect.
    EXPECT_TRUE(edit(m).saving);
    TrackEditing::of(m).cancelPointEdit(true);  // does nothing while it saves
    EXPECT_TRUE(TrackEditing::of(m).pointEditing().has_value());
    o.w.settle();
    EXPECT_FALSE(TrackEditing::of(m).pointEditing().has_value());
    ASSERT_TRUE(TrackEditing::of(m).changeDone().has_value());
    EXPECT_EQ(
        TrackEditing::of(m).changeDone()->text,
        "The original, " + HistoryText::title(o.entry, m.now()) + ", is still here, just below.");
    // After saving, the choice has moved from the original to the new track.
    const auto chosen = m.historyKeeper().chosenHistory();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().name, "Edited");
    // Points 10 to 14 are five points, so 45 of 50 remain; gpsbabel counts them in the saved file,
    // independently of the app's own reading.
    EXPECT_EQ(o.w.babelRows(chosen.front()).size(), 45u);
    EXPECT_EQ(m.historyKeeper().state().history.size(), 2u);
}

TEST(PointEditing, PreviewStripFollowsTheChoiceAndTheThinning) {
    Opened o;
    AppModel& m = o.w.model();
    // Reads the preview anew on each call, so the text is the one after the latest step; it needs
    // an open edit with a strip.
    const auto strip = [&] { return m.previews().preview()->strip->text; };
    EXPECT_EQ(strip(), "every point is shown at this zoom");
    TrackEditing::of(m).setPointsEvery(10);
    EXPECT_EQ(strip(), "1 point in 10 shown \u00b7 zoom in to see every one");
    TrackEditing::of(m).choosePoint(2, false);
    // The thinning to 1 in 10 is still in force, but the hint for a single chosen point takes its
    // place in the strip.
    EXPECT_EQ(strip(),
              "click a point, then Shift-click another: every point between them is chosen");
    const auto figures = *m.previews().preview()->figures;
    ASSERT_EQ(figures.size(), 2u);
    // The figure counts the points of the track, not the fewer ones that the thinning leaves on
    // the screen.
    EXPECT_EQ(figures[1].value, "50");
    EXPECT_EQ(figures[1].unit, "POINTS");
    ASSERT_TRUE(TrackEditing::of(m).pointWords().chosen.has_value());
}

}  // namespace
}  // namespace pathwright::app::test
