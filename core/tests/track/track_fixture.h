// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/epoch_seconds.h"
#include "track/track_stats.h"

namespace pathwright::core::track_fixture {

/// 2024-05-01T08:00:00Z, the start of every fixture's clock.
inline constexpr std::int64_t base = 1714550400;

/// One hand-made point: position in degrees, height, and seconds after `base`.
struct P {
    P(double latitude, double longitude, std::optional<double> height = std::nullopt,
      std::optional<double> seconds = std::nullopt)
        : lat(latitude), lon(longitude), ele(height), at(seconds) {}
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::optional<double> at;
};

inline std::string timeText(double at) {
    const auto whole = static_cast<std::int64_t>(at);
    const auto milliseconds = static_cast<int>((at - static_cast<double>(whole)) * 1000 + 0.5);
    std::string text = model::epoch_seconds::utcText({base + whole, 0});
    if (milliseconds) text.insert(text.size() - 1, fmt::format(".{:03}", milliseconds));
    return text;
}

/// One GPX file with a "trk" per list of points.
inline std::string gpx(const std::vector<std::vector<P>>& tracks,
                       const std::string& name = "Ride") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const auto& points : tracks) {
        text += "<trk><name>" + name + "</name><trkseg>\n";
        for (const P& p : points) {
            text += fmt::format("<trkpt lat=\"{}\" lon=\"{}\">", p.lat, p.lon);
            if (p.ele) text += fmt::format("<ele>{}</ele>", *p.ele);
            if (p.at) text += "<time>" + timeText(*p.at) + "</time>";
            text += "</trkpt>\n";
        }
        text += "</trkseg></trk>\n";
    }
    return text + "</gpx>\n";
}

/// The points as the figures take them.
inline std::vector<track_stats::Point> points(const std::vector<P>& ps) {
    std::vector<track_stats::Point> out;
    for (const P& p : ps) {
        std::optional<model::Instant> time;
        if (p.at) {
            const auto whole = static_cast<std::int64_t>(*p.at);
            time = model::Instant{
                base + whole,
                static_cast<std::uint32_t>((*p.at - static_cast<double>(whole)) * 1000 + 0.5) *
                    1'000'000u};
        }
        out.push_back({p.ele, p.lat, p.lon, time});
    }
    return out;
}

/// Degrees of longitude on the equator for a distance in metres.
inline double eastOf(double metres) { return metres / 111195.0802335329; }

/// Sets TZ for the test's life; local clocks read two hours ahead of UTC.
class FixedZone {
  public:
    explicit FixedZone(const char* zone = "PWT-2") {
        if (const char* old = std::getenv("TZ")) before_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FixedZone() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FixedZone(const FixedZone&) = delete;
    FixedZone& operator=(const FixedZone&) = delete;

  private:
    std::optional<std::string> before_;
};

}  // namespace pathwright::core::track_fixture
