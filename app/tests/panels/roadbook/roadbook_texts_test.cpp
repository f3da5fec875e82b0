// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/roadbook_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "../../look/look_application.h"
#include "../../state/app_harness.h"
#include "look/controls.h"
#include "panels/roadbook/connection_line.h"
#include "panels/roadbook/file_mode_help.h"
#include "slot_guard.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"
#include "testkit/unit_builders.h"

namespace pathwright::app {
namespace {

using roadbook::Mood;
using test::AppHarness;

// Checks how a Connection value turns into what the roadbook header shows: mood, plug position,
// title, buttons, free-space note and tab badges. The plain tests call pure functions with
// hand-made values. The fixture tests put a state into an AppModel from AppHarness and read it
// back, either from a ConnectionLine built on that model or from functions that take the model.
// The slot table belongs to the whole process, so the fixture holds a SlotGuard to undo the
// quitOwner stub that one test installs.
TEST(RoadbookTexts, MoodAndPlugFollowTheConnectionAndWorkWins) {
    struct Case {
        const char* name;
        Connection connection;
        bool working;
        Mood mood;
        double plugged;
    };
    const Case cases[] = {
        {"inUse", Connection::InUse{"Garmin Express", 12}, false, Mood::locked, 1},
        {"ready", Connection::Ready{"DriveSmart 66", 1}, false, Mood::live, 1},
        {"failed", Connection::Failed{"gone"}, false, Mood::trouble, 1},
        {"unidentified", Connection::Unidentified{}, false, Mood::trouble, 1},
        {"reading", Connection::Reading{}, false, Mood::busy, 1},
        {"ejected", Connection::Ejected{"eTrex"}, false, Mood::off, 1},
        {"searching", Connection::Searching{}, false, Mood::off, 0},
        {"unplugged", Connection::Unplugged{}, false, Mood::off, 0},
        {"busy while in use", Connection::InUse{"x", 3}, true, Mood::busy, 1},
        {"busy while failed", Connection::Failed{"x"}, true, Mood::busy, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text only has to be present to turn the mood busy. In the last two cases it beats
        // the locked and trouble moods that the same kinds of connection give when idle.
        const std::optional<std::string> working =
            c.working ? std::optional<std::string>("Sending") : std::nullopt;
        EXPECT_EQ(roadbook::mood(c.connection, working), c.mood);
        // The plug depends on the connection alone, so work cannot move it. An ejected unit still
        // counts as 1 although its mood is off, because the cable is still in.
        EXPECT_EQ(roadbook::plugged(c.connection), c.plugged);
    }
}

TEST(RoadbookTexts, QuitNameDropsGarminAndServiceWithTheirBlanks) {
    // Both words go together with the blank that joins them to the name, and what is left is
    // upper-cased.
    EXPECT_EQ(roadbook::quitShortName("Garmin Express Service"), "EXPRESS");
    EXPECT_EQ(roadbook::quitShortName("Garmin BaseCamp"), "BASECAMP");
    // Exact case only, and only with the blank.
    EXPECT_EQ(roadbook::quitShortName("garmin Express"), "GARMIN EXPRESS");
    EXPECT_EQ(roadbook::quitShortName("GarminSync"), "GARMINSYNC");
}

TEST(RoadbookTexts, FileModeUnitIsLowerCaseHexPaddedToFourDigits) {
    EXPECT_EQ(roadbook::fileModeUnit(0x4F43), "USB 091e:4f43");
    EXPECT_EQ(roadbook::fileModeUnit(3), "USB 091e:0003");
    // Without a product number the text names just the maker's ID. The first paragraph puts this
    // same text between its brackets, so the two must change together.
    EXPECT_EQ(roadbook::fileModeUnit(std::nullopt), "USB, Garmin's maker ID 091e");
    EXPECT_EQ(roadbook::fileModeFirstParagraph(std::nullopt),
              "A Garmin is plugged in (USB, Garmin's maker ID 091e), but it is not offering its "
              "files, so Pathwright cannot open it.");
    // Two sizes, two limits. At 104 by 150 the width decides, with 0.44 * 104 = 45.76. At 300 by
    // 100 the width's share would be 132, and the result is held to 33.
    EXPECT_DOUBLE_EQ(roadbook::WatchFileModeDrawing::unit({104, 150}), 0.44 * 104);
    EXPECT_DOUBLE_EQ(roadbook::WatchFileModeDrawing::unit({300, 100}), 33);
}

class ConnectionLineTest : public ::testing::Test {
  protected:
    // Qt needs an application object before the first widget is made, and the test bodies build
    // theirs after this constructor.
    ConnectionLineTest() { look::test::needApplication(); }
    // Declared before the harness, so it is destroyed after it: the slots go back once the model
    // is gone.
    test::SlotGuard guard;
    AppHarness world;
};

TEST_F(ConnectionLineTest, EachStateHasItsDotTitleAndActions) {
    struct Case {
        const char* name;
        Connection connection;
        QString title;
        bool hollow;
        // Object names of the widgets at the right of the line, in the order they are expected.
        QStringList trailing;
    };
    const Case cases[] = {
        {"held",
         Connection::InUse{"Garmin Express Service", 4242},
         "LOCKED BY GARMIN EXPRESS SERVICE",
         false,
         {"quit"}},
        // pid 0 is no program: kill(0, …) would reach our own process group.
        {"held by no pid",
         Connection::InUse{"Garmin Express", 0},
         "LOCKED BY GARMIN EXPRESS",
         false,
         {}},
        {"ready over MTP",
         Connection::Ready{"DriveSmart 66", 3'200'000'000},
         "DRIVESMART 66 CONNECTED",
         false,
         {"freeSpace"}},
        {"failed",
         Connection::Failed{"no answer"},
         "GPS NOT RESPONDING",
         false,
         {"sendLog", "tryAgain"}},
        {"ejected", Connection::Ejected{"eTrex 32x"}, "ETREX 32X EJECTED", false, {"safeToUnplug"}},
        {"unidentified",
         Connection::Unidentified{0x4F43},
         "GARMIN NOT IDENTIFIED",
         false,
         {"tryAgain"}},
        {"searching", Connection::Searching{}, "LOOKING FOR THE GPS\u2026", true, {}},
        {"unplugged", Connection::Unplugged{}, "GPS NOT CONNECTED", true, {"plugIn"}},
        {"reading", Connection::Reading{}, "READING THE GPS\u2026", false, {}},
    };
    AppModel& model = world.model(false);
    // One line lives through all the cases, so each state must also clear away what the state
    // before it showed. A leftover button would turn up in trailingNames().
    roadbook::ConnectionLine line(model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setConnection(c.connection);
        EXPECT_EQ(line.title(), c.title);
        EXPECT_EQ(line.trailingNames(), c.trailing);
        const auto head = roadbook::lineHead(c.connection, std::nullopt);
        EXPECT_EQ(head.hollow, c.hollow);
        // A hollow dot is one with a fully transparent fill, so the flag and the colour have to
        // agree.
        EXPECT_EQ(head.dot.alpha() == 0, c.hollow);
    }
    auto* quit = [&] {
        // The loop ended on the reading state, which has no buttons, so the held state is set
        // again before the button is looked up.
        model.setConnection(Connection::InUse{"Garmin Express Service", 4242});
        return line.findChild<look::InkButton*>("quit");
    }();
    ASSERT_NE(quit, nullptr);
    // The button uses the short name, while the title of the same state spells out the whole one.
    EXPECT_EQ(quit->text(), "QUIT EXPRESS");
    int asked = 0;
    // The stub counts the click in place of quitting a program. The fixture's guard takes it out
    // again.
    ViewSlots::table().calls.quitOwner = [&](AppModel&) { ++asked; };
    quit->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(ConnectionLineTest, ADriveUnitOffersEjectNextToItsFreeSpaceButNotWhileWorking) {
    // The unit is put into the tree before the model is first asked for, and settle() lets the
    // model find it.
    testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheldWithCard, true);
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ASSERT_FALSE(model.driveVolumes().empty());
    roadbook::ConnectionLine line(model);
    EXPECT_EQ(line.trailingNames(), (QStringList{"freeSpace", "eject"}));
    auto* eject = line.findChild<QAbstractButton*>("eject");
    ASSERT_NE(eject, nullptr);
    EXPECT_TRUE(eject->isEnabled());
    EXPECT_TRUE(roadbook::freeSpaceNote(model).endsWith(" free"));

    // The card chosen as the storage to send to.
    ASSERT_GE(model.storages().size(), 2u);
    // Picks the storage that is not the primary one, which the note then names as the card.
    for (const auto& storage : model.storages())
        if (!storage.primary) model.setDestination(storage.id);
    EXPECT_TRUE(roadbook::freeSpaceNote(model).endsWith(" free on the card"))
        << roadbook::freeSpaceNote(model).toStdString();

    model.setWorking(std::string("Sending"));
    EXPECT_EQ(line.title(), "SENDING\u2026");
    // Setting the work text may leave the earlier button as a hidden child. The lookup therefore
    // takes the one that is not hidden, and isHidden() works here although the line itself was
    // never shown.
    eject = nullptr;
    for (auto* b : line.findChildren<QAbstractButton*>("eject"))
        if (!b->isHidden()) eject = b;
    ASSERT_NE(eject, nullptr);
    EXPECT_FALSE(eject->isEnabled());
    // The dot still tells the state.
    EXPECT_EQ(roadbook::lineHead(model.connection(), model.working()).dot, roadbook::readyGreen());
}

TEST_F(ConnectionLineTest, AnMtpUnitNeverOffersEject) {
    world.plugMtpCar({});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    roadbook::ConnectionLine line(model);
    EXPECT_EQ(line.trailingNames(), QStringList{"freeSpace"});
    EXPECT_FALSE(roadbook::freeSpaceNote(model).contains("card"));
}

TEST_F(ConnectionLineTest, TabBadgesCountWhatTheirListsHold) {
    AppModel& model = world.model(false);
    // An empty list has no badge at all, which differs from the "0" of a list whose stages are all
    // unticked.
    EXPECT_FALSE(roadbook::tabCount(model, Tab::toSend));
    std::vector<Stage> stages(5);
    for (auto& s : stages) {
        s.id = Uuid::random();
        s.include = false;
    }
    model.sendList().setStages(stages);
    EXPECT_EQ(roadbook::tabCount(model, Tab::toSend), "0");
    // Just the ticked stages count: two of the five.
    stages[1].include = stages[3].include = true;
    model.sendList().setStages(stages);
    EXPECT_EQ(roadbook::tabCount(model, Tab::toSend), "2");

    EXPECT_FALSE(roadbook::tabCount(model, Tab::onGPS));
    // The badge needs a ready unit. It reads "0" with nothing on the unit, and goes away again
    // when the connection fails.
    model.setConnection(Connection::Ready{"DriveSmart 66", 1});
    EXPECT_EQ(roadbook::tabCount(model, Tab::onGPS), "0");
    model.setConnection(Connection::Failed{"x"});
    EXPECT_FALSE(roadbook::tabCount(model, Tab::onGPS));

    EXPECT_FALSE(roadbook::tabCount(model, Tab::history));
    // Three default entries are enough, as the badge counts entries whatever they hold.
    model.historyKeeper().edit([](HistoryState& s) { s.history.resize(3); });
    EXPECT_EQ(roadbook::tabCount(model, Tab::history), "3");
    EXPECT_FALSE(roadbook::tabCount(model, Tab::plan));
}

}  // namespace
}  // namespace pathwright::app
