// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "../platform/fake_file_dialogs.h"
#include "../state/app_harness.h"
#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "maps/planning_maps.h"
#include "panels/plan/dashed_card.h"
#include "panels/plan/plan_controls.h"
#include "panels/plan/plan_map_menu.h"
#include "panels/plan/plan_map_notice.h"
#include "panels/plan/plan_map_section.h"
#include "panels/plan/trips_list.h"
#include "panels/shared/view_slots.h"
#include "sheets/plan/keep_map_sheet.h"
#include "sheets/plan/new_trip_sheet.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_controls.h"
#include "sheets/plan/trip_settings_sheet.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/town_map.h"
#include "window/sheet_host.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using look::Theme;

// Saves the picture only when PW_SCREENSHOTS names a folder. Unset and set-but-empty both return
// early, so an ordinary run writes nothing. The folder is created on demand; with it set to "out",
// the name "plan-trips" ends up as out/plan-trips.png.
void keepPlanPicture(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("PW_SCREENSHOTS");
    if (!folder || !*folder) return;
    QDir().mkpath(folder);
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

/// The PLAN tab with no trip open, as the panel shows it: the trips list and the map notice
/// over the footer, on paper, with the window's sheets.
class PlanTabWindow : public ::testing::Test {
  protected:
    // Fills the view slots and lays out the column first and builds the SheetHost last, so the
    // host never sees a table without these sheets. The stretch above the footer takes the spare
    // height, which keeps the list and notice at the top.
    PlanTabWindow() : model(harness.model(false)) {
        model.setTab(Tab::plan);
        ViewSlots& views = ViewSlots::table();
        // The slot table is one shared object for the whole process, so it is copied before the
        // three entries are replaced. The destructor puts the copy back, and later tests find what
        // was there before.
        slotsBefore = views;
        views.newTripSheet = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new NewTripSheet(m, parent);
        };
        views.tripSettingsSheet = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new TripSettingsSheet(m, false, QDate::currentDate(), 5.0, parent);
        };
        views.keepMapSheet = [](AppModel& m, QWidget* parent) -> QWidget* {
            // With no map being asked about there is nothing to build, and returning null here
            // also protects the dereference on the next line.
            if (!m.planner().state().keepingMap) return nullptr;
            return new KeepMapSheet(m, *m.planner().state().keepingMap, true, parent);
        };
        window.resize(420, 720);
        window.setWindowTitle(QStringLiteral("Plan tab"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        list = new TripsList(model, &window);
        notice = new PlanMapNotice(model, &window);
        column->addWidget(list);
        column->addWidget(notice);
        column->addStretch(1);
        footer = new PlanControls(model, &window);
        column->addWidget(footer);
        host = std::make_unique<SheetHost>(model, &window);
    }
    ~PlanTabWindow() override {
        // The host goes while the window, the model and this fixture's slots are all still in
        // place. Left to ordinary member destruction, it would outlive the slots, which the next
        // line swaps back.
        host.reset();
        ViewSlots::table() = slotsBefore;
    }
    void settle() {
        harness.settle();
        QApplication::processEvents();
    }
    QImage shot(const QWidget& widget, const std::string& name) {
        settle();
        // The predicate accepts whatever image comes, so this judges nothing about the content.
        // Callers check the returned image themselves.
        QImage image = windowtest::waitForScreen(
            widget, [](const QImage&) { return true; }, 300);
        keepPlanPicture(image, name);
        return image;
    }
    // Settles until the condition holds or 10 s have passed: input from xdotool arrives late on
    // a busy machine, so a count of turns is no bound.
    template <typename Condition>
    void settleUntil(Condition holds) {
        // The condition is tested before the first turn, so one that already holds costs nothing.
        // Running out of time is not reported, which is why callers check the same condition again
        // afterwards.
        const QDeadlineTimer deadline(10000);
        while (!holds() && !deadline.hasExpired()) settle();
    }
    void click(QWidget* widget, QPoint at = {}) {
        // A default QPoint is (0, 0) and counts as null, so leaving out the position means the
        // centre. For the same reason an explicit (0, 0) also lands in the centre.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }
    // Opens the menu under its face with a real click and picks the entry with this text.
    void pickFromMenu(PlanMapMenu* face, const QString& text) {
        // The menu exists only once the face has been clicked, so it is fetched after the click. A
        // failed ASSERT leaves just this helper and not the test, so the tests check the result of
        // the pick themselves.
        click(face);
        QMenu* menu = face->shownMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text) wanted = action;
        ASSERT_TRUE(wanted) << text.toStdString();
        // The entry's rectangle is in the menu's own coordinates, so the click goes to the menu
        // and passes through its mouse handling instead of triggering the action directly.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wanted).center());
        settle();
    }
    // Leaves two trips, one without a date and one with, and none open, which is the state in
    // which the tab shows its list.
    void someTrips() {
        model.planner().newTrip("Cederberg loop", std::nullopt, 450);
        model.planner().newTrip("West coast to Ai-Ais", QDate(2027, 6, 1), 450);
        model.planner().closeTrip();
        settle();
    }

    // Members are destroyed in reverse order, so the harness must stay above the window: the
    // window's child widgets hold the model, which comes from the harness.
    AppHarness harness;
    AppModel& model;
    ViewSlots slotsBefore;
    look::PaperBackground window;
    // These three are owned by the window as their Qt parent, so they are plain pointers and are
    // not deleted here.
    TripsList* list = nullptr;
    PlanMapNotice* notice = nullptr;
    PlanControls* footer = nullptr;
    std::unique_ptr<SheetHost> host;
};

TEST_F(PlanTabWindow, RowsAndTheNoMapCardThenAMapFromAFileIsMovedIntoTheMapsFolder) {
    const auto townFolder = testkit::town::townMap();
    if (!townFolder) GTEST_SKIP() << "mkgmap is not installed";
    someTrips();
    ASSERT_TRUE(windowtest::showOnScreen(window));
    QImage image = shot(window, "plan-trips");
    ASSERT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(notice->shown(), PlanMapNotice::State::noMap);
    // The footer's button stands faint: nothing is open to send.
    const QRect send = footer->sendButton()->geometry().translated(footer->pos());
    // The button's geometry is relative to the footer; adding the footer's position turns it into
    // window coordinates, which the crop needs.
    EXPECT_FALSE(windowtest::centreIs(image.copy(send), Theme::signal()));

    // CHOOSE A MAP… → Choose a File… → the town map in Downloads.
    const fs::path img = kit::AppFolders::home() / "Downloads" / "Town.img";
    fs::create_directories(img.parent_path());
    fs::copy_file(*townFolder / "gmapsupp.img", img);
    FakeFileDialogs dialogs;
    // The answer is queued before the entry is picked, because the file is asked for during the
    // pick. The count of one request just after it shows that the answer was used once.
    dialogs.answers.push_back({QString::fromStdString(img.string())});
    auto* choose = notice->findChild<PlanMapMenu*>("chooseMap");
    ASSERT_TRUE(choose);
    pickFromMenu(choose, QStringLiteral("Choose a File\u2026"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    ASSERT_STREQ(host->shownName(), "keepMap");
    QDialog* dialog = host->dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QImage sheet = shot(*dialog, "keepmap");
    EXPECT_EQ(dialog->width(), 560);
    const QColor corner = sheet.pixelColor(6, 6);
    // Only the red channel is compared: a difference of 15 passes, 16 fails.
    EXPECT_LT(std::abs(corner.red() - Theme::paper().red()), 16) << "paper, whatever the desktop";

    QTest::keyClick(dialog, Qt::Key_Return);
    // The move finishes some turns after Return, so up to 200 turns are allowed. Testing the size
    // first keeps the index valid, and a count other than one ends the wait at once for the
    // assertion below to report.
    for (int i = 0; i < 200 && model.planner().state().planMaps.size() == 1 &&
                    !model.planner().state().planMaps[0].inAppFolder;
         ++i)
        settle();
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_TRUE(model.planner().state().planMaps[0].inAppFolder);
    // The source must be gone as well: a copy into the maps folder would satisfy the other checks
    // but not this one.
    EXPECT_FALSE(fs::exists(img));
    EXPECT_EQ(fs::path(model.planner().state().planMaps[0].path).parent_path(),
              kit::AppFolders::maps());
    settle();
    ASSERT_TRUE(list->section());
    EXPECT_FALSE(list->section()->keepButton()) << "answered: no KEEP IT…";
    EXPECT_EQ(notice->shown(), PlanMapNotice::State::none);
    shot(window, "plan-map");

    // A bundle installed for Garmin's software while the program runs is offered at once.
    const fs::path installed = kit::PlanningMaps::defaultGarminFolder() / "DNW_Town_8020.gmap";
    fs::create_directories(installed.parent_path());
    // A .gmap bundle is a folder with subfolders, so a plain copy would leave its deeper contents
    // behind.
    fs::copy(*townFolder / "OSM map.gmap", installed, fs::copy_options::recursive);
    pickFromMenu(list->section()->menu(), QStringLiteral("DNW Town 8020"));
    ASSERT_EQ(model.planner().state().planMaps.size(), 2u);
    ASSERT_TRUE(model.planner().planMap());
    // The chosen map still has the path it was installed under, so it is used in place, unlike the
    // file from Downloads.
    EXPECT_EQ(fs::path(model.planner().planMap()->path), installed);
    EXPECT_FALSE(host->shownName()) << "Garmin's own maps stay where they are: no question";
}

TEST_F(PlanTabWindow, NewTripTypedAtTheKeyboardThenHoverDeleteRemovesIt) {
    PW_NEED_PEER("xdotool");
    ASSERT_TRUE(windowtest::showOnScreen(window));
    shot(window, "plan-empty");
    ASSERT_TRUE(list->invitation());
    auto* newTrip = list->invitation()->findChild<look::InkButton*>("newTrip");
    ASSERT_TRUE(newTrip);
    click(newTrip);
    ASSERT_STREQ(host->shownName(), "newTrip");
    QDialog* dialog = host->dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* sheet = dialog->findChild<NewTripSheet*>();
    ASSERT_TRUE(sheet);
    settleUntil([&] { return sheet->nameField()->hasFocus(); });
    ASSERT_TRUE(sheet->nameField()->hasFocus()) << "the name takes the keyboard";
    // xdotool types into whichever window has the keyboard, not into a named widget, so the dialog
    // is made active first.
    dialog->activateWindow();
    ASSERT_TRUE(testkit::runPeer("xdotool", {"type", "--delay", "5", "Karoo & back"}).ok());
    settleUntil([&] { return sheet->nameField()->text() == "Karoo & back"; });
    EXPECT_EQ(sheet->nameField()->text(), "Karoo & back");
    shot(*dialog, "newtrip");
    ASSERT_TRUE(testkit::runPeer("xdotool", {"key", "Return"}).ok());
    // Return reaches the program through the X server, so the trip appears some turns later and
    // not when xdotool ends.
    settleUntil([&] { return !model.planner().state().trips.empty(); });
    ASSERT_EQ(model.planner().state().trips.size(), 1u);
    ASSERT_TRUE(model.planner().openTrip());
    EXPECT_EQ(model.planner().openTrip()->name, "Karoo & back");

    // The trip's settings over the open trip.
    model.planner().edit([](PlanState& s) { s.showTripSettings = true; });
    settle();
    ASSERT_STREQ(host->shownName(), "tripSettings");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->dialog()));
    shot(*host->dialog(), "tripsettings");
    QTest::keyClick(host->dialog(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model.planner().state().showTripSettings);

    // A new trip is left open, so it has to be closed before the list and its row can be used.
    model.planner().closeTrip();
    settle();
    ASSERT_EQ(list->rows().size(), 1u);
    TripRow* row = list->rows()[0];
    // The real pointer is moved, since the row reports hovering and shows its delete button in
    // answer to it.
    ASSERT_TRUE(windowtest::movePointer(row->mapToGlobal(QPoint(40, row->height() / 2))));
    settleUntil([&] { return row->hovering(); });
    ASSERT_TRUE(row->hovering());
    ASSERT_TRUE(row->deleteButton()->isVisible());
    shot(window, "plan-hover");
    click(row->deleteButton());
    ASSERT_TRUE(row->alert());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row->alert()));
    auto* remove = row->alert()->findChild<QPushButton*>("deleteTheTrip");
    ASSERT_TRUE(remove);
    click(remove);
    // Only the model and the list are read from here on, as the row belonged to the trip just
    // deleted.
    EXPECT_TRUE(model.planner().state().trips.empty());
    EXPECT_TRUE(list->invitation());
}

}  // namespace
}  // namespace pathwright::app::test
