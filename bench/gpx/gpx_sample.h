// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recorded-track GPX file of a given number of points (about 105 bytes each): elevation, time
// a heart-rate extension on every tenth point (or every `heartRateEvery`-th), a name on every
// hundredth, segments of 10000 points.
#include <cstdio>
#include <random>
#include <string>

namespace pathwright::bench {

inline std::string sampleGpx(int points, int heartRateEvery = 10) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> step(-0.0002, 0.0002);
    std::string out;
    out.reserve(static_cast<std::size_t>(points) * (110 + 1000 / heartRateEvery) + 1024);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\""
        " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
        " <trk><name>Long ride</name>\n  <trkseg>\n";
    double lat = 47.1, lon = 8.2;
    long long time = 1714557600;
    char line[256];
    for (int i = 0; i < points; ++i) {
        if (i > 0 && i % 10000 == 0) out += "  </trkseg>\n  <trkseg>\n";
        lat += step(random);
        lon += step(random);
        ++time;
        const long long day = time / 86400, second = time % 86400;
        std::snprintf(
            line, sizeof line,
            "   <trkpt lat=\"%.7f\" "
            "lon=\"%.7f\"><ele>%.1f</ele><time>2024-05-%02lldT%02lld:%02lld:%02lldZ</time>",
            lat, lon, 400 + (i % 300) * 0.5, 1 + (day - 19844) % 28, second / 3600,
            second / 60 % 60, second % 60);
        out += line;
        if (i % 100 == 0) out += "<name>P" + std::to_string(i) + "</name>";
        if (i % heartRateEvery == 0) {
            out +=
                "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
                "</gpxtpx:TrackPointExtension></extensions>";
        }
        out += "</trkpt>\n";
    }
    out += "  </trkseg>\n </trk>\n</gpx>\n";
    return out;
}

}  // namespace pathwright::bench
