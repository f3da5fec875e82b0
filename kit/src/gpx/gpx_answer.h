// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpx/track_model.h"

namespace pathwright::kit {

/// The answer of gpx.read: the file, or a soft failure.
struct GPXReadAnswer {
    std::optional<GPXFile> file;
    std::optional<std::string> failure;
    std::optional<std::string> message;
    std::vector<std::uint64_t> kept;  ///< the numbers the tracks are kept under, when asked
};

/// Reads the answer of gpx.read straight from its text, without a JSON tree of a track log of
/// hundreds of thousands of points. Gives none for any text it does not expect; the caller then
/// reads it the usual way, which says what is wrong with it.
/// `pointsOfTracks` (track.stats' counts, when known) sizes each track's list of points up
/// front; a count that is wrong costs only time.
std::optional<GPXReadAnswer> readGPXAnswer(std::string_view text,
                                           std::span<const std::size_t> pointsOfTracks = {});

/// readGPXAnswer() with nlohmann's own lexer, which it falls back to: what it must agree with.
std::optional<GPXReadAnswer> readGPXAnswerByNlohmann(std::string_view text);

}  // namespace pathwright::kit
