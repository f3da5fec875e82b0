// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/roadbook_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <vector>

#include "look_application.h"

namespace pathwright::look {
namespace {

// Rows of three heights: one line of note, a note that wraps to three lines, and facts below.
RoadbookRow::Fields stage(int i) {
    RoadbookRow::Fields fields;
    fields.title = QStringLiteral("Day %1").arg(i + 1);
    fields.note = i % 5 == 1 ? QStringLiteral(
                                   "along the Danube past Dürnstein, Spitz, Weißenkirchen "
                                   "and Aggsbach, then over the bridge at Melk and on "
                                   "to the abbey on its rock above the river")
                             : QStringLiteral("%1 pins").arg(i);
    // Each row's fields depend on i alone, so a test can build row i again with stage(i) and
    // compare. Row 31 has both the long note and the facts, as 31 % 5 is 1 and 31 % 7 is 3.
    if (i % 7 == 3) fields.facts = QStringLiteral("3 h 10 min · 86 km · 2 ferries");
    fields.distance = QStringLiteral("86.4");
    fields.unit = QStringLiteral("KM");
    return fields;
}

std::vector<RoadbookRow::Fields> stages(int count) {
    std::vector<RoadbookRow::Fields> rows;
    for (int i = 0; i < count; ++i) rows.push_back(stage(i));
    return rows;
}

// Lets the list measure while idle, as the event loop would, until it is done.
void measureAll(RoadbookList& list) {
    // The limit on turns makes a list that never finishes fail the test instead of hanging it.
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
    for (int turn = 0; turn < 10000 && !list.measured(); ++turn) QApplication::processEvents();
    ASSERT_TRUE(list.measured());
}

// The list is a child of the window and is deleted with it. The window must stay declared first,
// because the list's initialiser takes its address.
struct Shown {
    QWidget window;
    RoadbookList* list = new RoadbookList(&window);

    explicit Shown(int count) {
        window.resize(420, 600);
        list->setGeometry(window.rect());
        list->setRows(stages(count));
        window.show();
        QApplication::processEvents();
    }
    // The viewport's height, not the window's: row positions and the scroll range are measured
    // against it.
    int seen() const { return list->viewport()->height(); }
};

TEST(RoadbookList, BuildsOnlyTheRowsInView) {
    test::needApplication();
    Shown shown(1000);
    RoadbookList& list = *shown.list;
    ASSERT_NE(list.row(0), nullptr);
    EXPECT_EQ(list.row(0)->geometry().top(), 0);
    EXPECT_EQ(list.row(0)->fields().title, QStringLiteral("Day 1"));
    // Rows are at least minimumHeight tall, and one may be cut off at each end of the view, hence
    // the 2. With a view of 600 and a minimum of 56 the limit would be 600 / 56 + 2 = 12.
    EXPECT_LE(list.builtCount(), shown.seen() / RoadbookRow::minimumHeight + 2);
    EXPECT_EQ(list.row(500), nullptr);
    // The rows in view are stacked without gaps, each at its own height for the width.
    int bottom = 0;
    // row() gives null for a row that is not built, which ends the walk at the first one below the
    // built rows.
    for (int i = 0; list.row(i); ++i) {
        const RoadbookRow& row = *list.row(i);
        EXPECT_EQ(row.geometry().top(), bottom) << i;
        EXPECT_EQ(row.height(), row.heightForWidth(list.viewport()->width())) << i;
        // QRect::bottom() is the last pixel inside the rectangle: a row at 0 with height 56 has
        // bottom 55, and the next one starts at 56.
        bottom = row.geometry().bottom() + 1;
    }
    EXPECT_GE(bottom, shown.seen());
}

TEST(RoadbookList, MeasuredHeightsAddUpToEveryRowsOwnHeight) {
    test::needApplication();
    Shown shown(300);
    RoadbookList& list = *shown.list;
    measureAll(list);
    const int width = list.viewport()->width();
    int total = 0;
    // The expected sum comes from separate rows that never were in the list, measured at the
    // viewport's width because wrapping depends on it.
    for (int i = 0; i < list.count(); ++i) total += RoadbookRow(stage(i)).heightForWidth(width);
    EXPECT_EQ(list.contentHeight(), total);
    EXPECT_GT(total, list.count() * RoadbookRow::minimumHeight);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), total - shown.seen());

    list.scrollTo(list.count() - 1);
    QApplication::processEvents();
    const RoadbookRow* last = list.row(list.count() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom() + 1, shown.seen());
    EXPECT_EQ(list.row(0), nullptr);
}

