// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "graph_reads.h"
#include "state/graph/graph.h"
#include "state/graph/graph_sources.h"
#include "state/history/history_keeper.h"
#include "state/read_snapshot.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace unit = testkit::gpx;

/// A history of three walks, on the HISTORY tab with the graph open, its reads held.
class GraphRefresh : public ::testing::Test {
  protected:
    // The walks start on three successive mornings, so A is the oldest and C the newest. Tests
    // lean on that order: with A and B chosen, B is read and listed first.
    GraphRefresh() : model(history.model()) {
        history.add({history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 5, 1, 6, 0), 40)),
                     history.write("w/b.gpx", walkGPX("eTrex", "B", utc(2026, 5, 2, 6, 0), 30)),
                     history.write("w/c.gpx", walkGPX("eTrex", "C", utc(2026, 5, 3, 6, 0), 20))});
        // The held runner goes in before the graph is opened, so a read started from here on waits
        // in reads until a test releases it.
        model.graph().useGraphRunner(reads.runner());
        model.setTab(Tab::history);
        model.graph().setGraphOpen(true);
        // Drops what the setup logged. HidingEmptiesTheGraphAndCancelsTheRead compares the whole
        // list of graph lines, so a line left over from opening the graph would break it.
        history.world().takeLog();
    }

    // Replaces the whole selection and does not add to it. The rows go into a set, so the order of
    // the names has no effect on the order of the graph's tracks.
    void choose(const std::vector<std::string>& names) {
        std::set<Selection> rows;
        for (const auto& name : names) rows.insert(Selection::history(history.entry(name).id));
        model.setSelection(rows);
    }
    // Names come in published order, so comparing this list checks the order of the tracks as well
    // as which ones are there.
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (const auto& t : model.graph().state().graphTracks) names.push_back(t.profile.name);
        return names;
    }
    // Rebuilds the cache key of a history entry from its id and its present point count: id x with
    // 40 points gives history:x:40. It looks the entry up on each call, so the result changes once
    // the count does.
    std::string key(const std::string& name) {
        const auto& e = history.entry(name);
        return "history:" + e.id + ":" + std::to_string(e.points);
    }

    HistoryWorld history;
    // Bound from history in the constructor. Members are built in the order they are declared, so
    // history has to stay above this line.
    AppModel& model;
    HeldReads reads;
};

TEST_F(GraphRefresh, OnlyTheNewestRefreshPublishesAndFinishedReadsStayCached) {
    choose({"A", "B"});
    model.graph().refreshGraph();
    EXPECT_TRUE(model.graph().state().graphLoading);
    ASSERT_EQ(reads.waiting(), 1u) << "sources are read one after the other";
    reads.releaseFirst();  // B, the newest first, is read; A is asked for next
    ASSERT_EQ(reads.waiting(), 1u);
    EXPECT_TRUE(model.graph().state().graphTracks.empty())
        << "published once, after the last source";

    // The second refresh starts while A's read is still held. B has been read by now and A has
    // not, and that difference is what the cache checks below rest on.
    choose({"C"});
    model.graph().refreshGraph();
    reads.releaseAll();  // A for the old refresh, then C
    // Letting go of A's read for the first refresh must not bring A or B into the graph; the
    // result belongs to the newer choice alone.
    EXPECT_EQ(shown(), std::vector<std::string>{"C"});
    EXPECT_FALSE(model.graph().state().graphLoading);
    const auto& cache = model.graph().state().graphCache;
    EXPECT_TRUE(cache.contains(key("B"))) << "finished before the second refresh";
    EXPECT_FALSE(cache.contains(key("A"))) << "its read was cancelled";
    EXPECT_TRUE(cache.contains(key("C")));
}

