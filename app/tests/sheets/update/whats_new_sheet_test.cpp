// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/update/whats_new_sheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "../../state/app_harness.h"
#include "log/build_info.h"
#include "state/app_model.h"
#include "state/update/updates.h"

namespace pathwright::app {
namespace {

// Checks the sheet that tells what changed, both as a widget and through the update state behind
// it. The first test puts a page into the model's UpdateState, builds the sheet on that model,
// closes it by key and expects the page to be gone from the state. The second calls the WhatsNew
// functions with a page already set, to see which of them replaces it. Each test has its own
// harness and model, so no page carries over.
WhatsNew::Page twentyNotes() {
    WhatsNew::Page page{"1.0", {}};
    // Counts down so that the highest version comes first: 1.20, 1.19 and so on to 1.1.
    for (int i = 20; i >= 1; --i)
        page.notes.push_back({"1." + std::to_string(i),
                              {"A change that is described in a sentence long enough to wrap "
                               "over a second line of the sheet's column.",
                               "Another one."}});
    return page;
}

TEST(WhatsNewSheet, ShowsThePageScrollingWithinItsHeightAndCloses) {
    test::AppHarness harness;
    AppModel& model = harness.model(false);
    const QString running = QString::fromStdString(kit::BuildInfo::version());
    struct Case {
        std::string name;
        WhatsNew::Page page;
        Qt::Key key;
        QString subtitle;
    };
    const std::vector<Case> cases{
        {"after an update, Return", twentyNotes(), Qt::Key_Return,
         "Updated from 1.0 to " + running + ". This is what changed."},
        {"every note, Escape", WhatsNew::Page{std::nullopt, {{"0.1", {"First."}}}}, Qt::Key_Escape,
         "You have version " + running + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.updates().edit([&](UpdateState& s) { s.whatsNew = c.page; });
        WhatsNewSheet sheet(model);
        int closed = 0;
        QObject::connect(&sheet, &WhatsNewSheet::closed, [&] { ++closed; });
        sheet.show();
        sheet.adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.width(), 520);
        EXPECT_EQ(sheet.subtitle()->text(), c.subtitle);
        EXPECT_LE(sheet.notesArea()->height(), 380);
        int versions = 0;
        // One label starting with "VERSION " is expected per note, 20 in the first case and 1 in
        // the second, so a dropped note shows up here.
        for (const auto* label : sheet.notesArea()->widget()->findChildren<QLabel*>())
            if (label->text().startsWith("VERSION ")) ++versions;
        EXPECT_EQ(versions, int(c.page.notes.size()));
        // Only the page of twenty notes has to overflow the height limit; a maximum of 0 would
        // mean the bar has nowhere to scroll.
        if (c.page.notes.size() > 5) {
            EXPECT_GT(sheet.notesArea()->verticalScrollBar()->maximum(), 0)
                << "twenty notes fit without scrolling";
        }
        QTest::keyClick(&sheet, c.key);
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(model.updates().state().whatsNew);
    }
}

TEST(WhatsNewSheet, TheLaunchPageShowsOnceWhenNoneIsShown) {
    test::AppHarness harness;
    AppModel& model = harness.model(false);
    const WhatsNew::Page shown{std::nullopt, {{"0.1", {"First."}}}};
    model.updates().edit([&](UpdateState& s) { s.whatsNew = shown; });
    WhatsNew::showAfterUpdate(model);
    EXPECT_EQ(model.updates().state().whatsNew, shown) << "a page on show is replaced";
    // Unlike showAfterUpdate(), this call does replace the page on show.
    WhatsNew::showEverything(model);
    EXPECT_EQ(model.updates().state().whatsNew, WhatsNew::everything());
}

}  // namespace
}  // namespace pathwright::app
