// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>

#include "log/log_window.h"
#include "support/app_folders.h"
#include "testkit/xdg_home.h"
#include "window/app_windows.h"
#include "window_fixture.h"

namespace pathwright::app {
namespace {

// Drives the main window's menu bar and checks what comes out on the app's side. The fixture shows
// a window wired to recorded actions, so a shortcut or a triggered item turns up as a count under
// the action's name, addresses and folders to open are read back from the fake desktop, and
// failures are looked for in the log. Two helpers walk the bar's menus and their items, one
// flattening them into comparable lines, the other finding an item by its text. Counts start at
// zero in each test, because the fixture is built anew for it.
struct Line {
    std::string menu;
    std::string title;  // "-" for a separator
    std::string shortcut;
};

std::vector<Line> linesOf(QMenuBar& bar) {
    std::vector<Line> lines;
    for (QAction* top : bar.actions()) {
        for (QAction* item : top->menu()->actions()) {
            // PortableText spells a shortcut the same in every locale, so it can be compared with
            // a literal; an item without one gives an empty string.
            lines.push_back({top->text().toStdString(),
                             item->isSeparator() ? "-" : item->text().toStdString(),
                             item->shortcut().toString(QKeySequence::PortableText).toStdString()});
        }
    }
    return lines;
}

// The match is on the whole text, ellipsis included, and the first in bar order wins. Callers
// trigger the result at once, so a title changed in the menus must be changed in these tests too.
QAction* find(QMenuBar& bar, const QString& title) {
    for (QAction* top : bar.actions())
        for (QAction* item : top->menu()->actions())
            if (item->text() == title) return item;
    return nullptr;
}

class MenusTest : public test::WindowTest {
  protected:
    // The callbacks from recorded.actions() keep a pointer to `recorded`. As a member of the base
    // class it is built before `windows` and destroyed after it.
    MenusTest() : windows(recorded.actions()) {
        windows.show("main");
        main = windows.mainWindow();
        // Qt matches a window's shortcuts only while that window is active, so key clicks sent
        // earlier could go unanswered.
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    }
    AppWindows windows;
    MainWindow* main = nullptr;
};

TEST_F(MenusTest, TheMenuBarHoldsTheItemsInOrderWithTheirShortcuts) {
    const std::vector<Line> expected = {
        {"Pathwright", "Settings\u2026", "Ctrl+,"},
        {"Pathwright", "Quit", "Ctrl+Q"},
        {"File", "Open GPX\u2026", "Ctrl+O"},
        {"File", "Read the GPS Again", "Ctrl+R"},
        {"File", "-", ""},
        {"File", "Show Track History in the File Manager", ""},
        {"File", "Show Backups in the File Manager", ""},
        {"Help", "Show Log\u2026", ""},
        {"Help", "What's New\u2026", ""},
        {"Help", "pathwright.app", ""},
    };
    const auto lines = linesOf(*main->menuBar());
    // The loop indexes `expected` by the size of `lines`, so unequal sizes have to end the test
    // here.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(lines[i].menu, expected[i].menu);
        EXPECT_EQ(lines[i].title, expected[i].title);
        EXPECT_EQ(lines[i].shortcut, expected[i].shortcut);
    }
}

TEST_F(MenusTest, TheShortcutsReachTheAppState) {
    struct Case {
        Qt::Key key;
        const char* action;
    };
    const Case cases[] = {
        {Qt::Key_Comma, "showSettings"},
        {Qt::Key_O, "chooseFiles"},
        {Qt::Key_R, "refreshDevice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QTest::keyClick(main, c.key, Qt::ControlModifier);
        // Looking up a name that was never counted yields 0, so a shortcut that reaches nothing
        // fails here as 0 against 1.
        EXPECT_EQ(recorded.calls[c.action], 1);
    }
}

TEST_F(MenusTest, ItemsWithoutShortcutsDoWhatTheySay) {
    find(*main->menuBar(), "Show Track History in the File Manager")->trigger();
    EXPECT_EQ(recorded.calls["showHistoryFolder"], 1);
    find(*main->menuBar(), "What's New\u2026")->trigger();
    EXPECT_EQ(recorded.calls["showWhatsNew"], 1);

    find(*main->menuBar(), "pathwright.app")->trigger();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl("https://pathwright.app/"));

    // The log window does not exist until its item is triggered, so null here shows that the item
    // brought it about.
    EXPECT_EQ(windows.logWindow(), nullptr);
    find(*main->menuBar(), "Show Log\u2026")->trigger();
    ASSERT_NE(windows.logWindow(), nullptr);
    EXPECT_TRUE(windows.logWindow()->isVisible());
}

// The menus are not measured before the window's first frame; one opened later still takes the
// size of its items and lays each item out within it, below the one before.
TEST_F(MenusTest, AMenuOpenedAfterTheFirstFrameIsSizedToItsItems) {
    QTest::qWait(50);
    for (QAction* top : main->menuBar()->actions()) {
        QMenu* menu = top->menu();
        SCOPED_TRACE(top->text().toStdString());
        // popup() returns at once, where exec() would block until the menu closed, so the open
        // menu can be measured.
        menu->popup(main->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_EQ(menu->size(), menu->sizeHint());
        int below = 0;
        for (QAction* item : menu->actions()) {
            const QRect place = menu->actionGeometry(item);
            EXPECT_FALSE(place.isEmpty()) << item->text().toStdString();
            EXPECT_TRUE(menu->rect().contains(place)) << item->text().toStdString();
            EXPECT_GE(place.top(), below) << item->text().toStdString();
            // QRect::bottom() is top + height - 1: an item at 0 with height 20 gives 19, and the
            // next one at 20 passes.
            below = place.bottom();
        }
        menu->hide();
    }
}

TEST_F(MenusTest, ShowBackupsMakesTheFolderBeforeAnyBackupAndOpensIt) {
    const auto backups = kit::AppFolders::backups();
    // With the folder gone beforehand, the directory check below can pass only if triggering the
    // item made it.
    std::filesystem::remove_all(backups);
    find(*main->menuBar(), "Show Backups in the File Manager")->trigger();
    EXPECT_TRUE(std::filesystem::is_directory(backups));
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(QString::fromStdString(backups.string())));
}

TEST_F(MenusTest, FailuresOfTheDesktopAreLoggedAndTheMenuStaysUsable) {
    // A file where the data folder should be: the Backups folder cannot be made.
    testkit::writeFile(folder / "data", "not a folder");
    testkit::Environment environment;
    // Set before backups() is asked, so that the path expected in the log is the one the menu item
    // will try.
    environment.put("XDG_DATA_HOME", (folder / "data").string());
    desktop.answer = false;
    const std::string backups = kit::AppFolders::backups().string();

    find(*main->menuBar(), "Show Backups in the File Manager")->trigger();
    EXPECT_TRUE(logged("could not make the Backups folder " + backups + ": "));
    EXPECT_TRUE(logged("the file manager did not open the Backups folder " + backups));
    find(*main->menuBar(), "pathwright.app")->trigger();
    EXPECT_TRUE(logged("the browser did not open https://pathwright.app/"));
    // Both refused requests were still made: the folder's, although it could not be created, and
    // the web page's after it.
    EXPECT_EQ(desktop.opened.size(), 2u);
}

}  // namespace
}  // namespace pathwright::app
