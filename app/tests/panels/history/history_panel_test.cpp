// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/history_panel.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "../../state/history/history_world.h"
#include "look/controls.h"
#include "panels/shared/gpx_save_block.h"
#include "panels/shared/list_notice.h"
#include "sheets/history/history_sheets.h"
#include "state/history/history_keeper.h"

namespace pathwright::app::test {
namespace {

// Checks that the history widgets follow the state held by the model's history keeper. The first
// two tests write that state directly with edit() and look at the widgets at once, so the widgets
// have to react within the call. The rename test goes the longer way, from a written GPX file
// through a real group to the sheet, and calls settle() before it reads results that arrive later.
// The order of this list matters to the first test, which finds blocks and notices by their index
// in it.
constexpr GPXSavePlace places[] = {GPXSavePlace::history, GPXSavePlace::table, GPXSavePlace::onGPS,
                                   GPXSavePlace::trip, GPXSavePlace::places};

TEST(GPXSaveBlocks, EachShowsOnlyForItsOwnPlace) {
    AppHarness world;
    AppModel& model = world.model(false);
    std::vector<std::unique_ptr<GPXSaveBlock>> blocks;
    std::vector<std::unique_ptr<GPXSavedNotice>> notes;
    for (auto place : places) {
        blocks.push_back(std::make_unique<GPXSaveBlock>(model, place, false));
        notes.push_back(std::make_unique<GPXSavedNotice>(model, place));
    }
    for (std::size_t asked = 0; asked < std::size(places); ++asked) {
        SCOPED_TRACE(asked);
        model.historyKeeper().edit([&](HistoryState& s) {
            // The question goes to one place and the result to the next, so a block and a notice
            // can't pass by simply showing together. The index wraps: in the last round asked is
            // 4, and (4 + 1) % 5 puts the result at place 0.
            s.gpxSaveAsk = GPXSaveAsk{places[asked], false};
            s.gpxSaveDone = GPXSaveDone{
                places[(asked + 1) % std::size(places)], std::nullopt, "Nothing was saved.", {}};
        });
        for (std::size_t i = 0; i < std::size(places); ++i) {
            EXPECT_EQ(!blocks[i]->isHidden(), i == asked) << i;
            EXPECT_EQ(!notes[i]->isHidden(), i == (asked + 1) % std::size(places)) << i;
        }
    }
    // The last note is a failure for the first place: no title, nothing to show.
    const auto& failed = *notes[0]->notice();
    EXPECT_EQ(failed.title(), "NOT SAVED");
    EXPECT_EQ(failed.actionButton(), nullptr);
}

TEST(HistoryPanelBody, SaysWhenThereIsNothingOrTheFolderIsAway) {
    AppHarness world;
    AppModel& model = world.model(false);
    HistoryPanel panel(model);
    // The panel is never shown, so isVisible() would be false for every line. isHidden() tells
    // whether the line itself was hidden.
    EXPECT_FALSE(panel.emptyLine()->isHidden());
    EXPECT_TRUE(panel.emptyLine()->text().startsWith("No tracks yet."));
    model.historyKeeper().edit([](HistoryState& s) {
        kit::HistoryEntry e;
        e.id = "a";
        e.start = std::chrono::system_clock::from_time_t(utc(2026, 5, 1, 6, 0));
        e.end = e.start + std::chrono::minutes(30);
        s.history = {e};
    });
    EXPECT_TRUE(panel.emptyLine()->isHidden());
    ASSERT_EQ(panel.headers().size(), 1u);
    EXPECT_EQ(panel.rows().size(), 1u);
    // The track is still there, but this view lists groups and there are none, so the empty line
    // returns with other words.
    model.historyKeeper().setHistoryView(HistoryView::groups);
    EXPECT_FALSE(panel.emptyLine()->isHidden());
    EXPECT_TRUE(panel.emptyLine()->text().startsWith("No groups yet."));
    EXPECT_TRUE(panel.missingLine()->isHidden());
    model.historyKeeper().edit([](HistoryState& s) { s.historyFolderMissing = true; });
    EXPECT_FALSE(panel.missingLine()->isHidden());
    EXPECT_TRUE(panel.missingLine()->text().startsWith("The history folder "));
}

TEST(RenameGroupSheet, RenamesTheGroupBeingRenamedAndClosesTheSheet) {
    HistoryWorld history;
    AppModel& model = history.model();
    history.add({history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 1, 1, 6, 0), 10))});
    // Chooses all tracks, here just one. Without a group given, the next call makes a new one from
    // the choice.
    model.historyKeeper().selectHistory(model.historyKeeper().historyInOrder());
    model.historyKeeper().groupChosen(std::nullopt, "Dunes");
    history.world().settle();
    ASSERT_EQ(model.historyKeeper().state().historyGroups.size(), 1u);
    // Has to be set before the sheet is built, which fills its name field from this group.
    model.historyKeeper().edit([](HistoryState& s) { s.renamingGroup = s.historyGroups.front(); });
    RenameGroupSheet sheet(model);
    EXPECT_EQ(sheet.nameField()->text(), "Dunes");
    // Spaces alone count as no name.
    sheet.nameField()->setText("   ");
    EXPECT_FALSE(sheet.renameButton()->isEnabled());
    sheet.nameField()->setText("  Dune walks ");
    sheet.renameButton()->click();
    history.world().settle();
    // The spaces around the typed name are dropped, and the one inside it stays.
    EXPECT_EQ(model.historyKeeper().state().historyGroups.front().name, "Dune walks");
    EXPECT_FALSE(model.historyKeeper().state().renamingGroup);
}

}  // namespace
}  // namespace pathwright::app::test
