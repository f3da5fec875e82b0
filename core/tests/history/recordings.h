// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "history/index_file.h"
#include "history/track_history.h"
#include "model/epoch_seconds.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::history::testing {

/// One recorded point: position and, when it has one, its time in seconds since 1970.
struct Point {
    double lat;
    double lon;
    std::optional<std::int64_t> time;
};

inline constexpr std::int64_t may1 = 1714550400;  // 2024-05-01T08:00:00Z

/// A walk north from (46, 7): `count` points `step` seconds and about 11 m apart.
inline std::vector<Point> walk(std::int64_t from, int count, std::int64_t step = 10,
                               double lat = 46.0) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) points.push_back({lat + i * 0.0001, 7.0, from + i * step});
    return points;
}

inline std::string timeText(std::int64_t seconds) {
    return model::epoch_seconds::utcText(model::Instant{seconds, 0});
}

/// A unit's file: one track of one segment per list of points, written as a unit writes it, with
/// a namespaced extension on each point so that copies must keep their declarations.
inline std::string recording(const std::string& name,
                             const std::vector<std::vector<Point>>& tracks) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"eTrex\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n";
    for (const auto& points : tracks) {
        text += "<trk><name>" + name + "</name><trkseg>\n";
        for (const Point& p : points) {
            text += fmt::format("<trkpt lat=\"{}\" lon=\"{}\">", p.lat, p.lon);
            if (p.time) text += "<time>" + timeText(*p.time) + "</time>";
            text +=
                "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
                "</gpxtpx:TrackPointExtension></extensions></trkpt>\n";
        }
        text += "</trkseg></trk>\n";
    }
    return text + "</gpx>\n";
}

inline std::string recording(const std::string& name, const std::vector<Point>& points) {
    return recording(name, std::vector<std::vector<Point>>{points});
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline Instant at(std::int64_t seconds) { return Instant{seconds, 0}; }

/// A fresh temporary folder with the history in "Tracks" below it; local time is UTC.
class HistoryFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    /// The names in the folder, sorted.
    std::vector<std::string> names(const std::filesystem::path& folder) const {
        std::vector<std::string> list;
        std::error_code ignored;
        for (const auto& item : std::filesystem::directory_iterator(folder, ignored))
            list.push_back(item.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    }

    Index storedIndex(const std::filesystem::path& folder) const {
        auto read = readIndex(readFile(folder / "history.json"));
        if (auto* reason = std::get_if<std::string>(&read)) ADD_FAILURE() << *reason;
        auto* index = std::get_if<Index>(&read);
        return index ? *index : Index{};
    }

    testkit::TempFolder temp_{"pw-history"};
    const std::filesystem::path root_ = temp_.path();
    const std::filesystem::path tracks_ = root_ / "Tracks";
};

}  // namespace pathwright::core::history::testing
