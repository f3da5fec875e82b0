// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "../../look/look_application.h"
#include "../../state/planner/planner_fixture.h"
#include "look/controls.h"
#include "look/theme.h"
#include "panels/shared/view_slots.h"
#include "sheets/plan/keep_map_sheet.h"
#include "sheets/plan/new_trip_sheet.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_controls.h"
#include "sheets/plan/trip_settings_sheet.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"
#include "testkit/settle.h"
#include "window/sheet_host.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

// The time zone for a block, put back afterwards.
class SheetZone {
  public:
    explicit SheetZone(const char* zone) {
        // The old value is copied into a string at once, since the pointer from getenv may stop
        // being valid when setenv changes the variable.
        if (const char* was = std::getenv("TZ")) before_ = was;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // local times.
        tzset();
    }
    // A variable that was not set before is removed again, because an empty TZ is not the same as
    // none.
    ~SheetZone() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Empty means that TZ was not set at all.
    std::optional<std::string> before_;
};

// Presses go through the real buttons, so a stepper's limits apply to each click in turn.
void pressStepper(SheetStepper* stepper, bool up, int times = 1) {
    for (int i = 0; i < times; ++i) (up ? stepper->upButton() : stepper->downButton())->click();
}

TEST(SheetControls, FastestOrShortestShowsTheChoiceAndReportsEveryClick) {
    look::test::needApplication();
    FastestOrShortest way(false);
    std::vector<bool> told;
    QObject::connect(&way, &FastestOrShortest::choose,
                     [&](bool shorter) { told.push_back(shorter); });
    // Fastest is already the choice here, and the click must still be reported.
    way.fastestHalf()->click();
    way.shortestHalf()->click();
    EXPECT_EQ(told, (std::vector<bool>{false, true})) << "the chosen half reports too";
    // The last click asked for shortest, yet the control still shows fastest: it reports the wish
    // and leaves the change to its owner.
    EXPECT_FALSE(way.shorter()) << "the caller decides what is shown";
}

TEST(SheetControls, ASheetKeepsItsWidthAndItsPaperUnderADarkPalette) {
    look::test::needApplication();
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);
    QApplication::setPalette(dark);
    {
        // The inner block destroys the sheet before the old palette is put back.
        PlanSheet sheet(QStringLiteral("PLAN"), 480);
        // A single word of 300 letters has no place to wrap, so it would push the sheet wider if
        // the width were not held.
        auto* wide = new QLabel(QString(300, QLatin1Char('W')), &sheet);
        wide->setWordWrap(true);
        sheet.content()->addWidget(wide);
        sheet.adjustSize();
        EXPECT_EQ(sheet.width(), 480);
        // The content is 56 narrower than the sheet: 480 - 56 = 424.
        EXPECT_EQ(PlanSheet::contentWidth(480), 424);
        const QImage image = sheet.grab().toImage();
        // The paper's fibres are scattered: most of a corner patch is the paper colour.
        int paper = 0, all = 0;
        // Looks at 18 by 18 pixels, 324 in all, so more than 162 must come within 12 of the paper
        // colour in each channel. Under the dark palette a sheet that took its background from the
        // system would fail this.
        for (int y = 2; y < 20; ++y)
            for (int x = 2; x < 20; ++x, ++all) {
                const QColor c = image.pixelColor(x, y);
                const QColor p = look::Theme::paper();
                if (std::abs(c.red() - p.red()) < 12 && std::abs(c.green() - p.green()) < 12 &&
                    std::abs(c.blue() - p.blue()) < 12)
                    ++paper;
            }
        EXPECT_GT(paper * 2, all) << paper << " of " << all;
    }
    // The palette belongs to the whole application and would otherwise colour later tests.
    QApplication::setPalette(before);
}

using NewTripSheetTest = PlannerTest;

