// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "call/handles.h"
#include "call/request.h"
#include "model/track_model.h"

namespace pathwright::bridge::gpx {

/// The tracks a gpx.read with "keep" kept, its places and names without their times, under the
/// numbers it answered in "kept": route.fromTrack and lines.remember name one instead of being
/// sent the points again, which for a long track log took longer than the route itself.
call::Handles<core::model::Track>& keptTracks();

/// Keeps each track, dropping its times; the numbers in the order of the tracks.
std::vector<std::uint64_t> keep(std::vector<core::model::Track>&& tracks);

/// The track kept under the request's "kept": "kept: no track is kept under that number" when
/// none is (released, taken by lines.remember, or never kept).
call::Read<std::shared_ptr<core::model::Track>> keptOf(const call::Request& request);

/// gpx.release: "kept", a list of numbers → null; lets go of the tracks kept under them, and
/// passes over numbers under which nothing is kept.
call::Answer release(const call::Request& request);

}  // namespace pathwright::bridge::gpx
