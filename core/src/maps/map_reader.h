// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "img/map_refusal.h"

namespace pathwright::core::maps {

/// What the planner's library of maps asks of the map reader, which lives above the core; the
/// C interface fills it with the road map reader.
class MapReader {
  public:
    virtual ~MapReader() = default;
    /// Opens the map as the planner routes on it and lets it go again: none when it opens,
    /// otherwise the reader's text.
    virtual std::optional<std::string> openError(const std::filesystem::path& path) const = 0;
    /// Why the planner cannot use the map at all (Garmin's newer NT format, or locked).
    virtual img::MapRefusal refusal(const std::filesystem::path& path) const = 0;
};

}  // namespace pathwright::core::maps
