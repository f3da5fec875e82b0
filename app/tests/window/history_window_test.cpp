// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

#include "../platform/fake_file_dialogs.h"
#include "../state/history/history_world.h"
#include "look/controls.h"
#include "look/paper.h"
#include "look/roadbook_list.h"
#include "look/theme.h"
#include "panels/history/change_line.h"
#include "panels/history/history_controls.h"
#include "panels/history/history_header.h"
#include "panels/history/history_panel.h"
#include "panels/history/history_table_view.h"
#include "panels/shared/gpx_save_block.h"
#include "panels/shared/list_notice.h"
#include "sheets/history/history_sheets.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "support/app_folders.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"
#include "update/update_check.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

using look::Theme;

// Where the pictures go: PW_SCREENSHOTS when set, else the test's temporary folder.
void keepPicture(const QImage& image, const std::string& name) {
    // Without the variable, or with an empty one, the function returns and no picture is written.
    const char* folder = std::getenv("PW_SCREENSHOTS");
    if (!folder || !*folder) return;
    QDir().mkpath(folder);
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

/// The HISTORY tab as the panel shows it: the body over the footer, on paper, 420 wide.
struct HistoryTab {
    // Declared before the window and so destroyed after it: the panels inside the window work on
    // this model until they are gone.
    HistoryWorld history;
    look::PaperBackground window;
    // Both panels belong to the window through their Qt parent, which deletes them; these pointers
    // are only for reaching them.
    HistoryPanel* body = nullptr;
    HistoryControls* footer = nullptr;

    HistoryTab() {
        // The history is filled and the tab chosen before the panels are made, so they are built
        // on the full sample.
        history.fillSample();
        model().setTab(Tab::history);
        window.resize(420, 700);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        body = new HistoryPanel(model(), &window);
        footer = new HistoryControls(model(), &window);
        // The stretch of 1 gives the body all spare height, while the footer keeps the height it
        // asks for.
        column->addWidget(body, 1);
        column->addWidget(footer);
    }
    AppModel& model() { return history.model(); }
    // The model's work comes first and Qt's events second, so that the widgets have handled what
    // the model has just changed.
    void settle() {
        history.world().settle();
        QApplication::processEvents();
    }
    QImage shot(const std::string& name) {
        settle();
        // The check accepts any picture, so this waits for no particular content; settling
        // beforehand is what brings the panel up to date.
        QImage image = windowtest::waitForScreen(
            window, [](const QImage&) { return true; }, 200);
        keepPicture(image, name);
        return image;
    }
    // Without a point the click goes to the widget's centre. QPoint(0, 0) is null as well, so the
    // exact top left corner cannot be asked for. It settles afterwards, so callers can check the
    // state on the next line.
    void click(QWidget* widget, Qt::KeyboardModifiers keys = {}, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, keys, at.isNull() ? widget->rect().center() : at);
        settle();
    }
};

// The colour of the row's leading glyph: the most saturated pixel of its leading column.
QColor glyphColour(const QImage& shot, const QWidget& row, const QWidget& window) {
    // The picture covers the whole window, so the row's corner is first moved into the window's
    // coordinates.
    const QPoint origin = row.mapTo(&window, QPoint(0, 0));
    QColor best;
    float saturation = -1;
    // Leaves 8 pixels free on each side, which keeps the row's borders and its neighbours out of
    // the search.
    for (int x = origin.x() + 8; x < origin.x() + look::RoadbookRow::leadingWidth - 8; ++x)
        for (int y = origin.y() + 8; y < origin.y() + row.height() - 8; ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Grey, black and white have no saturation, and edge pixels blended with a pale ground
            // have less than the glyph's full colour, so the strongest pixel is the glyph's own.
            // Starting from -1 means the first pixel is always taken, even in a column without
            // colour.
            if (c.hsvSaturationF() > saturation) {
                saturation = c.hsvSaturationF();
                best = c;
            }
        }
    return best;
}

// Adds up the differences of the three channels, so they share one allowance: 20, 20 and 19 make
// 59 and pass, while 20, 20 and 20 make 60 and fail.
bool closeTo(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           60;
}