TEST_F(NewTripSheetTest, OffersAWeekOnAtHalfPastSevenAndStepsInQuarters) {
    // The Sunday a European clock goes back: a week on is still the Sunday after.
    EXPECT_EQ(NewTripSheet::offeredFirstDay(QDate(2025, 10, 26)), QDate(2025, 11, 2));
    NewTripSheet sheet(model, nullptr, QDate(2025, 3, 10));
    EXPECT_EQ(sheet.datePicker()->date(), QDate(2025, 3, 17));
    EXPECT_TRUE(sheet.dated());
    EXPECT_EQ(sheet.leaveStepper()->value(), "07:30");
    // Six quarters are 90 minutes, so 07:30 becomes 06:00.
    pressStepper(sheet.leaveStepper(), false, 6);
    EXPECT_EQ(sheet.leaveStepper()->value(), "06:00");
    // Thirty quarters are seven and a half hours, more than the six that are left, so the time
    // stops at midnight and does not wrap to the evening before.
    pressStepper(sheet.leaveStepper(), false, 30);
    EXPECT_EQ(sheet.leaveStepper()->value(), "00:00");
    // From 00:00 there are 95 steps to 23:45, the last quarter of the day; the remaining presses
    // change nothing.
    pressStepper(sheet.leaveStepper(), true, 100);
    EXPECT_EQ(sheet.leaveStepper()->value(), "23:45");
}

TEST_F(NewTripSheetTest, UntickedTheTripHasNoFirstDayAndTheDateComesBack) {
    NewTripSheet sheet(model, nullptr, QDate(2025, 3, 10));
    // Shown because isVisible() is false for children of a window that has never been shown, which
    // would make the checks below meaningless.
    sheet.show();
    sheet.datedBox()->click();
    EXPECT_FALSE(sheet.datePicker()->isVisible());
    EXPECT_TRUE(sheet.noDateLabel()->isVisible());
    sheet.datedBox()->click();
    // Unticking hides the picker but keeps its date, so ticking again brings back the same day.
    EXPECT_EQ(sheet.datePicker()->date(), QDate(2025, 3, 17));
    sheet.datedBox()->click();
    // The spaces around the name must not reach the trip.
    sheet.nameField()->setText("  Karoo  ");
    sheet.makeButton()->click();
    ASSERT_TRUE(model.planner().openTrip());
    EXPECT_EQ(model.planner().openTrip()->name, "Karoo");
    EXPECT_FALSE(model.planner().openTrip()->firstDay);
    // The log must hold the line exactly once, with the leaving time nobody touched.
    EXPECT_EQ(containing(planningLines(), "planning: new trip Karoo, leaving at 07:30"), 1);
}

// The sheet as the window shows it: the host's dialog over a window.
class SheetHostTest : public PlannerTest {
  protected:
    SheetHostTest() {
        ViewSlots& views = ViewSlots::table();
        // The view table is shared, so a full copy is kept for the destructor to put back.
        before_ = views;
        views.newTripSheet = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new NewTripSheet(m, parent);
        };
        views.keepMapSheet = [](AppModel& m, QWidget* parent) -> QWidget* {
            // With no map waiting for an answer there is nothing to show, and the returned null
            // says so.
            if (!m.planner().state().keepingMap) return nullptr;
            return new KeepMapSheet(m, *m.planner().state().keepingMap, true, parent);
        };
        window.resize(600, 600);
        window.show();
        // Made last, once the views are in the table and its parent window is shown.
        host = std::make_unique<SheetHost>(model, &window);
    }
    ~SheetHostTest() override {
        // The host goes first, while its window and the replaced views still exist.
        host.reset();
        ViewSlots::table() = before_;
    }
    // Changes to the planner state reach the dialog in later turns, so tests call this after each
    // edit or key press. It lets the harness finish its work and then runs the pending Qt events.
    void turn() {
        harness.settle();
        QApplication::processEvents();
    }

    QWidget window;
    std::unique_ptr<SheetHost> host;

  private:
    ViewSlots before_;
};

