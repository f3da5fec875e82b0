// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/epoch_seconds.h"
#include "model/track_model.h"

namespace pathwright::core::fit {

/// The bytes of a FIT course file along `points`, with times invented at `speedKmh` from `start`;
/// nothing when there are fewer than 2 points. `heights` count only with one per point.
std::optional<std::vector<std::uint8_t>> course(std::string_view name,
                                                const std::vector<model::Coordinate>& points,
                                                const std::optional<std::vector<double>>& heights,
                                                std::uint8_t sport, model::Instant start,
                                                double speedKmh);

/// The file name a course of this name is stored under on a watch.
std::string courseFileName(std::string_view name);

/// Degrees as FIT semicircles, rounded and kept within -2147483647 ... 2147483646, off FIT's
/// invalid value; not a number gives 0.
std::int32_t semicircles(double degrees);

}  // namespace pathwright::core::fit
