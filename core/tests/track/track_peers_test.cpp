// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testkit/temp_folder.h"
#include "track/track_stats.h"
#include "track_fixture.h"

namespace pathwright::core::track_stats {
namespace {

using track_fixture::P;

// gpxpy's reading of a file: per track its length in metres, its first and its last time.
std::vector<std::string> gpxpyReading(const std::string& path) {
    // The script prints one line per track. Error output is joined to it by 2>&1, so when Python
    // fails its message becomes the lines returned, and the test shows the first of them when the
    // counts differ.
    const std::string command =
        "/usr/bin/python3 -c \"import sys, gpxpy\n"
        "g = gpxpy.parse(open(sys.argv[1]))\n"
        "for t in g.tracks:\n"
        "    b = t.get_time_bounds()\n"
        "    print(t.length_2d(), b.start_time.strftime('%Y-%m-%dT%H:%M:%SZ'),"
        " b.end_time.strftime('%Y-%m-%dT%H:%M:%SZ'))\" '" +
        path + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // A command that cannot be started gives no lines, which the caller sees as a wrong number of
    // tracks.
    if (!pipe) return lines;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TrackStatsPeers, DistanceAndTimesAgreeWithGpxpy) {
    ASSERT_EQ(system("/usr/bin/python3 -c 'import gpxpy' 2>/dev/null"), 0)
        << "python3-gpxpy is missing; scripts/setup installs it";
    // The ride swings east and jumps back every 17 points in the north; the walk runs south-east
    // in the southern hemisphere, starts 1000 s later and has no heights. All times are whole
    // seconds, because the texts compared below have no fractions.
    std::vector<P> ride, walk;
    for (int i = 0; i < 200; ++i) {
        ride.push_back({47.0 + 0.0003 * i, 8.0 + 0.0004 * (i % 17), 400.0 + i, 5.0 * i});
        walk.push_back({-33.9 - 0.00005 * i, 151.2 + 0.0001 * i, {}, 1000.0 + 30 * i});
    }
    const std::string file = track_fixture::gpx({ride, walk});
    const testkit::TempFolder temp("pw-figures");
    const std::string pattern = (temp / "tracks.gpx").string();
    testkit::writeFile(pattern, file);
    const auto lines = gpxpyReading(pattern);

    // Our side reads the same bytes from memory that gpxpy read from the file.
    const auto read = ofGpx(file);
    ASSERT_TRUE(std::holds_alternative<std::vector<TrackStats>>(read));
    const auto& stats = std::get<std::vector<TrackStats>>(read);
    // The counts must agree before the loop, which takes the line of a track by its index.
    ASSERT_EQ(lines.size(), stats.size()) << (lines.empty() ? "" : lines[0]);
    for (std::size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::istringstream in(lines[i]);
        double metres = 0;
        std::string start, end;
        in >> metres >> start >> end;
        // gpxpy measures on a slightly larger earth, with a flat formula for short steps.
        EXPECT_NEAR(stats[i].km * 1000, metres, metres * 0.005);
        // Both sides write UTC to the second, so start and end can be compared as text.
        EXPECT_EQ(toJson(stats[i])["start"], start);
        EXPECT_EQ(toJson(stats[i])["end"], end);
    }
}

}  // namespace
}  // namespace pathwright::core::track_stats