TEST(HistoryWindow, EachViewShowsItsRowsAndHeadersOpenWhenClicked) {
    HistoryTab tab;
    ASSERT_TRUE(windowtest::showOnScreen(tab.window));
    AppModel& model = tab.model();
    ASSERT_EQ(model.historyKeeper().state().history.size(), 39u);

    // By date: 14 months, only the newest (November 2026, seven walks) open.
    tab.shot("history-bydate");
    ASSERT_EQ(tab.body->headers().size(), 14u);
    EXPECT_EQ(tab.body->headers().front()->fields().title, "NOVEMBER 2026");
    EXPECT_EQ(tab.body->rows().size(), 7u);
    EXPECT_EQ(tab.body->rows().front()->fields().title, "Wed 11 Nov, 06:10");
    // Opening the second month adds its 8 walks to the 7 already shown, making 15. Closing the
    // first then leaves just those 8, which shows that each header opens and closes on its own.
    // The headers are asked for again before each click, so no pointer is kept across a change of
    // rows.
    tab.click(tab.body->headers()[1]);
    EXPECT_EQ(tab.body->rows().size(), 15u);
    tab.click(tab.body->headers()[0]);
    EXPECT_EQ(tab.body->rows().size(), 8u);

    tab.click(tab.footer->viewButton(1));
    tab.shot("history-groups");
    ASSERT_EQ(tab.body->headers().size(), 2u);
    EXPECT_EQ(tab.body->headers()[0]->fields().title, "CAPE RECIFE");
    // Unlike the months, the groups all start closed, so no row shows until a header is clicked.
    EXPECT_EQ(tab.body->rows().size(), 0u);
    tab.click(tab.body->headers()[0]);
    EXPECT_EQ(tab.body->rows().size(), 4u);

    tab.click(tab.footer->viewButton(2));
    tab.shot("history-list");
    // The list has no headers to open, so all 39 tracks of the sample are there at once, as they
    // are in the table below.
    EXPECT_EQ(tab.body->list()->count(), 39);

    tab.click(tab.footer->viewButton(3));
    const QImage table = tab.shot("history-table");
    EXPECT_EQ(tab.body->table()->model()->rowCount(), 39);
    EXPECT_TRUE(tab.body->table()->isVisible());
    EXPECT_EQ(model.historyKeeper().state().historyView, HistoryView::table);
    EXPECT_FALSE(table.isNull());
}

TEST(HistoryWindow, ClicksChooseTracksAndTheTotalsFollow) {
    HistoryTab tab;
    AppModel& model = tab.model();
    model.historyKeeper().setHistoryView(HistoryView::list);
    ASSERT_TRUE(windowtest::showOnScreen(tab.window));
    tab.settle();
    // With nothing chosen the totals speak for the whole history, and the line for changing chosen
    // tracks stays hidden.
    EXPECT_EQ(tab.footer->totals()->text().left(9), "39 TRACKS");
    EXPECT_FALSE(tab.footer->changeLine()->isVisible());

    tab.click(tab.body->list()->row(0));
    EXPECT_EQ(model.historyKeeper().chosenHistory().size(), 1u);
    const auto first = model.historyKeeper().chosenHistory().front();
    // The list's first row has to be the first track in the keeper's own order; the later checks
    // by row number rest on this.
    EXPECT_EQ(first.id, model.historyKeeper().historyInOrder().front().id);
    // The length is written with one decimal, so 7.26 km would read 7.3. Only the start of the
    // text is compared, which leaves whatever follows the length open.
    EXPECT_TRUE(tab.footer->totals()->text().startsWith(
        QString::fromUtf8("1 TRACK \u00b7 %1 KM").arg(first.lengthKm, 0, 'f', 1)))
        << tab.footer->totals()->text().toStdString();
    EXPECT_TRUE(tab.footer->changeLine()->isVisible());
    EXPECT_EQ(tab.footer->saveButton()->text(), QString::fromUtf8("SAVE 1 AS GPX\u2026"));

    // Shift takes the range from the row clicked last, so rows 0 to 3 make four tracks.
    tab.click(tab.body->list()->row(3), Qt::ShiftModifier);
    EXPECT_EQ(model.historyKeeper().chosenHistory().size(), 4u);
    EXPECT_TRUE(tab.footer->totals()->text().startsWith("4 TRACKS"));
    const QImage shot = tab.shot("history-chosen");
    // Each chosen track wears its own colour, as the map draws it.
    for (int i : {0, 1, 3}) {
        // The choice begins at row 0 and has no gaps, so a row's number is also its place among
        // the chosen and picks its route colour.
        SCOPED_TRACE(i);
        const QColor seen = glyphColour(shot, *tab.body->list()->row(i), tab.window);
        EXPECT_TRUE(closeTo(seen, Theme::routeColor(i))) << seen.name().toStdString();
    }
    // Control adds a single row and leaves out row 4 between: the four chosen tracks become five,
    // where Shift would have made six.
    tab.click(tab.body->list()->row(5), Qt::ControlModifier);
    EXPECT_EQ(model.historyKeeper().chosenHistory().size(), 5u);
}

