// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../../platform/fake_desktop.h"
#include "../../platform/fake_file_dialogs.h"
#include "history_world.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/unit_changes.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

// Starts each test with two tracks in the history, both selected, and with fakes in place of the
// file dialogs and the desktop.
struct SaveWorld {
    // Stands before the history so that UTC is set first. A file called after its start shows
    // local time: 06:00 UTC gives 06.00 here and would give 08.00 two hours further east.
    TimeZone zone{"UTC"};
    HistoryWorld history;
    FakeFileDialogs dialogs;
    FakeDesktop desktop;
    testkit::TempFolder out;

    SaveWorld() {
        // Takes the folder and not the file, since both walks are written to the same folder and
        // are then added with one path.
        const auto folder =
            history.write("w/a.gpx", walkGPX("eTrex", "Dunes", utc(2026, 1, 1, 6, 0), 12))
                .parent_path();
        history.write("w/b.gpx", walkGPX("eTrex", "Active Log", utc(2026, 1, 2, 6, 0), 14));
        history.add({folder});
        // Selects everything, which gives the history and table saves something to work on without
        // further setup.
        model().historyKeeper().selectHistory(model().historyKeeper().historyInOrder());
    }
    AppModel& model() { return history.model(); }
    // Goes through the whole exchange: ask, set one file or several, pick the place, wait for the
    // end. The question must be closed when this is called, because asking again for an open one
    // closes it.
    void save(GPXSavePlace place, bool oneFile, const fs::path& answer) {
        model().historyKeeper().askToSaveGPX(place);
        model().historyKeeper().setGPXOneFile(oneFile);
        // Queued before the choice is made, so that the fake dialog has its answer ready when it
        // is asked.
        dialogs.answers.push_back({QString::fromStdString(answer.string())});
        model().historyKeeper().chooseWhereToSaveGPX();
        history.world().settle();
    }
};

// How many tracks gpsbabel finds in the file, and their names.
std::vector<std::string> tracksRead(const fs::path& file) {
    // The first run only shows that gpsbabel accepts the file; its output is used in a failure
    // message. The names come from the second run, which writes the tracks out as GPX again.
    const auto run =
        testkit::gpsbabel({"-t", "-i", "gpx", "-f", file.string(), "-o", "csv", "-F", "-"});
    EXPECT_TRUE(run.ok()) << run.output();
    const auto text = testkit::gpsbabelToGpx(file);
    std::vector<std::string> names;
    // Takes the first name after each track's opening tag, so it relies on each track having one.
    // The 6 is the length of the tag: with open at 100 and close at 111, the text starts at 106
    // and is 5 long, as in Dunes.
    for (std::size_t at = text.out.find("<trk>"); at != std::string::npos;
         at = text.out.find("<trk>", at + 1)) {
        const auto open = text.out.find("<name>", at);
        const auto close = text.out.find("</name>", open);
        names.push_back(text.out.substr(open + 6, close - open - 6));
    }
    return names;
}

