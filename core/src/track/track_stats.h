// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"
#include "model/epoch_seconds.h"
#include "model/json_text.h"

namespace pathwright::core::track_stats {

/// One track point as the figures need it.
struct Point {
    std::optional<double> elevation;  ///< metres; only finite values
    double latitude = 0;
    double longitude = 0;
    std::optional<model::Instant> time;
};

struct Track {
    std::string name;
    std::vector<Point> points;
};

/// The figures of one track; absent where they cannot be worked out.
struct TrackStats {
    std::string name;
    std::uint64_t points = 0;
    std::optional<model::Instant> start;  ///< earliest time of any point
    std::optional<model::Instant> end;    ///< latest time of any point
    std::optional<double> seconds;
    std::optional<double> movingSeconds;
    double km = 0;
    std::optional<double> ascentM;
    std::optional<double> descentM;
    std::optional<double> areaKm2;
};

using TracksRead = std::variant<std::vector<Track>, gpx_read::GpxError>;
using StatsRead = std::variant<std::vector<TrackStats>, gpx_read::GpxError>;

/// Every "trk" of a GPX file with its readable points; decoding, XML and not-GPX failures.
TracksRead tracksOfGpx(std::string_view bytes);

/// The figures of one track; never fails.
TrackStats stats(std::string name, const std::vector<Point>& points);

/// tracksOfGpx, then stats of each track in file order.
StatsRead ofGpx(std::string_view bytes);

/// The answer object of one track: all ten keys, absent figures as null.
model::Json toJson(const TrackStats& stats);

/// Time from a to b in whole milliseconds, as seconds.
double secondsBetween(const model::Instant& a, const model::Instant& b);

/// A climb counter with a 3 m hysteresis: (ascent, descent) over heights in order.
std::pair<double, double> climb(const std::vector<double>& heights);

}  // namespace pathwright::core::track_stats