TEST(HistoryWindow, AHeaderClickSortsTheTableAndASecondReverses) {
    HistoryTab tab;
    AppModel& model = tab.model();
    model.historyKeeper().setHistoryView(HistoryView::table);
    // The panel widens for the table as far as the window lets it.
    tab.window.resize(static_cast<int>(model.historyKeeper().shownPanelWidth(1340)), 700);
    ASSERT_TRUE(windowtest::showOnScreen(tab.window));
    tab.settle();
    auto* view = tab.body->table();
    // The starting values lie outside any walk's length, so the first entry replaces both. The
    // extremes are worked out from the state, not from the table whose order is being tested.
    double longest = 0, shortest = 1e9;
    for (const auto& e : model.historyKeeper().state().history) {
        longest = std::max(longest, e.lengthKm);
        shortest = std::min(shortest, e.lengthKm);
    }
    const auto kmText = [](double km) { return QString::number(km, 'f', 1); };
    QHeaderView* header = view->horizontalHeader();
    const int kmSection = 4;
    // Reads the cell anew at each call, since the first row changes with every sort.
    const auto kmOfFirstRow = [&] { return view->model()->index(0, kmSection).data().toString(); };
    // Section positions are relative to the header's viewport, so the click goes there. Ten pixels
    // in from the left edge keeps clear of the border between two sections, where a header may
    // take a press as a resize.
    tab.click(header->viewport(), {},
              QPoint(header->sectionViewportPosition(kmSection) + 10, header->height() / 2));
    // The first click on the length column sorts downwards, with the longest walk on top; the
    // second click on the same column turns it round.
    EXPECT_EQ(model.historyKeeper().state().tableSort, (TableSort{TableColumn::km, false}));
    EXPECT_EQ(kmOfFirstRow(), kmText(longest));
    tab.click(header->viewport(), {},
              QPoint(header->sectionViewportPosition(kmSection) + 10, header->height() / 2));
    EXPECT_TRUE(model.historyKeeper().state().tableSort.ascending);
    EXPECT_EQ(kmOfFirstRow(), kmText(shortest));
    tab.shot("history-table-sorted");

    // The tick adds one row to the choice; a row click chooses that row alone.
    const QRect tick = view->visualRect(view->model()->index(2, 0));
    tab.click(view->viewport(), {}, tick.center());
    const QRect tick2 = view->visualRect(view->model()->index(4, 0));
    tab.click(view->viewport(), {}, tick2.center());
    EXPECT_EQ(model.historyKeeper().chosenHistory().size(), 2u);
    // Column 3 lies outside the ticks, so this click replaces the two ticked rows with row 1,
    // which also becomes the start of the Shift range that follows.
    tab.click(view->viewport(), {}, view->visualRect(view->model()->index(1, 3)).center());
    EXPECT_EQ(model.historyKeeper().chosenHistory().size(), 1u);
    // Shift takes the rows between as the sorted table shows them.
    tab.click(view->viewport(), Qt::ShiftModifier,
              view->visualRect(view->model()->index(4, 3)).center());
    // Compared as sets of ids, because only which tracks are chosen matters here, not their order.
    // Rows 1 to 4 of the sorted table give four ids; a range taken in the history's own order
    // would give others.
    std::set<std::string> shown, chosen;
    for (int r = 1; r <= 4; ++r) shown.insert(view->table().entry(r).id);
    for (const auto& e : model.historyKeeper().chosenHistory()) chosen.insert(e.id);
    EXPECT_EQ(chosen, shown);
}

TEST(HistoryWindow, CopyCSVPutsTheTableOnTheClipboard) {
    PW_NEED_PEER("xclip");
    HistoryTab tab;
    tab.model().historyKeeper().setHistoryView(HistoryView::table);
    ASSERT_TRUE(windowtest::showOnScreen(tab.window));
    tab.settle();
    tab.click(tab.footer->copyCSVButton());
    // The clipboard is served by this process: keep its loop turning while xclip reads it.
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    ASSERT_TRUE(xclip.waitForStarted());
    // Each round turns this process's loop once and then gives xclip up to 10 ms, so 500 rounds
    // stop the wait after about 5 s if xclip never ends.
    for (int i = 0; i < 500 && xclip.state() != QProcess::NotRunning; ++i) {
        QApplication::processEvents();
        xclip.waitForFinished(10);
    }
    const QString text = QString::fromUtf8(xclip.readAllStandardOutput());
    // Lines end in CR LF. Skipping empty parts drops the piece after the last line end, so the
    // count is one header and 39 tracks, 40 in all.
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 40) << text.left(400).toStdString();
    EXPECT_EQ(lines.front(), "start,name,duration,km,km/h,ascent,descent,points,source");
    EXPECT_TRUE(lines[1].contains("Active Log")) << lines[1].toStdString();
}

