// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>
#include <nlohmann/json.hpp>

#include "edit_world.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/preview.h"
#include "testkit/peers.h"

namespace pathwright::app::test {
namespace {

using Kind = TrackChange::Kind;

// Takes trim, split and join through their whole course: starting from the chosen entries, moving
// the marks, then saving, cancelling or being refused. A test adds walks, chooses them, calls
// startChange and settles, as the change is open only after that. Moving a mark or renaming shows
// at once, while saveChange needs another settle before the history, the choice and the note can
// be read. A successful save closes the change and leaves a note; a failed one keeps it open with
// the reason in failed.
constexpr std::time_t changeMorning = 1762755000;  // Tue 10 Nov 2025, 06:10 UTC

// Throws when no change is open, so a test fails with a message instead of reading an empty
// optional.
const TrackChange& opened(AppModel& model) {
    const auto& change = TrackEditing::of(model).trackChange();
    if (!change) throw std::runtime_error("no change is open");
    return *change;
}

TEST(TrackChange, StartsOnlyForTheRightCount) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    const auto b = w.addWalk("Beach", changeMorning + 7200, 20);
    // Stands for the note of an earlier save: a start that is refused must not take it away.
    const ChangeDone note{"SAVED AS A NEW TRACK", "before", "TRASH THE ORIGINAL", {}};
    struct Case {
        const char* what;
        Kind kind;
        std::vector<kit::HistoryEntry> chosen;
    } cases[] = {
        {"trim of none", Kind::trim, {}},
        {"trim of two", Kind::trim, {a, b}},
        {"split of two", Kind::split, {a, b}},
        {"join of one", Kind::join, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The note is set anew for each case, so one case that loses it does not make the
        // following ones fail as well.
        TrackEditing::of(w.model()).edit([&](TrackEditing::Records& s) { s.changeDone = note; });
        w.choose(c.chosen);
        TrackEditing::of(w.model()).startChange(c.kind);
        // Settles although nothing should open, as a change opening late would otherwise go
        // unseen.
        w.settle();
        EXPECT_FALSE(TrackEditing::of(w.model()).trackChange().has_value());
        EXPECT_EQ(TrackEditing::of(w.model()).changeDone(), note);
    }
}

TEST(TrackChange, ASecondStartWhileOpeningOpensOnce) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    // There is no settle between the three starts, so the later two arrive while the first is
    // still opening. The first must win, also against a point edit.
    TrackEditing::of(w.model()).startChange(Kind::trim);
    TrackEditing::of(w.model()).startChange(Kind::split);
    TrackEditing::of(w.model()).startPointEdit();
    w.settle();
    ASSERT_TRUE(TrackEditing::of(w.model()).trackChange().has_value());
    EXPECT_EQ(opened(w.model()).kind, Kind::trim);
    EXPECT_FALSE(TrackEditing::of(w.model()).pointEditing().has_value());
}

TEST(TrackChange, TrimMarksStayWithinTheirLimits) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::trim);
    w.settle();
    const TrackChange& c = opened(w.model());
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.last, 19);
    EXPECT_EQ(c.name, "Dunes \u00b7 trimmed");
    ASSERT_TRUE(c.words.has_value());
    // Each step goes on from the marks the last one left, so the order counts. The rule is 0 <=
    // first < last <= 19: with first at 5, moving the end by -30 stops at 6; the start then cannot
    // move by 9 and stays at 5; once the end is back at 19, moving the start by 100 stops at 18.
    struct Step {
        ChangeHandle handle;
        std::int64_t by;
        std::int64_t first, last;
    } steps[] = {
        {ChangeHandle::start, -1, 0, 19},   {ChangeHandle::end, 1, 0, 19},
        {ChangeHandle::start, 5, 5, 19},    {ChangeHandle::end, -30, 5, 6},
        {ChangeHandle::start, 9, 5, 6},     {ChangeHandle::end, 100, 5, 19},
        {ChangeHandle::start, 100, 18, 19},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << int(s.handle) << " by " << s.by);
        TrackEditing::of(w.model()).stepChange(s.handle, s.by);
        EXPECT_EQ(opened(w.model()).first, s.first);
        EXPECT_EQ(opened(w.model()).last, s.last);
    }
    // Every step asks for words, so the kept row follows the marks.
    EXPECT_EQ(opened(w.model()).words->rows.size(), 3u);
}

