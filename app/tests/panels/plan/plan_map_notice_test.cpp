// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_map_notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "../../platform/fake_file_dialogs.h"
#include "../../state/planner/planner_fixture.h"
#include "look/controls.h"
#include "panels/plan/plan_label.h"
#include "panels/plan/plan_map_menu.h"
#include "panels/plan/plan_map_section.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using State = PlanMapNotice::State;

// Checks the notice about the map in use, the section that describes a known map, and the tooltip
// text for paths. A helper puts one map record and the answers about its file into the planner's
// state, so a test picks the case by flags. The notice works out its state from that map and the
// open trip; its buttons and the section's lead back to the planner or to a dialog, and the tests
// read the result there.
class PlanMapNoticeTest : public PlannerTest {
  protected:
    // The map to plan on, a record over a file in the home's Downloads (made unless `gone`),
    // with the answers about its file known, as the app state remembers them.
    kit::PlanningMap noticeMap(bool keepAnswered, bool gone = false, bool inApp = false) {
        kit::PlanningMap map;
        map.id = Uuid::random();
        // The brackets would be taken for a tag in rich text, so each label showing this name
        // proves that it is plain.
        map.name = "Town <1>";
        const fs::path folder =
            inApp ? kit::AppFolders::maps() : kit::AppFolders::home() / "Downloads";
        map.path = (folder / "Town.img").string();
        map.keepAnswered = keepAnswered;
        map.inAppFolder = inApp;
        if (!gone) {
            fs::create_directories(folder);
            std::ofstream(map.path) << "img";
        }
        model.planner().edit([&](PlanState& s) {
            // Replaces the whole list rather than adding to it, so there is one map known after
            // each call.
            s.planMaps = {map};
            s.unusableMaps[map.path] = std::nullopt;
            s.presentMaps[map.path] = !gone;
        });
        model.planner().setPlanMapID(map.id);
        return map;
    }
};

