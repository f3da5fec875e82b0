// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "../state/app_harness.h"
#include "history/track_history.h"
#include "scripted/snapshot.h"
#include "state/history/history_keeper.h"
#include "support/iso_time.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

// The walks' dates are local: each test picks the zone it means and puts the earlier one back.
class TimeZone {
  public:
    // The earlier value is copied into a string before setenv, which may invalidate the pointer
    // getenv gave. tzset is needed because localtime_r need not reread TZ by itself. The zone
    // belongs to the whole process, so it must be set before the walks are made or their times are
    // read.
    explicit TimeZone(const char* zone) {
        if (const char* now = std::getenv("TZ")) earlier_ = now;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was unset is removed again rather than set to an empty string, which would
    // be a different state for whatever runs next.
    ~TimeZone() {
        if (earlier_)
            ::setenv("TZ", earlier_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> earlier_;
};

// Read in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which then shows up as a mismatch in the test.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(PW_SOURCE_DIR) + "/app/tests/scripted/fixtures/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each match. Callers pass the opening of a tag, so closing
// tags are not counted.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The minutes of each walk, in row order.
std::vector<int> minutes() {
    // Fifteen fixed lengths and two for each of twelve months make the 39 walks. Month 1 adds 53
    // and 41, month 12 adds 86 and 52. The order matters, since the tests pair these with the
    // walks by index.
    std::vector<int> all{67, 62, 41, 75, 48, 90, 55, 38, 66, 104, 52, 60, 45, 84, 50};
    for (int m = 1; m <= 12; ++m) {
        all.push_back(50 + 3 * m);
        all.push_back(40 + m);
    }
    return all;
}

TEST(SampleWalks, ThirtyNineLoopsWithTheirSourcesHeightsAndStops) {
    TimeZone zone("UTC");
    const auto walks = Snapshot::sampleWalks();
    ASSERT_EQ(walks.size(), 39u);
    const auto lengths = minutes();
    for (std::size_t k = 0; k < walks.size(); ++k) {
        SCOPED_TRACE("walk " + std::to_string(k));
        const std::string& gpx = walks[k].gpx;
        EXPECT_EQ(walks[k].source, k % 4 == 3 ? "BaseCamp export.gpx" : "Oregon 300");
        const int points = count(gpx, "<trkpt ");
        // Points are 30 seconds apart, two to the minute: the first walk's 67 minutes give 134
        // points.
        EXPECT_EQ(points, 2 * lengths[k]);
        // Only the first walk is without heights; in the others each point has one.
        EXPECT_EQ(count(gpx, "<ele>"), k == 0 ? 0 : points);
        EXPECT_EQ(count(gpx, "<name>Active Log</name>"), 1);
        // The stop halfway: 15 minutes more than the 30 seconds between points.
        std::smatch m;
        std::vector<kit::SystemTime> times;
        const std::regex time("<time>([^<]+)</time>");
        for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), time);
             it != std::sregex_iterator(); ++it)
            times.push_back(*kit::parseIso((*it)[1].str()));
        // A stop shows as one step of 900 + 30 = 930 seconds, and each other step must be exactly
        // 30. Walks 1, 6, 11 and so on have one stop, the rest none.
        int gaps = 0;
        for (std::size_t i = 1; i < times.size(); ++i)
            if (times[i] - times[i - 1] == std::chrono::seconds(930))
                ++gaps;
            else
                EXPECT_EQ(times[i] - times[i - 1], std::chrono::seconds(30)) << "point " << i;
        EXPECT_EQ(gaps, k % 5 == 1 ? 1 : 0);
    }
}

// The zone is fixed first because the walks start at local times but are written in UTC; under
// another zone the same walks would have other bytes.
TEST(SampleWalks, TheFirstTwoAreTheseBytes) {
    TimeZone zone("UTC");
    const auto walks = Snapshot::sampleWalks();
    ASSERT_GE(walks.size(), 2u);
    EXPECT_EQ(walks[0].gpx, fixture("walk_0_utc.gpx"));
    EXPECT_EQ(walks[1].gpx, fixture("walk_1_utc.gpx"));
}

TEST(SampleWalks, EveryWalkStartsAtTenPastItsHourInTheLocalZone) {
    for (const char* name : {"UTC", "Africa/Johannesburg"}) {
        SCOPED_TRACE(name);
        TimeZone zone(name);
        for (const auto& walk : Snapshot::sampleWalks()) {
            const auto at = walk.gpx.find("<time>");
            ASSERT_NE(at, std::string::npos);
            // Six characters step over the tag itself, and the next 20 are a stamp of the form
            // 2025-01-05T08:10:00Z, whose last character, at offset 19, is the Z checked below.
            const auto start = kit::parseIso(walk.gpx.substr(at + 6, 20));
            ASSERT_TRUE(start);
            const std::time_t seconds = std::chrono::system_clock::to_time_t(*start);
            std::tm local{};
            ::localtime_r(&seconds, &local);
            EXPECT_EQ(local.tm_min, 10);
            EXPECT_EQ(local.tm_sec, 0);
            // The files themselves are in UTC.
            EXPECT_EQ(walk.gpx[at + 6 + 19], 'Z');
        }
    }
}

