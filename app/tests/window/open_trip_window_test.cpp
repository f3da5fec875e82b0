// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDate>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "../state/app_harness.h"
#include "look/controls.h"
#include "look/motion.h"
#include "look/theme.h"
#include "panels/plan/day_row.h"
#include "panels/plan/enlarge_button.h"
#include "panels/plan/plan_list.h"
#include "panels/plan/stop_editor.h"
#include "panels/plan/stop_row.h"
#include "panels/plan/trip_head.h"
#include "panels/roadbook/connection_graphic.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/shared/view_slots.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/settle.h"
#include "testkit/town_map.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

using look::Theme;

// Walks a user through the plan panel of a real ContentView, on a trip routed over the town map.
// The fixture swaps entries of the shared ViewSlots table before the window is built, so that it
// holds a PlanList beside a map widget that only takes clicks, and puts the table back afterwards.
// The test changes the planner or clicks a widget, settles, then compares the widgets with the
// planner's state. Its steps build on each other: each one starts from the open day, editor and
// stops that the step before it left.
Coordinate onTown(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

// The window's map as far as the plan needs it: a click adds a stop where the town's middle is.
class ClickMap : public QWidget {
  public:
    ClickMap(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setObjectName("routeMap");
    }

  protected:
    // The position of the press is ignored, so the test can click the widget's centre without
    // knowing a camera or a projection.
    void mousePressEvent(QMouseEvent*) override { model_.planner().addStop(onTown(14, 12)); }

  private:
    AppModel& model_;
};

// Each channel may differ by up to the tolerance, that value included; alpha is not compared.
bool nearShade(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Mixes channel by channel, with alpha from 0 to 1 as the share of the top colour. At 0.24, a
// channel of 1.0 over 0.5 gives 0.24 + 0.38 = 0.62.
QColor over(QColor top, double alpha, QColor ground) {
    return QColor::fromRgbF(top.redF() * alpha + ground.redF() * (1 - alpha),
                            top.greenF() * alpha + ground.greenF() * (1 - alpha),
                            top.blueF() * alpha + ground.blueF() * (1 - alpha));
}

class OpenTripWindow : public ::testing::Test {
  protected:
    // The table is copied in the initialiser, before the body changes any slot; a copy taken later
    // would restore the test's own factories.
    OpenTripWindow() : saved_(ViewSlots::table()) {
        look::Motion::setEnabled(false);
        ViewSlots& views = ViewSlots::table();
        views.planBody = [](AppModel& model, QWidget* parent) -> QWidget* {
            return new PlanList(model, parent);
        };
        views.routeMap = [](AppModel& model, QWidget* parent) -> QWidget* {
            return new ClickMap(model, parent);
        };
        // Both map slots get the same factory, so the window shows a ClickMap whichever of the two
        // it builds from.
        views.offlineMap = views.routeMap;
    }
    // The window goes first, while the model it was built on still exists, and only then do the
    // shared table and the motion switch return for later tests.
    ~OpenTripWindow() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(true);
    }

    void settle() {
        world.settle();
        testkit::settle();
    }
    void click(QWidget* widget) {
        // A failed assertion leaves only this helper: the test is marked as failed but carries on
        // after the call.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Any frame is accepted, so callers must already have brought the window to the state they
    // want. The image is written only when PW_KEEP_SCREENSHOTS is set, and that folder has to
    // exist, since saving does not create it.
    QImage shot(const char* name) {
        settle();
        QImage image = windowtest::waitForScreen(
            *view, [](const QImage&) { return true; }, 300);
        if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
            image.save(QString::fromUtf8(folder) + "/" + name + ".png");
        return image;
    }
    // Searches the window on each call, so view must be set; the result is null while the window
    // holds no PlanList.
    PlanList* list() { return view->findChild<PlanList*>(); }
    std::vector<std::string> stopNames() {
        std::vector<std::string> names;
        for (auto* row : list()->stopRows()) names.push_back(row->name().toStdString());
        return names;
    }

    // Declared before the view so that it is destroyed after it: the view works on a model that
    // belongs to this harness.
    test::AppHarness world;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
};

TEST_F(OpenTripWindow, AUserWalksTheDaysEditsAStopAndEnlargesThePlan) {
    const auto town = testkit::town::townMap();
    // With the tools installed, a missing town is a failure; without them the test can't run and
    // is skipped.
    if (!town) {
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town";
        GTEST_SKIP() << "mkgmap or java is not installed";
    }
    AppModel& model = world.model(false);
    model.setTab(Tab::plan);
    model.planner().addPlanMap(*town / "gmapsupp.img");
    // The planner may be waiting for a decision about the map file it was given. Answering that it
    // stays where it is comes before the check that a plan map is set.
    if (model.planner().state().keepingMap)
        model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
    ASSERT_TRUE(model.planner().planMap());
    model.planner().newTrip("Town loop", QDate(2027, 3, 5), 450);
    for (const auto& at : {onTown(2, 2), onTown(6, 20), onTown(20, 25), onTown(28, 5)}) {
        model.planner().selectDay(1000);
        model.planner().addStop(at);
        settle();
    }
    // The second of four stops ends a day, which makes two days: Start and Place 1, then Place 1
    // to Place 3. The overnight stop is listed under both.
    model.planner().changeTrip([](kit::Trip& t) { t.stops[1].night = true; });
    model.planner().selectDay(1);
    settle();

    view = std::make_unique<ContentView>(model, false);
    view->setWindowTitle("Pathwright open trip test");
    view->resize(1300, 860);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    settle();
    ASSERT_TRUE(list());
    TripHead* head = list()->head();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->shownFigures().days, "2");
    // Only the beginning is compared, because the name of the map follows it. Two days from 5
    // March end on 6 March.
    EXPECT_TRUE(head->sublineText().startsWith("FRI 5 MAR – SAT 6 MAR · ROUTED ON "))
        << head->sublineText().toStdString();
    shot("plan");
    ASSERT_EQ(list()->dayRows().size(), 2u);
    EXPECT_EQ(stopNames(), (std::vector<std::string>{"Start", "Place 1"}));

    // Day 2: its stops come under it, and the map frames it.
    const auto focus = model.planner().state().planFocus;
    click(list()->dayRows()[1]);
    EXPECT_EQ(model.planner().state().planFocus, focus + 1);
    EXPECT_EQ(stopNames(), (std::vector<std::string>{"Place 1", "Place 2", "Place 3"}));
    DayRow* second = list()->dayRows()[1];
    // y() is measured from a widget's parent, so these comparisons hold only while the rows and
    // the head share one parent.
    for (auto* row : list()->stopRows()) EXPECT_GT(row->y(), second->y());
    EXPECT_GT(list()->dayRows()[0]->y(), head->y());

    // The open day's ground is signal over paper; sampled where the row has no text.
    const QImage open = shot("plan-day2");
    // The point is 72 left of the row's right edge and 6 below its top, mapped to the window
    // because the picture is of the whole window.
    const QPoint ground = second->mapTo(view.get(), QPoint(second->width() - 72, 6));
    EXPECT_TRUE(nearShade(open.pixelColor(ground), over(Theme::signal(), 0.24, Theme::paper()), 16))
        << open.pixelColor(ground).name().toStdString();
    // Driving times on real roads: the note ends in the hours driven.
    EXPECT_TRUE(second->noteText().endsWith(" driving")) << second->noteText().toStdString();

    // A stop opens its editor; a second click closes it.
    click(list()->stopRows()[1]);
    ASSERT_TRUE(list()->editor());
    EXPECT_EQ(list()->editor()->shown().label, "STAYS");
    shot("plan-stop");
    // The rows are fetched anew for each click instead of being kept across the change that a
    // click causes.
    click(list()->stopRows()[1]);
    EXPECT_FALSE(list()->editor());

    // END THE DAY HERE: one day more.
    click(list()->stopRows()[1]);
    ASSERT_TRUE(list()->editor());
    // Row 1 of day 2 is Place 2. With nights at Place 1 and Place 2, the four stops fall into
    // three days.
    click(list()->editor()->nightButton());
    EXPECT_EQ(list()->head()->shownFigures().days, "3");
    EXPECT_EQ(list()->dayRows().size(), 3u);

    // ENLARGE: the header goes and the name row moves up to where the picture was.
    auto* panel = view->panel();
    // Both heights are measured before the click, since enlarging hides the header and moves the
    // name row.
    const int pictureTop = panel->graphic()->mapTo(panel, QPoint(0, 0)).y();
    const int nameBefore = head->nameRow()->mapTo(panel, QPoint(0, 0)).y();
    click(head->enlargeButton());
    EXPECT_TRUE(model.planner().state().planEnlarged);
    EXPECT_TRUE(panel->header()->isHidden());
    const int nameAfter = head->nameRow()->mapTo(panel, QPoint(0, 0)).y();
    EXPECT_LT(nameAfter, nameBefore);
    EXPECT_LE(nameAfter, pictureTop + 10);
    shot("plan-enlarged");
    click(head->enlargeButton());
    EXPECT_FALSE(panel->header()->isHidden());

    // A click on the map adds the next place under the open day.
    const auto before = model.planner().openTrip()->stops.size();
    click(view->map());
    // The trip held Start and Places 1 to 3, so the added stop is the one named Place 4.
    EXPECT_EQ(model.planner().openTrip()->stops.size(), before + 1);
    const auto names = stopNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Place 4"), names.end());

    // A new trip asks where it starts.
    model.planner().newTrip("Empty", std::nullopt, 450);
    settle();
    EXPECT_TRUE(list()->firstPlaces());
    shot("plan-first");
}

}  // namespace
}  // namespace pathwright::app
