// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit_error.h"

namespace pathwright::core::fit {

using UtcSeconds = std::chrono::sys_seconds;

/// A recorded activity as the GPX of it needs it.
struct Activity {
    struct Point {
        double lat = 0;
        double lon = 0;
        std::optional<double> heightMetres;
        std::optional<UtcSeconds> time;
    };
    std::optional<std::int64_t> sport;
    std::string name;  // the track's name and its type
    std::vector<Point> points;
    std::optional<UtcSeconds> start;
};

/// Where a long GPX text goes as it is written, in pieces of some kilobytes.
class TextSink {
  public:
    /// Called once before the first piece, with about how long the whole text will be.
    virtual void expect(std::size_t bytes) = 0;
    virtual void append(std::string_view piece) = 0;

  protected:
    ~TextSink() = default;
};

/// The text with &, <, > and " written as XML entities.
std::string escape(std::string_view text);

/// The display name of a FIT sport number; "Activity" for none or one we do not name.
std::string sportName(std::optional<std::int64_t> sport);

/// A course file as a GPX track; nothing when it is not a course or has fewer than 2 positions.
Result<std::optional<std::string>> courseGpx(std::span<const std::uint8_t> bytes);

/// The recorded activity; nothing when it is not an activity or has fewer than 2 positions.
Result<std::optional<Activity>> activity(std::span<const std::uint8_t> bytes);

/// The activity as a GPX track with heights and times.
Result<std::optional<std::string>> activityGpx(std::span<const std::uint8_t> bytes,
                                               std::string_view creator);

/// courseGpx and activityGpx handing their text to `sink` as it is written; false, with nothing
/// written, where they give nothing.
Result<bool> courseGpx(std::span<const std::uint8_t> bytes, TextSink& sink);
Result<bool> activityGpx(std::span<const std::uint8_t> bytes, std::string_view creator,
                         TextSink& sink);

}  // namespace pathwright::core::fit
