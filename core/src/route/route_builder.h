#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/track_model.h"

namespace pathwright::core::route_builder {

/// The points with consecutive repeats of a position merged; a merged name goes to the kept point
/// when it has none.
std::vector<model::TrackPoint> withoutRepeats(const std::vector<model::TrackPoint>& points);

/// The track with at most max(maxPoints, 2) points: its ends, its named points, then the points
/// that shape the line most, in their order along the track.
model::Track thinned(const model::Track& track, std::uint64_t maxPoints);

/// The track under `name`, without unusable and repeated points, thinned to `maxPoints`;
/// none when fewer than two usable points remain.
std::optional<model::Track> trackToFollowWithin(const model::Track& track, std::string_view name,
                                                std::uint64_t maxPoints);

}  // namespace pathwright::core::route_builder
