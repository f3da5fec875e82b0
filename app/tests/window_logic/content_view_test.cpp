// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/content_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QShortcut>
#include <QTest>

#include "../look/look_application.h"
#include "../panels/roadbook/slot_guard.h"
#include "../platform/fake_desktop.h"
#include "../state/app_harness.h"
#include "joins/graph_follows.h"
#include "look/motion.h"
#include "panels/roadbook/roadbook_panel.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/graph/graph_sources.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/unit_changes.h"
#include "state/update/updates.h"
#include "state/update/whats_new.h"
#include "testkit/settle.h"
#include "window/map_furniture.h"
#include "window/map_style_switch.h"
#include "window/notice_card.h"
#include "window/panel_edge.h"
#include "window/sheet_host.h"

namespace pathwright::app {
namespace {

using test::SlotGuard;

// Checks the main window's content: which map, strip, buttons, graph, notice and sheets it shows
// for a given app state, and where they lie. The fixture fills the shared slot table with simple
// named widgets, so a test can tell by object name which piece the view chose. A test usually
// edits the model first, builds a ContentView or one of its parts, gives it a size, lets the
// queued work settle and then reads names and geometry. Edits, clicks and closed dialogs also go
// the other way, and the tests check that they end up in the model. Motion is switched off, so
// geometry can be read without waiting for an animation.
class ContentViewTest : public ::testing::Test {
  protected:
    // The setting is read in the initialiser list, before the body switches motion off, so the
    // destructor can put back what was there.
    ContentViewTest() : motion_(look::Motion::enabled()) {
        look::test::needApplication();
        look::Motion::setEnabled(false);
        auto& views = ViewSlots::table();
        views.offlineMap = SlotGuard::plain("offlineMap");
        views.routeMap = SlotGuard::plain("routeMap");
        views.mapStandIn = SlotGuard::plain("mapStandIn");
        views.changeStrip = SlotGuard::named("changeStrip", {300, 40});
        views.offlineBadge = SlotGuard::named("offlineBadge", {260, 44});
        views.mapCaption = SlotGuard::named("mapCaption", {200, 60});
        views.graphButton = SlotGuard::named("graphButton", {40, 26});
        views.placeFilter = SlotGuard::named("placeFilter", {40, 26});
        views.zoomControls = SlotGuard::named("zoom", {90, 26});
        views.graphBand = SlotGuard::plain("graphBand");
    }
    // Motion is one setting for the whole process; left off, it would reach the tests that run
    // afterwards.
    ~ContentViewTest() override { look::Motion::setEnabled(motion_); }

    // The tests rely on getting the same model at each call: what they edit through one call they
    // read through the next.
    AppModel& model() { return world.model(false); }
    // A preview on show, with a strip or without: the places' face on PLAN gives one, with the
    // NEW PLACE strip while a place waits for its click.
    void setPreview(bool shown, bool strip) {
        // The tab stays on PLAN even when shown is false, so a test that needs another tab sets it
        // after this call.
        model().setTab(Tab::plan);
        model().drawnMap().edit([&](PlacesState& s) {
            s.planShowsPlaces = shown;
            s.newPlaceWaiting = shown && strip;
        });
    }
    // Tiles of no map at all stand for a Garmin map drawn in the window.
    void setTiles(bool tiles) {
        // Only the presence of a drawn map counts here, so its map pointer may be null; false
        // takes the map away again.
        model().drawnMap().edit([tiles](PlacesState& s) {
            s.garminMap = tiles ? std::optional(DrawnGarminMap{nullptr, "", "none"}) : std::nullopt;
        });
    }
    // A trip of two stops joined by one leg along `line`, open in the planner.
    void openTrip(const std::vector<Coordinate>& line) {
        // The line must hold at least one point, as its first and last become the two stops. The
        // leg is made with an empty line, which is filled below.
        kit::Trip trip(Uuid::random(), "Lines", std::nullopt, 450,
                       {kit::TripStop(Uuid::random(), "Start", line.front()),
                        kit::TripStop(Uuid::random(), "End", line.back())},
                       {}, model().now());
        trip.legs.emplace_back(trip.stops[0], trip.stops[1], 9800, 600.0, std::vector<Coordinate>{},
                               std::nullopt);
        // Written as stored, unrounded: the key names the ends in their shortest form.
        for (const Coordinate& c : line) trip.legs[0].line.push_back({c.lat, c.lon});
        // Replaces the whole list, so the open trip is the first one, where moveLine looks for it.
        model().planner().edit([&](PlanState& s) {
            s.trips = {trip};
            s.openTripID = trip.id;
        });
    }
    // The open trip's leg along another line.
    void moveLine(const std::vector<Coordinate>& line) {
        // Needs openTrip first, since it takes the first trip and its first leg unchecked. The
        // stops stay where they were; only the leg's points change.
        model().planner().edit([&](PlanState& s) {
            kit::TripLeg& leg = s.trips.front().legs.front();
            leg.line.clear();
            for (const Coordinate& c : line) leg.line.push_back({c.lat, c.lon});
            s.trips.front().touch();
        });
    }

