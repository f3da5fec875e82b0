// SPDX-License-Identifier: GPL-3.0-or-later
// Thinning against gpsbabel's simplify filter on the same winding track: the largest distance of
// a dropped point from the thinned line should be of the same order for both.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "route/route_builder.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::route_builder {
namespace {

constexpr double metresPerDegree = 111195.0;

// Metres east and north of the first point, flat at this scale.
struct Flat {
    double x = 0, y = 0;
};

Flat flat(const model::Coordinate& at, double lat0) {
    return {at.lon * metresPerDegree * std::cos(lat0 * M_PI / 180.0), at.lat * metresPerDegree};
}

double distanceToSegment(Flat p, Flat a, Flat b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The largest distance of an original point from the kept line, the kept points being found by
// their index among the originals.
double largestError(const std::vector<model::Coordinate>& all,
                    const std::vector<std::size_t>& kept) {
    const double lat0 = all.front().lat;
    double worst = 0;
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        const Flat a = flat(all[kept[k]], lat0), b = flat(all[kept[k + 1]], lat0);
        for (std::size_t i = kept[k] + 1; i < kept[k + 1]; ++i)
            worst = std::max(worst, distanceToSegment(flat(all[i], lat0), a, b));
    }
    return worst;
}

// A road winding through hills: slow bends with smaller wiggles on them, 4000 points over 60 km.
std::vector<model::Coordinate> windingTrack() {
    std::vector<model::Coordinate> points;
    for (int i = 0; i < 4000; ++i) {
        const double t = i / 4000.0;
        points.push_back({46.0 + 0.05 * std::sin(t * 9.0) + 0.004 * std::sin(t * 130.0) +
                              0.0007 * std::sin(t * 701.0),
                          7.0 + 0.8 * t});
    }
    return points;
}

TEST(ThinningAgainstGpsbabel, TheLargestErrorIsOfTheSameOrder) {
    PW_NEED_PEER("gpsbabel");
    const auto all = windingTrack();
    testkit::TempFolder folder("thin");
    const auto input = folder.path() / "winding.gpx";
    const auto output = folder.path() / "simplified.gpx";
    {
        std::ofstream gpx(input);
        gpx.precision(10);
        gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>W</name><trkseg>\n";
        for (const auto& p : all)
            gpx << "<trkpt lat=\"" << p.lat << "\" lon=\"" << p.lon << "\"/>\n";
        gpx << "</trkseg></trk></gpx>\n";
    }
    // Each point is known again by its longitude, as written.
    std::map<std::string, std::size_t> indexOf;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::ostringstream text;
        text.precision(10);
        text << all[i].lon;
        indexOf[text.str()] = i;
    }

    model::Track track{"W", {}};
    for (const auto& p : all) {
        model::TrackPoint point;
        point.coordinate = p;
        track.points.push_back(point);
    }
    for (const std::uint64_t count : {50u, 200u, 1000u}) {
        SCOPED_TRACE(count);
        const auto run = testkit::gpsbabel({"-t", "-i", "gpx", "-f", input.string(), "-x",
                                            "simplify,count=" + std::to_string(count), "-o", "gpx",
                                            "-F", output.string()});
        ASSERT_TRUE(run.ok()) << run.output();
        std::ifstream read(output);
        const std::string written((std::istreambuf_iterator<char>(read)), {});
        std::vector<std::size_t> theirs;
        static const std::regex trkpt(R"re(<trkpt lat="[^"]+" lon="([^"]+)")re");
        for (auto it = std::sregex_iterator(written.begin(), written.end(), trkpt);
             it != std::sregex_iterator(); ++it) {
            // gpsbabel writes fewer digits; find the original by its rounded longitude.
            const double lon = std::stod((*it)[1].str());
            const auto found =
                std::min_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
                    return std::fabs(a.lon - lon) < std::fabs(b.lon - lon);
                });
            theirs.push_back(static_cast<std::size_t>(found - all.begin()));
        }
        ASSERT_EQ(theirs.size(), count);

        const model::Track ours = thinned(track, count);
        ASSERT_EQ(ours.points.size(), count);
        std::vector<std::size_t> kept;
        for (const auto& p : ours.points) {
            std::ostringstream text;
            text.precision(10);
            text << p.coordinate.lon;
            kept.push_back(indexOf.at(text.str()));
        }
        const double ourError = largestError(all, kept);
        const double theirError = largestError(all, theirs);
        RecordProperty("ours_m_" + std::to_string(count), std::to_string(ourError));
        RecordProperty("gpsbabel_m_" + std::to_string(count), std::to_string(theirError));
        EXPECT_GT(theirError, 0);
        EXPECT_LT(ourError, 3 * theirError) << "ours " << ourError << " m, gpsbabel " << theirError;
    }
}

}  // namespace
}  // namespace pathwright::core::route_builder