TEST(HistoryWindow, SaveAskAndSavedNoticeUnderTheFooter) {
    HistoryTab tab;
    FakeFileDialogs dialogs;
    testkit::TempFolder out;
    AppModel& model = tab.model();
    ASSERT_TRUE(windowtest::showOnScreen(tab.window));
    // Three tracks are chosen, so that the notes can tell one file for each track from one file
    // for them all.
    model.historyKeeper().selectHistory({model.historyKeeper().historyInOrder()[0],
                                         model.historyKeeper().historyInOrder()[1],
                                         model.historyKeeper().historyInOrder()[2]});
    tab.settle();
    tab.click(tab.footer->saveButton());
    ASSERT_TRUE(model.historyKeeper().state().gpxSaveAsk);
    auto blocks = tab.footer->findChildren<GPXSaveBlock*>();
    GPXSaveBlock* block = nullptr;
    // The footer may hold save blocks for other places as well, so the one for the history is
    // picked by its place.
    for (auto* b : blocks)
        if (b->place() == GPXSavePlace::history) block = b;
    ASSERT_TRUE(block && block->isVisible());
    EXPECT_EQ(block->titleText(), "SAVE 3 TRACKS AS GPX");
    EXPECT_EQ(block->noteText(), "3 files, each named after its track");
    tab.shot("gpxask");
    tab.click(block->oneFileButton());
    EXPECT_EQ(block->noteText(), "1 file with the 3 tracks in it");
    // The answer is queued before the click, because the fake dialog needs it as soon as the
    // button asks for a path.
    dialogs.answers.push_back({QString::fromStdString((out / "Walks.gpx").string())});
    tab.click(block->chooseButton());
    tab.settle();
    EXPECT_FALSE(block->isVisible());
    // Stops the test when there is no notice, since the next line reads through the optional.
    ASSERT_TRUE(model.historyKeeper().state().gpxSaveDone);
    EXPECT_EQ(model.historyKeeper().state().gpxSaveDone->title, "SAVED 1 GPX FILE");
    // The notice alone would not prove a save, so the file is looked for on disk too.
    EXPECT_TRUE(std::filesystem::exists(out / "Walks.gpx"));
    tab.shot("gpxsaved");
}

/// A sheet on the ink backdrop, as the window shows it.
struct SheetOnInk {
    QWidget backdrop;
    explicit SheetOnInk(QWidget* sheet) {
        backdrop.resize(620, 520);
        QPalette ink = backdrop.palette();
        ink.setColor(QPalette::Window, Theme::ink());
        backdrop.setPalette(ink);
        // A plain QWidget does not fill its background from its own palette unless told to;
        // without this the ink would not be sure to show.
        backdrop.setAutoFillBackground(true);
        auto* centre = new QVBoxLayout(&backdrop);
        // The backdrop becomes the sheet's parent and deletes it, so the tests make their sheets
        // with new and never free them.
        sheet->setParent(&backdrop);
        centre->addWidget(sheet, 0, Qt::AlignCenter);
    }
};

