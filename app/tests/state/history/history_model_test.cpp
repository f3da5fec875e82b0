// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "history_world.h"
#include "state/history/history_keeper.h"
#include "state/history/history_table.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

using Clock = std::chrono::system_clock;

// Builds an entry whose other figures follow from the minutes. 90 minutes give an end 5400 seconds
// after the start and 180 points; 0.5 minutes give 30 seconds and 1 point. Fractions are cut off,
// not rounded. The id doubles as the file name.
kit::HistoryEntry entry(std::string id, std::time_t start, double minutes, double km,
                        std::string name = "Active Log", std::string source = "Oregon 300") {
    kit::HistoryEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.source = std::move(source);
    e.start = Clock::from_time_t(start);
    e.end = e.start + std::chrono::seconds(static_cast<long>(minutes * 60));
    e.lengthKm = km;
    e.points = static_cast<std::int64_t>(minutes * 2);
    e.file = e.id + ".gpx";
    return e;
}

TEST(HistoryModel, ShownPanelWidthFollowsTheWindowAndWidensForTheTable) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.setPanelWidth(500);
    // Asked for and not written as a number, so the expected width at 1300 follows the table's
    // columns if these change.
    const double table = HistoryKeeper::tableContentWidth();
    // 404 is the narrowest the panel gets: at 800 and 600 without the table and at 700 with it.
    // With the table open the panel may grow up to 380 less than the window, so 920 at 1300 and
    // 620 at 1000, but no wider than the table needs unless the 500 set above is more.
    struct Case {
        bool tableOpen;
        double window;
        double shown;
    } cases[] = {
        {false, 1300, 500}, {false, 800, 404},
        {false, 600, 404},  {true, 1300, std::max(500.0, std::min(920.0, table))},
        {true, 1000, 620},  {true, 700, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // The view is the table in all cases; it is the tab that closes it here. The check after
        // the loop does the reverse, with the right tab and the list view.
        model.setTab(c.tableOpen ? Tab::history : Tab::toSend);
        model.historyKeeper().setHistoryView(HistoryView::table);
        EXPECT_EQ(model.historyKeeper().tableOpen(), c.tableOpen);
        EXPECT_DOUBLE_EQ(model.historyKeeper().shownPanelWidth(c.window), c.shown);
    }
    model.setTab(Tab::history);
    model.historyKeeper().setHistoryView(HistoryView::list);
    EXPECT_FALSE(model.historyKeeper().tableOpen());
}

