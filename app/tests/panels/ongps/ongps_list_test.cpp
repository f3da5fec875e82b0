// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/ongps_list.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>

#include "../../state/app_harness.h"
#include "lines/line_store.h"
#include "look/controls.h"
#include "panels/ongps/delete_bar.h"
#include "panels/ongps/delete_controls.h"
#include "panels/ongps/ongps_rows.h"
#include "state/history/history_keeper.h"
#include "state/unit_changes.h"
#include "testkit/settle.h"
#include "testkit/unit_builders.h"
#include "window/delete_confirmations.h"

namespace pathwright::app::test {
namespace {

using Status = DeviceItem::Status;
using Kind = DeviceItem::Kind;

// The id given here is the one a file's storageID refers to. Unit plugs in storage 1 and
// unitItem() files its items under storageID 1, so the two helpers fit together; change one and
// the other has to follow.
DeviceStorage storage(std::uint32_t id, std::string name, std::optional<kit::DeviceLayout> layout,
                      bool primary = true) {
    DeviceStorage s;
    s.id = id;
    s.name = std::move(name);
    s.primary = primary;
    s.layout = layout;
    return s;
}

// The id does double duty: the name is built from it, so id "t" gives "Route t", the name the
// delete alert is later checked against. The file id is 10 for each item, so items differ by their
// own id and not by their file's. Pass "Current.gpx" as the file to get one the GPS keeps for
// itself.
DeviceItem unitItem(std::string id, Status status, Kind kind = Kind::route,
                    std::string file = "Trip.gpx") {
    DeviceItem i;
    i.id = id;
    i.name = "Route " + id;
    i.kind = kind;
    i.status = status;
    i.file.name = std::move(file);
    i.file.id = 10;
    i.file.storageID = 1;
    i.lengthKm = 12;
    return i;
}

// A ready unit of the layout with the lists given; the model is a harness's, without polling.
struct Unit {
    // Declared before the model, because members are initialised in the order they stand in and
    // the reference below is taken from the harness. It also keeps the model alive for as long as
    // the Unit lives.
    AppHarness world;
    AppModel& model = world.model(false);

