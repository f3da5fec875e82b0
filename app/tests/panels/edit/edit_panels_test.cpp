// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include "../../state/edit/edit_world.h"
#include "look/controls.h"
#include "panels/edit/change_controls.h"
#include "panels/edit/change_sheet.h"
#include "panels/edit/change_strip.h"
#include "panels/edit/edit_parts.h"
#include "panels/edit/point_sheet.h"
#include "panels/history/change_line.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app::test {
namespace {

using Kind = TrackChange::Kind;
// In seconds. All walks here count their start from this moment, and where a test needs a second
// walk it starts 7200 seconds, two hours, later.
constexpr std::time_t panelMorning = 1762755000;

// The change line's actions as the program fills them, put back afterwards.
class ChangeLineActions {
  public:
    // The copy is taken in the initializer, before the body replaces any entry. The table is
    // shared by the whole program, so changes to it would otherwise outlive the test.
    ChangeLineActions() : saved_(ChangeLine::Actions::table()) {
        auto& actions = ChangeLine::Actions::table();
        actions.startPointEdit = [](AppModel& model) { TrackEditing::of(model).startPointEdit(); };
        // Only "trim" and "split" are looked for; any other word starts a join.
        actions.startChange = [](AppModel& model, const std::string& kind) {
            TrackEditing::of(model).startChange(kind == "trim"    ? Kind::trim
                                                : kind == "split" ? Kind::split
                                                                  : Kind::join);
        };
    }
    ~ChangeLineActions() { ChangeLine::Actions::table() = saved_; }