TEST(TrackChange, MovingToAPointFindsTheNearestAndStoresOnlyAChange) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::trim);
    w.settle();
    const auto& points = opened(w.model()).track(0).points;
    const auto between = [&](std::size_t i, std::size_t j) {
        // A place halfway between two points in latitude and a little east of the line, so that
        // the nearest point has to be searched for. Between 3 and 4 the lower index is expected.
        return Coordinate{(points[i].lat + points[j].lat) / 2, points[i].lon + 0.0001};
    };
    TrackEditing::of(w.model()).moveChange(ChangeHandle::start, between(3, 4));
    EXPECT_EQ(opened(w.model()).first, 3);
    // The same point again: nothing stored, no words asked.
    QSignalSpy spy(&w.model(), &AppModel::editingChanged);
    TrackEditing::of(w.model()).moveChange(ChangeHandle::start, points[3].coordinate());
    EXPECT_EQ(spy.count(), 0);
    // Past the end: one before it.
    TrackEditing::of(w.model()).moveChange(ChangeHandle::end, points[10].coordinate());
    TrackEditing::of(w.model()).moveChange(ChangeHandle::start, points[15].coordinate());
    EXPECT_EQ(opened(w.model()).first, 9);
    EXPECT_EQ(opened(w.model()).last, 10);
}

TEST(TrackChange, SplitCutStartsHalfWayAndStaysInside) {
    EditWorld w;
    const auto a = w.addWalk("Active Log", changeMorning, 10);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::split);
    w.settle();
    const TrackChange& c = opened(w.model());
    // The first point at half the distance or beyond.
    const auto& points = c.track(0).points;
    // km grows along the track. Ten evenly spaced points make nine gaps, half of the way is 4.5
    // gaps, and so the loop stops at point 5.
    std::int64_t half = 0;
    while (points[static_cast<std::size_t>(half)].km < c.track(0).km / 2) ++half;
    EXPECT_EQ(c.at, half);
    EXPECT_EQ(c.names, (std::vector<std::string>{"Part 1", "Part 2"}));
    TrackEditing::of(w.model()).stepChange(ChangeHandle::cut, -100);
    // The cut belongs to both parts, so it may not be an end point: from 1 to 8 of the points 0 to
    // 9, each part keeps at least two points.
    EXPECT_EQ(opened(w.model()).at, 1);
    TrackEditing::of(w.model()).stepChange(ChangeHandle::cut, 100);
    EXPECT_EQ(opened(w.model()).at, 8);
    TrackEditing::of(w.model()).renameChange("Second", 1);
    EXPECT_EQ(opened(w.model()).names[1], "Second");
    // A split has names 0 and 1, so index 2 names no part and both names must stay as they were.
    TrackEditing::of(w.model()).renameChange("Elsewhere", 2);
    EXPECT_EQ(opened(w.model()).names, (std::vector<std::string>{"Part 1", "Second"}));
}

TEST(TrackChange, JoinTakesTheCoreTimeOrderAndTheEarliestName) {
    EditWorld w;
    // Each walk lasts 270 s and the starts are 10000 s apart, so the walks do not overlap and
    // their order in time is clear.
    const auto late = w.addWalk("Evening", changeMorning + 20000, 10);
    const auto early = w.addWalk("Dawn", changeMorning, 10);
    const auto middle = w.addWalk("Noon", changeMorning + 10000, 10);
    // Chosen out of order on purpose: neither the order of choosing nor that of adding matches the
    // expected order by time.
    w.choose({late, early, middle});
    TrackEditing::of(w.model()).startChange(Kind::join);
    w.settle();
    const TrackChange& c = opened(w.model());
    ASSERT_EQ(c.entries.size(), 3u);
    EXPECT_EQ(c.entries[0].id, early.id);
    EXPECT_EQ(c.entries[1].id, middle.id);
    EXPECT_EQ(c.entries[2].id, late.id);
    // The tracks went along with their entries.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c.track(i).name, c.entries[i].name) << i;
    EXPECT_EQ(c.name, "Dawn \u00b7 joined");
    const auto preview = w.model().previews().preview();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->members.size(), 3u);
    EXPECT_TRUE(preview->quiet);
}

TEST(TrackChange, CancelClosesAndLogs) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::trim);
    w.settle();
    // Empties the log, so that only the lines written by the cancel are counted.
    w.harness().takeLog();
    TrackEditing::of(w.model()).cancelChange();
    EXPECT_FALSE(TrackEditing::of(w.model()).trackChange().has_value());
    EXPECT_EQ(
        AppHarness::count(w.harness().takeLog(), "changing tracks: trim cancelled; nothing saved"),
        1);
}