TEST(GPXSave, TwoTracksAsOneFileOrAFileEachAreReadByGpsbabel) {
    PW_NEED_PEER("gpsbabel");
    SaveWorld w;
    AppModel& model = w.model();

    w.save(GPXSavePlace::history, true, w.out / "Both.gpx");
    EXPECT_EQ(w.dialogs.asked.back().kind, FileRequest::Kind::save);
    ASSERT_TRUE(model.historyKeeper().state().gpxSaveDone);
    EXPECT_EQ(model.historyKeeper().state().gpxSaveDone->title, "SAVED 1 GPX FILE");
    EXPECT_FALSE(model.historyKeeper().state().gpxSaveAsk);
    // The newer walk comes first in the file. Inside it the track keeps the name Active Log,
    // although that name is not used for a file name further down.
    EXPECT_EQ(tracksRead(w.out / "Both.gpx"), (std::vector<std::string>{"Active Log", "Dunes"}));

    // The folder is made beforehand, since it is the answer to a folder question and not a new
    // file.
    const fs::path each = w.out / "each";
    fs::create_directory(each);
    w.save(GPXSavePlace::table, false, each);
    EXPECT_EQ(w.dialogs.asked.back().kind, FileRequest::Kind::folder);
    const auto& done = *model.historyKeeper().state().gpxSaveDone;
    EXPECT_EQ(done.place, GPXSavePlace::table);
    EXPECT_EQ(done.title, "SAVED 2 GPX FILES");
    ASSERT_EQ(done.files.size(), 2u);
    // The unit's own name is not a name: that file is called after its start.
    std::set<std::string> names;
    // Collected in a set because the order of the files is not what this checks.
    for (const auto& file : done.files) names.insert(file.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Dunes.gpx", "Track 2026-01-02 06.00.gpx"}));
    for (const auto& file : done.files) EXPECT_EQ(tracksRead(file).size(), 1u) << file;

    model.historyKeeper().showSavedGPX();
    ASSERT_EQ(w.desktop.shown.size(), 1u);
    // The desktop is asked once with both files, not once for each file.
    EXPECT_EQ(w.desktop.shown.front().size(), 2);
}

TEST(GPXSave, AFolderThatCannotBeWrittenGivesTheFailureAndNoFile) {
    SaveWorld w;
    const fs::path locked = w.out / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // Root writes into a read-only folder; a folder that is a file stops everyone.
    const bool root = ::geteuid() == 0;
    // The permission bits do not stop root, so root gets a plain file as its target, in which no
    // folder entry can be made. Either way the save has to fail.
    const fs::path target = root ? w.out / "plain file" : locked;
    if (root) std::ofstream(target) << "x";
    w.save(GPXSavePlace::history, false, target);
    ::chmod(locked.c_str(), 0755);
    // A failed save also leaves a result. What marks it as a failure is the missing title, with
    // the reason in the text.
    const auto& done = *w.model().historyKeeper().state().gpxSaveDone;
    EXPECT_FALSE(done.title);
    EXPECT_TRUE(done.files.empty());
    EXPECT_NE(done.text.find("Nothing was saved, and your tracks are untouched."),
              std::string::npos)
        << done.text;
    EXPECT_TRUE(fs::is_empty(locked));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : fs::recursive_directory_iterator(w.out.path()))
        ++files;
    // The locked folder itself counts as 1, and for root the plain file makes 2. Anything above
    // that would be a file left behind by the failed save.
    EXPECT_EQ(files, root ? 2u : 1u);
}

TEST(GPXSave, TheQuestionOpensOnlyWithSomethingToSaveAndClosesOnASecondAsk) {
    SaveWorld w;
    AppModel& model = w.model();
    // History and table open because SaveWorld selects both tracks. The other three have nothing
    // to save: no file of the unit is marked, no trip is open and no place is ticked.
    struct Case {
        GPXSavePlace place;
        bool opens;
    } cases[] = {{GPXSavePlace::history, true},
                 {GPXSavePlace::table, true},
                 {GPXSavePlace::onGPS, false},
                 {GPXSavePlace::trip, false},
                 {GPXSavePlace::places, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.place));
        model.historyKeeper().askToSaveGPX(c.place);
        EXPECT_EQ(model.historyKeeper().state().gpxSaveAsk.has_value(), c.opens);
        if (c.opens) {
            EXPECT_EQ(model.historyKeeper().state().gpxSaveAsk->place, c.place);
            model.historyKeeper().askToSaveGPX(c.place);
            EXPECT_FALSE(model.historyKeeper().state().gpxSaveAsk);
        }
    }
}

TEST(GPXSave, TickedPlacesSaveAsAFileEach) {
    PW_NEED_PEER("gpsbabel");
    SaveWorld w;
    AppModel& model = w.model();
    auto home = kit::Places::make("Home", {-33.98, 25.65}, "flag");
    auto pier = kit::Places::make("Pier", {-33.97, 25.66}, "flag");
    ASSERT_TRUE(home && pier);
    // The places and their ticks are separate: ticks are held by id, so a place that is listed but
    // not ticked would not count as chosen.
    model.drawnMap().edit([&](PlacesState& s) {
        s.places = {*home, *pier};
        s.placesTicked = {home->id, pier->id};
    });
    w.save(GPXSavePlace::places, false, w.out.path());
    const auto& done = *model.historyKeeper().state().gpxSaveDone;
    ASSERT_EQ(done.files.size(), 2u) << done.text;
    const auto read = testkit::gpsbabelToGpx(done.files.front());
    // A place has to come back as a waypoint, not as a track or a route.
    EXPECT_NE(read.out.find("<wpt"), std::string::npos) << read.output();
}