// With no map or a missing file the notice shows whether or not a trip is open. The question about
// keeping the file waits for an open trip, and a missing file comes before it: an unanswered map
// whose file is gone gives `gone`, not `keep`.
TEST_F(PlanMapNoticeTest, TheStateFollowsTheMapItsFileTheAnswerAndTheOpenTrip) {
    struct Case {
        const char* what;
        bool hasMap, keepAnswered, gone, tripOpen;
        State state;
    } cases[] = {
        {"no map", false, false, false, false, State::noMap},
        {"no map, a trip open", false, false, false, true, State::noMap},
        {"file gone", true, true, true, false, State::gone},
        {"file gone, a trip open", true, false, true, true, State::gone},
        {"keep unanswered, no trip", true, false, false, false, State::none},
        {"keep unanswered, a trip open", true, false, false, true, State::keep},
        {"answered, a trip open", true, true, false, true, State::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one model, so the trip, the maps and the chosen id of the case before
        // are cleared first.
        model.planner().closeTrip();
        model.planner().edit([](PlanState& s) { s.planMaps.clear(); });
        model.planner().setPlanMapID(std::nullopt);
        if (c.hasMap) noticeMap(c.keepAnswered, c.gone);
        if (c.tripOpen) model.planner().newTrip("Trip", std::nullopt, 450);
        EXPECT_EQ(PlanMapNotice::state(model), c.state);
        PlanMapNotice notice(model);
        EXPECT_EQ(notice.shown(), c.state);
        EXPECT_EQ(notice.isVisibleTo(nullptr), c.state != State::none);
        // Removes the file a case may have made; where there is none, fs::remove returns false and
        // is no error.
        fs::remove(kit::AppFolders::home() / "Downloads" / "Town.img");
    }
}

TEST_F(PlanMapNoticeTest, TheGoneNoticeNamesTheFileAndItsFolderAndBothButtonsChoose) {
    noticeMap(true, true);
    // Takes the place of the real file dialogs, so a click returns at once and the request is
    // recorded in `asked`.
    FakeFileDialogs dialogs;
    PlanMapNotice notice(model);
    ASSERT_EQ(notice.shown(), State::gone);
    auto* text = notice.findChild<QLabel*>("goneText");
    ASSERT_TRUE(text);
    // The file's name sits in a span of its own, hence the closing tag in the text looked for. The
    // folder is written with ~ for the home.
    EXPECT_TRUE(text->text().contains("Town.img</span> is no longer in ~/Downloads. Days already"))
        << text->text().toStdString();
    int buttons = 0;
    for (auto* button : notice.findChildren<look::HoverButton*>()) {
        button->click();
        ++buttons;
    }
    // Counted as well, since a notice without buttons would pass through the loop with nothing
    // clicked.
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST_F(PlanMapNoticeTest, TheKeepNoticeAsksAboutTheMapInUseAndGoesOnceAnswered) {
    const auto map = noticeMap(false);
    model.planner().newTrip("Trip", std::nullopt, 450);
    PlanMapNotice notice(model);
    ASSERT_EQ(notice.shown(), State::keep);
    EXPECT_EQ(PlanMapNotice::keepText(map),
              "Planning reads Town.img from ~/Downloads. Keep it there, or let the app keep it.");
    auto* keep = notice.findChild<look::OutlineButton*>("keepIt");
    ASSERT_TRUE(keep);
    keep->click();
    // The click only notes which map is being kept; the notice goes once the answer is on the
    // record, which the test sets itself below.
    ASSERT_TRUE(model.planner().state().keepingMap);
    EXPECT_EQ(model.planner().state().keepingMap->id, map.id);
    // Answered as the library records it (the record here is not in the library's file).
    model.planner().edit([&](PlanState& s) {
        s.keepingMap.reset();
        s.planMaps[0].keepAnswered = true;
    });
    // The notice follows the state through the event loop, so it still shows the old question
    // until the events have run.
    harness.settle();
    QApplication::processEvents();
    EXPECT_EQ(notice.shown(), State::none);
}

TEST_F(PlanMapNoticeTest, TheSectionShowsTheMapAsTheUserReadsItAndKeepItOnlyWhileAsked) {
    const auto map = noticeMap(false);
    PlanMapSection section(model, map);
    EXPECT_EQ(section.nameLabel()->text(), "Town <1>");
    EXPECT_EQ(section.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(section.pathLabel()->text(), "~/Downloads/Town.img");
    // The label shortens the home to ~, and the tooltip gives the full path. It goes through
    // plainTip because Qt guesses whether a tooltip is rich text, and a path may hold markup
    // characters.
    EXPECT_EQ(section.pathLabel()->toolTip(),
              PlanLabel::plainTip(QString::fromStdString(map.path)));
    EXPECT_FALSE(section.noteLabel()) << "a map that can be planned on has no note";
    ASSERT_TRUE(section.keepButton());
    section.keepButton()->click();
    EXPECT_TRUE(model.planner().state().keepingMap);

    // A copy carries the answer to the second section; the record in the planner's list is not
    // edited here.
    auto answered = map;
    answered.keepAnswered = true;
    PlanMapSection after(model, answered);
    EXPECT_FALSE(after.keepButton());
}

TEST_F(PlanMapNoticeTest, AnNTMapGetsTheSignalNote) {
    auto map = noticeMap(true);
    // Overwrites the remembered answer that noticeMap set to usable. The note comes from this
    // answer, as the file on disk holds only a few letters.
    model.planner().edit(
        [&](PlanState& s) { s.unusableMaps[map.path] = kit::PlanningMaps::Unusable::newerFormat; });
    PlanMapSection section(model, map);
    ASSERT_TRUE(section.noteLabel());
    EXPECT_TRUE(section.noteLabel()->text().startsWith("In Garmin's newer NT format"));
}

TEST_F(PlanMapNoticeTest, RemoveAsksFirstAndSaysWhereTheFileGoes) {
    // The message depends on where the file lies: one in the app's own folder is moved to the
    // Trash with the record, one elsewhere is left alone and only forgotten.
    const auto inApp = noticeMap(true, false, true);
    EXPECT_EQ(PlanMapSection::removeMessage(inApp),
              "Its file is in the app's Maps folder; it goes to the Trash, from where it can be "
              "put back. Trips keep the roads already worked out.");
    // Takes the place of the first map in the planner's list, which is why one map is expected at
    // the end.
    const auto elsewhere = noticeMap(true);
    EXPECT_EQ(PlanMapSection::removeMessage(elsewhere),
              "Its file stays in ~/Downloads. Trips keep the roads already worked out.");

    PlanMapSection section(model, elsewhere);
    // The click returns with the question still open, so the test can read it and press a button
    // itself.
    section.removeButton()->click();
    ASSERT_TRUE(section.alert());
    EXPECT_EQ(section.alert()->text(), "Stop planning on Town <1>?");
    EXPECT_EQ(section.alert()->textFormat(), Qt::PlainText);
    section.alert()->button(QMessageBox::Cancel)->click();
    // Lets a removal that was wrongly started take effect before the maps are counted.
    harness.settle();
    EXPECT_EQ(model.planner().state().planMaps.size(), 1u) << "Cancel keeps the map";
}

TEST(PlanLabelTip, ShowsMarkupCharactersAsThey) {
    const QString tip = PlanLabel::plainTip("/a/<b>x</b> & y");
    // Qt must see the tip as rich text, or it would show the escapes below letter by letter: &lt;
    // in place of the bracket.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt; &amp; y"));
}

}  // namespace
}  // namespace pathwright::app::test