TEST(SampleWalks, GpsbabelAndXmllintReadEachWalkAsOneTrack) {
    PW_NEED_PEER("gpsbabel");
    PW_NEED_PEER("xmllint");
    TimeZone zone("UTC");
    testkit::TempFolder folder("walks", std::filesystem::temp_directory_path());
    const auto walks = Snapshot::sampleWalks();
    const auto lengths = minutes();
    for (std::size_t k = 0; k < walks.size(); ++k) {
        SCOPED_TRACE("walk " + std::to_string(k));
        const auto file = folder.path() / ("walk" + std::to_string(k) + ".gpx");
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before the two programs open it.
        std::ofstream(file, std::ios::binary) << walks[k].gpx;
        const auto lint = testkit::xmllint(file);
        EXPECT_TRUE(lint.ok()) << lint.output();
        const auto read = testkit::gpsbabelToGpx(file);
        ASSERT_TRUE(read.ok()) << read.output();
        EXPECT_EQ(count(read.out, "<trk>"), 1);
        // Comparing the count after gpsbabel has rewritten the file shows that no point was lost
        // or merged, also across a stop.
        EXPECT_EQ(count(read.out, "<trkpt "), 2 * lengths[k]);
    }
}

// Gives the date in the zone now in force, so callers must hold a TimeZone. The ten characters and
// the closing null fit the buffer.
std::string day(kit::SystemTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST(SampleHistory, KeepsEveryWalkAsOneEntryWithItsFiguresAndTwoGroups) {
    TimeZone zone("Africa/Johannesburg");
    AppHarness world;
    AppModel& model = world.model(false);
    std::map<std::string, kit::TrackFigures> figures;
    // The hook is shared by the whole process and captures a local by reference, so it is cleared
    // straight after the call, before that local can go out of scope.
    Snapshot::features().keepFigures = [&](AppModel&, const auto& given) { figures = given; };
    Snapshot::sampleHistory(model);
    Snapshot::features().keepFigures = nullptr;

    const auto& entries = model.historyKeeper().state().history;
    // The 15-minute stops stay inside their walks: one entry per walk.
    ASSERT_EQ(entries.size(), 39u);
    int baseCamp = 0;
    for (const auto& e : entries) {
        EXPECT_EQ(e.name, "Active Log");
        if (e.source == "BaseCamp export.gpx") ++baseCamp;
        ASSERT_TRUE(figures.contains(e.id)) << e.id;
        EXPECT_EQ(figures[e.id].points, e.points);
    }
    // Every fourth walk, indices 3, 7 and on to 35, comes from this source: nine of the 39.
    EXPECT_EQ(baseCamp, 9);
    ASSERT_TRUE(model.historyKeeper().trackHistory());
    EXPECT_TRUE(model.historyKeeper().trackHistory()->directory().filename().string().starts_with(
        "pathwright-snapshot-history-"));

    // Dates are gathered in the order of each group's members, so the lists below check order as
    // well as membership. An id that matches no entry adds nothing and leaves its list short.
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& g : model.historyKeeper().state().historyGroups)
        for (const auto& id : g.members)
            for (const auto& e : entries)
                if (e.id == id) groups[g.name].push_back(day(e.start));
    EXPECT_EQ(groups["Cape Recife"],
              (std::vector<std::string>{"2025-01-05", "2025-01-18", "2025-02-06", "2025-02-18"}));
    EXPECT_EQ(groups["Humewood loops"],
              (std::vector<std::string>{"2025-06-10", "2025-06-18", "2025-07-11", "2025-07-18",
                                        "2025-08-12", "2025-08-18", "2025-09-13", "2025-09-18",
                                        "2025-10-14"}));
    // Counted in the model's own state, because looking up a missing name in the map above would
    // add it there.
    ASSERT_EQ(model.historyKeeper().state().historyGroups.size(), 2u);
    EXPECT_EQ(model.historyKeeper().state().historyGroups.front().name, "Cape Recife");

    // A second call lays a second history beside the first.
    const auto first = model.historyKeeper().trackHistory()->directory();
    Snapshot::sampleHistory(model);
    EXPECT_NE(model.historyKeeper().trackHistory()->directory(), first);
    // Still 39, not 78: the model now shows the second history alone.
    EXPECT_EQ(model.historyKeeper().state().history.size(), 39u);
}

}  // namespace
}  // namespace pathwright::app::test
