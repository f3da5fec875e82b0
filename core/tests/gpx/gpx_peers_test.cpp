// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gpx/gpx_read.h"
#include "gpx/gpx_write.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::gpx_write {
namespace {

using model::RoutePointKind;

using testkit::PeerRun;

// Checks written GPX against two outside programs: xmllint must accept the file, and gpsbabel must
// find the same positions in it as the project's own reader. One text from gpxWithTracks is both
// saved in the temporary folder for the programs and handed straight to gpx_read::read. Both sides
// are brought to "lat,lon" strings, so rows compare as text, once each for waypoints, routes and
// tracks.
class GpxPeers : public ::testing::Test {
  protected:
    std::string write(const std::string& text) {
        const std::string path = folder_ + "/out.gpx";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    testkit::TempFolder temp_{"pw-gpx"};
    // Initialised from temp_, so it must stay declared after it.
    const std::string folder_ = temp_.string();
};

// Cuts the second and third columns out of each row as one string: in "1,47.123456,8.654321,Name"
// the commas are at 1, 11 and 20, so 18 characters from index 2 are taken. Commas in a name
// further right do no harm.
std::vector<std::string> csvPositions(const std::string& csv) {
    std::vector<std::string> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::size_t a = line.find(',');
        const std::size_t b = line.find(',', a + 1);
        const std::size_t c = line.find(',', b + 1);
        rows.push_back(line.substr(a + 1, (c == std::string::npos ? line.size() : c) - a - 1));
    }
    return rows;
}

TEST_F(GpxPeers, GpsbabelAndXmllintAcceptWhatWeWrite) {
    PW_NEED_PEER("xmllint");
    PW_NEED_PEER("gpsbabel");
    // The second name is built with its length, 10, so the literal's closing zero byte counts as
    // one more control character. The literal is split because \x1F would otherwise take in the c
    // of "char".
    std::vector<model::Waypoint> waypoints = {
        {{47.123456, 8.654321}, "Caf\xC3\xA9 & <Bar>", std::string("It's \"open\""), std::nullopt},
        {{-33.9, 151.2},
         std::string("ctl\x01\x1F"
                     "char",
                     10),
         std::nullopt,
         std::string("Flag, Red")},
    };
    std::vector<model::Route> routes = {
        {"Day \xE2\x80\x93 1",
         {{{46.1, 7.1}, "Start", RoutePointKind::via, {}},
          {{46.2, 7.2}, "", RoutePointKind::shaping, {}},
          {{46.3, 7.3}, "End\xEF\xBF\xBE", RoutePointKind::via, {}}},
         true},
    };
    model::Track track{"Ride", {}};
    for (int i = 0; i < 250; ++i) {
        track.points.push_back(
            {{45 + i * 0.0001234567, -3 - i * 0.0007654321}, std::nullopt, std::nullopt});
    }
    const std::string text =
        gpxWithTracks(routes, waypoints, {track}, model::Instant{1714557600, 0});
    const std::string path = write(text);

    const PeerRun lint = testkit::xmllint(path);
    EXPECT_EQ(lint.status, 0) << lint.output();

    const PeerRun wpt = testkit::gpsbabel({"-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"});
    const PeerRun rte =
        testkit::gpsbabel({"-r", "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"});
    const PeerRun trk =
        testkit::gpsbabel({"-t", "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(wpt.status, 0) << wpt.output();
    ASSERT_EQ(rte.status, 0) << rte.output();
    ASSERT_EQ(trk.status, 0) << trk.output();

    const auto ours = gpx_read::read(text);
    ASSERT_TRUE(ours);
    // An ASSERT in a lambda leaves only the lambda, which is enough to keep the loop within both
    // lists.
    const auto expectSame = [](const std::vector<std::string>& peer,
                               const std::vector<std::string>& mine) {
        ASSERT_EQ(peer.size(), mine.size());
        for (std::size_t i = 0; i < peer.size(); ++i) EXPECT_EQ(peer[i], mine[i]) << "row " << i;
    };
    std::vector<std::string> mine;
    for (const auto& w : ours.file->waypoints)
        mine.push_back(fixed6(w.coordinate.lat) + "," + fixed6(w.coordinate.lon));
    expectSame(csvPositions(wpt.out), mine);
    mine.clear();
    for (const auto& p : ours.file->routes.at(0).points) {
        mine.push_back(fixed6(p.coordinate.lat) + "," + fixed6(p.coordinate.lon));
    }
    expectSame(csvPositions(rte.out), mine);
    mine.clear();
    for (const auto& p : ours.file->tracks.at(0).points) {
        mine.push_back(fixed6(p.coordinate.lat) + "," + fixed6(p.coordinate.lon));
    }
    expectSame(csvPositions(trk.out), mine);
    // The comparisons show only that both readers agree; this fixes the count itself.
    EXPECT_EQ(ours.file->tracks[0].points.size(), 250u);
    EXPECT_EQ(ours.file->waypoints[1].name, "ctlchar");
}

}  // namespace
}  // namespace pathwright::core::gpx_write