TEST_F(SheetHostTest, ReturnInTheNameMakesOneTripAndOpensItEscapeMakesNone) {
    // The flag in the planner state is what opens the sheet; the host notices it on the next turn.
    model.planner().edit([](PlanState& s) { s.showNewTrip = true; });
    turn();
    ASSERT_STREQ(host->shownName(), "newTrip");
    auto* sheet = host->dialog()->findChild<NewTripSheet*>();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), "Cederberg");
    // Return can act both on the field and on the dialog's default button, so one press must not
    // make two trips.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    turn();
    ASSERT_EQ(model.planner().state().trips.size(), 1u) << "one press, one trip";
    ASSERT_TRUE(model.planner().openTrip());
    EXPECT_EQ(model.planner().openTrip()->name, "Cederberg");
    EXPECT_FALSE(model.planner().state().showNewTrip);
    EXPECT_FALSE(host->shownName());

    model.planner().edit([](PlanState& s) { s.showNewTrip = true; });
    turn();
    ASSERT_TRUE(host->dialog());
    // Looked up again, because the earlier sheet belonged to a dialog that has closed.
    sheet = host->dialog()->findChild<NewTripSheet*>();
    QTest::keyClicks(sheet->nameField(), "Never");
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    turn();
    // Still the one trip from before: Escape drops the typed name and also clears the flag that
    // opened the sheet.
    EXPECT_EQ(model.planner().state().trips.size(), 1u);
    EXPECT_FALSE(model.planner().state().showNewTrip);
    EXPECT_FALSE(host->shownName());
}

using TripSettingsSheetTest = PlannerTest;

TEST_F(TripSettingsSheetTest, TheStoredFirstDayIsTheDateShownInEveryZone) {
    model.planner().newTrip("Dated", QDate(2025, 3, 14), 450);
    ASSERT_EQ(model.planner().openTrip()->firstDay, "2025-03-14");
    // The trip's write done first: setenv can move the environment under a thread reading it.
    stored();
    ASSERT_TRUE(testkit::settle());
    // Empties the log, so the count at the end sees only lines written while the sheets were
    // shown.
    harness.takeLog();
    // Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind, so a date that passed through a
    // point in time would slip by a day in one of them.
    for (const char* zone : {"Pacific/Kiritimati", "Europe/London", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        // The zone must be set before the sheet is made, as that is when the stored day becomes a
        // date.
        SheetZone in(zone);
        TripSettingsSheet sheet(model, false, QDate::currentDate(), 5.0);
        EXPECT_TRUE(sheet.dated());
        EXPECT_EQ(sheet.datePicker()->date(), QDate(2025, 3, 14));
        EXPECT_EQ(sheet.datePicker()->text(), "14 Mar 2025");
    }
    EXPECT_EQ(model.planner().openTrip()->firstDay, "2025-03-14");
    EXPECT_EQ(containing(planningLines(), "planning: Dated: "), 0) << "showing it is no edit";
}

TEST_F(TripSettingsSheetTest, TickAndUntickWriteTheFirstDayAtOnce) {
    model.planner().newTrip("Undated", std::nullopt, 450);
    TripSettingsSheet sheet(model, false, QDate(2025, 6, 1), 5.0);
    EXPECT_FALSE(sheet.dated());
    // Ticking a trip with no date takes the day handed to the sheet, 1 June here.
    sheet.datedBox()->click();
    EXPECT_EQ(model.planner().openTrip()->firstDay, "2025-06-01");
    sheet.datePicker()->setDate(QDate(2025, 6, 3));
    EXPECT_EQ(model.planner().openTrip()->firstDay, "2025-06-03");
    sheet.datedBox()->click();
    EXPECT_FALSE(model.planner().openTrip()->firstDay);
    // Reads the saved trip rather than the one in memory, with no closing button pressed.
    EXPECT_EQ(stored().firstDay, std::nullopt) << "saved before DONE";
}

TEST_F(TripSettingsSheetTest, TheSteppersStopAtTheirEnds) {
    struct Case {
        std::int64_t leaveAt;
        bool up;
        std::int64_t after;
    } cases[] = {{0, false, 0}, {1425, true, 1425}, {450, true, 465}, {450, false, 435}};
    model.planner().newTrip("Steps", std::nullopt, 450);
    // Times are minutes after midnight and a step is 15: 450 is 07:30 and goes to 465 or 435. 0
    // and 1425, which is 23:45, are the ends and must stay put.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaveAt);
        // The trip is changed before the sheet is built, so that the sheet starts from the row's
        // time.
        model.planner().changeTrip([&](kit::Trip& t) { t.leaveAt = c.leaveAt; });
        TripSettingsSheet sheet(model, false, QDate::currentDate(), 5.0);
        pressStepper(sheet.leaveStepper(), c.up);
        EXPECT_EQ(model.planner().openTrip()->leaveAt, c.after);
        EXPECT_EQ(stored().leaveAt, c.after);
    }
    TripSettingsSheet sheet(model, false, QDate::currentDate(), 5.0);
    EXPECT_EQ(sheet.hoursStepper()->value(), "5 h");
    pressStepper(sheet.hoursStepper(), true);
    EXPECT_EQ(sheet.hoursStepper()->value(), "5.5 h");
    pressStepper(sheet.hoursStepper(), true);
    EXPECT_EQ(sheet.hoursStepper()->value(), "6 h");
    // Half-hour steps: thirty more from 6 h would give 21 h, but the stepper stops at 14 h. The
    // forty presses down that follow would pass zero and stop at 1 h.
    pressStepper(sheet.hoursStepper(), true, 30);
    EXPECT_EQ(sheet.hoursStepper()->value(), "14 h");
    pressStepper(sheet.hoursStepper(), false, 40);
    EXPECT_EQ(sheet.hoursStepper()->value(), "1 h");
}