TEST(HistoryModel, MonthsAreLocalAndFollowTheOrderOverAYearEnd) {
    // Two hours ahead of UTC, so 23:30 on 31 December falls at 01:30 on 1 January. In UTC entry b
    // would land in the December group.
    TimeZone zone("Africa/Johannesburg");
    AppHarness world;
    AppModel& model = world.model(false);
    model.historyKeeper().edit([](HistoryState& s) {
        s.history = {entry("a", utc(2025, 12, 2, 6, 0), 30, 1),
                     // 23:30 UTC on 31 December is already January here.
                     entry("b", utc(2025, 12, 31, 23, 30), 30, 1),
                     entry("c", utc(2026, 1, 5, 6, 0), 30, 1)};
    });
    // Turning the order round reverses the months and also the entries inside each one, so January
    // goes from c, b to b, c.
    struct Case {
        bool newestFirst;
        std::vector<std::pair<std::string, std::vector<std::string>>> months;
    } cases[] = {
        {true, {{"m:2026-01", {"c", "b"}}, {"m:2025-12", {"a"}}}},
        {false, {{"m:2025-12", {"a"}}, {"m:2026-01", {"b", "c"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newestFirst);
        model.historyKeeper().setHistoryNewestFirst(c.newestFirst);
        std::vector<std::pair<std::string, std::vector<std::string>>> got;
        for (const auto& month : model.historyKeeper().historyMonths()) {
            got.push_back({month.openKey(), {}});
            for (const auto& e : month.entries) got.back().second.push_back(e.id);
        }
        EXPECT_EQ(got, c.months);
    }
    // Never set: only the newest month is open, whatever the order.
    EXPECT_TRUE(model.historyKeeper().isHistoryOpen("m:2026-01"));
    EXPECT_FALSE(model.historyKeeper().isHistoryOpen("m:2025-12"));
    // The first toggle has to store the default along with the change. If the set held December
    // alone, January, open until now without being stored, would close by itself.
    model.historyKeeper().toggleHistoryOpen("m:2025-12");
    EXPECT_EQ(model.historyKeeper().state().historyOpen,
              (std::set<std::string>{"m:2025-12", "m:2026-01"}));
    model.historyKeeper().toggleHistoryOpen("m:2026-01");
    EXPECT_FALSE(model.historyKeeper().isHistoryOpen("m:2026-01"));
    // Closing January takes it out of the stored set, so what is saved is the list of open months
    // and not of closed ones.
    EXPECT_EQ(world.settingsFile()["historyOpen"], nlohmann::json({"m:2025-12"}));
}

TEST(HistoryModel, ChosenHistoryIsTheSelectionInTheHistorysOrder) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.historyKeeper().edit([](HistoryState& s) {
        s.history = {entry("a", utc(2026, 1, 1, 6, 0), 30, 1),
                     entry("b", utc(2026, 1, 2, 6, 0), 30, 1),
                     entry("c", utc(2026, 1, 3, 6, 0), 30, 1)};
    });
    // The plain click sets where the range starts and the shift click extends it to c, so b is
    // chosen without being clicked. The result is newest first although the clicks went from old
    // to new.
    model.click(Selection::history("a"), {});
    model.click(Selection::history("c"), {.shift = true, .command = false});
    std::vector<std::string> ids;
    for (const auto& e : model.historyKeeper().chosenHistory()) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a"}));
    // A selection of another kind gives an empty list; the function does not fall back to the
    // whole history.
    model.select(Selection::stage(kit::Uuid::random()));
    EXPECT_TRUE(model.historyKeeper().chosenHistory().empty());
}

std::vector<std::string> idsOf(const std::vector<kit::HistoryEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

TEST(HistoryTable, EachColumnSortsAndASecondClickReverses) {
    AppHarness world;
    AppModel& model = world.model(false);
    // a: oldest, longest, slow; b: fastest, named; c: newest, short, most points, no figures.
    std::vector<kit::HistoryEntry> entries = {
        entry("a", utc(2026, 1, 1, 6, 0), 90, 5, "Zebra walk", "Oregon 300"),
        entry("b", utc(2026, 1, 2, 6, 0), 20, 4, "Alpha", "BaseCamp.gpx"),
        entry("c", utc(2026, 1, 3, 6, 0), 60, 1, "Active Log", "Montana"),
    };
    // Replaces the 120 points that entry() worked out from 60 minutes, so that c leads by points
    // while being neither the longest nor the farthest.
    entries[2].points = 900;
    // c has no figures at all, so it ranks below any real value: last when descending, first when
    // ascending.
    HistoryTable::Figures figures;
    figures["a"].ascentM = 100;
    figures["a"].descentM = 5;
    figures["b"].ascentM = 40;
    figures["b"].descentM = 60;
    model.historyKeeper().edit([&](HistoryState& s) {
        s.history = entries;
        s.historyFigures = figures;
    });
    // No two entries share a value in a column, so each order is the only right one. For speed, b
    // does 4 km in 20 minutes, 12 km/h, a 5 km in 90 minutes, about 3.3, and c 1 km in an hour.
    struct Case {
        TableColumn column;
        std::vector<std::string> descending;
    } cases[] = {
        {TableColumn::start, {"c", "b", "a"}},    {TableColumn::name, {"a", "b", "c"}},
        {TableColumn::duration, {"a", "c", "b"}}, {TableColumn::km, {"a", "b", "c"}},
        {TableColumn::kmh, {"b", "a", "c"}},      {TableColumn::ascent, {"a", "b", "c"}},
        {TableColumn::descent, {"b", "a", "c"}},  {TableColumn::points, {"c", "a", "b"}},
        {TableColumn::source, {"a", "c", "b"}},
    };
    EXPECT_EQ(model.historyKeeper().state().tableSort, (TableSort{TableColumn::start, false}));
    for (const auto& c : cases) {
        SCOPED_TRACE(HistoryTable::heading(c.column));
        // The table starts out sorted by start, newest first. Sorting by that column again would
        // turn it round, so the first case must not click.
        if (model.historyKeeper().state().tableSort.column != c.column)
            model.historyKeeper().sortTable(c.column);
        // A newly picked column starts descending, whatever the direction of the one before.
        ASSERT_FALSE(model.historyKeeper().state().tableSort.ascending);
        EXPECT_EQ(
            idsOf(HistoryTable::sorted(entries, model.historyKeeper().state().tableSort, figures)),
            c.descending);
        model.historyKeeper().sortTable(c.column);
        ASSERT_TRUE(model.historyKeeper().state().tableSort.ascending);
        auto ascending = c.descending;
        // With no ties, the ascending order is the descending one read backwards, and this
        // includes the entry without figures.
        std::reverse(ascending.begin(), ascending.end());
        EXPECT_EQ(
            idsOf(HistoryTable::sorted(entries, model.historyKeeper().state().tableSort, figures)),
            ascending);
        model.historyKeeper().sortTable(c.column);
    }
}

TEST(HistoryTable, CSVIsReadBackByPythonWithEveryAwkwardNameIntact) {
    PW_NEED_PEER("python3");
    TimeZone zone("Africa/Johannesburg");
    AppHarness world;
    AppModel& model = world.model(false);
    model.historyKeeper().edit([](HistoryState& s) {
        // These names and sources hold what breaks a careless CSV: quotes with a comma, a line
        // break inside a cell, and cells that start with =, - or @, which a spreadsheet would take
        // for a formula.
        s.history = {entry("a", utc(2026, 1, 1, 4, 10), 90, 5.25, "Say \"hi\", then go", "Oregon"),
                     entry("b", utc(2026, 1, 2, 4, 10), 30, 1, "Two\nlines", "=HYPERLINK(1)"),
                     entry("c", utc(2026, 1, 3, 4, 10), 0.5, 0.1, "-1+1", "@home")};
        s.historyFigures["a"].ascentM = 123.4;
    });
    // Nothing is selected, so the text covers the whole history.
    const std::string text = model.historyKeeper().historyCSV();
    testkit::TempFolder folder;
    const auto path = folder / "history.csv";
    // Written as binary so that the line ends reach the reader just as they were made.
    std::ofstream(path, std::ios::binary) << text;
    // Python's own csv module does the reading, so quoting is judged by a separate parser. The
    // rows come back as JSON, which keeps a line break inside a cell apart from the end of a row.
    const auto run =
        testkit::runPeer("python3", {"-c",
                                     "import csv,json,sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n",
                                     path.string()});
    ASSERT_TRUE(run.ok()) << run.output();
    const auto rows = nlohmann::json::parse(run.out);
    // The heading and three tracks. A name with a line break that was not quoted would show up
    // here as a fifth row.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], nlohmann::json({"start", "name", "duration", "km", "km/h", "ascent",
                                       "descent", "points", "source"}));
    // The table's order: newest first.
    EXPECT_EQ(rows[1], nlohmann::json({"2026-01-03T06:10:00+02:00", "'-1+1", "30", "0.100", "", "",
                                       "", "1", "'@home"}));
    // 1 km in 1800 seconds makes 2.00 km/h, and 04:10 UTC is written as 06:10 with its offset. The
    // apostrophe before the equals sign makes a spreadsheet show the cell as text. The 30-second
    // track in the row above has its speed left empty.
    EXPECT_EQ(rows[2], nlohmann::json({"2026-01-02T06:10:00+02:00", "Two\nlines", "1800", "1.000",
                                       "2.00", "", "", "60", "'=HYPERLINK(1)"}));
    // 5.25 km in 1.5 hours makes 3.50 km/h. The ascent of 123.4 is written in whole metres, and
    // the descent, which was never set, stays empty and does not become 0.
    EXPECT_EQ(rows[3], nlohmann::json({"2026-01-01T06:10:00+02:00", "Say \"hi\", then go", "5400",
                                       "5.250", "3.50", "123", "", "180", "Oregon"}));
    EXPECT_NE(text.find("\r\n"), std::string::npos);
}

TEST(HistoryTable, CSVIsOfTheChosenWhenThereIsAChoice) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.historyKeeper().edit([](HistoryState& s) {
        s.history = {entry("a", utc(2026, 1, 1, 4, 10), 90, 5, "First"),
                     entry("b", utc(2026, 1, 2, 4, 10), 30, 1, "Second")};
    });
    // One selected row is enough to narrow the export: the same call gives all entries when
    // nothing is chosen.
    model.select(Selection::history("b"));
    const std::string text = model.historyKeeper().historyCSV();
    EXPECT_NE(text.find("Second"), std::string::npos);
    EXPECT_EQ(text.find("First"), std::string::npos);
    // Without figures the totals leave out any climb and give the count, the length and the time,
    // with TRACK in the singular for one entry.
    EXPECT_EQ(HistoryTable::totals(model.historyKeeper().chosenHistory(), {}),
              "1 TRACK \u00b7 1.0 KM \u00b7 30 min");
}

}  // namespace
}  // namespace pathwright::app::test