TEST(TrackChange, SavedTrimIsANewTrackOfTheKeptPoints) {
    PW_NEED_PEER("gpsbabel");
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::trim);
    w.settle();
    // The marks go from 0 and 19 to 4 and 14, which the row count and the first time below rely
    // on.
    TrackEditing::of(w.model()).stepChange(ChangeHandle::start, 4);
    TrackEditing::of(w.model()).stepChange(ChangeHandle::end, -5);
    // Spaces and a line break count as blank, so the saved track falls back to "Trimmed". A trim
    // has a single name, hence no index.
    TrackEditing::of(w.model()).renameChange(" \n ", std::nullopt);
    TrackEditing::of(w.model()).saveChange();
    // saving is set as soon as the save is asked for, before settle lets it finish.
    EXPECT_TRUE(opened(w.model()).saving);
    // CANCEL while it saves does nothing.
    TrackEditing::of(w.model()).cancelChange();
    EXPECT_TRUE(TrackEditing::of(w.model()).trackChange().has_value());
    w.settle();
    EXPECT_FALSE(TrackEditing::of(w.model()).trackChange().has_value());
    const auto& done = TrackEditing::of(w.model()).changeDone();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->title, "SAVED AS A NEW TRACK");
    EXPECT_EQ(done->action, "TRASH THE ORIGINAL");
    EXPECT_EQ(done->originals, (std::vector<std::string>{a.id}));
    ASSERT_EQ(w.model().historyKeeper().state().history.size(), 2u);
    const auto chosen = w.model().historyKeeper().chosenHistory();
    ASSERT_EQ(chosen.size(), 1u);
    const kit::HistoryEntry made = chosen.front();
    EXPECT_EQ(made.name, "Trimmed");
    EXPECT_EQ(made.madeFrom, (std::vector<std::string>{a.id}));
    const auto rows = w.babelRows(made);
    ASSERT_EQ(rows.size(), 14u - 4u + 1u);  // points 4 … 14
    // Point 4 is 4 * 30 = 120 s after the start at 06:10:00, so a first row at 06:12:00 shows that
    // the points were cut at the front and kept their own times.
    EXPECT_NE(rows.front().find("06:12:00"), std::string::npos) << rows.front();
    EXPECT_EQ(TrackEditing::of(w.model()).madeFromText(made),
              "Made from " + HistoryText::title(a, w.model().now()) + ".");

    // The index is read from the disk, because the entry in memory would not show whether madeFrom
    // was written with it.
    nlohmann::json index;
    std::ifstream(w.model().historyKeeper().historyFolder() / "history.json") >> index;
    // Starting from false makes the test fail also when the new entry is missing from the index.
    bool found = false;
    for (const auto& entry : index["entries"])
        if (entry["id"] == made.id) found = entry["madeFrom"] == nlohmann::json::array({a.id});
    EXPECT_TRUE(found) << index.dump();

    // The original goes only when asked, and the note with it.
    TrackEditing::of(w.model()).trashOriginals();
    w.settle();
    EXPECT_FALSE(TrackEditing::of(w.model()).changeDone().has_value());
    ASSERT_EQ(w.model().historyKeeper().state().history.size(), 1u);
    // The one entry left is the trimmed track. It still holds the id of the original, which no
    // longer leads to an entry, and so the text changes.
    EXPECT_EQ(
        TrackEditing::of(w.model()).madeFromText(w.model().historyKeeper().state().history.front()),
        "Made from a track no longer in the history.");
}

TEST(TrackChange, SplitPartsShareTheCutPoint) {
    PW_NEED_PEER("gpsbabel");
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    // Its month folded away: the note says the original is just below, so the month opens.
    w.model().historyKeeper().setHistoryView(HistoryView::byDate);
    // An empty set means that no group is open; the assertion after it makes sure the month really
    // starts closed, or its opening would prove nothing.
    w.model().historyKeeper().setHistoryOpen(std::set<std::string>{});
    ASSERT_FALSE(w.model().historyKeeper().isHistoryOpen("m:2025-11"));
    TrackEditing::of(w.model()).startChange(Kind::split);
    w.settle();
    // Copied before saving, since the change is gone once the save succeeds.
    const std::int64_t at = opened(w.model()).at;
    TrackEditing::of(w.model()).saveChange();
    w.settle();
    ASSERT_TRUE(TrackEditing::of(w.model()).changeDone().has_value());
    EXPECT_EQ(TrackEditing::of(w.model()).changeDone()->title, "SAVED AS 2 NEW TRACKS");
    EXPECT_TRUE(w.model().historyKeeper().isHistoryOpen("m:2025-11"));
    auto parts = w.model().historyKeeper().chosenHistory();
    ASSERT_EQ(parts.size(), 2u);
    // Sorted by start, so that the comparison does not depend on the order in which the parts were
    // chosen.
    std::sort(parts.begin(), parts.end(), [](auto& x, auto& y) { return x.start < y.start; });
    const auto first = w.babelRows(parts[0]);
    const auto second = w.babelRows(parts[1]);
    // The cut point is written to both parts. With the cut at 10, the first holds points 0 to 10,
    // 11 rows, and the second 10 to 19, 10 rows: one more in all than the 20 of the original.
    ASSERT_EQ(first.size(), static_cast<std::size_t>(at + 1));
    ASSERT_EQ(second.size(), static_cast<std::size_t>(20 - at));
    // The same place and time end the first part and start the second (after the row number).
    const auto tail = [](const std::string& row) { return row.substr(row.find(',')); };
    EXPECT_EQ(tail(first.back()), tail(second.front()));
}