TEST(HistoryWindow, TheSettingsSheetShowsTheFolderAndMovesIt) {
    HistoryWorld history;
    history.fillSample();
    AppModel& model = history.model();
    FakeFileDialogs dialogs;
    testkit::TempFolder disk;
    auto* sheet = new SettingsSheet(model);
    SheetOnInk shown(sheet);
    ASSERT_TRUE(windowtest::showOnScreen(shown.backdrop));
    history.world().settle();
    QApplication::processEvents();
    EXPECT_EQ(sheet->folderLabel()->text().toStdString(),
              HistoryText::homeShort(kit::AppFolders::tracks()));
    EXPECT_TRUE(sheet->sizeLabel()->text().startsWith("39 tracks"))
        << sheet->sizeLabel()->text().toStdString();
    // The tracks are still in the default folder, so there is nothing to go back to; the button
    // comes alive once the folder has moved.
    EXPECT_FALSE(sheet->defaultButton()->isEnabled());
    keepPicture(windowtest::waitForScreen(
                    shown.backdrop, [](const QImage&) { return true; }, 200),
                "settings");

    // "Check for updates": off for a copy that is no app folder; a click turns it on and off,
    // and the check it starts asks only this computer.
    testkit::Environment environment;
    // Set before the first click on the box, as that click already starts a check.
    environment.put("PATHWRIGHT_VERSION_URL", "http://127.0.0.1:9/version.json");
    EXPECT_FALSE(sheet->checkUpdatesBox()->isOn());
    QTest::mouseClick(sheet->checkUpdatesBox(), Qt::LeftButton);
    EXPECT_TRUE(sheet->checkUpdatesBox()->isOn());
    EXPECT_EQ(model.settings().value<bool>(kit::UpdateCheck::settingKey), true);
    // The ticked box is filled with ink on the screen.
    const QPoint inBox = sheet->checkUpdatesBox()->mapTo(&shown.backdrop, QPoint(18, 18));
    const QImage ticked = windowtest::waitForScreen(shown.backdrop, [&](const QImage& image) {
        // Lightness runs from 0 to 255, so below 80 means dark ink and not paper. The wait is
        // needed because the box is repainted after the click has returned.
        return image.pixelColor(inBox).lightness() < 80;
    });
    EXPECT_LT(ticked.pixelColor(inBox).lightness(), 80);
    keepPicture(ticked, "settings-updates-on");
    QTest::mouseClick(sheet->checkUpdatesBox(), Qt::LeftButton);
    EXPECT_FALSE(sheet->checkUpdatesBox()->isOn());
    EXPECT_EQ(model.settings().value<bool>(kit::UpdateCheck::settingKey), false);
    // Lets the work begun by the clicks on the box finish before the folder is moved.
    history.world().settle();

    dialogs.answers.push_back({QString::fromStdString(disk.path().string())});
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    history.world().settle();
    QApplication::processEvents();
    // The second settling finishes work that handling the events may have started, so the checks
    // see the move completed.
    history.world().settle();
    EXPECT_EQ(model.historyKeeper().historyFolder(), disk.path());
    EXPECT_EQ(sheet->folderLabel()->text().toStdString(), disk.path().string());
    EXPECT_TRUE(sheet->defaultButton()->isEnabled());
    // Still 39 after the move: no track was lost on the way and none was counted twice.
    EXPECT_EQ(model.historyKeeper().state().history.size(), 39u);
    EXPECT_TRUE(sheet->sizeLabel()->text().startsWith("39 tracks"));
}

TEST(HistoryWindow, TheGroupSheetPutsTheChosenIntoANewGroup) {
    HistoryWorld history;
    history.fillSample();
    AppModel& model = history.model();
    model.historyKeeper().selectHistory(
        {model.historyKeeper().historyInOrder()[0], model.historyKeeper().historyInOrder()[1]});
    // Marks the sheet as open in the state, as the sheet is made by hand here. Making the group
    // must clear the mark again, which is checked below.
    model.historyKeeper().edit([](HistoryState& s) { s.showGroupSheet = true; });
    auto* sheet = new GroupSheet(model);
    SheetOnInk shown(sheet);
    ASSERT_TRUE(windowtest::showOnScreen(shown.backdrop));
    // A group needs a name, so the button stays off until something has been typed.
    EXPECT_FALSE(sheet->makeButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), "Dawn walks");
    EXPECT_TRUE(sheet->makeButton()->isEnabled());
    keepPicture(windowtest::waitForScreen(
                    shown.backdrop, [](const QImage&) { return true; }, 200),
                "groupsheet");
    QTest::mouseClick(sheet->makeButton(), Qt::LeftButton);
    history.world().settle();
    EXPECT_FALSE(model.historyKeeper().state().showGroupSheet);
    // The sample brings two groups, and the new one makes three.
    ASSERT_EQ(model.historyKeeper().state().historyGroups.size(), 3u);
    // Looked up by name, so the test does not depend on where the new group is placed. The check
    // for end() comes before its members are read.
    const auto dawn = std::find_if(model.historyKeeper().state().historyGroups.begin(),
                                   model.historyKeeper().state().historyGroups.end(),
                                   [](const auto& g) { return g.name == "Dawn walks"; });
    ASSERT_NE(dawn, model.historyKeeper().state().historyGroups.end());
    EXPECT_EQ(dawn->members.size(), 2u);
}

}  // namespace
}  // namespace pathwright::app::test