  private:
    // Held by value. A reference would see the replaced entries and leave nothing to put back.
    ChangeLine::Actions saved_;
};

TEST(ChangeLine, EnablesItsButtonsByTheCountChosen) {
    ChangeLineActions actions;
    EditWorld w;
    const auto a = w.addWalk("Dunes", panelMorning, 20);
    const auto b = w.addWalk("Beach", panelMorning + 7200, 20);
    ChangeLine line(w.model());
    // enabled[i] belongs to line.button(i). One chosen track enables the first three buttons, two
    // enable only the last, and none disables all four.
    struct Case {
        std::vector<kit::HistoryEntry> chosen;
        bool enabled[4];
    } cases[] = {
        {{}, {false, false, false, false}},
        {{a}, {true, true, true, false}},
        {{a, b}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.size());
        // The line was built before anything was chosen, so it has to follow each new choice by
        // itself.
        w.choose(c.chosen);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(line.button(i)->isEnabled(), c.enabled[i]) << i;
    }
    w.choose({a});
    line.show();
    // The click goes through the startChange entry set by ChangeLineActions, which is why that
    // object must live for the whole test.
    QTest::mouseClick(line.button(1), Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(TrackEditing::of(w.model()).trackChange().has_value());
    EXPECT_EQ(TrackEditing::of(w.model()).trackChange()->kind, Kind::trim);
}

// A world with one change of the given kind open, and both widgets that show it. The widgets are
// built before the change starts, so each test also relies on them picking it up from the model.
struct OpenChange {
    // Must stay the first member: the sheet and the controls take its model when they are built,
    // and members are destroyed in reverse, so the model outlives them.
    EditWorld w;
    ChangeSheet sheet{w.model()};
    ChangeControls controls{w.model()};
    explicit OpenChange(Kind kind) {
        std::vector<kit::HistoryEntry> chosen = {w.addWalk("Dunes", panelMorning, 20)};
        // A join works on two tracks; the other kinds get one.
        if (kind == Kind::join) chosen.push_back(w.addWalk("Beach", panelMorning + 7200, 20));
        w.choose(chosen);
        TrackEditing::of(w.model()).startChange(kind);
        w.settle();
        sheet.resize(400, 500);
        controls.resize(400, 200);
        sheet.show();
        controls.show();
    }
    // Reads the optional without asking, so it may only be called while a change is open. Tests
    // call it again for each check to see the current state.
    const TrackChange& change() { return *TrackEditing::of(w.model()).trackChange(); }
};

TEST(ChangeSheet, TrimShowsItsRowsAndStepsWithinLimits) {
    OpenChange o(Kind::trim);
    ASSERT_TRUE(o.sheet.showsChange());
    // The stretch cut before START, the part that is kept, and the stretch cut after END.
    ASSERT_EQ(o.sheet.rows().size(), 3u);
    EXPECT_FALSE(o.sheet.rows()[1]->row().cut);
    EXPECT_EQ(o.sheet.rows()[1]->nameField(), nullptr);
    EXPECT_TRUE(o.sheet.breaksShown().empty());
    // Gives the minus and plus buttons of the named row, or null when the change has no such row,
    // as the join test shows.
    const auto [minus, plus] = o.sheet.steps("START");
    ASSERT_NE(minus, nullptr);
    QTest::mouseClick(minus, Qt::LeftButton);
    // START is already at the first point, so minus leaves it at 0. The two clicks on plus then
    // take it to 1 and 2.
    EXPECT_EQ(o.change().first, 0);
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(o.change().first, 2);
    // The cut stretch before START is faint and struck through.
    EXPECT_TRUE(o.sheet.rows()[0]->row().cut);
    const auto endPlus = o.sheet.steps("END").second;
    QTest::mouseClick(endPlus, Qt::LeftButton);
    // The walk has 20 points, numbered 0 to 19, so END cannot go further.
    EXPECT_EQ(o.change().last, 19);
    // The button stays enabled at the limit: the step itself is held back, not the button.
    EXPECT_TRUE(endPlus->isEnabled());
    EXPECT_FALSE(o.controls.nameRow()->isHidden());
}

TEST(ChangeSheet, SplitRowsNameThePartsAndHaveNoNameRow) {
    OpenChange o(Kind::split);
    ASSERT_EQ(o.sheet.rows().size(), 2u);
    // Each part has a name field in its own row, so the single name row of the controls is not
    // used.
    EXPECT_TRUE(o.controls.nameRow()->isHidden());
    ASSERT_NE(o.sheet.steps("CUT AT").first, nullptr);
    auto* second = o.sheet.rows()[1]->nameField();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "Dunes \u00b7 part 2");
    second->setFocus();
    // With everything selected, the first key replaces the suggested name. Each of the four keys
    // changes the model, and the field must not lose its text or cursor when that change comes
    // back to it.
    second->selectAll();
    QTest::keyClicks(second, "Home");
    // Only the second name changes; the first part keeps its suggestion.
    EXPECT_EQ(o.change().names, (std::vector<std::string>{"Dunes \u00b7 part 1", "Home"}));
    // New words came and the field kept what was typed.
    EXPECT_EQ(second->text(), "Home");
}

TEST(ChangeControls, SaveButtonFollowsSavingFailureAndProblem) {
    OpenChange o(Kind::trim);
    auto* save = o.controls.saveButton();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), QString::fromStdString(o.change().words->button));
    EXPECT_TRUE(o.controls.warning()->isHidden());

    AppModel& m = o.w.model();
    // Sets the record directly, so the look of a running save is tested without saving anything.
    // The button is checked right after, without settle(), so the controls must update within
    // edit().
    TrackEditing::of(m).edit([](TrackEditing::Records& s) { s.trackChange->saving = true; });
    EXPECT_EQ(save->text(), QString::fromUtf8("SAVING\u2026"));
    EXPECT_FALSE(save->isEnabled());

    TrackEditing::of(m).edit([](TrackEditing::Records& s) {
        s.trackChange->saving = false;
        s.trackChange->failed = "The new track could not be kept: full.";
    });
    // A failed save can be tried again, unlike a problem with the change itself further down.
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(o.controls.warning()->isHidden());
    EXPECT_EQ(o.controls.warningHeading()->text(), "COULD NOT SAVE THE NEW TRACK");
    EXPECT_EQ(o.controls.warningSentence()->text(), "The new track could not be kept: full.");

    // The failure from the step before is still set, so this also shows that a problem takes its
    // place in the warning. The first string is the heading, the second the sentence.
    TrackEditing::of(m).edit([](TrackEditing::Records& s) {
        s.trackChange->words->problem = std::vector<std::string>{"OVERLAP", "They overlap."};
    });
    EXPECT_EQ(o.controls.warningHeading()->text(), "OVERLAP");
    EXPECT_EQ(o.controls.warningSentence()->text(), "They overlap.");
    EXPECT_FALSE(save->isEnabled());
    // The button is disabled, so the click must not start a save.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(o.change().saving);

    // A long title shrinks, but not below 0.7 of its size.
    TrackEditing::of(m).edit([](TrackEditing::Records& s) {
        // The problem is taken away again, which leaves only the length of the title to test.
        s.trackChange->words->problem.reset();
        s.trackChange->words->button = std::string(80, 'W');
    });
    save->resize(200, 46);
    // Eighty wide letters cannot fit in 200 pixels, so the size stops at its floor: 23 * 0.7 =
    // 16.1 pixels.
    EXPECT_NEAR(save->drawnPixels(), 23 * 0.7, 1e-9);
}

