// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_band.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include "../look/look_application.h"
#include "../state/app_harness.h"
#include "graph/graph_button.h"
#include "graph/graph_chart.h"
#include "graph/graph_head.h"
#include "graph/graph_key.h"
#include "graph_fixtures.h"
#include "look/theme.h"
#include "state/graph/graph.h"
#include "state/graph/graph_bands.h"
#include "testkit/settle.h"

namespace pathwright::app::test {
namespace {

/// An app state on the HISTORY tab with the graph open and the given tracks drawn.
class GraphViews : public ::testing::Test {
  protected:
    GraphViews() : model(world.model(false)) {
        look::test::needApplication();
        model.setTab(Tab::history);
        model.graph().setGraphOpen(true);
    }
    // Sets tracks and loading in one edit and returns once the band has been worked out, so a test
    // can read graphBand() straight away.
    void draw(std::vector<GraphTrack> tracks, bool loading = false) {
        model.graph().edit([&](EditingState& s) {
            s.graphTracks = std::move(tracks);
            s.graphLoading = loading;
        });
        // The band of new tracks comes from off the main thread.
        testkit::settle();
        // Lets the widgets handle whatever the finished work has queued for the main thread.
        QApplication::processEvents();
    }
    // Asks whether the child would show if the parent did, so the parent need not be on screen. A
    // child that is not found counts as hidden, so a misspelt name would pass wherever false is
    // expected.
    static bool visibleChild(QWidget& parent, const char* name) {
        auto* child = parent.findChild<QWidget*>(QString::fromLatin1(name));
        return child && child->isVisibleTo(&parent);
    }

