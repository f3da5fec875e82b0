// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/map_reader.h"

namespace pathwright::bridge::maps {

/// The planning-map store's questions answered by the road map reader.
class RoadMapReader : public core::maps::MapReader {
  public:
    std::optional<std::string> openError(const std::filesystem::path& path) const override;
    core::img::MapRefusal refusal(const std::filesystem::path& path) const override;

    /// The one reader, stateless.
    static const RoadMapReader& shared();
};

}  // namespace pathwright::bridge::maps
