// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/codec.h"
#include "support/iso_time.h"

namespace pathwright::kit {

/// The figures of one track of a GPX file, as the core's track.stats works them out.
struct TrackFigures {
    std::string name;
    std::int64_t points = 0;
    std::optional<SystemTime> start;
    std::optional<SystemTime> end;
    std::optional<double> seconds;
    std::optional<double> movingSeconds;
    double km = 0;
    std::optional<double> ascentM;
    std::optional<double> descentM;
    std::optional<double> areaKm2;

    /// The whole length over the whole duration; none without a duration above 0.
    std::optional<double> speedKmh() const;
    /// The whole length over the moving time; none without a moving time above 0.
    std::optional<double> movingSpeedKmh() const;

    /// The figures of every track of the file; none when the core fails (logged).
    static std::optional<std::vector<TrackFigures>> of(const std::filesystem::path& file);
    /// The same of a file's bytes already read.
    static std::optional<std::vector<TrackFigures>> of(std::span<const std::uint8_t> bytes);

    /// "1 h 02" for 3725 seconds; an en dash for none.
    static std::string hours(std::optional<double> seconds);

    friend bool operator==(const TrackFigures&, const TrackFigures&) = default;
};

template <>
struct Codec<TrackFigures> {
    static Json encode(const TrackFigures& figures);
    static TrackFigures decode(const Json& value);
};

}  // namespace pathwright::kit