TEST(TrackChange, HistoryRefusingTheSecondPartKeepsTheFirstOnce) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::split);
    w.settle();
    // The second part of two points 30 s apart is no recording the history keeps.
    TrackEditing::of(w.model()).stepChange(ChangeHandle::cut, 100);
    TrackEditing::of(w.model()).saveChange();
    w.settle();
    // A failed save leaves the change open, with its cut in place, so that it can be tried again
    // or altered.
    const TrackChange& c = opened(w.model());
    EXPECT_FALSE(c.saving);
    ASSERT_TRUE(c.failed.has_value());
    EXPECT_TRUE(c.failed->starts_with("The new track could not be kept: it has no recorded"))
        << *c.failed;
    EXPECT_TRUE(c.failed->ends_with(
        ". The first part was saved; the second was not. The original is untouched."))
        << *c.failed;
    // The original and the first part; the part that was refused left no entry.
    EXPECT_EQ(w.model().historyKeeper().state().history.size(), 2u);
    EXPECT_EQ(w.model().historyKeeper().chosenHistory().size(), 1u);

    // Again with the same cut: only the missing part is tried, so no second part 1.
    TrackEditing::of(w.model()).saveChange();
    w.settle();
    // Still two: the retry remembers that the first part was kept and does not add it again.
    EXPECT_EQ(w.model().historyKeeper().state().history.size(), 2u);
    EXPECT_TRUE(opened(w.model()).failed.has_value());

    // Another cut makes both parts anew.
    TrackEditing::of(w.model()).stepChange(ChangeHandle::cut, -8);
    TrackEditing::of(w.model()).saveChange();
    w.settle();
    EXPECT_FALSE(TrackEditing::of(w.model()).trackChange().has_value());
    // The original, the first part from the failed attempt and the two new parts: what was saved
    // before is not removed when the cut changes.
    EXPECT_EQ(w.model().historyKeeper().state().history.size(), 4u);
}

TEST(TrackChange, CoreRefusalSavesNothing) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    w.choose({a});
    TrackEditing::of(w.model()).startChange(Kind::trim);
    w.settle();
    // Marks the core cannot trim by.
    TrackEditing::of(w.model()).edit([](TrackEditing::Records& s) {
        s.trackChange->first = 12;
        s.trackChange->last = 3;
    });
    TrackEditing::of(w.model()).saveChange();
    w.settle();
    // The refusal comes before anything is stored, so the message speaks of nothing saved and the
    // history still holds the original alone.
    const TrackChange& c = opened(w.model());
    ASSERT_TRUE(c.failed.has_value());
    EXPECT_TRUE(c.failed->ends_with(". Nothing was saved. The original is untouched."))
        << *c.failed;
    EXPECT_EQ(w.model().historyKeeper().state().history.size(), 1u);
}

TEST(TrackChange, MadeFromTextNamesWhatATrackCameFrom) {
    EditWorld w;
    const auto a = w.addWalk("Dunes", changeMorning, 20);
    // A local copy that is never added to the history; madeFromText has only its madeFrom ids to
    // go by.
    kit::HistoryEntry made = a;
    // No list and an empty list both give no text. A single id is looked up and named, or reported
    // as gone; with several, only their number is told, so it does not matter that two of the
    // three are unknown.
    struct Case {
        std::optional<std::vector<std::string>> madeFrom;
        std::optional<std::string> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::vector<std::string>{}, std::nullopt},
        {std::vector<std::string>{a.id},
         "Made from " + HistoryText::title(a, w.model().now()) + "."},
        {std::vector<std::string>{"gone"}, "Made from a track no longer in the history."},
        {std::vector<std::string>{a.id, "gone", "x"}, "Joined from 3 tracks."},
    };
    for (const Case& c : cases) {
        made.madeFrom = c.madeFrom;
        EXPECT_EQ(TrackEditing::of(w.model()).madeFromText(made), c.text);
    }
}

}  // namespace
}  // namespace pathwright::app::test