TEST_F(TripSettingsSheetTest, TheWayIsWrittenAtOnceAndFastestStoresNoChoice) {
    model.planner().newTrip("Way", std::nullopt, 450);
    TripSettingsSheet sheet(model, false, QDate::currentDate(), 5.0);
    // The title is the trip's name in capitals.
    EXPECT_EQ(sheet.titleLabel()->text(), "WAY");
    sheet.way()->shortestHalf()->click();
    EXPECT_EQ(model.planner().openTrip()->route, kit::RouteChoice::shorter);
    EXPECT_TRUE(sheet.way()->shorter());
    EXPECT_TRUE(sheet.wayNoteLabel()->text().startsWith("The shortest way by car"));
    sheet.way()->fastestHalf()->click();
    // Fastest is stored as no choice at all, so going back to it must clear the earlier value
    // rather than write another.
    EXPECT_EQ(model.planner().openTrip()->route, std::nullopt);
    EXPECT_EQ(sheet.wayNoteLabel()->text(),
              "The fastest way by car, at the speed of each class of road.");
}

TEST_F(TripSettingsSheetTest, SetTheNightsAsksForTheLimitShownAndTheSheetStays) {
    tripThrough({spot(0), spot(1), spot(2)});
    // Drops the lines written while the trip was built, so that the count below belongs to the
    // button.
    harness.takeLog();
    TripSettingsSheet sheet(model, false, QDate::currentDate(), 5.0);
    sheet.setNightsButton()->click();
    // The limit in the request comes from the stepper: 5.0 hours is logged as "5 h 00".
    EXPECT_EQ(containing(planningLines(),
                         "planning: working out the days of Cape, at most 5 h 00 "
                         "of driving a day"),
              1);
    EXPECT_EQ(sheet.hoursStepper()->value(), "5 h");
}

TEST(KeepMapSheetTexts, DownloadsIsAPlainCaseSensitiveMatchOnTheFolder) {
    struct Case {
        std::string path;
        bool tidied;
    } cases[] = {
        {kit::AppFolders::home().string() + "/Downloads/Town.img", true},
        {kit::AppFolders::home().string() + "/Downloads/maps/deep/Town.img", true},
        {"/media/u/Downloads Backup/Town.img", true},
        {kit::AppFolders::home().string() + "/downloads/Town.img", false},
        {kit::AppFolders::home().string() + "/Maps/Downloads.img", false},
    };
    // The match is on plain text in the folder part. "Downloads Backup" therefore counts although
    // it is another folder, "downloads" fails on case, and a file called Downloads.img in Maps
    // does not count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KeepMapSheet::placeNote(c.path),
                  c.tidied ? "Downloads is a folder that gets tidied." : "");
    }
    // Sizes use decimal megabytes, so 448'000'000 bytes is 448 MB, and a decimal appears only
    // where it is needed, as in 1.5 MB.
    EXPECT_EQ(KeepMapSheet::sizeLabel(448'000'000), "THE MAP FILE \u00B7 448 MB");
    EXPECT_EQ(KeepMapSheet::sizeLabel(1'500'000), "THE MAP FILE \u00B7 1.5 MB");
}