    bool motion_;
    // Declared before world, so it is destroyed after it: the model goes while the guard is still
    // there.
    SlotGuard guard;
    test::AppHarness world;
};

TEST_F(ContentViewTest, TheMapAndTheTopStripFollowTheNetworkTheDrawnMapAndTheSnapshot) {
    struct Case {
        bool online;
        bool tiles;
        bool garminChosen;
        bool snapshot;
        bool strip;
        const char* map;
        const char* top;  // empty: none
    };
    const Case cases[] = {
        {true, false, false, false, false, "routeMap", ""},
        {false, false, false, false, false, "offlineMap", "offlineBadge"},
        {true, true, true, false, false, "offlineMap", ""},
        {true, true, false, false, false, "routeMap", ""},
        // Garmin chosen but none open: the platform's map.
        {true, false, true, false, false, "routeMap", ""},
        {true, false, false, true, false, "mapStandIn", ""},
        {false, false, false, true, false, "offlineMap", "offlineBadge"},
        {false, false, false, false, true, "offlineMap", "changeStrip"},
        {true, false, false, false, true, "routeMap", "changeStrip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + (c.online ? " online" : " offline") +
                     (c.tiles ? " tiles" : "") + (c.garminChosen ? " garmin" : "") +
                     (c.snapshot ? " snapshot" : "") + (c.strip ? " strip" : ""));
        // The model lives through the whole loop, so each case sets each value again, false ones
        // too; otherwise it would inherit them from the case before.
        setTiles(c.tiles);
        setPreview(c.strip, c.strip);
        model().drawnMap().setBaseMap(c.garminChosen ? BaseMapStyle::garmin
                                                     : BaseMapStyle::satellite);
        ContentView view(model(), c.snapshot);
        view.resize(1300, 820);
        view.setOnline(c.online);
        testkit::settle();
        ASSERT_NE(view.map(), nullptr);
        EXPECT_EQ(view.map()->objectName(), c.map);
        // A missing strip becomes a null QString, which compares equal to the table's empty text.
        EXPECT_EQ(view.topStrip() ? view.topStrip()->objectName() : QString(), c.top);
    }
}

// The panel asks for one width and gets what the window allows: 700 becomes 620 in the 1040
// window, while 820 fits in the 1600 one.
TEST_F(ContentViewTest, LayersKeepTheirPaddingsAtBothWindowSizesWithAndWithoutTheGraph) {
    struct Case {
        QSize window;
        bool graph;
        double panelWidth;
        int shownWidth;
    };
    const Case cases[] = {
        {{1040, 680}, false, 700, 620},
        {{1040, 680}, true, 404, 404},
        {{1600, 1000}, false, 820, 820},
        {{1600, 1000}, true, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + (c.graph ? " graph" : ""));
        // HISTORY is a tab that can show the graph, so the open flag alone decides between the
        // cases.
        model().setTab(Tab::history);
        model().graph().setGraphOpen(c.graph);
        model().setPanelWidth(c.panelWidth);
        ContentView view(model(), false);
        view.resize(c.window);
        view.setOnline(true);
        testkit::settle();
        const int W = c.window.width();
        const int H = c.window.height();
        const int g = c.graph ? 196 : 0;
        const int w = c.shownWidth;
        EXPECT_EQ(view.panelWidth(), w);
        // The map gives up the graph's 196 pixels: 680 - 196 = 484 high in the small window.
        EXPECT_EQ(view.map()->geometry(), QRect(0, 0, W, H - g));
        // The panel keeps its height with the graph open, 680 - 36 - 34 = 610, so it reaches down
        // over the graph row.
        EXPECT_EQ(view.panel()->geometry(), QRect(14, 36, w, H - 36 - 34));
        // The grip lies on the panel's last 10 pixels, not beside it: for a width of 404 it starts
        // at 14 + 404 - 10 = 408 and ends with the panel at 418.
        EXPECT_EQ(view.edge()->geometry(), QRect(14 + w - 10, 0, 10, H));
        // 18 pixels are kept free on all sides, on the left counted from the panel's right edge at
        // 14 + w. With w = 404 in the small window and the graph open: x = 436, width 1040 - 436 -
        // 18 = 586, height 680 - 18 - 214 = 448.
        EXPECT_EQ(view.furniture()->geometry(),
                  QRect(w + 32, 18, W - (w + 32) - 18, H - 18 - (g + 18)));
        if (c.graph) {
            ASSERT_NE(view.graphRow(), nullptr);
            EXPECT_EQ(view.graphRow()->geometry(), QRect(0, H - 196, W, 196));
            // The shade covers the panel and its 14 pixels on both sides: 404 + 28 = 432.
            EXPECT_EQ(view.graphRow()->findChild<QWidget*>("graphShade")->width(), w + 28);
        } else {
            // Without a graph the row may be absent or just hidden; both pass.
            EXPECT_TRUE(!view.graphRow() || view.graphRow()->isHidden());
        }
    }
}

TEST_F(ContentViewTest, HidingTheGraphGivesTheMapItsHeightBack) {
    model().setTab(Tab::onGPS);
    model().graph().setGraphOpen(true);
    ContentView view(model(), false);
    view.resize(1300, 820);
    testkit::settle();
    EXPECT_EQ(view.map()->height(), 820 - 196);
    model().graph().setGraphOpen(false);
    testkit::settle();
    EXPECT_EQ(view.map()->height(), 820);
    // QRect::bottom() is the last row inside, one less than top plus height: the area ends 18
    // above 820, so its last row is 801.
    EXPECT_EQ(view.furniture()->geometry().bottom(), 820 - 18 - 1);
    // The graph needs a tab that can show it: TO SEND never does.
    model().graph().setGraphOpen(true);
    model().setTab(Tab::toSend);
    testkit::settle();
    EXPECT_EQ(view.map()->height(), 820);
}

// The log button is there in all cases. The graph button needs ON GPS or HISTORY and no open
// change, the zoom buttons need the offline map, the place filter needs tiles drawn on it, and the
// style switch needs the network. A snapshot keeps the log button alone.
TEST_F(ContentViewTest, MapButtonsFollowTheTabTheChangeTheNetworkAndTheSnapshot) {
    struct Case {
        const char* name;
        bool online;
        bool tiles;
        bool garminChosen;
        Tab tab;
        bool changing;
        bool snapshot;
        // In the order the furniture gives them, as the lists are compared item by item.
        QStringList buttons;
    };
    const Case cases[] = {
        {"online, to send",
         true,
         false,
         false,
         Tab::toSend,
         false,
         false,
         {"logButton", "mapStyleSwitch"}},
        {"online, on the GPS",
         true,
         false,
         false,
         Tab::onGPS,
         false,
         false,
         {"logButton", "graphButton", "mapStyleSwitch"}},
        {"change open",
         true,
         false,
         false,
         Tab::history,
         true,
         false,
         {"logButton", "mapStyleSwitch"}},
        {"offline", false, false, false, Tab::toSend, false, false, {"logButton", "zoom"}},
        {"offline with tiles",
         false,
         true,
         false,
         Tab::toSend,
         false,
         false,
         {"logButton", "placeFilter", "zoom"}},
        {"garmin drawn",
         true,
         true,
         true,
         Tab::history,
         false,
         false,
         {"logButton", "graphButton", "placeFilter", "zoom", "mapStyleSwitch"}},
        {"snapshot", true, false, false, Tab::toSend, false, true, {"logButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTiles(c.tiles);
        model().setTab(c.tab);
        model().drawnMap().setBaseMap(c.garminChosen ? BaseMapStyle::garmin : BaseMapStyle::map);
        // The change is cleared as well as set, so the one open in the third case does not last
        // into the later ones.
        model().graph().edit([&](EditingState& s) {
            s.trackChange = c.changing ? std::optional<std::string>("join") : std::nullopt;
        });
        ContentView view(model(), c.snapshot);
        view.resize(1300, 820);
        view.setOnline(c.online);
        testkit::settle();
        EXPECT_EQ(view.furniture()->buttonNames(), c.buttons);
        EXPECT_FALSE(view.furniture()->stacked());
    }
}

TEST_F(ContentViewTest, ButtonsStackWhenTheyDoNotFitAndClicksBetweenPiecesReachTheMap) {
    // Built without a ContentView, so the test sets the size itself and passes zoom controls of a
    // known width.
    MapFurniture furniture(model(), false, [](QWidget* parent) {
        auto* zoom = new QWidget(parent);
        zoom->setObjectName("zoom");
        zoom->setFixedSize(300, 26);
        return zoom;
    });
    furniture.setOnline(false);
    // The zoom controls alone are 300 wide, so one row cannot fit in 280.
    furniture.resize(280, 500);
    furniture.arrange();
    EXPECT_TRUE(furniture.stacked());
    const QRect log = furniture.findChild<QWidget*>("logButton")->geometry();
    const QRect zoom = furniture.findChild<QWidget*>("zoom")->geometry();
    EXPECT_EQ(zoom.bottom(), 499);
    // The zoom fills rows 474 to 499. With a gap of 10 the log button's last row is 463, and 463 +
    // 1 + 10 = 474.
    EXPECT_EQ(log.bottom() + 1 + 10, zoom.top());
    EXPECT_EQ(log.right(), 279);

    furniture.resize(900, 500);
    setPreview(true, false);
    model().show("Sent 2 routes.", false, std::nullopt);
    testkit::settle();
    furniture.arrange();
    ASSERT_FALSE(furniture.caption()->isHidden());
    EXPECT_FALSE(furniture.stacked());
    // Qt passes clicks outside a widget's mask to what lies beneath, so the mask must hold the
    // pieces and leave out the empty space between them.
    const QRegion drawn = furniture.mask();
    EXPECT_TRUE(drawn.contains(furniture.caption()->geometry().center()));
    EXPECT_TRUE(drawn.contains(furniture.noticeCard()->geometry().center()));
    // The middle of the 900 × 500 area, where no piece lies.
    EXPECT_FALSE(drawn.contains(QPoint(450, 250)));
    // The card sits beside the buttons, bottom-aligned with them.
    EXPECT_EQ(furniture.noticeCard()->geometry().bottom(), 499);
    // right() is the card's last column, so this leaves at least 13 free columns before the log
    // button.
    EXPECT_LE(furniture.noticeCard()->geometry().right() + 14,
              furniture.findChild<QWidget*>("logButton")->geometry().left());
}

TEST(MapStyleSwitchSegments, TheGarminSegmentIsCutAndMapStandsInWithoutOne) {
    // Puts a star after the chosen segment, so one list checks both the titles and the choice.
    auto titles = [](const std::vector<MapStyleSwitch::Segment>& s) {
        QStringList out;
        for (const auto& segment : s) out << segment.title + (segment.chosen ? "*" : "");
        return out;
    };
    using S = BaseMapStyle;
    // Garmin is the style set, but without a map name there is no segment for it, so MAP is marked
    // instead.
    EXPECT_EQ(titles(MapStyleSwitch::segments(S::garmin, std::nullopt)),
              (QStringList{"SATELLITE", "MAP*"}));
    EXPECT_EQ(titles(MapStyleSwitch::segments(S::satellite, QString("Alps"))),
              (QStringList{"SATELLITE*", "MAP", "ALPS"}));
    const auto long_ = MapStyleSwitch::segments(S::garmin, QString("OpenTopoMap Schweiz 2024"));
    // The title is put in capitals and cut to 18 characters; the help below still carries the full
    // name.
    EXPECT_EQ(long_[2].title, "OPENTOPOMAP SCHWEI");
    EXPECT_TRUE(long_[2].chosen);
    EXPECT_EQ(long_[2].help,
              "OpenTopoMap Schweiz 2024: the map the planner works out the roads "
              "on, with its places. It also shows offline.");
}

TEST_F(ContentViewTest, TheSwitchSetsTheBaseMapOfTheTab) {
    model().setTab(Tab::toSend);
    ContentView view(model(), false);
    view.resize(1300, 820);
    testkit::settle();
    MapStyleSwitch* toggle = view.furniture()->styleSwitch();
    // Segment 1 is MAP, after SATELLITE at 0.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(1).center());
    EXPECT_EQ(model().drawnMap().baseMap(), BaseMapStyle::map);
    // On TO SEND the choice is kept in otherBaseMap, so both the value in use and the stored one
    // are checked.
    EXPECT_EQ(model().drawnMap().state().otherBaseMap, BaseMapStyle::map);
}

// Nothing here settles the event loop, so the shortcut has to follow each edit of the planner at
// once.
TEST_F(ContentViewTest, EscapeIsOnlyLiveWhileTheLineIsDragged) {
    ContentView view(model(), false);
    EXPECT_FALSE(view.escape()->isEnabled());
    // A line drag may exist without the line being dragged; its presence alone must not take the
    // Escape key.
    model().planner().edit([](PlanState& s) {
        s.lineDrag = LineDrag{};
        s.lineDrag->dragging = false;
    });
    EXPECT_FALSE(view.escape()->isEnabled());
    model().planner().edit([](PlanState& s) {
        s.lineDrag = LineDrag{};
        s.lineDrag->dragging = true;
    });
    EXPECT_TRUE(view.escape()->isEnabled());
    // The signal is sent directly because the view is not on screen, and a real key press needs an
    // active window.
    emit view.escape()->activated();
    EXPECT_FALSE(model().planner().state().lineDrag);
    EXPECT_FALSE(view.escape()->isEnabled());
}

TEST_F(ContentViewTest, WhatsNewComesUpOnceUnlessOneIsThereOrItIsASnapshot) {
    int asked = 0;
    const WhatsNew::Page after{"1.9", {}};
    const WhatsNew::Page shown{"1.8", {}};
    // Counts the calls and puts up a page of its own, so a wrong call shows both in the count and
    // in the page.
    ViewSlots::table().calls.whatsNewAfterUpdate = [&](AppModel& m) {
        ++asked;
        m.updates().edit([&](UpdateState& s) { s.whatsNew = after; });
    };
    {
        // The block ends the view before the next one is made, so no two of them follow the model
        // together.
        ContentView snapshot(model(), true);
        snapshot.show();
        EXPECT_EQ(asked, 0);
    }
    // A page is already up, so showing the view must neither ask nor replace 1.8 with 1.9.
    model().updates().edit([&](UpdateState& s) { s.whatsNew = shown; });
    {
        ContentView view(model(), false);
        view.show();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(model().updates().state().whatsNew, shown);
    }
    // With the earlier page gone, this view is the first with a reason to ask.
    model().updates().edit([](UpdateState& s) { s.whatsNew.reset(); });
    ContentView view(model(), false);
    view.show();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model().updates().state().whatsNew, after);
}

// The start and the drag are added, then held within the limits: 404 + 1000 = 1404 becomes 620 in
// the 1040 window and 820 in the 1600 one, and 500 - 300 = 200 becomes 404. In an 800 window 404
// is also the widest, so 504 falls back to it.
TEST(PanelEdgeDrag, WidthsStayBetween404AndTheWidestTheWindowAllows) {
    struct Case {
        double start, dx, window, width;
    };
    const Case cases[] = {
        {404, 1000, 1040, 620}, {404, 1000, 1600, 820}, {404, 100, 800, 404},
        {500, -300, 1600, 404}, {500, 50, 1600, 550},   {900, 1, 1040, 620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + " from " + std::to_string(c.start));
        EXPECT_EQ(PanelEdge::dragged(c.start, c.dx, c.window), c.width);
    }
}

// Swaps the graph's real refresh for a counter, so a test can tell how many refreshes one change
// causes.
class CountingRefresh : public ContentViewTest {
  protected:
    int refreshes = 0;
    // Members are built in order and after the base class, so the counter and the model are both
    // ready when the callback is handed over.
    GraphFollows follows{model(), [this](AppModel&) { ++refreshes; }};
    int after(const std::function<void()>& change) {
        // Starts from zero, so the result holds just this change's refreshes; settling before the
        // return brings in those still queued.
        refreshes = 0;
        change();
        testkit::settle();
        return refreshes;
    }
};

// The steps build on one another: each starts from the tab, selection and trip the earlier ones
// left, so their order matters.
TEST_F(CountingRefresh, EachThingTheGraphIsDrawnFromRefreshesItOnce) {
    EXPECT_EQ(after([&] { follows.firstShown(); }), 1);
    // The first showing counts once; asking again adds nothing.
    EXPECT_EQ(after([&] { follows.firstShown(); }), 0);
    EXPECT_EQ(after([&] { model().setTab(Tab::history); }), 1);
    // Setting the value already there is no change.
    EXPECT_EQ(after([&] { model().setTab(Tab::history); }), 0);
    EXPECT_EQ(after([&] { model().setSelection({Selection::history("a")}); }), 1);
    EXPECT_EQ(after([&] { model().graph().setGraphOpen(true); }), 1);
    EXPECT_EQ(
        after([&] { model().historyKeeper().edit([](HistoryState& s) { s.history.resize(1); }); }),
        1);
    // Two edits in one step give one refresh. The notice is not drawn from: set on its own in the
    // last steps, it gives none.
    EXPECT_EQ(after([&] {
                  setTiles(true);
                  model().setNotice(Notice{"x", false, std::nullopt});
              }),
              1);
    // Off PLAN the open day is no part of the graph.
    EXPECT_EQ(after([&] { openTrip({{46.9, 7.4}, {46.95, 7.45}}); }), 0);
    // On PLAN the key changes too: two refreshes for one step, as two watched values changed.
    EXPECT_EQ(after([&] { model().setTab(Tab::plan); }), 2);
    // The tab stays on PLAN, so only the key changes: the count in it goes from 2 to 3 points and
    // the hash with it.
    EXPECT_EQ(after([&] { moveLine({{46.9, 7.4}, {46.95, 7.45}, {47.0, 7.5}}); }), 1);
    EXPECT_EQ(after([&] { model().setNotice(std::nullopt); }), 0);
    EXPECT_EQ(after([&] { model().setNotice(Notice{"y", false, std::nullopt}); }), 0);
}

TEST_F(ContentViewTest, PlanKeyNamesTripPointsAndEndsInTheirShortestForm) {
    std::vector<Coordinate> line = {{46.1, 7.25}, {46.5, 8.0}, {47.0, 8.123456789012}};
    openTrip(line);
    // A trip is open, but off PLAN the key stays empty.
    EXPECT_EQ(GraphFollows::planKey(model()), "");
    model().setTab(Tab::plan);
    const Uuid id = *model().planner().state().openTripID;
    // The parts are the trip's id, the number of points, the first point's latitude, the last
    // point's longitude and a hash of the whole line in hex. 46.1 and 8.123456789012 must come out
    // with no padding and no lost digits.
    EXPECT_EQ(GraphFollows::planKey(model()),
              id.text() + ":3:46.1:8.123456789012" + fmt::format(":{:x}", lineHash(line)));
    // A middle point moved onto another road, same count and ends: another key.
    const std::string before = GraphFollows::planKey(model());
    // Count and ends stay the same, so only the hash can tell the two lines apart.
    line[1] = {46.6, 8.0};
    moveLine(line);
    EXPECT_NE(GraphFollows::planKey(model()), before);
    model().planner().closeTrip();
    EXPECT_EQ(GraphFollows::planKey(model()), "");
}

TEST_F(ContentViewTest, ANoticeCardCopiesItsPathAndSaysSoForAWhile) {
    test::FakeDesktop desktop;
    // Holds the resets the card asks for instead of timing them, so the test decides when each one
    // runs.
    std::vector<std::function<void()>> pending;
    NoticeCard card([] {}, nullptr,
                    [&](int ms, std::function<void()> run) {
                        EXPECT_EQ(ms, 1600);
                        pending.push_back(std::move(run));
                    });
    card.setNotice(Notice{"Sent.", false, std::nullopt});
    // The whole row around the path is hidden, not just its label. isHidden() also works on a card
    // that was not shown, where isVisible() would be false in any case.
    EXPECT_TRUE(card.findChild<QWidget*>("noticePath")->parentWidget()->isHidden());
    card.setNotice(Notice{"Saved 2 logs.", true, "/home/u/Downloads/GPS log 2025-06-01.gpx"});
    EXPECT_FALSE(card.findChild<QWidget*>("noticePath")->parentWidget()->isHidden());
    // The tooltip carries the full path, whatever the label has room for.
    EXPECT_EQ(card.copyButton()->toolTip(), "/home/u/Downloads/GPS log 2025-06-01.gpx");
    card.copyButton()->click();
    EXPECT_EQ(desktop.clipboard, "/home/u/Downloads/GPS log 2025-06-01.gpx");
    EXPECT_EQ(card.copyButton()->text(), "COPIED");
    // A press while the button still says COPIED asks for a reset of its own, which makes two
    // waiting.
    card.copyButton()->click();
    ASSERT_EQ(pending.size(), 2u);
    // The first press's reset turns the second one's COPIED back too.
    pending[0]();
    EXPECT_EQ(card.copyButton()->text(), "COPY PATH");
    EXPECT_LE(card.sizeHint().width(), NoticeCard::widest);
}

TEST_F(ContentViewTest, DismissingTheCardClearsTheNotice) {
    ContentView view(model(), false);
    view.resize(1300, 820);
    model().show("Nothing new to send.", true, std::nullopt);
    testkit::settle();
    NoticeCard* card = view.furniture()->noticeCard();
    ASSERT_FALSE(card->isHidden());
    // The click goes by way of the app state: it clears the notice, and the card hides because the
    // notice is gone.
    card->closeButton()->click();
    testkit::settle();
    EXPECT_FALSE(model().notice());
    EXPECT_TRUE(card->isHidden());
}

TEST_F(ContentViewTest, SheetsOpenOneAtATimeInTableOrderAndClosingClearsTheirFlag) {
    auto& views = ViewSlots::table();
    views.settingsSheet = SlotGuard::named("settingsContent");
    views.whatsNewSheet = SlotGuard::named("whatsNewContent");
    views.deleteAlert = SlotGuard::named("deleteContent");
    QWidget window;
    // Made after the window whose address it gets, so it is destroyed first.
    SheetHost host(model(), &window);
    // Not joined yet: shows nothing and holds up none of the others.
    model().planner().edit([](PlanState& s) { s.showNewTrip = true; });
    // Asked for before the settings, yet the settings come up first: the table's order decides,
    // not the order of asking.
    model().updates().edit([](UpdateState& s) { s.whatsNew = WhatsNew::Page{"2.0", {}}; });
    model().historyKeeper().edit([](HistoryState& s) { s.showSettings = true; });
    testkit::settle();
    ASSERT_NE(host.shownName(), nullptr);
    EXPECT_STREQ(host.shownName(), "settings");
    EXPECT_EQ(host.dialog()->windowModality(), Qt::WindowModal);
    ASSERT_NE(host.dialog()->findChild<QWidget*>("settingsContent"), nullptr);

    // Closing a sheet clears the flag that opened it; otherwise it would come straight back. The
    // next one waiting, whatsNew, then takes its turn.
    host.dialog()->reject();
    testkit::settle();
    EXPECT_FALSE(model().historyKeeper().state().showSettings);
    ASSERT_NE(host.shownName(), nullptr);
    EXPECT_STREQ(host.shownName(), "whatsNew");

    // The app state closes it: the dialog goes.
    model().updates().edit([](UpdateState& s) { s.whatsNew.reset(); });
    testkit::settle();
    // The new trip is still asked for, but it has no view in the table, so no dialog is open.
    EXPECT_EQ(host.shownName(), nullptr);
    EXPECT_TRUE(model().planner().state().showNewTrip);

    DeviceItem item;
    item.id = "r1";
    // This sheet opens on a list rather than a flag: it shows while items wait to be deleted.
    model().unitChanges().setPendingDelete({item});
    testkit::settle();
    ASSERT_NE(host.shownName(), nullptr);
    EXPECT_STREQ(host.shownName(), "deleteItems");
    // Closing the dialog as a window must do the same as reject(): the waiting list is emptied, so
    // the question does not come up again.
    host.dialog()->close();
    testkit::settle();
    EXPECT_TRUE(model().unitChanges().pendingDelete().empty());
}

}  // namespace
}  // namespace pathwright::app