TEST_F(GraphRefresh, AllCachedStartsNoReadAndNeverRaisesLoading) {
    choose({"A", "B"});
    model.graph().refreshGraph();
    reads.releaseAll();
    ASSERT_EQ(shown(), (std::vector<std::string>{"B", "A"}));
    // Points at sample 3 of track 0, which is B here, so that there is a pointer for the next two
    // refreshes to keep or to drop.
    model.graph().setGraphPointer(GraphPointer{0, 3});

    std::vector<bool> loading;
    // Notes the loading flag at each change signal. An empty list afterwards therefore means that
    // no signal came at all, which is stronger than the flag never having been true.
    QObject::connect(&model, &AppModel::editingChanged, &model,
                     [&] { loading.push_back(model.graph().state().graphLoading); });
    // Counts the reads asked for so far. Comparing this total also catches a read that was started
    // and has already ended, which the number waiting would miss.
    const std::size_t started = reads.started();
    model.graph().refreshGraph();
    EXPECT_EQ(reads.started(), started);
    EXPECT_TRUE(loading.empty()) << "an unchanged refresh touches nothing";
    EXPECT_EQ(model.graph().state().graphPointer, (GraphPointer{0, 3})) << "the pointer stays";

    // A narrower choice changes the tracks but is still covered by the cache. Track 0 was B and is
    // now A, so keeping the pointer at {0, 3} would silently move it to another walk.
    choose({"A"});
    model.graph().refreshGraph();
    EXPECT_EQ(reads.started(), started);
    EXPECT_EQ(shown(), std::vector<std::string>{"A"});
    EXPECT_FALSE(model.graph().state().graphPointer);
    // Signals may have come this time, since the tracks changed, but none of them may have shown
    // the graph as loading.
    for (bool l : loading) EXPECT_FALSE(l);
}

TEST_F(GraphRefresh, HidingEmptiesTheGraphAndCancelsTheRead) {
    choose({"A"});
    model.graph().refreshGraph();
    reads.releaseAll();
    ASSERT_EQ(shown(), std::vector<std::string>{"A"});
    // A is drawn while B's read is held, so hiding the graph has two things to undo: the published
    // track and the read under way.
    choose({"B"});
    model.graph().refreshGraph();
    ASSERT_EQ(reads.waiting(), 1u);
    model.graph().toggleGraph();
    EXPECT_FALSE(model.graph().state().graphOpen);
    EXPECT_TRUE(model.graph().state().graphTracks.empty());
    EXPECT_FALSE(model.graph().state().graphLoading);
    reads.releaseAll();
    EXPECT_TRUE(model.graph().state().graphTracks.empty()) << "a cancelled read publishes nothing";
    EXPECT_EQ(graphLines(history.world()), std::vector<std::string>{"graph: hidden"});
    // The default is true, so a settings file without the key fails this check too; the closed
    // state must really have been written.
    EXPECT_FALSE(history.world().settingsFile().value("graphOpen", true));

    // The toggle alone has to fill the graph when it opens: no refreshGraph call follows here.
    choose({"A"});
    model.graph().toggleGraph();
    EXPECT_EQ(reads.waiting(), 0u) << "opened again on cached tracks: at once";
    EXPECT_EQ(shown(), std::vector<std::string>{"A"});
}

TEST_F(GraphRefresh, TheSpeedSwitchReadsNothingAndTheBandFollowsIt) {
    choose({"A"});
    model.graph().refreshGraph();
    reads.releaseAll();
    // Has to be a copy. graphBand returns a reference to an object it keeps, and the comparisons
    // below need the heights from before the switch.
    const auto heights = model.graph().graphBand();
    model.graph().setGraphPointer(GraphPointer{0, 1});
    const std::size_t started = reads.started();
    model.graph().setGraphSpeed(true);
    EXPECT_EQ(reads.started(), started);
    EXPECT_FALSE(model.graph().state().graphPointer);
    EXPECT_NE(model.graph().graphBand(), heights);
    // Compares addresses and not contents, because a band built anew from the same tracks would be
    // equal too.
    const kit::TrackGraph::Band* kept = &model.graph().graphBand();
    EXPECT_EQ(&model.graph().graphBand(), kept) << "kept while nothing changed";
    model.graph().setGraphSpeed(false);
    EXPECT_EQ(model.graph().graphBand(), heights);
}

TEST_F(GraphRefresh, AGrownRecordingIsReadAgainUnderItsNewCount) {
    choose({"A"});
    model.graph().refreshGraph();
    reads.releaseAll();
    // Taken before the edit, because key() reads the entry's current count and could not give the
    // old key afterwards.
    const std::string before = key("A");
    // The intake keeps the entry's id when a recording grows; only its count changes.
    model.historyKeeper().edit([](HistoryState& s) {
        for (auto& e : s.history)
            if (e.name == "A") e.points += 10;
    });
    model.graph().refreshGraph();
    // The profile under the old count is still in the cache, yet a read is started: ten more
    // points make a different key, so the old entry is not found.
    EXPECT_EQ(reads.waiting(), 1u);
    reads.releaseAll();
    EXPECT_TRUE(model.graph().state().graphCache.contains(key("A")));
    EXPECT_NE(key("A"), before);
}