    // The layout reaches the model through its one storage, not through the connection. After this
    // the unit is Ready with empty lists, and a test fills in the lists it needs.
    explicit Unit(std::optional<kit::DeviceLayout> layout) {
        model.setStorages({storage(1, "Internal Storage", layout)});
        model.setConnection(Connection::Ready{"GPS", 1000});
    }
    // The qualified name matters: a plain settle() in here would find this method again and call
    // itself without end.
    void settle() { testkit::settle(); }
};

// The titles come in the order the list holds its strips, so comparing the whole vector checks the
// order of the sections as well as their names.
std::vector<std::string> titles(const OnGpsList& list) {
    std::vector<std::string> out;
    for (const auto& s : list.shown().strips) out.push_back(s.title);
    return out;
}

// With nothing on the unit the headings still stand, and a line under each says that its section
// is empty. Car and handheld differ only in the folder the maps line names, Map or Garmin; the
// watch has a single section for its courses.
TEST(OnGpsListSections, EachUnitGetsItsOwn) {
    struct Case {
        std::string name;
        std::optional<kit::DeviceLayout> layout;
        std::vector<std::string> strips;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"watch", kit::DeviceLayout::watch, {"COURSES ON THE WATCH"}, {ongps::noFilesLine(true)}},
        {"car",
         kit::DeviceLayout::automotive,
         {"IN ROUTE PLANNER", "FILES ON THE GPS", "MAPS ON THE GPS"},
         {"The GPS has not imported any routes yet.", "No route or track files in the GPX folder.",
          "No map files in the Map folder. Drop a Garmin map (.img) on the app to send one."}},
        {"handheld",
         kit::DeviceLayout::handheld,
         {"IN ROUTE PLANNER", "FILES ON THE GPS", "MAPS ON THE GPS"},
         {"The GPS has not imported any routes yet.", "No route or track files in the GPX folder.",
          "No map files in the Garmin folder. Drop a Garmin map (.img) on the app to send one."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(c.layout);
        OnGpsList list(unit.model);
        EXPECT_EQ(titles(list), c.strips);
        EXPECT_EQ(list.shown().lines, c.lines);
        // The quiet line belongs to units that cannot be listed. An empty but Ready unit has none,
        // which keeps "nothing on it" apart from "cannot be read".
        EXPECT_FALSE(list.shown().quietLine);
    }
}

TEST(OnGpsListSections, ACarUnitReadShowsItsPlannerTripLogsAndFiles) {
    namespace gpx = testkit::gpx;
    AppHarness world;
    // Unlike the tests built on Unit, this one has the lists filled by reading plugged files.
    // Current.gpx yields two planner routes, one saved place and two trip logs; the route in
    // Ours.gpx comes from a file made by this app.
    world.plugMtpCar({
        {"Current.gpx",
         gpxDocument("Garmin DriveSmart 66",
                     {gpx::route("Day 9", 3), gpx::route("Day 10", 3), gpx::waypoint("Home"),
                      gpx::track("Morning", 4), gpx::track("Evening", 6)},
                     "2026-06-01T10:00:00Z")},
        {"Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})},
    });
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    OnGpsList list(model);
    EXPECT_EQ(titles(list), (std::vector<std::string>{"IN ROUTE PLANNER", "TRIP LOGS",
                                                      "FILES ON THE GPS", "MAPS ON THE GPS"}));
    const auto& planner = list.shown().strips[0];
    EXPECT_EQ(planner.note, "Ctrl-click to see several");
    EXPECT_EQ(planner.action, "SHOW ALL");
    EXPECT_EQ(list.shown().strips[1].action, "SAVE ALL");
    EXPECT_EQ(list.shown().strips[2].note, "1 saved places");
    // Guards the indexing that follows. Both routes were given 3 points, so the note reads "3
    // pins" whichever of them comes first.
    ASSERT_EQ(model.plannerRoutes().size(), 2u);
    PlannerRow* day = list.plannerRow(model.plannerRoutes()[0].id);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->fields().note, "3 pins · calculated by the GPS");
    EXPECT_TRUE(day->fields().lockedHelp->contains("Apps → Route Planner"));

    // One log selected saves that one, and the heading says so.
    model.click(Selection::log(model.logs()[0].id), {});
    world.settle();
    EXPECT_EQ(list.shown().strips[1].action, "SAVE 1 SELECTED");
    EXPECT_TRUE(list.tripLogRow(model.logs()[0].id)->fields().selected);
    // The second flag makes this click add to the selection. The log clicked before stays
    // selected, so the heading goes from 1 to 2.
    model.click(Selection::log(model.logs()[1].id), {false, true});
    world.settle();
    EXPECT_EQ(list.shown().strips[1].action, "SAVE 2 SELECTED");
    // One row for each entry of the five lists, with none left out. No scroll area surrounds this
    // list, so the count is not cut down to the rows in a view as it is in the scrolling tests
    // below.
    EXPECT_EQ(list.rows().size(), model.plannerRoutes().size() + model.logs().size() +
                                      model.items().size() + model.maps().size() +
                                      model.deletedTrips().size());
}

TEST(OnGpsListSections, MissingMapsWarnFirstAndQuietStatesShowOneLine) {
    Unit unit(kit::DeviceLayout::automotive);
    OnGpsList list(unit.model);
    EXPECT_FALSE(list.shown().warning);
    // A failure's own text is shown word for word and takes the place of the sections, so the
    // strips must be gone too. For a unit in use the sentence is built around the name of the
    // program; the number beside that name does not appear in it.
    unit.model.setConnection(Connection::Failed{"The GPS did not answer."});
    unit.settle();
    EXPECT_EQ(list.shown().quietLine, "The GPS did not answer.");
    EXPECT_TRUE(list.shown().strips.empty());
    unit.model.setConnection(Connection::InUse{"Garmin Express", 3});
    unit.settle();
    EXPECT_EQ(list.shown().quietLine,
              "Garmin Express has locked the GPS. Quit it and the list appears here.");
}

// Runs through three stages on one list: lists replaced while Ready, the unit being read, and
// Ready again with changed lists. The same row widget, with a half-typed name in it, has to come
// through all of them, since remaking it would throw away what the user is typing.
TEST(OnGpsListRows, AReReadKeepsRowsByIdWithTheirRenameFieldAndTheScroll) {
    Unit unit(kit::DeviceLayout::handheld);
    std::vector<DeviceItem> items;
    for (int i = 0; i < 40; ++i) items.push_back(unitItem(std::to_string(i), Status::onGPS));
    unit.model.setItems(items);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget(), so nothing deletes the list by hand. The
    // area is declared after the unit and goes first, which means the list is gone before the
    // model it refers to.
    auto* list = new OnGpsList(unit.model);
    scroll.setWidget(list);
    scroll.resize(400, 300);
    scroll.show();
    unit.settle();
    DeviceItemRow* kept = list->itemRow("3");
    ASSERT_NE(kept, nullptr);
    kept->beginRename();
    ASSERT_TRUE(kept->editing());
    kept->renameField()->setText("Half typed");
    // Far enough down to push row 3 out of the 300 high view. From here on its widget survives
    // because it is being edited, not because it can be seen.
    scroll.verticalScrollBar()->setValue(500);
    // Counts the widgets made so far, not those that exist now. An unchanged number later on
    // therefore proves that rows were kept or reused and not quietly made again.
    const int made = list->rowsMade();

    // Lists replaced while the unit stays ready: the rows stay, and so does the scroll.
    unit.model.setItems(items);
    unit.settle();
    EXPECT_EQ(list->rowsMade(), made);
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 500);

    // A re-read: reading, then the lists again with one item gone, one new and one renamed.
    unit.model.setConnection(Connection::Reading{});
    unit.settle();
    EXPECT_EQ(list->shown().quietLine, "Reading the GPS\u2026");
    // With "0" gone, index 2 is the item with id "3", the very one being renamed. Its name thus
    // changes on the unit while the user is typing, and the draft has to win. One item removed and
    // one added leaves the count at 40.
    items.erase(items.begin());
    items[2].name = "Renamed on the unit";
    items.push_back(unitItem("new", Status::waiting));
    unit.model.setItems(items);
    unit.model.setConnection(Connection::Ready{"GPS", 1000});
    unit.settle();

    // The headings made anew are on show as well.
    ASSERT_FALSE(list->furniture().empty());
    for (QWidget* heading : list->furniture()) EXPECT_TRUE(heading->isVisible());
    // Out of view, the row being renamed keeps its widget and its draft.
    EXPECT_EQ(list->itemRow("3"), kept);
    EXPECT_TRUE(kept->editing());
    EXPECT_EQ(kept->draft(), "Half typed");
    // Even out of view the kept row is moved to where the new order puts it. A stale position
    // would show it in the wrong place, or over another row, once the user scrolls back.
    EXPECT_EQ(kept->geometry(), list->itemRect("3"));
    EXPECT_EQ(list->itemRow("0"), nullptr);
    // The new row at the end is out of view: nothing was made for it.
    EXPECT_EQ(list->rowsMade(), made);
    EXPECT_EQ(list->itemRow("new"), nullptr);
    EXPECT_EQ(list->rowCount(), 40);
    EXPECT_LT(list->rows().size(), 40u);
}

// The result is a half-open pair, first row and one past the last. The total has to be passed in
// because the tops alone do not say where the last row ends. A row that merely touches the range
// is left out: for 96 to 152 row 1 ends at 96 and row 3 starts at 152, so the answer is {2, 3}.
TEST(OnGpsListRows, TheRowsToMakeAreThoseThatReachIntoTheView) {
    // Entries 40, 56, 56, 56 and 20 high.
    const std::vector<int> tops = {0, 40, 96, 152, 208};
    const int total = 228;
    struct Case {
        std::string name;
        int from, to;
        std::pair<std::size_t, std::size_t> rows;
    };
    // Going by the tops, 39 to 41 takes the last pixel of row 0 and the first of row 1, hence {0,
    // 2}. From 200 on, row 3 still reaches to 208, so it counts along with row 4. Whatever finds
    // no row comes back as {0, 0}, and that includes the empty range 60 to 60 although it lies
    // inside row 1.
    const Case cases[] = {
        {"the top", 0, 100, {0, 3}},
        {"from inside the first row", 39, 41, {0, 2}},
        {"a row's edge", 96, 152, {2, 3}},
        {"the end", 200, 400, {3, 5}},
        {"above the list", -300, 0, {0, 0}},
        {"below the list", 228, 500, {0, 0}},
        {"wider than the list", -50, 900, {0, 5}},
        {"nothing", 60, 60, {0, 0}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        EXPECT_EQ(OnGpsList::inRange(tops, total, one.from, one.to), one.rows);
    }
    EXPECT_EQ(OnGpsList::inRange({}, 0, 0, 100), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// The ids of the item rows that have widgets, from the top of the list down, as laid out;
// each must stand where the list says its row stands.
std::vector<std::string> laidOutIds(OnGpsList& list, const AppModel& model) {
    // The position comes first in the pair so that sorting goes by height in the list. The model's
    // own order, in which the pairs are gathered, then has no influence on the result.
    std::vector<std::pair<int, std::string>> at;
    for (const auto& item : model.items())
        if (const DeviceItemRow* row = list.itemRow(item.id)) {
            EXPECT_EQ(row->geometry(), list.itemRect(item.id)) << item.id;
            // A widget that was handed on from another item must not go on showing that item's
            // name.
            EXPECT_EQ(row->fields().title, QString::fromStdString(item.name));
            at.emplace_back(row->mapTo(&list, QPoint(0, 0)).y(), item.id);
        }
    std::sort(at.begin(), at.end());
    std::vector<std::string> ids;
    for (const auto& [y, id] : at) ids.push_back(id);
    return ids;
}

// The ids of the items whose rows reach into the scroll area's view.
std::vector<std::string> idsInView(OnGpsList& list, const AppModel& model, QScrollArea& scroll) {
    // The view's bottom is one past its last pixel, while QRect::bottom() is the last pixel inside
    // the row, hence the uneven comparisons below. A row 56 high at 40 has its bottom at 95: with
    // the view's top at 95 it is in view, at 96 it is not. Items without a place in the list are
    // passed over.
    const int top = scroll.verticalScrollBar()->value();
    const int bottom = top + scroll.viewport()->height();
    std::vector<std::string> ids;
    for (const auto& item : model.items())
        if (const auto rect = list.itemRect(item.id);
            rect && rect->bottom() >= top && rect->top() < bottom)
            ids.push_back(item.id);
    return ids;
}

std::vector<std::string> idsOf(const std::vector<DeviceItem>& items) {
    std::vector<std::string> ids;
    for (const auto& i : items) ids.push_back(i.id);
    return ids;
}

// A handheld holding the items, its list in a scroll area 300 high and shown.
struct ScrolledUnit : Unit {
    QScrollArea scroll;
    OnGpsList* list;
    explicit ScrolledUnit(const std::vector<DeviceItem>& items, int width = 400)
        : Unit(kit::DeviceLayout::handheld) {
        model.setItems(items);
        // As the panel holds it: the wheel scrolls, without a bar taking room.
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidgetResizable(true);
        list = new OnGpsList(model);
        scroll.setWidget(list);
        scroll.resize(width, 300);
        scroll.show();
        settle();
    }
    QScrollBar* bar() { return scroll.verticalScrollBar(); }
    // Settled in the middle so that the list takes in the reading state on its own, with its rows
    // gone from view, before the new lists arrive. The items are set before the unit turns Ready,
    // so there is no moment when it is Ready with the old ones.
    void reRead(const std::vector<DeviceItem>& items) {
        model.setConnection(Connection::Reading{});
        settle();
        model.setItems(items);
        model.setConnection(Connection::Ready{"GPS", 1000});
        settle();
    }
};

// Ids run from "0" to count - 1 and match the index, so a test can go from an item's place to its
// id without a lookup. The match ends once a test moves, adds or removes items.
std::vector<DeviceItem> manyItems(int count) {
    std::vector<DeviceItem> items;
    for (int i = 0; i < count; ++i) items.push_back(unitItem(std::to_string(i), Status::onGPS));
    return items;
}

// Widgets must depend on the height of the view and not on the length of the list: fewer than 30
// for 1000 items in a view 300 high. The scroll range still has to be that of the full list, so
// the heights are worked out for rows that have no widget.
TEST(OnGpsListRows, OnlyTheRowsInViewHaveWidgetsAndTheRangeIsEveryRowsHeight) {
    ScrolledUnit unit(manyItems(1000));
    OnGpsList& list = *unit.list;
    EXPECT_EQ(list.rowCount(), 1000);
    const std::size_t built = list.rows().size();
    EXPECT_GT(built, 0u);
    EXPECT_LT(built, 30u);
    // The range is the whole list's height, laid out from the rows' heights.
    EXPECT_EQ(list.height(), list.contentHeight());
    EXPECT_EQ(unit.bar()->maximum(), list.contentHeight() - unit.scroll.viewport()->height());
    // Row 999 is far out of view and has no widget yet, but its place is known. With 999 rows
    // above it, its top cannot be less than their minimum heights added up.
    const auto last = list.itemRect("999");
    ASSERT_TRUE(last);
    EXPECT_GE(last->top(), 1000 * look::RoadbookRow::minimumHeight - 56);

    // Scrolled through to the end, the list reuses the rows that left the view.
    const int made = list.rowsMade();
    // Steps of 97 are shorter than the view, so neighbouring views overlap and no row is skipped
    // on the way down. There is no settle in the loop: the rows have to be there as soon as the
    // bar has moved, or the user would scroll into blank space.
    for (int value = 0; value <= unit.bar()->maximum(); value += 97) {
        unit.bar()->setValue(value);
        for (const auto& id : idsInView(list, unit.model, unit.scroll))
            ASSERT_NE(list.itemRow(id), nullptr) << "at " << value << ", row " << id;
    }
    unit.bar()->setValue(unit.bar()->maximum());
    EXPECT_NE(list.itemRow("999"), nullptr);
    EXPECT_EQ(list.itemRow("0"), nullptr);
    EXPECT_LE(list.rowsMade() - made, 10);
    EXPECT_LT(list.rows().size(), 30u);
    // Called for the checks inside it, on place and title of each row that has a widget; the ids
    // it returns are not needed here.
    laidOutIds(list, unit.model);
}

// A handed-on widget carries its old callbacks unless they are replaced along with its texts.
// Ticking, selecting and deleting are therefore tried one by one, and each must reach item 150 and
// not the item the widget showed before.
TEST(OnGpsListRows, AReusedRowShowsAndActsOnItsNewItem) {
    // Same names and notes all the way down: only the id tells the rows apart.
    std::vector<DeviceItem> items = manyItems(200);
    for (auto& item : items) item.name = "Same";
    items[150].status = Status::track;
    items[150].kind = Kind::track;
    ScrolledUnit unit(items);
    OnGpsList& list = *unit.list;
    const int made = list.rowsMade();
    // Puts row 150 about 100 below the top of the view, well inside it, so that the mouse clicks
    // further down land on a visible row.
    unit.bar()->setValue(list.itemRect("150")->top() - 100);
    unit.settle();
    DeviceItemRow* row = list.itemRow("150");
    ASSERT_NE(row, nullptr);
    // Most of the rows in view now took the widgets of those that left.
    EXPECT_LT(list.rowsMade() - made, static_cast<int>(list.rows().size()) / 2);
    EXPECT_EQ(row->fields().tag, "TRACK");
    QTest::mouseClick(row->tick(), Qt::LeftButton);
    unit.settle();
    EXPECT_EQ(unit.model.unitChanges().marked(), (std::set<std::string>{"150"}));
    EXPECT_TRUE(row->tick()->isOn());
    // Aimed to the right of the leading column, so the click meets the body of the row and selects
    // it. A click on the tick, as above, marks the item for deleting instead.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(look::RoadbookRow::leadingWidth + 30, 20));
    unit.settle();
    EXPECT_TRUE(unit.model.selection().contains(Selection::item("150")));
    // Deleting from the row only queues the item as pending; the files stay until the alert for
    // the pending items is answered.
    row->fields().onDelete();
    ASSERT_EQ(unit.model.unitChanges().pendingDelete().size(), 1u);
    EXPECT_EQ(unit.model.unitChanges().pendingDelete().front().id, "150");
}

// The long trip name ends up inside the skipped note and makes it wrap at a width of 400. Row
// heights depend on the width, so they have to be worked out again on a resize and the tops of the
// rows below with them.
TEST(OnGpsListRows, ARowWhoseNoteWrapsIsTallerAndTheRowsBelowMakeRoom) {
    std::vector<DeviceItem> items = manyItems(6);
    items[2].status = Status::skipped;
    items[2].blockedBy = "a trip of the very same name that the unit holds in its Route Planner";
    ScrolledUnit unit(items);
    OnGpsList& list = *unit.list;
    // These are copies taken at the first width. That is why the old wrapped height can still be
    // compared with the new one after the resize.
    const auto plain = list.itemRect("1"), wrapped = list.itemRect("2"), below = list.itemRect("3");
    ASSERT_TRUE(plain && wrapped && below);
    EXPECT_EQ(plain->height(), list.itemRect("0")->height());
    EXPECT_GT(wrapped->height(), plain->height());
    EXPECT_EQ(wrapped->height(), list.itemRow("2")->heightForWidth(list.width()));
    EXPECT_EQ(below->top(), wrapped->top() + wrapped->height());
    laidOutIds(list, unit.model);

    // Wider, it wraps less: the rows below move up.
    unit.scroll.resize(700, 300);
    unit.settle();
    EXPECT_LT(list.itemRect("2")->height(), wrapped->height());
    // The same rule as before the resize, with no gap between rows. QRect::bottom() is the last
    // pixel inside, so the next row starts one further down.
    EXPECT_EQ(list.itemRect("3")->top(), list.itemRect("2")->bottom() + 1);
    laidOutIds(list, unit.model);
}

// Counts placements, meaning rows put in position, to show that the cost of a re-read follows the
// view and not the list. Three things are checked after each step: few rows were placed, the rows
// in view have widgets, and these stand in the items' order.
TEST(OnGpsListRows, AReReadPlacesOnlyRowsInViewAndLaysThemOutInOrder) {
    std::vector<DeviceItem> items = manyItems(60);
    ScrolledUnit unit(items);
    OnGpsList& list = *unit.list;
    unit.bar()->setValue(list.itemRect("20")->top());
    unit.settle();
    // The view and a margin above it.
    const auto shownIds = laidOutIds(list, unit.model);
    ASSERT_FALSE(shownIds.empty());
    // Row 20 is at the top of the view, so the first row with a widget lying between 13 and 19
    // means that the margin holds at least one row and at most seven.
    EXPECT_GT(std::stoi(shownIds.front()), 12);
    EXPECT_LT(std::stoi(shownIds.front()), 20);

    struct Step {
        std::string name;
        std::function<void(std::vector<DeviceItem>&)> change;
        int mostPlaced;
    };
    // The steps build on each other, since the items are not reset between them. After the item at
    // index 4 is erased, index 22 holds id "23", so "new" lands between "22" and "23". The
    // rotation on reverse iterators moves the last item to the front. Re-reading an unchanged list
    // may place no row at all.
    const Step steps[] = {
        {"the same again", [](auto&) {}, 0},
        {"one gone above the view, one new in it",
         [](auto& all) {
             all.erase(all.begin() + 4);
             all.insert(all.begin() + 22, unitItem("new", Status::waiting));
         },
         30},
        {"the last to the top",
         [](auto& all) { std::rotate(all.rbegin(), all.rbegin() + 1, all.rend()); }, 30},
        {"reversed", [](auto& all) { std::reverse(all.begin(), all.end()); }, 30},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(items);
        const int before = list.placements();
        unit.reRead(items);
        EXPECT_LE(list.placements() - before, step.mostPlaced);
        // The rows in view have widgets, in the items' order.
        const auto laidOut = laidOutIds(list, unit.model);
        const auto inView = idsInView(list, unit.model, unit.scroll);
        for (const auto& id : inView) EXPECT_NE(list.itemRow(id), nullptr) << id;
        // The items' order cut down to those that have widgets. Comparing it with the order found
        // by position shows whether a reused row was left standing where it used to be.
        std::vector<std::string> wanted;
        for (const auto& id : idsOf(items))
            if (std::find(laidOut.begin(), laidOut.end(), id) != laidOut.end())
                wanted.push_back(id);
        EXPECT_EQ(laidOut, wanted);
        // The files' heading stays over the rows and the maps' under them.
        const auto& furniture = list.furniture();
        // Three headings and the lines of the two empty sections, planner and maps, make five. In
        // that order index 2 is the files' heading and index 3 the maps', with the item rows
        // between them.
        ASSERT_EQ(furniture.size(), 5u);
        EXPECT_LT(furniture[2]->y(), list.itemRect(items.front().id)->y());
        EXPECT_GT(furniture[3]->y(), list.itemRect(items.back().id)->y());
    }
}

TEST(OnGpsListRows, AReReadKeepsTheRowAtTheTopOfTheViewWhereItWas) {
    Unit unit(kit::DeviceLayout::handheld);
    std::vector<DeviceItem> items;
    for (int i = 0; i < 40; ++i) items.push_back(unitItem(std::to_string(i), Status::onGPS));
    unit.model.setItems(items);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* list = new OnGpsList(unit.model);
    scroll.setWidget(list);
    scroll.resize(400, 300);
    scroll.show();
    unit.settle();
    QScrollBar* bar = scroll.verticalScrollBar();
    // Seven pixels past its top, so row 20 is partly cut off and stands at -7 in the viewport.
    // Starting on a row's edge would not show whether the offset within the row is kept.
    bar->setValue(list->itemRect("20")->top() + 7);
    unit.settle();
    DeviceItemRow* halfway = list->itemRow("20");
    ASSERT_NE(halfway, nullptr);
    const auto inView = [&] { return halfway->mapTo(scroll.viewport(), QPoint(0, 0)).y(); };
    const int where = inView();

    // Three rows above it go and one comes while the unit is read again.
    unit.model.setConnection(Connection::Reading{});
    unit.settle();
    // While the unit is read the list shrinks to its quiet line and the bar has nowhere to go, so
    // the scroll value is lost. The list has to remember the row and its offset by itself.
    EXPECT_EQ(bar->maximum(), 0);
    // Ids "2", "3" and "4" go and one row comes on top, which leaves two rows fewer above row 20.
    // Putting back the old scroll value would therefore show other rows; the value has to follow
    // the row.
    items.erase(items.begin() + 2, items.begin() + 5);
    items.insert(items.begin(), unitItem("new", Status::waiting));
    unit.model.setItems(items);
    unit.model.setConnection(Connection::Ready{"GPS", 1000});
    unit.settle();
    EXPECT_EQ(list->itemRow("20"), halfway);
    EXPECT_EQ(inView(), where);
}

// Three kinds of file side by side. The GPS's own Current.gpx can be ticked for saving but has
// neither a delete nor a rename callback, a track stays dimmed until it is ticked, and a file of
// stops shows no distance although the item carries a length of 12.
TEST(OnGpsListRows, ItemRowsTickDimAndOfferWhatTheFileAllows) {
    Unit unit(kit::DeviceLayout::automotive);
    auto current = unitItem("c", Status::track, Kind::track, "Current.gpx");
    auto track = unitItem("t", Status::track, Kind::track);
    auto stops = unitItem("s", Status::stops, Kind::stops);
    unit.model.setItems({current, track, stops});
    OnGpsList list(unit.model);
    DeviceItemRow* own = list.itemRow("c");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->fields().lockedHelp, "The GPS's own file. This app leaves it alone.");
    EXPECT_FALSE(own->fields().onDelete);
    EXPECT_FALSE(own->fields().onRename);
    EXPECT_EQ(own->tick()->toolTip(),
              "Tick to save it as GPX. The GPS's own file is never deleted.");
    DeviceItemRow* row = list.itemRow("t");
    EXPECT_TRUE(row->fields().dimmed);
    EXPECT_TRUE(row->fields().onRename);
    QTest::mouseClick(row->tick(), Qt::LeftButton);
    unit.settle();
    EXPECT_TRUE(unit.model.unitChanges().marked().contains("t"));
    EXPECT_TRUE(row->tick()->isOn());
    EXPECT_FALSE(row->fields().dimmed);
    EXPECT_FALSE(list.itemRow("s")->fields().distance);
    EXPECT_EQ(list.itemRow("s")->fields().tag, "WAITING");
    row->fields().onDelete();
    ASSERT_EQ(unit.model.unitChanges().pendingDelete().size(), 1u);
    EXPECT_EQ(unit.model.unitChanges().pendingDelete().front().id, "t");
}

TEST(OnGpsListRows, MapRowsOfGarminsOwnMapsCannotBeDeleted) {
    Unit unit(kit::DeviceLayout::automotive);
    // Rows of maps are found by storage id and file id joined with a colon, so file 4 on storage 1
    // is "1:4". The two sizes on a row use different units: the number column counts 1048576 bytes
    // as one, giving 30, while the note counts in millions, so 12 * 1048576 = 12,582,912 bytes
    // read "12.6 MB".
    unit.model.setMaps({DeviceFile{4, "gmapbmap.img", 1048576 * 30, 1, 0},
                        DeviceFile{5, "Alps.img", 1048576 * 12, 1, 0}});
    OnGpsList list(unit.model);
    MapRow* garmins = list.mapRow("1:4");
    MapRow* alps = list.mapRow("1:5");
    ASSERT_TRUE(garmins && alps);
    EXPECT_TRUE(garmins->fields().dimmed);
    EXPECT_FALSE(garmins->fields().onDelete);
    EXPECT_EQ(garmins->fields().distance, "30");
    EXPECT_EQ(alps->fields().title, "Alps");
    EXPECT_EQ(alps->fields().note, "12.6 MB \u00b7 tick it in myMaps on the GPS");
    EXPECT_FALSE(alps->fields().onSelect);
    alps->fields().onDelete();
    EXPECT_EQ(unit.model.unitChanges().pendingMapDelete()->name, "Alps.img");
    EXPECT_EQ(list.shown().strips.back().note,
              "in the Map folder \u00b7 Garmin's own maps are not listed");
}

// The buttons add to the marks and leave earlier ones standing: "l" first, then "t", then "w".
// Both spellings of Current.gpx are passed over each time, so five files give three marks. Nothing
// is settled here, because the controls follow the model at once.
TEST(DeleteControlsTicks, QuickTicksOnlyAddAndTheUnitsOwnFileIsNeverTickable) {
    Unit unit(kit::DeviceLayout::handheld);
    DeleteControls controls(unit.model);
    EXPECT_FALSE(controls.everything()->isEnabled());
    EXPECT_TRUE(controls.allTracks()->isHidden());

    // A unit whose only file is its own Current.gpx: nothing to tick.
    unit.model.setItems({unitItem("c", Status::track, Kind::track, "Current.gpx")});
    EXPECT_TRUE(controls.allTracks()->isHidden());
    EXPECT_TRUE(controls.leftovers()->isHidden());
    EXPECT_FALSE(controls.everything()->isEnabled());

    unit.model.setItems({unitItem("c", Status::track, Kind::track, "Current.gpx"),
                         unitItem("c2", Status::track, Kind::track, "current.GPX"),
                         unitItem("t", Status::track, Kind::track), unitItem("l", Status::imported),
                         unitItem("w", Status::waiting)});
    EXPECT_FALSE(controls.allTracks()->isHidden());
    EXPECT_FALSE(controls.leftovers()->isHidden());
    EXPECT_TRUE(controls.untickAll()->isHidden());
    controls.leftovers()->click();
    EXPECT_EQ(unit.model.unitChanges().marked(), (std::set<std::string>{"l"}));
    controls.allTracks()->click();
    EXPECT_EQ(unit.model.unitChanges().marked(), (std::set<std::string>{"l", "t"}));
    EXPECT_EQ(controls.bar()->text(), "DELETE 2 FROM THE GPS");
    EXPECT_TRUE(controls.bar()->isEnabled());
    controls.everything()->click();
    EXPECT_EQ(unit.model.unitChanges().marked(), (std::set<std::string>{"l", "t", "w"}));
    EXPECT_TRUE(controls.protectedNote()->isHidden());
    EXPECT_FALSE(controls.untickAll()->isHidden());

    // Ticked in their rows, the unit's own files say they are only saved.
    unit.model.unitChanges().toggleMark(unit.model.items()[0]);
    EXPECT_EQ(controls.protectedNote()->text(),
              "Current.gpx is the GPS's own file: saved as GPX, never deleted.");
    unit.model.unitChanges().toggleMark(unit.model.items()[1]);
    EXPECT_EQ(controls.protectedNote()->text(),
              "2 ticked are the GPS's own files: saved as GPX, never deleted.");
    // They are not among what the bar deletes.
    EXPECT_EQ(controls.bar()->text(), "DELETE 3 FROM THE GPS");
    controls.bar()->click();
    EXPECT_EQ(unit.model.unitChanges().pendingDelete().size(), 3u);

    controls.untickAll()->click();
    EXPECT_TRUE(unit.model.unitChanges().marked().empty());
    EXPECT_EQ(controls.bar()->text(), "TICK FILES TO DELETE THEM");
    EXPECT_FALSE(controls.bar()->isEnabled());
    EXPECT_EQ(controls.deleteNote()->text(), QString::fromStdString(ongps::deleteNote(false)));
}

// The strongest alpha a widget paints on a clear ground.
int inkOf(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background that render() draws by default.
    // That background would fill the image and hide how strong the widget's own ink is.
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

TEST(DeleteControlsTicks, WithNothingToDoEverythingAndSaveFadeAsAWhole) {
    Unit unit(kit::DeviceLayout::handheld);
    DeleteControls controls(unit.model);
    controls.resize(420, 300);
    controls.show();
    unit.settle();
    ASSERT_FALSE(controls.everything()->isEnabled());
    ASSERT_FALSE(controls.saveButton()->isEnabled());
    // Measured while both buttons are disabled, before the item is added. The full ink is measured
    // afterwards on the one button that the item enables, and serves as the yardstick for both.
    const int idleEverything = inkOf(controls.everything());
    const int idleSave = inkOf(controls.saveButton());

    unit.model.setItems({unitItem("t", Status::track, Kind::track)});
    unit.settle();
    ASSERT_TRUE(controls.everything()->isEnabled());
    const int on = inkOf(controls.everything());
    // Without this, a button that paints nothing would pass, as 0 is also 0.35 of 0.
    ASSERT_GT(on, 0);
    // The soft ink at 0.35 of itself, not a fainter ink.
    EXPECT_NEAR(idleEverything, on * DeleteControls::idleOpacity, 3);
    EXPECT_NEAR(idleSave, on * DeleteControls::idleOpacity, 3);
}

TEST(DeleteControlsTicks, TheSaveButtonCountsTheTickedFilesThatWereRead) {
    Unit unit(kit::DeviceLayout::handheld);
    DeleteControls controls(unit.model);
    EXPECT_EQ(controls.saveButton()->text(), "SAVE AS GPX\u2026");
    EXPECT_FALSE(controls.saveButton()->isEnabled());
    EXPECT_EQ(controls.saveButton()->toolTip(), "Tick files to save them as GPX");
    // The number the button shows and the list of files the history keeper would save are worked
    // out in two places, and they have to agree.
    EXPECT_EQ(DeleteControls::tickedFiles(unit.model),
              unit.model.historyKeeper().gpxTickedFiles().size());
}

// The alert as the sheet host holds it: inside a dialog of its own.
struct AlertHost {
    QDialog dialog;
    QMessageBox* box;
    explicit AlertHost(QWidget* content) : box(qobject_cast<QMessageBox*>(content)) {
        content->setParent(&dialog);
        dialog.show();
        box->show();
    }
};

TEST(DeleteAlert, ReturnAndEscapeCancelAndOnlyTheDestructiveButtonDeletes) {
    Unit unit(kit::DeviceLayout::handheld);
    const auto item = unitItem("t", Status::track, Kind::track);
    unit.model.setItems({item});
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        // Set anew for each key, since cancelling empties the pending list and there is no alert
        // to make without pending items.
        unit.model.unitChanges().setPendingDelete({item});
        AlertHost host(delete_confirmations::deleteItemsAlert(unit.model, nullptr));
        ASSERT_NE(host.box, nullptr);
        EXPECT_EQ(host.box->text(), "Delete Route t from the GPS?");
        QPushButton* yes = delete_confirmations::destructiveButton(host.box);
        ASSERT_NE(yes, nullptr);
        EXPECT_EQ(host.box->buttonRole(yes), QMessageBox::DestructiveRole);
        EXPECT_NE(host.box->defaultButton(), yes);
        // Even with the focus on the destructive button, Return does not press it.
        yes->setFocus();
        // The key goes to the destructive button itself, the worst case. An emptied pending list
        // shows that the alert was cancelled, and no work under way shows that a delete was not
        // started by the same key.
        QTest::keyClick(yes, key);
        EXPECT_TRUE(unit.model.unitChanges().pendingDelete().empty());
        EXPECT_EQ(unit.model.working(), std::nullopt);
    }
}

TEST(DeleteAlert, ItsMessageNamesWhatGoesAlong) {
    Unit unit(kit::DeviceLayout::handheld);
    auto a = unitItem("a", Status::onGPS);
    unit.model.setItems({a});
    unit.model.unitChanges().setPendingDelete({a});
    // Made without a parent, so the test owns the alert and the unique_ptr deletes it.
    std::unique_ptr<QWidget> alert(delete_confirmations::deleteItemsAlert(unit.model, nullptr));
    auto* box = qobject_cast<QMessageBox*>(alert.get());
    EXPECT_EQ(box->informativeText(),
              "The route goes from the GPS with its file. A copy is kept on this computer.");
    EXPECT_EQ(delete_confirmations::destructiveButton(box)->text(), "Delete");
    unit.model.unitChanges().setPendingDelete({});
    // Nothing pending means no alert, and callers have to be ready for the null pointer.
    EXPECT_EQ(delete_confirmations::deleteItemsAlert(unit.model, nullptr), nullptr);
}

}  // namespace
}  // namespace pathwright::app::test

namespace pathwright::app::test {
namespace {

TEST(DeletedTripRows, TheDistanceIsThePlannedLinesWhenOneIsRemembered) {
    AppHarness world;
    AppModel& model = world.model(false);
    // The store is reached through static functions, so its lines would carry over from one test
    // to the next. It is cleared before use, and again at the end so that "Alps" does not linger.
    kit::LineStore::resetForTests();
    Track line;
    line.name = "Alps";
    // Both points lie on the same meridian, a tenth of a degree of latitude apart. A degree is
    // about 111 km, which gives the 11.1 km expected below.
    line.points = {{{46.0, 7.0}, {}, {}}, {{46.1, 7.0}, {}, {}}};
    kit::LineStore::remember("Alps", line, {});
    const auto km = DeletedTripRow::plannedKm("Alps");
    ASSERT_TRUE(km);
    EXPECT_NEAR(*km, 11.1, 0.05);
    EXPECT_EQ(DeletedTripRow::plannedKm("Never planned"), std::nullopt);

    DeletedTripRow row(model, "Alps");
    // The row does not look up the length by itself, even though the store has the line. The
    // distance stays empty until showLength() hands it over, and is then shown in whole
    // kilometres: 11.1 becomes "11".
    EXPECT_FALSE(row.fields().distance);
    row.showLength(km);
    EXPECT_EQ(row.fields().distance, "11");
    EXPECT_EQ(row.fields().title, "Alps");
    EXPECT_TRUE(row.fields().dimmed);
    EXPECT_EQ(row.fields().note,
              "no longer in Route Planner \u00b7 send it again, or remove it from this list");
    ASSERT_TRUE(row.fields().action);
    EXPECT_EQ(row.fields().action->title, "SEND AGAIN");
    EXPECT_TRUE(row.fields().onDelete);
    kit::LineStore::resetForTests();
}

}  // namespace
}  // namespace pathwright::app::test