    // Must stay declared before model, a reference that the constructor obtains from it.
    AppHarness world;
    AppModel& model;
};

const std::vector<std::optional<double>> hill{500, 520, 560, 610, 580, 540, 530};

TEST_F(GraphViews, TheBandIsCompactBelow640PointsAndShowsTheKeyFrom640) {
    draw({graphLine(graphProfile("Hill", hill), 0), graphLine(graphProfile("Dale", hill), 1)});
    GraphBand band(model);
    // Here empty is an optional message for a band with nothing to draw, not a container's
    // empty(); it has to be unset for the chart to show.
    ASSERT_FALSE(model.graph().graphBand().empty) << "the core draws two tracks with heights";
    ASSERT_FALSE(model.graph().graphBand().key.empty());
    // One point below the limit, then exactly on it, so a comparison that is off by one fails.
    band.resize(639, GraphBand::bandHeight);
    band.show();
    EXPECT_TRUE(band.head()->compact());
    EXPECT_FALSE(band.key()->isVisibleTo(&band));
    EXPECT_TRUE(band.chart()->isVisibleTo(&band));
    band.resize(640, GraphBand::bandHeight);
    EXPECT_FALSE(band.head()->compact());
    EXPECT_TRUE(band.key()->isVisibleTo(&band));
    EXPECT_EQ(band.key()->width(), GraphKey::keyWidth);
    EXPECT_EQ(band.height(), 196);
}

TEST_F(GraphViews, TheBandOfNewTracksComesFromOffTheMainThread) {
    // Edits the state directly, because draw() would wait for the band and the moment before it is
    // ready could not be seen.
    model.graph().edit(
        [&](EditingState& s) { s.graphTracks = {graphLine(graphProfile("Hill", hill), 0)}; });
    GraphBand band(model);
    band.resize(900, GraphBand::bandHeight);
    band.show();
    EXPECT_FALSE(GraphBands::of(model).ready()) << "not worked out on the main thread";
    ASSERT_TRUE(testkit::settle());
    QApplication::processEvents();
    EXPECT_TRUE(GraphBands::of(model).ready());
    EXPECT_TRUE(band.chart()->isVisibleTo(&band));
    // Nothing waits after this switch, so a speed band that still had to be worked out would show
    // as not ready.
    model.graph().setGraphSpeed(true);
    EXPECT_TRUE(GraphBands::of(model).ready()) << "the speeds' band came with the heights'";
}

TEST_F(GraphViews, ReadingIsShownOnlyBeforeTheFirstTracks) {
    draw({}, true);
    GraphBand band(model);
    band.resize(900, GraphBand::bandHeight);
    band.show();
    EXPECT_TRUE(band.message()->isVisibleTo(&band));
    EXPECT_EQ(band.message()->title(), QStringLiteral("READING THE TRACKS…"));
    // Still loading, but now with a track: the reading message depends on both, not on loading
    // alone.
    draw({graphLine(graphProfile("Hill", hill), 0)}, true);
    EXPECT_FALSE(band.message()->isVisibleTo(&band)) << "drawn tracks stay while a read runs";
    EXPECT_TRUE(band.chart()->isVisibleTo(&band));
    // Neither tracks nor a read under way, so the message stays but takes its title from the band.
    draw({}, false);
    EXPECT_TRUE(band.message()->isVisibleTo(&band));
    EXPECT_EQ(band.message()->title().toStdString(), model.graph().graphBand().empty->title)
        << "nothing to draw: the core's empty state";
}

TEST_F(GraphViews, AMessagesActionSwitchesTheMode) {
    GraphMessage message(model);
    message.setMessage("NO HEIGHTS", "The tracks carry no heights.", QStringLiteral("SHOW SPEED"));
    ASSERT_TRUE(message.action());
    QTest::mouseClick(message.action(), Qt::LeftButton);
    EXPECT_TRUE(model.graph().state().graphSpeed);
    // The same widget takes a new message, so its action is asked for again below instead of being
    // kept from the first.
    message.setMessage("NO TIMES", "", QStringLiteral("SHOW HEIGHTS"));
    QTest::mouseClick(message.action(), Qt::LeftButton);
    EXPECT_FALSE(model.graph().state().graphSpeed);
    // Without a label there is no button, and action() returns null.
    message.setMessage("NOTHING", "", std::nullopt);
    EXPECT_FALSE(message.action());
}

TEST_F(GraphViews, ANoteHidesTheSwitchAndShowsOnlyInTheWideHead) {
    kit::TrackGraph::Band band = graphAxes(10, 0, 100, {"Hill"});
    band.figures = {{"UP", "320", "M"}, {"DOWN", "310", "M"}, {"HIGHEST", "610", "M"}};
    struct Case {
        const char* name;
        bool note, compact;
        bool switchShown, noteShown;
        int figures;
    };
    // A note takes the switch's place at either width, but a compact head has no room for the note
    // itself, so that case shows neither. Being compact also costs the third figure.
    const std::vector<Case> cases{
        {"wide", false, false, true, false, 3},
        {"wide with a note", true, false, false, true, 3},
        {"compact", false, true, true, false, 2},
        {"compact with a note", true, true, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = band;
        if (c.note) shown.note = "HEIGHTS FROM THE MAP";
        GraphHead head(model);
        head.resize(c.compact ? 600 : 900, 60);
        // The head is told whether it is compact; the width set above only agrees with it, lying
        // on the matching side of 640.
        head.setBand(shown, c.compact);
        head.show();
        QApplication::processEvents();
        EXPECT_EQ(visibleChild(head, "graphSwitch"), c.switchShown);
        EXPECT_EQ(visibleChild(head, "graphNote"), c.noteShown);
        EXPECT_TRUE(visibleChild(head, "graphHide"));
        int figures = 0;
        // Hidden figures are found too, so each adds 1 only if it would show.
        for (auto* f : head.findChildren<QWidget*>(QStringLiteral("graphFigure")))
            figures += f->isVisibleTo(&head);
        EXPECT_EQ(figures, c.figures);
    }
}

TEST_F(GraphViews, HeadButtonsSwitchAndHide) {
    GraphHead head(model);
    head.setBand(graphAxes(10, 0, 100), false);
    head.resize(900, 38);
    head.show();
    // Speed is clicked first so that the click on height has a mode to change back.
    QTest::mouseClick(head.findChild<QWidget*>(QStringLiteral("graphSpeed")), Qt::LeftButton);
    EXPECT_TRUE(model.graph().state().graphSpeed);
    QTest::mouseClick(head.findChild<QWidget*>(QStringLiteral("graphHeight")), Qt::LeftButton);
    EXPECT_FALSE(model.graph().state().graphSpeed);
    QTest::mouseClick(head.findChild<QWidget*>(QStringLiteral("graphHide")), Qt::LeftButton);
    EXPECT_FALSE(model.graph().state().graphOpen);
}

TEST_F(GraphViews, TheKeyShowsSixLinesOrFiveAndHowManyMore) {
    std::vector<GraphTrack> tracks;
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        names.push_back("T" + std::to_string(i));
        tracks.push_back(graphLine(graphProfile(names.back(), hill), i));
    }
    draw(tracks);
    GraphKey key(model);
    // Six key lines just fill the key's six rows.
    key.setBand(graphAxes(10, 0, 100, {names.begin(), names.begin() + 6}));
    EXPECT_EQ(key.shownLines().size(), 6);
    // With seven the last row is given up to the remainder: five lines stay and 7 - 5 = 2 are
    // reported.
    key.setBand(graphAxes(10, 0, 100, names));
    const QStringList seven = key.shownLines();
    ASSERT_EQ(seven.size(), 6);
    EXPECT_EQ(seven.last(), QStringLiteral("and 2 more"));
    // More key lines than tracks: only as many as there are tracks.
    draw({tracks[0], tracks[1]});
    // Four key lines against two tracks, so the smaller number decides.
    key.setBand(graphAxes(10, 0, 100, {names.begin(), names.begin() + 4}));
    EXPECT_EQ(key.shownLines().size(), 2);
}

// Two tracks' key lines longer than the key is wide: each text goes under its name, whole, and
// no two texts lie over each other; a key too low for that cuts the texts instead.
TEST_F(GraphViews, AKeyLineTooLongForOneRowGoesOnTheNextWhole) {
    draw({graphLine(graphProfile("Wed", hill), 0), graphLine(graphProfile("Tue", hill), 1)});
    GraphKey key(model);
    auto band = graphAxes(10, 0, 100, {"a", "b"});
    // Replaces the key made from the short names "a" and "b" by texts too wide to share a row with
    // their names.
    band.key = {{"Wed 11 Nov, 06:10", "1.7 km · up 42 m · down 40 m"},
                {"Tue 10 Nov, 06:10", "2.6 km · up 43 m · down 41 m"}};
    key.setBand(band);
    key.resize(GraphKey::keyWidth, 170);
    const auto drawn = key.laidOut();
    // Two pieces for each track, its name and then its text; the indexes below rely on both the
    // number and this order.
    ASSERT_EQ(drawn.size(), 4u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].text.toStdString());
        EXPECT_FALSE(drawn[i].text.endsWith(QChar(0x2026))) << "cut";
        // The texts keep 14 points clear at the right edge; the half point allows for rounding.
        EXPECT_LE(drawn[i].box.right(), GraphKey::keyWidth - 14 + 0.5);
        EXPECT_LE(drawn[i].box.bottom(), 170);
        // Starting at i + 1 compares each pair once, six pairs for four boxes.
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].box.intersects(drawn[j].box)) << drawn[j].text.toStdString();
    }
    key.resize(GraphKey::keyWidth, 60);
    const auto low = key.laidOut();
    // A low key drops nothing: all four pieces are still laid out, and the first track's text, at
    // index 1, is shortened.
    ASSERT_EQ(low.size(), 4u);
    EXPECT_TRUE(low[1].text.endsWith(QChar(0x2026))) << low[1].text.toStdString();
}

