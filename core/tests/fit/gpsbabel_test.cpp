// SPDX-License-Identifier: GPL-3.0-or-later
// gpsbabel as the peer: it reads the courses we write, and writes FIT files our reader reads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "fit/course.h"
#include "fit/reader_gpx.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::fit {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using testkit::PeerRun;

// These tests check our FIT code against gpsbabel in both directions: one has the tool turn a
// course from our writer into GPX, the other has it turn GPX into FIT for our reader. Files pass
// between the two sides through the fixture's temporary folder, and positions are compared after
// trkpts has taken them from GPX text. The tool's exit status is checked before its output is
// used.
class GpsbabelPeer : public ::testing::Test {
  protected:
    void SetUp() override { PW_NEED_PEER("gpsbabel"); }

    fs::path write(const std::string& name, const std::string& bytes) {
        testkit::writeFile(dir_ / name, bytes);
        return dir_ / name;
    }
    static std::string read(const fs::path& path) { return testkit::readFile(path); }
    static PeerRun gpsbabel(const std::vector<std::string>& arguments) {
        return testkit::gpsbabel(arguments);
    }
    testkit::TempFolder temp_{"pw-fit-peer"};
    // Must stay declared after temp_, because members are initialised in declaration order and
    // this one reads temp_.path().
    const fs::path dir_ = temp_.path();
};

std::vector<model::Coordinate> trkpts(const std::string& gpx) {
    // The pattern itself holds a parenthesis followed by a quote, which would end a plain raw
    // string, hence the re delimiter. It matches only when lat comes directly before lon.
    static const std::regex point(R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)")re");
    std::vector<model::Coordinate> out;
    for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), point);
         it != std::sregex_iterator(); ++it) {
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    }
    return out;
}

TEST_F(GpsbabelPeer, ReadsTheCoursesWeWrite) {
    std::vector<model::Coordinate> line;
    for (int i = 0; i < 200; ++i) {
        line.push_back({46.5 + 0.0013 * i + 1e-7 * (i % 7), -121.75 + 0.0021 * std::sin(i * 0.1)});
    }
    // Close to the limits of both ranges, with signs opposite to those of the other points.
    line.push_back({-89.9999999, 179.9999});
    const auto file =
        course("Ridge & Loop", line, std::nullopt, 0, model::Instant{1700000000, 0}, 10);
    ASSERT_TRUE(file);
    const fs::path path = write("c.fit", std::string(file->begin(), file->end()));
    const PeerRun run = gpsbabel({"-i", "garmin_fit", "-f", path, "-o", "gpx", "-F", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A warning can come with exit status 0, so the error output must be empty too.
    EXPECT_EQ(run.err, "") << "no complaint about the file";
    const auto points = trkpts(run.out);
    ASSERT_EQ(points.size(), line.size()) << run.out.substr(0, 2000);
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        // FIT stores positions in steps of 180 / 2^31 degrees, about 8.4e-8, so an exact match
        // cannot be expected.
        EXPECT_NEAR(points[i].lat, line[i].lat, 1e-7);
        EXPECT_NEAR(points[i].lon, line[i].lon, 1e-7);
    }
}

TEST_F(GpsbabelPeer, ItsFitFilesReadThroughOurReader) {
    const std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<trk><name>Lakeside</name><trkseg>\n"
        "<trkpt lat=\"47.1234567\" "
        "lon=\"8.7654321\"><ele>400</ele><time>2024-05-01T10:00:00Z</time></trkpt>\n"
        "<trkpt lat=\"47.1244567\" "
        "lon=\"8.7664321\"><ele>410</ele><time>2024-05-01T10:01:00Z</time></trkpt>\n"
        "<trkpt lat=\"-47.1254567\" "
        "lon=\"-8.7674321\"><ele>420</ele><time>2024-05-01T10:02:00Z</time></trkpt>\n"
        "</trkseg></trk></gpx>\n";
    const fs::path in = write("in.gpx", gpx);
    const fs::path out = dir_ / "out.fit";
    const PeerRun run = gpsbabel({"-i", "gpx", "-f", in, "-o", "garmin_fit", "-F", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = read(out);
    auto got = courseGpx(Bytes(bytes.begin(), bytes.end()));
    // Two layers to check: the call may fail, or succeed and hold no GPX.
    ASSERT_TRUE(got.hasValue()) << got.error().text();
    ASSERT_TRUE(got.value());
    EXPECT_NE(got.value()->find("<name>Lakeside</name>"), std::string::npos) << *got.value();
    const auto points = trkpts(*got.value());
    // The input goes through the same parser, so both lists hold doubles read in the same way.
    const auto expected = trkpts(gpx);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].lat, expected[i].lat, 1e-7);
        EXPECT_NEAR(points[i].lon, expected[i].lon, 1e-7);
    }
}

}  // namespace
}  // namespace pathwright::core::fit