TEST(GPXSave, TickedFilesOfTheUnitSaveAsTheyAre) {
    SaveWorld w;
    AppHarness& world = w.history.world();
    const std::string walk = walkGPX("Garmin DriveSmart 66", "Harbour", utc(2026, 6, 1, 6, 0), 8);
    world.plugMtpCar({{"Harbour.gpx", walk}});
    AppModel& model = w.model();
    // The plugged unit's files become items only after the refresh has settled, and the mark below
    // needs an item's id.
    model.refreshDevice();
    world.settle();
    ASSERT_FALSE(model.items().empty());
    model.unitChanges().setMarked({model.items().front().id});
    ASSERT_EQ(model.historyKeeper().gpxTickedFiles().size(), 1u);
    // With a single file ticked the answer is a file path, even though oneFile is false. The bytes
    // are then read from whatever path the result reports.
    w.save(GPXSavePlace::onGPS, false, w.out / "Harbour.gpx");
    const auto& done = *model.historyKeeper().state().gpxSaveDone;
    ASSERT_EQ(done.files.size(), 1u) << done.text;
    // Opened as binary so that no byte is changed on the way in. The extra brackets round the
    // first iterator keep the next line from being taken for a function declaration.
    std::ifstream in(done.files.front(), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // Equal to the last byte: the unit's file is passed on as it is and not written anew from
    // parsed tracks.
    EXPECT_EQ(saved, walk);
}

TEST(GPXSave, TheOpenTripSavesADayARoute) {
    PW_NEED_PEER("gpsbabel");
    SaveWorld w;
    AppModel& model = w.model();
    using kit::TripStop;
    std::vector<TripStop> stops = {
        TripStop(kit::Uuid::random(), "Gqeberha", {-33.96, 25.60}),
        TripStop(kit::Uuid::random(), "Jeffreys Bay", {-34.05, 24.91}, false, 0, true),
        TripStop(kit::Uuid::random(), "Storms River", {-33.97, 23.88}),
    };
    // Straight legs, as a trip planned without a map has them.
    std::vector<kit::TripLeg> legs;
    // Joins each stop to the next, so three stops give two legs. Writing i + 1 < size() avoids
    // size() - 1, which would wrap round to a huge number for an empty list.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const std::vector<kit::Coordinate> line = {stops[i].coordinate(),
                                                   stops[i + 1].coordinate()};
        legs.emplace_back(stops[i], stops[i + 1], 70000, std::nullopt, line, std::nullopt);
    }
    kit::Trip trip(kit::Uuid::random(), "Garden Route", std::nullopt, 450, stops, legs,
                   std::chrono::system_clock::now());
    // Checked before saving, because the two files expected below stand for the trip's two days.
    ASSERT_EQ(trip.days().size(), 2u);
    // The open trip is named by its id, so the trip has to be in the list as well for the save to
    // find it.
    model.planner().edit([&](PlanState& s) {
        s.trips = {trip};
        s.openTripID = trip.id;
    });
    w.save(GPXSavePlace::trip, false, w.out.path());
    const auto& done = *model.historyKeeper().state().gpxSaveDone;
    ASSERT_EQ(done.files.size(), 2u) << done.text;
    EXPECT_EQ(done.title, "SAVED 2 GPX FILES");
    for (const auto& file : done.files) {
        SCOPED_TRACE(file.string());
        const auto read = testkit::gpsbabelToGpx(file);
        EXPECT_NE(read.out.find("<rte>"), std::string::npos) << read.output();
    }
}

}  // namespace
}  // namespace pathwright::app::test