TEST_F(GraphViews, TheChartWritesThePointerOnlyWhenItChangesAndClearsItOnLeaving) {
    // Seven samples half a kilometre apart are spread over several hundred pixels, so a mouse move
    // of one pixel stays at the same sample.
    draw({graphLine(graphProfile("Hill", hill, 0.5), 0)});
    GraphChart chart(model);
    chart.setBand(model.graph().graphBand());
    chart.resize(600, 150);
    chart.show();
    int writes = 0;
    // Connected only after the chart is set up, so just the changes made by the mouse are counted.
    QObject::connect(&model, &AppModel::editingChanged, &chart, [&] { ++writes; });
    QTest::mouseMove(&chart, QPoint(300, 60));
    ASSERT_TRUE(model.graph().state().graphPointer);
    EXPECT_EQ(writes, 1);
    QTest::mouseMove(&chart, QPoint(301, 61));
    EXPECT_EQ(writes, 1) << "the same sample publishes nothing";
    QEvent leave(QEvent::Leave);
    // Delivered before the call returns, so the event may live on the stack and the state can be
    // checked on the next line.
    QApplication::sendEvent(&chart, &leave);
    EXPECT_FALSE(model.graph().state().graphPointer);
}

TEST_F(GraphViews, GraphButtonTogglesAndSaysWhatItDoes) {
    // The fixture opens the graph, so it is closed first to see the button offer to open it.
    model.graph().setGraphOpen(false);
    GraphButton button(model);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Height and speed along the chosen tracks"));
    EXPECT_EQ(button.sizeHint().height(), 26);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(model.graph().state().graphOpen);
    // The words follow the state and tell what the next click would do.
    EXPECT_EQ(button.toolTip(), QStringLiteral("Hide the height and speed graph"));
}

}  // namespace
}  // namespace pathwright::app::test