TEST(ChangeSheet, JoinShowsFiguresInsteadOfSteps) {
    OpenChange o(Kind::join);
    EXPECT_EQ(o.sheet.rows().size(), 2u);
    EXPECT_EQ(o.sheet.steps("START").first, nullptr);
    EXPECT_FALSE(o.sheet.figuresShown().empty());
    AppModel& m = o.w.model();
    // The text is put in by hand. The empty first entry stands for no break and is left out of
    // breaksShown().
    TrackEditing::of(m).edit([](TrackEditing::Records& s) {
        s.trackChange->words->breaks = {"", "2 h between"};
    });
    EXPECT_EQ(o.sheet.breaksShown(), (std::vector<QString>{"2 h between"}));
}

// A point edit opened in one real window, because the tests press keys and shortcuts only fire in
// an active window. The sheet and the controls belong to the window through Qt's parent rule, so
// the plain pointers are never deleted here.
struct OpenPoints {
    EditWorld w;
    // Declared after the world, so the window and its widgets are destroyed while the model still
    // exists.
    QWidget window;
    ChangeSheet* sheet;
    ChangeControls* controls;
    OpenPoints() {
        w.choose({w.addWalk("Dunes", panelMorning, 30)});
        auto* column = new QVBoxLayout(&window);
        sheet = new ChangeSheet(w.model(), &window);
        controls = new ChangeControls(w.model(), &window);
        column->addWidget(sheet);
        column->addWidget(controls);
        window.resize(420, 800);
        window.show();
        // Delete and Ctrl+Z are sent to the window itself, and without activation their shortcuts
        // might not answer.
        window.activateWindow();
        TrackEditing::of(w.model()).startPointEdit();
        w.settle();
    }
    PointSheet& points() { return *sheet->pointSheet(); }
    // Needs an open edit. Once the edit is cancelled, ask pointEditing() itself, as the leave test
    // does.
    const PointEditing& edit() { return *TrackEditing::of(w.model()).pointEditing(); }
    // Makes one change by moving a point 0.0002 degrees north. The point is copied first, since
    // the move changes the list it comes from. settle() lets the view catch up, so the next call
    // starts from the new position.
    void step(std::int64_t index) {
        const auto p = edit().view.points[static_cast<std::size_t>(index)];
        TrackEditing::of(w.model()).movePoint(index, {p.lat + 0.0002, p.lon});
        w.settle();
    }
};

TEST(PointSheet, DeleteNamesTheCountAndTheKeyDoesTheSame) {
    OpenPoints o;
    ASSERT_FALSE(o.points().isHidden());
    EXPECT_FALSE(o.sheet->showsChange());
    EXPECT_FALSE(o.points().howTo()->isHidden());
    EXPECT_TRUE(o.points().chosenBox()->isHidden());
    TrackEditing::of(o.w.model()).choosePoint(4, false);
    EXPECT_EQ(o.points().deleteButton()->text(), "DELETE 1 POINT");
    // The second argument extends the choice: from point 4 to point 8, both included, makes 5
    // points.
    TrackEditing::of(o.w.model()).choosePoint(8, true);
    EXPECT_EQ(o.points().deleteButton()->text(), "DELETE 5 POINTS");
    EXPECT_TRUE(o.points().howTo()->isHidden());
    // Sent to the window and not to the button, so it is the shortcut that deletes.
    QTest::keyClick(&o.window, Qt::Key_Delete);
    o.w.settle();
    // 30 points less the 5 chosen. Deleting also ends the choice, which is why the how-to text is
    // back.
    EXPECT_EQ(o.edit().view.points.size(), 25u);
    EXPECT_FALSE(o.points().howTo()->isHidden());
    // Without a choice the key does nothing.
    QTest::keyClick(&o.window, Qt::Key_Delete);
    o.w.settle();
    EXPECT_EQ(o.edit().view.points.size(), 25u);
}

