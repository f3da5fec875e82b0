// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/snapshot_request.h"

#include <gtest/gtest.h>

#include "../state/app_harness.h"
#include "scripted/snapshot.h"
#include "state/graph/graph.h"

namespace pathwright::app::test {
namespace {

using Snapshot::Request;

// Checks how Snapshot::read parses words into a Request and what it does to the model on the way.
// This helper starts from a default Request and lets a lambda set just the fields a row expects,
// so the equality check also catches a field that changed when it should not have. Besides
// returning the request, read opens the graph band for graph words and hands file words to the
// open hook in Snapshot::features(). That hook is shared state, so the test that sets it clears it
// again.
Request with(std::function<void(Request&)> change) {
    Request request;
    change(request);
    return request;
}

TEST(SnapshotWords, EachRuleAndTheLaterWordWins) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Request wanted;
    };
    const Case cases[] = {
        {"nothing: unplugged", {}, Request{}},
        {"a state", {"montana"}, with([](Request& r) { r.state = "montana"; })},
        {"two states: the later", {"ready", "inuse"}, with([](Request& r) { r.state = "inuse"; })},
        {"views", {"table", "bydate"}, with([](Request& r) {
             // Both words write the same field, so "bydate" replaces "table".
             r.historyView = HistoryView::byDate;
         })},
        {"groups and list", {"groups"}, with([](Request& r) {
             r.historyView = HistoryView::groups;
         })},
        {"a selection", {"history:0"}, with([](Request& r) { r.selection = "history:0"; })},
        {"a colon wins over the other rules", {"trim:1"}, with([](Request& r) {
             // "trim" alone is an edit word, but the colon makes the whole word a selection and
             // the edit stays unset.
             r.selection = "trim:1";
         })},
        {"edits, the later", {"trim", "pointsdone"}, with([](Request& r) {
             r.edit = "pointsdone";
         })},
        {"save words", {"gpxask", "gpxfailed"}, with([](Request& r) { r.save = "gpxfailed"; })},
        {"flags only turn on", {"groupsheet", "ongps", "ticktracks", "ongps"}, with([](Request& r) {
             // "ongps" appears twice and stays on, so a repeated flag does not toggle.
             r.groupSheet = true;
             r.onGPS = true;
             r.tickTracks = true;
         })},
        {"GPX in capitals is a file", {"/nowhere/Walk.GPX"}, with([](Request& r) {
             r.files = {"/nowhere/Walk.GPX"};
         })},
        {"img and zip are files, a file with a colon too",
         {"a.img", "b.Zip", "c:d.gpx"},
         with([](Request& r) {
             // "c:d.gpx" shows that the file extension is tested before the colon rule; otherwise
             // it would become a selection.
             r.files = {"a.img", "b.Zip", "c:d.gpx"};
         })},
        {"a FIT file is a file", {"ride.fit"}, with([](Request& r) { r.files = {"ride.fit"}; })},
        {"an extension alone is no state", {"notes.txt"}, with([](Request& r) {
             // The txt extension is not one of the file kinds, so the word falls through to the
             // state.
             r.state = "notes.txt";
         })},
        {"case counts for words", {"History", "Table"}, with([](Request& r) {
             // Capitalised words match no view or tab rule, so both are taken as states and the
             // later one stays.
             r.state = "Table";
         })},
        {"graphat= a number", {"graphat=12"}, with([](Request& r) { r.graphSample = 12; })},
        {"graphat= a sign", {"graphat=-3"}, with([](Request& r) { r.graphSample = -3; })},
        {"graphat= letters: no sample", {"graphat=x"}, Request{}},
        {"graphat= empty: no sample", {"graphat="}, Request{}},
        {"graphat= unreadable after a number", {"graphat=4", "graphat=4x"}, Request{}},
        {"graphat= too large", {"graphat=99999999999999999999"}, Request{}},
        {"speed and graph are no state", {"history", "speed", "graph"}, with([](Request& r) {
             // The graph words are used up by the graph and do not replace the state set before
             // them.
             r.state = "history";
         })},
        {"offline is no state", {"offline"}, Request{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        // Each row needs a new model because read changes the one it is given. Note the
        // "graphat=4", "graphat=4x" row: the unreadable later word clears the earlier 4 instead of
        // leaving it.
        EXPECT_EQ(Snapshot::read(c.words, world.model(false)), c.wanted);
    }
}

TEST(SnapshotWords, GraphWordsOpenTheBandAtOnceAndSpeedChoosesSpeeds) {
    struct Case {
        const char* word;
        bool speed;
    };
    // "graphat=x" yields no sample, yet it still opens the band.
    for (const Case c : {Case{"graph", false}, Case{"speed", true}, Case{"graphat=x", false}}) {
        SCOPED_TRACE(c.word);
        AppHarness world;
        AppModel& model = world.model(false);
        // The returned request is dropped on purpose, as the effect under test is the one on the
        // model.
        Snapshot::read({c.word}, model);
        EXPECT_TRUE(model.graph().state().graphOpen);
        EXPECT_EQ(model.graph().state().graphSpeed, c.speed);
    }
}

TEST(SnapshotWords, FileWordsAreHandedToTheOpenFeatureInOrder) {
    AppHarness world;
    std::vector<std::filesystem::path> opened;
    auto& open = Snapshot::features().open;
    // Appends rather than assigns, so the check holds whether the hook is called once per file or
    // once with all of them.
    open = [&](AppModel&, const std::vector<std::filesystem::path>& files) {
        opened.insert(opened.end(), files.begin(), files.end());
    };
    Snapshot::read({"one.gpx", "ready", "two.IMG"}, world.model(false));
    // The hook captures the local list by reference, so it must be cleared before the list goes
    // out of scope.
    open = nullptr;
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"one.gpx", "two.IMG"}));
}

}  // namespace
}  // namespace pathwright::app::test
