// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's body as one scrolling column, in the window as the program joins it and with the
// X server's pointer: the saved places take the panel's height and a new place opens in sight;
// a long open day scrolls with a bar and a stop opened near the bottom comes into view.
#include <gtest/gtest.h>

#include <QDate>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "../state/app_harness.h"
#include "look/motion.h"
#include "main/view_wiring.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "panels/places/open_place.h"
#include "panels/places/place_list_row.h"
#include "panels/places/places_list.h"
#include "panels/places/plan_switch_strip.h"
#include "panels/plan/plan_list.h"
#include "panels/plan/stop_editor.h"
#include "panels/plan/stop_row.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/shared/view_slots.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/town_map.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

Coordinate columnTownAt(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

bool columnClickAt(QPoint global) {
    return testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(global.x()),
                                        std::to_string(global.y()), "click", "1"})
        .ok();
}

bool columnClickOn(const QWidget* widget) {
    return widget && columnClickAt(widget->mapToGlobal(widget->rect().center()));
}

// The widget's rectangle in the viewport's coordinates.
QRect shownIn(const QWidget* widget, const QWidget* viewport) {
    return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
}

// The scroll bars a person can see in the panel: one column scrolls, nothing inside it.
int shownBars(const QWidget* panel) {
    int bars = 0;
    for (const auto* bar : panel->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical && bar->isVisible()) ++bars;
    return bars;
}

class PanelColumnWindow : public ::testing::Test {
  protected:
    PanelColumnWindow() : saved_(ViewSlots::table()) {
        look::Motion::setEnabled(false);
        joinViews();
    }
    ~PanelColumnWindow() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(true);
    }
    void settle() {
        world.settle();
        testkit::settle();
    }
    // The program's model on the town map, on the PLAN tab.
    AppModel& onTown() {
        town = testkit::town::townMap();
        if (!town) return world.model(false);
        AppModel& model = world.model(false);
        model.setTab(Tab::plan);
        model.planner().addPlanMap(*town / "gmapsupp.img");
        if (model.planner().state().keepingMap)
            model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
        return model;
    }
    void show(AppModel& model, QSize size) {
        view = std::make_unique<ContentView>(model, false);
        view->setWindowTitle("Pathwright panel column test");
        view->resize(size);
        ASSERT_TRUE(windowtest::showOnScreen(*view));
        settle();
    }
    QScrollArea* body() { return view->panel()->findChild<QScrollArea*>("body"); }
    void shot(const char* name) {
        const QImage image = windowtest::waitForScreen(
            *view, [](const QImage&) { return true; }, 300);
        const char* folder = std::getenv("PW_KEEP_SCREENSHOTS");
        image.save(QString::fromUtf8(folder ? folder : "/tmp") + "/" + name + ".png");
    }

    test::AppHarness world;
    std::optional<std::filesystem::path> town;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
};

TEST_F(PanelColumnWindow, TheSavedPlacesTakeThePanelsHeightAndANewPlaceOpensInSight) {
    PW_NEED_PEER("xdotool");
    AppModel& model = onTown();
    if (!town) {
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town";
        GTEST_SKIP() << "mkgmap or java is not installed";
    }
    SavedPlaces(model).loadPlaces();
    SavedPlaces(model).makePlace(columnTownAt(6, 6));
    SavedPlaces(model).openPlace(std::nullopt);
    settle();
    show(model, {1300, 820});
    auto* strip = view->findChild<PlanSwitchStrip*>();
    ASSERT_TRUE(strip);

    // PLAN → PLACES → + NEW PLACE → a click on the map.
    ASSERT_TRUE(columnClickOn(strip->placesHalf()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.drawnMap().state().planShowsPlaces; }, 3000));
    settle();
    ASSERT_TRUE(columnClickOn(strip->newPlaceButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.drawnMap().state().newPlaceWaiting; }, 3000));
    auto* map = qobject_cast<map::MapView*>(view->map());
    ASSERT_TRUE(map) << "the PLAN tab shows no drawn map";
    // Wherever the map stands: a place goes where the click is.
    const QPoint where = map->mapToGlobal(map->rect().center());
    ASSERT_TRUE(columnClickAt(where));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.drawnMap().state().places.size() == 2; }, 3000));
    settle();
    shot("panel-column-places");

    auto* list = view->findChild<PlacesList*>();
    ASSERT_TRUE(list);
    PlaceRowsView* rows = list->rows();
    QWidget* viewport = body()->viewport();
    // The list reaches down to the panel's footer, and the column itself has nothing to scroll.
    EXPECT_GE(shownIn(rows, viewport).bottom(), viewport->height() - 2);
    EXPECT_GT(rows->height(), 4 * PlaceListRow::height);
    EXPECT_EQ(body()->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(shownBars(view->panel()), 1);
    // Both places and the whole editor of the new one are in sight, its buttons too.
    ASSERT_TRUE(rows->editor());
    const QRect shown = rows->viewport()->rect();
    for (int i = 0; i < rows->count(); ++i)
        EXPECT_TRUE(shown.contains(rows->rowRect(i))) << i << " of " << rows->count();
    // (+ ADD TO THE TRIP shows only while a trip is open.)
    for (const QWidget* part : {static_cast<const QWidget*>(rows->editor()->nameField()),
                                static_cast<const QWidget*>(rows->editor()->whereText()),
                                static_cast<const QWidget*>(rows->editor()->deleteButton())}) {
        ASSERT_TRUE(part->isVisible());
        EXPECT_TRUE(shown.contains(shownIn(part, rows->viewport())))
            << part->metaObject()->className();
    }
}

TEST_F(PanelColumnWindow, ALongDayScrollsWithABarAndAStopOpenedLowComesIntoView) {
    PW_NEED_PEER("xdotool");
    AppModel& model = onTown();
    if (!town) {
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town";
        GTEST_SKIP() << "mkgmap or java is not installed";
    }
    model.planner().newTrip("Long day", QDate(2027, 3, 5), 450);
    for (int i = 0; i < 16; ++i) {
        model.planner().selectDay(1000);
        model.planner().addStop(columnTownAt(2 + (i % 4) * 7, 2 + (i / 4) * 7));
        settle();
    }
    model.planner().selectDay(1);
    settle();
    show(model, {1300, 760});
    auto* list = view->findChild<PlanList*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->stopRows().size(), 16u);

    // Longer than the panel: the column has a bar to see and drag.
    QScrollBar* bar = body()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(shownBars(view->panel()), 1);

    // The last stop at the bottom edge; clicked, its editor opens below it and comes into view.
    bar->setValue(bar->maximum());
    settle();
    StopRow* last = list->stopRows().back();
    QWidget* viewport = body()->viewport();
    ASSERT_TRUE(viewport->rect().contains(shownIn(last, viewport)));
    ASSERT_TRUE(columnClickOn(last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->editor() != nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewport->rect().contains(shownIn(list->editor(), viewport)); }, 3000))
        << "the editor lies at " << shownIn(list->editor(), viewport).top() << " of "
        << viewport->height();
    settle();
    shot("panel-column-long-day");
    EXPECT_TRUE(viewport->rect().contains(shownIn(list->editor(), viewport)));
}

}  // namespace
}  // namespace pathwright::app
