// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "../state/app_harness.h"
#include "look/motion.h"
#include "look/theme.h"
#include "panels/roadbook/connection_graphic.h"
#include "panels/roadbook/connection_line.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/roadbook/tab_strip.h"
#include "panels/shared/view_slots.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"
#include "testkit/fixture_tree.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/unit_builders.h"
#include "testkit/xdg_home.h"
#include "window/content_view.h"
#include "window/map_furniture.h"
#include "window/notice_card.h"
#include "window/panel_edge.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

using look::Theme;

// Exercises the content view in a real window, reading results from screenshots as well as from
// the model. The fixture turns motion off and puts a press-counting widget in the map's slot, then
// restores both when a test ends. Tests change the model directly or send pointer and key events
// through xdotool, let the event loop catch up, and compare pixels with theme colours or state
// with expected values. The last test instead starts the program as a separate process on a
// fixture device tree and watches its window through the X server.
bool shadeNear(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string shadeText(QColor c) { return c.name().toStdString(); }

// The events travel through the X server and arrive after this returns, so a true result means
// only that xdotool ran well. Callers still have to wait for the effect.
bool xdo(const std::vector<std::string>& arguments) {
    return testkit::runPeer("xdotool", arguments).ok();
}

// A map that counts the presses that reach it.
class CountingMap : public QWidget {
  public:
    explicit CountingMap(QWidget* parent) : QWidget(parent) { setObjectName("routeMap"); }
    int presses = 0;

  protected:
    // The base handler is not called, so the press stays accepted here and does not go on to the
    // parent widget.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The content view alone in a window, on an app state of the test's own.
class ContentWindowTest : public ::testing::Test {
  protected:
    // Both values are process-wide, so they are copied here before the body changes them, for the
    // destructor to put back.
    ContentWindowTest() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        // The slot captures this fixture, so it must not outlive it. The parent widget owns the
        // map made here; the pointer kept in map is for looking only and holds good as long as the
        // view that was built with it.
        ViewSlots::table().routeMap = [this](AppModel&, QWidget* parent) {
            map = new CountingMap(parent);
            return map;
        };
    }
    ~ContentWindowTest() override {
        // The view goes first, while the slots it was built from are still in place; only then are
        // the shared table and the motion switch restored.
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }

    ContentView& show(AppModel& model, QSize size = {1300, 820}) {
        // The new view is built before the assignment deletes the old one, so map already points
        // at the new view's widget by then. A reference from an earlier show() is dead after this
        // line, which is why the looping tests fetch the view and its parts again on each round.
        view = std::make_unique<ContentView>(model, false);
        view->setWindowTitle("Pathwright content test");
        view->resize(size);
        EXPECT_TRUE(windowtest::showOnScreen(*view));
        testkit::settle();
        return *view;
    }

    static void keep(const QImage& shot, const char* name) {
        // Pictures are written only when the variable names a folder; otherwise a run leaves no
        // files behind.
        if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
            shot.save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    // Declared before view and therefore destroyed after it, since the view works on the model
    // that comes from here.
    test::AppHarness world;
    std::unique_ptr<ContentView> view;
    CountingMap* map = nullptr;

  private:
    ViewSlots saved_;
    bool motion_;
};

TEST_F(ContentWindowTest, ADriveUnitIsConnectedOnPaperWithTheCableLiveThenGoneWhenUnmounted) {
    PW_NEED_PEER("xdotool");
    // The unit is put in the tree before the model is asked for, so it is there from the model's
    // start and needs no mount event.
    testkit::addDriveUnit(world.tree(), testkit::DriveKind::automotive);
    AppModel& model = world.model();
    world.settle();
    ContentView& shown = show(model);
    auto* line = shown.panel()->connectionLine();
    EXPECT_EQ(line->title(), "DRIVESMART 55 CONNECTED");

    // The body of the panel is paper, whatever the desktop's theme.
    const QImage first = windowtest::screenshot(shown);
    keep(first, "content_connected");
    const QPoint inBody = shown.panel()->geometry().center() + QPoint(0, 120);
    EXPECT_TRUE(shadeNear(first.pixelColor(inBody), Theme::paper(), 14))
        << shadeText(first.pixelColor(inBody));

    // The dot runs along the cable: two grabs 100 ms apart differ there.
    auto* picture = shown.panel()->graphic();
    // The strip starts 90 in from the picture's left and stops 110 short of its right: a picture
    // 400 wide gives a strip 200 wide. A change at either end of the picture therefore does not
    // count as the dot moving. The movement is expected even though the fixture has turned motion
    // off.
    const QRect cable(picture->mapTo(&shown, QPoint(90, 20)), QSize(picture->width() - 200, 70));
    QTest::qWait(100);
    const QImage second = windowtest::screenshot(shown);
    EXPECT_NE(first.copy(cable), second.copy(cable));

    // The drives are hidden before the mount event is sent, so that whatever the event sets off
    // finds them gone.
    world.drivesHidden = true;
    world.events().mountsChanged();
    world.settle();
    EXPECT_EQ(line->title(), "GPS NOT CONNECTED");
    const QPoint dot = line->mapTo(&shown, QPoint(4, line->height() / 2));
    // The wait hands back a picture and no verdict, so the same pixel is checked again below,
    // where a failure prints its colour.
    const QImage gone = windowtest::waitForScreen(shown, [&](const QImage& shot) {
        return shadeNear(shot.pixelColor(dot), Theme::paper(), 20);
    });
    keep(gone, "content_unplugged");
    // A hollow ring: paper inside, no green.
    EXPECT_TRUE(shadeNear(gone.pixelColor(dot), Theme::paper(), 20))
        << shadeText(gone.pixelColor(dot));
    // With no unit connected the graphic must stop its animation too, not just look still.
    EXPECT_FALSE(picture->ticking());
}

TEST_F(ContentWindowTest, EachConnectionStateShowsItsDotOnScreen) {
    struct Case {
        const char* name;
        Connection connection;
        QColor dot;
    };
    // Neighbouring rows ask for different colours, so a dot left over from the row before cannot
    // satisfy the next one. The two amber states are kept apart for that reason.
    const Case cases[] = {
        {"inuse", Connection::InUse{"Garmin Express Service", 4242}, Theme::amber()},
        {"ready", Connection::Ready{"DriveSmart 66", 3'200'000'000},
         QColor::fromRgbF(0.24f, 0.52f, 0.27f)},
        {"failed", Connection::Failed{"the unit did not answer"}, Theme::signal()},
        {"unidentified", Connection::Unidentified{0x4F43}, Theme::amber()},
        {"unplugged", Connection::Unplugged{}, Theme::paper()},
    };
    AppModel& model = world.model(false);
    ContentView& shown = show(model);
    auto* line = shown.panel()->connectionLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setConnection(c.connection);
        testkit::settle();
        // Worked out again for each state, after the line has had time to lay itself out with its
        // new title.
        const QPoint dot = line->mapTo(&shown, QPoint(4, line->height() / 2));
        const QImage shot = windowtest::waitForScreen(
            shown, [&](const QImage& s) { return shadeNear(s.pixelColor(dot), c.dot, 20); });
        keep(shot, (std::string("content_") + c.name).c_str());
        EXPECT_TRUE(shadeNear(shot.pixelColor(dot), c.dot, 20)) << shadeText(shot.pixelColor(dot));
    }
}

TEST_F(ContentWindowTest, TheEdgeFollowsTheMouseWithinItsBoundsAndIsStoredOncePerDrag) {
    PW_NEED_PEER("xdotool");
    struct Case {
        QSize window;
        int by;
        int width;
    };
    // Each drag asks for more than the bounds allow. From 404, a move of 600 asks for 1004 and
    // gets 620 in the 1040 window; a move of 900 asks for 1304 and gets 820 in the 1600 window.
    // From 600, a move of -300 asks for 300 and is held at 404.
    const Case cases[] = {
        {{1040, 680}, 600, 620}, {{1600, 1000}, 900, 820}, {{1300, 820}, -300, 404}};
    AppModel& model = world.model(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        // A drag to the left starts from a wide panel and a drag to the right from a narrow one,
        // so the width has to change before it meets its bound.
        model.setPanelWidth(c.by < 0 ? 600 : 404);
        // Read after the starting width is set, so the check during the drag compares with what
        // the file held just before the press; 0 stands for no entry.
        const double stored = world.settingsFile().value("panelWidth", 0.0);
        ContentView& shown = show(model, c.window);
        PanelEdge* edge = shown.edge();
        const QPoint from = edge->mapToGlobal(QPoint(5, edge->height() / 2));
        ASSERT_TRUE(windowtest::movePointer(from));
        ASSERT_TRUE(xdo({"mousedown", "1"}));
        // The pointer stops halfway first, so the edge has to follow more than one position within
        // a single press.
        ASSERT_TRUE(windowtest::movePointer(from + QPoint(c.by / 2, 0)));
        ASSERT_TRUE(windowtest::movePointer(from + QPoint(c.by, 0)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.panelWidth() == c.width; }, 3000))
            << model.panelWidth();
        EXPECT_TRUE(edge->lineShown());
        // Followed live, not yet stored.
        EXPECT_EQ(world.settingsFile().value("panelWidth", 0.0), stored);
        EXPECT_EQ(shown.panel()->width(), c.width);
        ASSERT_TRUE(xdo({"mouseup", "1"}));
        // The release also arrives through the X server; reading the file before the drag has
        // ended could still find the old width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !edge->dragging(); }, 3000));
        EXPECT_EQ(world.settingsFile().value("panelWidth", 0.0), c.width);
        keep(windowtest::screenshot(shown), "content_edge");
    }
}

// The layer that keeps the map and the shadows from painting under the panel's paper hides only
// what the panel paints over: the screen is the same with it hidden, whatever the panel's width.
TEST_F(ContentWindowTest, TheLayerUnderThePanelHidesNothingThatIsSeen) {
    AppModel& model = world.model(false);
    for (const int width : {404, 620}) {
        SCOPED_TRACE(width);
        model.setPanelWidth(width);
        ContentView& shown = show(model);
        auto* under = shown.findChild<QWidget*>(QStringLiteral("underPanel"));
        ASSERT_NE(under, nullptr);
        ASSERT_TRUE(under->isVisible());
        // The layer has to lie wholly within the panel; any part outside would cover map that the
        // user can see.
        EXPECT_TRUE(shown.panel()->geometry().contains(under->geometry()));
        // Painted and flushed at once: the server draws it before it answers the grab.
        shown.repaint();
        const QImage with = windowtest::screenshot(shown);
        under->hide();
        shown.repaint();
        const QImage without = windowtest::screenshot(shown);
        keep(with, "content_under_panel");
        ASSERT_EQ(with.size(), without.size());
        // Both grabs are brought to one format without alpha, so only the colours on screen can
        // make them differ.
        EXPECT_EQ(with.convertToFormat(QImage::Format_RGB32),
                  without.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(ContentWindowTest, EscapePutsADraggedLineBack) {
    PW_NEED_PEER("xdotool");
    AppModel& model = world.model(false);
    ContentView& shown = show(model);
    // The drag is written straight into the planner's state, with no mouse involved, so Escape is
    // the only input under test.
    model.planner().edit([](PlanState& s) {
        s.lineDrag = LineDrag{};
        s.lineDrag->dragging = true;
    });
    // xdotool sends the key to whichever window has the focus, so this one must be active first.
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    ASSERT_TRUE(xdo({"key", "Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.planner().state().lineDrag; }, 3000));
}

TEST_F(ContentWindowTest, AClickBetweenTheCaptionAndTheButtonsReachesTheMap) {
    PW_NEED_PEER("xdotool");
    // Set before show(), because the view takes its parts from the slots as it is built. The
    // fixture's destructor removes it again with the rest of the table.
    ViewSlots::table().mapCaption = [](AppModel&, QWidget* parent) {
        auto* caption = new QLabel("ALPS · 120 KM", parent);
        caption->setFixedSize(220, 60);
        caption->setAutoFillBackground(true);
        return caption;
    };
    AppModel& model = world.model(false);
    // The places' face on PLAN gives a preview, so the caption shows.
    model.setTab(Tab::plan);
    model.drawnMap().edit([](PlacesState& s) { s.planShowsPlaces = true; });
    ContentView& shown = show(model);
    ASSERT_NE(map, nullptr);
    // The furniture's rectangle spans both the caption and the buttons, so its centre falls in the
    // gap between them, where a press has to pass through to the map.
    const QRect furniture = shown.furniture()->geometry();
    const QPoint between = shown.mapToGlobal(furniture.center());
    ASSERT_TRUE(windowtest::movePointer(between));
    ASSERT_TRUE(xdo({"click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->presses == 1; }, 3000)) << map->presses;

    // The caption itself takes its clicks.
    QWidget* caption = shown.furniture()->caption();
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(windowtest::movePointer(caption->mapToGlobal(caption->rect().center())));
    ASSERT_TRUE(xdo({"click", "1"}));
    // Here the press must not arrive, so there is no change to wait for: the events are let
    // through and the count has to stay at 1.
    testkit::settle();
    EXPECT_EQ(map->presses, 1);
}

TEST_F(ContentWindowTest, ANoticeComesUpFromTheBottomAndGoesBackDown) {
    AppModel& model = world.model(false);
    ContentView& shown = show(model);
    // Turned on only after the window is up, so that the card's slide is the motion being watched.
    // The destructor puts the former value back.
    look::Motion::setEnabled(true);
    QWidget* card = shown.furniture()->noticeCard();
    const int bottom = shown.furniture()->height();
    model.show("Sent 2 routes. Open Apps → Route Planner on the GPS.", false, std::nullopt);
    testkit::settle();
    ASSERT_FALSE(card->isHidden());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a card 60 high at y 740
    // has bottom 799 and sits flush in furniture 800 high. Just after the notice is shown, the
    // card must still reach below that edge.
    EXPECT_GT(card->geometry().bottom() + 1, bottom);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->geometry().bottom() + 1 == bottom; }, 3000));
    model.setNotice(std::nullopt);
    testkit::settle();
    // The notice is already gone from the model, but the card stays until it has slid out, and
    // only then hides.
    EXPECT_FALSE(card->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->isHidden(); }, 3000));
    // Once the card is hidden its area must leave the mask too, or the furniture would go on
    // taking clicks meant for the map.
    EXPECT_FALSE(shown.furniture()->mask().contains(card->geometry().center()));
}

TEST_F(ContentWindowTest, TabsTakeClicksButNotWhileAChangeIsOpen) {
    PW_NEED_PEER("xdotool");
    AppModel& model = world.model(false);
    ContentView& shown = show(model);
    auto* tabs = shown.panel()->tabStrip();
    auto clickTab = [&](Tab tab) {
        EXPECT_TRUE(windowtest::movePointer(tabs->mapToGlobal(tabs->tabRect(tab).center())));
        EXPECT_TRUE(xdo({"click", "1"}));
    };
    model.graph().edit([](EditingState& s) { s.trackChange = "trim"; });
    testkit::settle();
    keep(windowtest::screenshot(shown), "content_changing");
    clickTab(Tab::history);
    // A refused click gives nothing to wait for, so the test allows a short fixed time for a wrong
    // tab change to show itself.
    QTest::qWait(50);
    EXPECT_EQ(model.tab(), Tab::toSend);
    model.graph().edit([](EditingState& s) { s.trackChange.reset(); });
    // A different tab from the refused one, so a late effect of the first click cannot pass for
    // this one.
    clickTab(Tab::onGPS);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.tab() == Tab::onGPS; }, 3000));
}

// The visible window titled exactly so, as the X server knows it; empty while there is none.
std::string shownWindow(const std::string& title) {
    // The anchors make the pattern match the whole title, so a window such as "Pathwright content
    // test" is not taken for "Pathwright".
    const testkit::PeerRun found =
        testkit::runPeer("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    // xdotool prints one window id per line, and the first is kept. A search that finds nothing
    // counts as failed and gives the empty string.
    return found.ok() ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Whether some pixel of the region is this colour, give or take.
bool regionHas(const QImage& image, const QRect& region, QColor colour) {
    // The scan is cut off at the image's right and bottom only, so the region must not start at a
    // negative x or y. A null image has no rows and gives false.
    for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y)
        for (int x = region.left(); x <= region.right() && x < image.width(); ++x)
            if (shadeNear(image.pixelColor(x, y), colour, 16)) return true;
    return false;
}

TEST(ContentProgram, TheProgramOpensOnAFixtureDriveUnitAndShowsItConnected) {
    PW_NEED_PEER("xdotool");
    PW_NEED_PEER("import");
    testkit::XdgHome home;
    testkit::FixtureTree tree;
    testkit::addDriveUnit(tree, testkit::DriveKind::automotive);
    // The variables must be set before the program starts, since the child process takes its
    // environment from this one at that moment.
    testkit::Environment environment;
    environment.put("PATHWRIGHT_SYSFS", tree.sysfs().string());
    environment.put("PATHWRIGHT_PROC", tree.proc().string());
    environment.put("PATHWRIGHT_MOUNTINFO", tree.mountInfo().string());
    environment.put("PATHWRIGHT_DEV", tree.dev().string());
    environment.put("PATHWRIGHT_MOUNT_ROOTS", tree.mountRoot().string());
    QProcess program;
    program.setProgram(QStringLiteral(PW_PROGRAM));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    std::string window;
    // Each try stores its result in window, so when the wait succeeds the id is at hand for the
    // grabs below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !(window = shownWindow("Pathwright")).empty(); }, 15000));
    // The connection line's green dot, left in the panel's header.
    const QColor connectedDot = QColor::fromRgbF(0.24f, 0.52f, 0.27f);
    // Declared outside the wait so that the last grab can still be saved when the dot never turned
    // up.
    QImage shot;
    const bool connected = QTest::qWaitFor(
        [&] {
            // The program is another process, so its window is grabbed through the X server, as
            // PNG bytes on standard output. A grab that fails gives a null image and simply leads
            // to another try.
            const testkit::PeerRun grab = testkit::runPeer("import", {"-window", window, "png:-"});
            shot = QImage::fromData(QByteArray::fromStdString(grab.out), "PNG");
            // The dot is looked for in an area 40 wide and 200 high, so the test does not hang on
            // its exact place in the header.
            return !shot.isNull() && regionHas(shot, QRect(20, 150, 40, 200), connectedDot);
        },
        15000);
    if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
        shot.save(QString::fromUtf8(folder) + "/content_program.png");
    // The program is stopped before the result is checked, so a missing dot does not leave it
    // running.
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(connected);
}

}  // namespace
}  // namespace pathwright::app
