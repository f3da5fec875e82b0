// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"
#include "model/json_read.h"
#include "track/track_stats.h"

namespace pathwright::core::track_profile {

/// One point of a resampled line.
struct Sample {
    double km = 0;
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::optional<double> kmh;
    std::optional<double> time;  ///< seconds since 1970
    std::string kmText;
    std::string heightText;
    std::string speedText;
    friend bool operator==(const Sample&, const Sample&) = default;
};

/// One pause: where it began along the line and when it began and ended.
struct Stop {
    double km = 0;
    double start = 0;
    double end = 0;
    friend bool operator==(const Stop&, const Stop&) = default;
};

/// The height and speed profile of one track or planned line (at most 400 samples).
struct Profile {
    std::string name;
    double km = 0;
    std::uint64_t points = 0;
    std::vector<Sample> samples;
    bool heights = false;
    bool times = false;
    std::optional<double> ascentM;
    std::optional<double> descentM;
    std::optional<double> highestM;
    std::optional<double> lowestM;
    std::optional<double> averageKmh;
    std::optional<double> movingKmh;
    std::optional<double> fastestKmh;
    std::optional<double> seconds;
    std::optional<double> stoppedSeconds;
    std::vector<Stop> stops;
    bool approximate = false;  ///< heights estimated from a map's contour lines
    bool noMap = false;        ///< a planned line that no map could give heights for
    friend bool operator==(const Profile&, const Profile&) = default;
};

struct Figure {
    std::string label;
    std::string value;
    std::string unit;
    friend bool operator==(const Figure&, const Figure&) = default;
};

struct KeyLine {
    std::string name;
    std::string text;
    friend bool operator==(const KeyLine&, const KeyLine&) = default;
};

struct Empty {
    std::string title;
    std::string text;
    std::optional<std::string> action;  ///< caption of a button that switches the mode
    friend bool operator==(const Empty&, const Empty&) = default;
};

struct Tick {
    double value = 0;
    std::string label;
    friend bool operator==(const Tick&, const Tick&) = default;
};

/// Everything the graph shows apart from the lines themselves.
struct Band {
    std::string title;
    std::vector<Figure> figures;
    std::vector<KeyLine> key;
    std::optional<Empty> empty;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
    std::optional<std::string> note;
    friend bool operator==(const Band&, const Band&) = default;
};

/// At most this many samples per profile, whatever the length.
inline constexpr std::size_t maxSamples = 400;

/// The profile of one recorded track; clock texts in the local time zone.
Profile profile(std::string name, const std::vector<track_stats::Point>& points);

using ProfilesRead = std::variant<std::vector<Profile>, gpx_read::GpxError>;

/// One profile per track of a GPX file, in file order.
ProfilesRead ofGpx(std::string_view bytes);

/// Where the samples of a line lie: their count, distances and bracketing segments.
struct Placement {
    double km = 0;  ///< sample distance along the line
    std::size_t a = 0;
    std::size_t b = 0;
    double fraction = 0;
};

/// The evenly spaced sample places along a line with these running distances (one per 10 m,
/// 2 to 400; one for a single point or a line of length 0; none for an empty line).
std::vector<Placement> placements(const std::vector<double>& cumulative);

/// Absent figures as null; "noMap" only when true.
model::Json toJson(const Profile& profile);
model::Json toJson(const Band& band);

/// A profile sent back by the app side: the optional numbers may be missing or null,
/// "approximate" and "noMap" read as false when missing, other keys are ignored.
model::Read<Profile> readProfile(const model::Json& value);

}  // namespace pathwright::core::track_profile