using KeepMapSheetTest = SheetHostTest;

TEST_F(KeepMapSheetTest, ReturnMovesTheFileAndAfterLeaveItReturnLeavesIt) {
    // Skips the test where the town map is not at hand.
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path from = kit::AppFolders::home() / "Downloads" / "Town.img";
    fs::create_directories(from.parent_path());
    // Works on a copy, because moving the map takes the file away from where it was.
    fs::copy_file(town, from);
    model.planner().addPlanMap(from);
    turn();
    ASSERT_STREQ(host->shownName(), "keepMap");
    auto* sheet = host->dialog()->findChild<KeepMapSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->fileBox()->text(), "~/Downloads/Town.img");
    EXPECT_TRUE(sheet->warningLabel()->text().contains("Downloads is a folder that gets tidied."));
    EXPECT_EQ(sheet->mainButton()->text(), "MOVE IT AND PLAN");
    // Sent to the dialog and not to a button, so this checks what Return does by default.
    QTest::keyClick(host->dialog(), Qt::Key_Return);
    turn();
    EXPECT_FALSE(host->shownName());
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_TRUE(model.planner().state().planMaps[0].inAppFolder);
    // The old file must be gone and the new one present: the map is moved, not copied.
    EXPECT_FALSE(fs::exists(from));
    EXPECT_TRUE(fs::exists(model.planner().state().planMaps[0].path));
    EXPECT_EQ(fs::path(model.planner().state().planMaps[0].path).parent_path(),
              kit::AppFolders::maps());
}

TEST_F(KeepMapSheetTest, LeaveItRecordsTheAnswerAndNotNowLeavesTheQuestionOpen) {
    PW_TOWN_MAP_OR_SKIP(town);
    // No part of this folder contains "Downloads", so the warning must leave out the note about
    // tidying.
    const fs::path from = kit::AppFolders::home() / "Maps here" / "Town.img";
    fs::create_directories(from.parent_path());
    fs::copy_file(town, from);
    model.planner().addPlanMap(from);
    turn();
    auto* sheet = host->dialog()->findChild<KeepMapSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->warningLabel()->text().contains("tidied"));
    sheet->notNowButton()->click();
    turn();
    EXPECT_FALSE(host->shownName());
    // The map itself is still added; what stays open is the question of where to keep it.
    EXPECT_FALSE(model.planner().state().planMaps[0].keepAnswered) << "NOT NOW records nothing";

    // Asks the same question again by putting the map back as the one waiting for an answer.
    model.planner().edit([](PlanState& s) { s.keepingMap = s.planMaps[0]; });
    turn();
    sheet = host->dialog()->findChild<KeepMapSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->move()) << "each showing starts at moving";
    // Clicks five pixels from the right edge, away from the start of the text, so the whole width
    // of the choice has to react.
    QTest::mouseClick(sheet->leaveChoice(), Qt::LeftButton, {},
                      QPoint(sheet->leaveChoice()->width() - 5, 3));
    EXPECT_EQ(sheet->mainButton()->text(), "LEAVE IT AND PLAN");
    QTest::keyClick(host->dialog(), Qt::Key_Return);
    turn();
    EXPECT_FALSE(host->shownName());
    // Leaving the file counts as an answer, unlike NOT NOW, while the map is still recorded as
    // outside the app's folder.
    EXPECT_TRUE(model.planner().state().planMaps[0].keepAnswered);
    EXPECT_FALSE(model.planner().state().planMaps[0].inAppFolder);
    EXPECT_TRUE(fs::exists(from));
}

}  // namespace
}  // namespace pathwright::app::test