TEST_F(GraphRefresh, ReadingTheUnitAgainKeepsOnlyHistoryProfiles) {
    choose({"A"});
    model.graph().refreshGraph();
    reads.releaseAll();
    // Plants empty profiles under three other key prefixes beside A's real one. Applying a
    // snapshot must drop these and leave the history entry, whose track does not come from the
    // unit.
    model.graph().edit([](EditingState& s) {
        s.graphCache["item:x"] = {};
        s.graphCache["log:y"] = {};
        s.graphCache["plan:z"] = {};
    });
    model.apply(ReadSnapshot::parse(graphUnit({})));
    std::vector<std::string> keys;
    for (const auto& [k, v] : model.graph().state().graphCache) keys.push_back(k);
    EXPECT_EQ(keys, std::vector<std::string>{key("A")});
}

TEST_F(GraphRefresh, UnitSourcesThatGiveNothingAreLeftOutWithANote) {
    model.apply(ReadSnapshot::parse(graphUnit({
        {"Two.gpx", unit::document("BaseCamp", {unit::track("T1", 5), unit::track("T2", 5)})},
        {"Route.gpx", unit::document("BaseCamp", {unit::route("R", 3)})},
    })));
    // The list is changed as a copy and handed back with setItems below. The file itself stays as
    // it is, so the item and its file disagree about the track index.
    std::vector<DeviceItem> items = model.items();
    std::string past, route;
    for (auto& item : items) {
        if (item.kind == DeviceItem::Kind::track && item.name == "T2") {
            item.index = 7;  // past the file's two tracks
            past = item.id;
        }
        if (item.kind == DeviceItem::Kind::route) route = item.id;
    }
    ASSERT_FALSE(past.empty());
    ASSERT_FALSE(route.empty());
    model.setItems(items);
    model.setTab(Tab::onGPS);
    model.setSelection({Selection::item(past), Selection::item(route)});
    history.world().takeLog();
    model.graph().refreshGraph();
    reads.releaseAll();
    history.world().settle();
    const auto lines = graphLines(history.world());
    // Counts exact matches and does not just look for one, so a note written twice for the same
    // source fails as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "graph: item:" + past + " has no track in its file; left out"),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "graph: no Garmin map open, so a route's heights cannot be read"),
              1);
    // The route stays in the graph although its heights cannot be read, while the track that was
    // not found is dropped. Its id ends in nomap for that reason.
    ASSERT_EQ(model.graph().state().graphTracks.size(), 1u);
    EXPECT_EQ(model.graph().state().graphTracks[0].id, "item:" + route + ":nomap");
    EXPECT_FALSE(model.graph().state().graphCache.contains("item:" + past))
        << "read again next time";
}

TEST_F(GraphRefresh, AFileThatCannotBeReadIsLeftOutAsAnError) {
    choose({"A", "B"});
    // Removes the file but leaves the entry in the history, so A still counts as chosen and the
    // failure first shows when its read runs.
    std::filesystem::remove(model.historyKeeper().trackHistory()->url(history.entry("A")));
    model.graph().refreshGraph();
    reads.releaseAll();
    EXPECT_EQ(shown(), std::vector<std::string>{"B"});
    bool logged = false;
    // The middle of the line holds the reason for the failure, whose wording can vary, so the
    // start and the end are matched on their own.
    for (const auto& line : graphLines(history.world()))
        logged |= line.find("graph: " + key("A") + " could not be read: ") != std::string::npos &&
                  line.ends_with("; left out of the graph");
    EXPECT_TRUE(logged);
}

TEST_F(GraphRefresh, APointerOutOfRangePointsAtNothing) {
    choose({"A"});
    model.graph().refreshGraph();
    reads.releaseAll();
    const int samples = int(model.graph().state().graphTracks[0].profile.samples.size());
    // One track is shown, so the cases are a track past the end, a negative track, a sample equal
    // to the count, which is one past the last, and a negative sample.
    for (const auto& p :
         {GraphPointer{1, 0}, GraphPointer{-1, 0}, GraphPointer{0, samples}, GraphPointer{0, -1}}) {
        model.graph().setGraphPointer(p);
        EXPECT_FALSE(model.graph().graphPointed()) << p.track << "," << p.sample;
    }
    model.graph().setGraphPointer(GraphPointer{0, samples - 1});
    ASSERT_TRUE(model.graph().graphPointed());
    // Checks the address: the result points into the published tracks and is no copy, so it must
    // not be held across a change of those tracks.
    EXPECT_EQ(model.graph().graphPointed()->second,
              &model.graph().state().graphTracks[0].profile.samples.back());
}

}  // namespace
}  // namespace pathwright::app::test
