// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/keyed_rows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "look_application.h"

namespace pathwright::look {
namespace {

struct KeyedRecord {
    int id;
};

// Builds the rows of the ids under the parent; the row of each id is told by its object name.
struct KeyedList {
    QWidget parent;
    KeyedRows<int, QWidget> rows;
    std::map<int, QPointer<QWidget>> everMade;
    std::vector<int> madeAt;

    std::vector<QWidget*> build(const std::vector<int>& ids) {
        std::vector<KeyedRecord> records;
        for (int id : ids) records.push_back({id});
        madeAt.clear();
        return keyed(
            rows, records,
            [&](int id) {
                auto* row = new QWidget(&parent);
                everMade[id] = row;
                return row;
            },
            [](QWidget* row, const KeyedRecord& r, int) {
                row->setObjectName(QString::number(r.id));
            },
            [&](QWidget*, int position) { madeAt.push_back(position); });
    }
};

TEST(KeyedRows, RowsFollowTheirIdsAndDroppedOnesHideAtOnceThenGo) {
    test::needApplication();
    KeyedList list;
    list.parent.show();
    const auto first = list.build({1, 2, 3});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(list.madeAt, (std::vector<int>{0, 1, 2}));

    // 2 leaves, 4 comes in front: 1 and 3 keep their widgets.
    const auto second = list.build({4, 3, 1});
    EXPECT_EQ(list.madeAt, (std::vector<int>{0}));
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1], first[2]);
    EXPECT_EQ(second[2], first[0]);
    EXPECT_EQ(list.rows.rows(), second);
    // The dropped row may still be inside its own click: hidden now, deleted afterwards.
    ASSERT_TRUE(list.everMade[2]);
    EXPECT_TRUE(list.everMade[2]->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list.everMade[2]);
    EXPECT_EQ(list.rows.find(2), nullptr);
    EXPECT_EQ(list.rows.find(3), first[2]);

    // An id twice: one row stands for it.
    const auto third = list.build({5, 5});
    EXPECT_EQ(list.madeAt, (std::vector<int>{0}));
    ASSERT_EQ(third.size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int gone : {1, 3, 4}) EXPECT_FALSE(list.everMade[gone]) << gone;
    EXPECT_TRUE(list.everMade[5]);
}

// A list whose last build showed 1, 2 and 3, in the rows `first`.
class KeyedRowsBuilt : public ::testing::Test {
  protected:
    void SetUp() override {
        test::needApplication();
        list = std::make_unique<KeyedList>();
        list->parent.show();
        first = list->build({1, 2, 3});
        ASSERT_EQ(first.size(), 3u);
    }
    static QWidget* none() { return nullptr; }
    std::unique_ptr<KeyedList> list;
    std::vector<QWidget*> first;
};

TEST_F(KeyedRowsBuilt, ARowLetGoIsTheCallersAndAMakeThatDeclinesTakesNothing) {
    KeyedRows<int, QWidget>& rows = list->rows;
    // 2 scrolls out and is kept aside as a spare: it stays whole, and the list forgets it.
    std::vector<QWidget*> spares;
    rows.release([&](int id, QWidget* row) {
        if (id != 2) return false;
        spares.push_back(row);
        return true;
    });
    EXPECT_EQ(spares, (std::vector<QWidget*>{first[1]}));
    EXPECT_EQ(rows.find(2), nullptr);
    EXPECT_EQ(rows.rows(), (std::vector<QWidget*>{first[0], first[2]}));

    // A record gone from under its id: nothing to make a row of, nothing taken.
    EXPECT_EQ(rows.take(7, none).row, nullptr);
    // The spare shows another id; the rows not taken go, the spare does not.
    EXPECT_TRUE(rows.take(9, [&] { return spares.back(); }).made);
    rows.take(3, none);
    rows.keepTaken();
    EXPECT_EQ(rows.rows(), (std::vector<QWidget*>{first[1], first[2]}));
    EXPECT_EQ(rows.find(7), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list->everMade[1]);
    EXPECT_TRUE(list->everMade[2]);
    EXPECT_TRUE(list->everMade[3]);
}

TEST_F(KeyedRowsBuilt, ARowNotTakenStaysAfterThoseTakenWhileItSaysSo) {
    list->rows.take(3, none);
    list->rows.keepTaken([](int id, QWidget*) { return id == 1; });
    EXPECT_EQ(list->rows.rows(), (std::vector<QWidget*>{first[2], first[0]}));
    EXPECT_EQ(list->rows.find(1), first[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list->everMade[1]);
    EXPECT_FALSE(list->everMade[2]);
}

}  // namespace
}  // namespace pathwright::look