TEST(RoadbookList, RowsMeasuredAboveTheViewDoNotMoveIt) {
    test::needApplication();
    Shown shown(2000);
    RoadbookList& list = *shown.list;
    list.scrollTo(1500);
    QApplication::processEvents();
    // The test needs rows above the view that are still unmeasured; with all of them measured,
    // nothing could move.
    ASSERT_FALSE(list.measured());
    const RoadbookRow* row = list.row(1500);
    ASSERT_NE(row, nullptr);
    // Brought in from below, it stands at the bottom, by the true heights of the rows above it.
    const int top = row->geometry().top();
    EXPECT_EQ(row->geometry().bottom() + 1, shown.seen());
    measureAll(list);
    // The same widget must still show row 1500, which also keeps the pointer valid for the checks
    // below.
    ASSERT_EQ(list.row(1500), row);
    EXPECT_EQ(row->geometry().top(), top);
    // rowTop() counts from the top of the content and top from the top of the view. When the rows
    // above turn out taller by 40, rowTop() and the scroll value must both grow by 40.
    EXPECT_EQ(list.verticalScrollBar()->value(), list.rowTop(1500) - top);
}

TEST(RoadbookList, AClickSelectsTheRowUnderIt) {
    test::needApplication();
    std::vector<RoadbookRow::Fields> rows = stages(100);
    std::vector<int> selected;
    // Each callback keeps its own copy of i but shares the one vector, which is declared before
    // the window and so outlives the list.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        rows[i].onSelect = [&selected, i](RowModifiers) { selected.push_back(i); };
    QWidget window;
    window.resize(420, 600);
    auto* list = new RoadbookList(&window);
    list->setGeometry(window.rect());
    list->setRows(std::move(rows));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->scrollTo(60);
    QApplication::processEvents();
    RoadbookRow* row = list->row(60);
    ASSERT_NE(row, nullptr);
    // Through the window, so the click finds the row under it as a person's would.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      row->mapTo(&window, QPoint(120, row->height() / 2)));
    EXPECT_EQ(selected, std::vector<int>{60});
}

TEST(RoadbookList, NewFieldsShowInPlaceAndARenamedRowKeepsItsField) {
    test::needApplication();
    std::vector<RoadbookRow::Fields> rows = stages(500);
    // A row opens its rename field only if onRename is set; an empty callback is enough here.
    rows[2].onRename = [](const QString&) {};
    QWidget window;
    window.resize(420, 600);
    auto* list = new RoadbookList(&window);
    list->setGeometry(window.rect());
    list->setRows(std::move(rows));
    window.show();
    QApplication::processEvents();

    RoadbookRow* row = list->row(1);
    ASSERT_NE(row, nullptr);
    RoadbookRow::Fields longer = stage(1);
    longer.title = QStringLiteral("Day 2 · Melk");
    longer.facts = QStringLiteral("4 h · 120 km");
    list->setFields(1, longer);
    EXPECT_EQ(list->row(1), row);
    EXPECT_EQ(row->fields().title, QStringLiteral("Day 2 · Melk"));
    EXPECT_EQ(row->height(), row->heightForWidth(list->viewport()->width()));
    // The longer fields may change the height of row 1, so the row below has to follow its new
    // lower edge.
    EXPECT_EQ(list->row(2)->geometry().top(), row->geometry().bottom() + 1);

    RoadbookRow* renaming = list->row(2);
    renaming->beginRename();
    renaming->renameField()->setText(QStringLiteral("Dürnstein"));
    list->scrollTo(400);
    QApplication::processEvents();
    // Row 2 is far out of view now, yet the widget must survive, since it holds the typed text.
    EXPECT_EQ(list->row(2), renaming);
    EXPECT_EQ(renaming->draft(), QStringLiteral("Dürnstein"));
    // One more than the usual 2, for the row kept alive by its open field.
    EXPECT_LE(list->builtCount(), list->viewport()->height() / RoadbookRow::minimumHeight + 3);
}

TEST(RoadbookList, NewRowsReplaceTheOldFromTheTop) {
    test::needApplication();
    Shown shown(400);
    RoadbookList& list = *shown.list;
    list.scrollTo(300);
    QApplication::processEvents();
    std::vector<RoadbookRow::Fields> fewer = stages(3);
    fewer[0].title = QStringLiteral("Only");
    list.setRows(std::move(fewer));
    // Objects released with deleteLater() remain children until this event reaches them, and
    // findChildren() below would still count them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.builtCount(), 3);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.row(0)->fields().title, QStringLiteral("Only"));
    EXPECT_EQ(list.viewport()->findChildren<RoadbookRow*>().size(), 3);

    list.setRows({});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list.builtCount(), 0);
    EXPECT_EQ(list.contentHeight(), 0);
    EXPECT_TRUE(list.viewport()->findChildren<RoadbookRow*>().isEmpty());
}

}  // namespace
}  // namespace pathwright::look