TEST(PointSheet, ChangesListNewestFirstWithUndoAndRedo) {
    OpenPoints o;
    // A fresh edit: UNDO is faint and Ctrl+Z does nothing; nothing can be saved yet.
    EXPECT_FALSE(o.points().undoButton()->isEnabled());
    EXPECT_FALSE(o.points().redoButton()->isEnabled());
    EXPECT_FALSE(o.points().nothingYet()->isHidden());
    QTest::keyClick(&o.window, Qt::Key_Z, Qt::ControlModifier);
    o.w.settle();
    EXPECT_TRUE(o.edit().view.changes.empty());
    // A new name alone is not a change to the points, so it does not enable saving.
    TrackEditing::of(o.w.model()).setPointName("Renamed");
    EXPECT_FALSE(o.controls->pointControls()->saveButton()->isEnabled());

    o.step(3);
    o.step(9);
    o.step(15);
    // Numbers follow the order in which changes were made, and the newest is on top.
    EXPECT_EQ(o.points().rowNumbers(), (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(o.controls->pointControls()->saveButton()->isEnabled());
    QTest::keyClick(&o.window, Qt::Key_Z, Qt::ControlModifier);
    o.w.settle();
    EXPECT_EQ(o.points().rowNumbers(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(o.points().redoButton()->isEnabled());
    // Ctrl+Shift+Z redoes. The change comes back under its old number 3.
    QTest::keyClick(&o.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    o.w.settle();
    EXPECT_EQ(o.points().rowNumbers(), (std::vector<int>{3, 2, 1}));
}

TEST(PointControls, LeaveQuestionCountsTheChanges) {
    OpenPoints o;
    // Used across two edits: closing one and starting another must keep the same controls object.
    PointControls& controls = *o.controls->pointControls();
    // Nothing has changed yet, so leaving asks no question.
    QTest::mouseClick(controls.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(TrackEditing::of(o.w.model()).pointEditing().has_value());

    TrackEditing::of(o.w.model()).startPointEdit();
    o.w.settle();
    struct Case {
        int steps;
        const char* sentence;
    } cases[] = {
        {1, "Your change will be lost. The original track is untouched."},
        {4, "Your 4 changes will be lost. The original track is untouched."},
    };
    // Both cases share one edit. The second starts with the change made by the first and adds
    // three more to reach 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        while (static_cast<int>(o.edit().view.changes.size()) < c.steps) o.step(2);
        // Sets a failure so that there is a box to hide: the question takes its place and KEEP
        // EDITING brings it back.
        TrackEditing::of(o.w.model()).edit([](TrackEditing::Records& s) {
            s.pointEditing->failed = "Disk full.";
        });
        QTest::mouseClick(controls.cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(o.edit().leaving);
        EXPECT_FALSE(controls.leaveBox()->isHidden());
        EXPECT_TRUE(controls.failureBox()->isHidden());
        EXPECT_EQ(controls.leaveSentence()->text(), c.sentence);
        QTest::mouseClick(controls.keepEditingButton(), Qt::LeftButton);
        EXPECT_FALSE(o.edit().leaving);
        EXPECT_FALSE(controls.failureBox()->isHidden());
    }
    // The edit still has its 4 changes, so this cancel only asks again. It is the leave button
    // that drops them.
    QTest::mouseClick(controls.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(controls.leaveButton(), Qt::LeftButton);
    EXPECT_FALSE(TrackEditing::of(o.w.model()).pointEditing().has_value());
}

TEST(ChangeStrip, KeepsItsContentsSizeAndNeverWraps) {
    AppHarness world;
    ChangeStrip strip(world.model(false));
    strip.setStrip(Preview::Strip{"MOVING THE LINE", "short", false});
    const int narrow = strip.sizeHint().width();
    strip.setStrip(Preview::Strip{"MOVING THE LINE", std::string(300, 'x'), true});
    // The longer text has 295 more letters. All of them must add to the width, since wrapping or
    // shortening would keep the strip narrow.
    EXPECT_GT(strip.sizeHint().width(), narrow + 1000);
    EXPECT_EQ(strip.sizeHint().height(), 28);
    // With a fixed policy a layout can neither stretch the strip nor squeeze it below its text.
    EXPECT_EQ(strip.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

}  // namespace
}  // namespace pathwright::app::test
