// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "model/json_read.h"
#include "model/track_model.h"

namespace pathwright::core::model {

/// The shapes of long arrays the reader can keep packed in one block instead of a tree.
enum class PackedKind {
    /// `[[number, number], ...]`: a line of pairs.
    pairs,
    /// `[{"coordinate": {"lat": number, "lon": number}, "name": text, "time": number}, ...]`,
    /// name and time optional: the points of a track.
    trackPoints,
};

/// The binary subtypes of packed values (JSON has no binary values, so these can only be ours).
inline constexpr std::uint64_t packedPairsSubtype = 0x7078;
inline constexpr std::uint64_t packedPointsSubtype = 0x7079;

/// Where a packed array may stand: the keys from the top object down, "*" for any element of an
/// array ({"trip", "legs", "*", "line"}).
struct PackedPlace {
    std::array<std::string_view, 4> path;
    std::size_t depth;
    PackedKind kind;
};

/// parseJson with arguments read leniently (the last of a key given twice wins), where an array
/// at one of the places, when it has exactly the place's shape, is kept as one packed value that
/// only the readers below read. Anything else, there or elsewhere, is read as parseJson reads it,
/// so the outcome is the same tree or the same error. Only for callers whose readers of those
/// places read packed values. A long array of points (a megabyte of text or more) is read in two
/// halves at once, the second on a thread of its own.
std::variant<Json, JsonSyntaxError> parseJsonPacked(std::string_view text,
                                                    std::span<const PackedPlace> places);

/// A text that is not UTF-8.
struct NotUtf8 {};

/// parseJsonPacked (parseJson for no places) of a text not yet known to be UTF-8: NotUtf8 when it
/// is not, whatever else is wrong with it.
std::variant<Json, JsonSyntaxError, NotUtf8> parseUncheckedJson(
    std::string_view text, std::span<const PackedPlace> places);

/// The pairs of a packed line, as readNumber reads each number; none for any other value.
std::optional<std::vector<Pair>> packedPairs(const Json& value);

/// The points of a packed track, as readTrackPoint reads each; none for any other value.
std::optional<Read<std::vector<TrackPoint>>> packedTrackPoints(const Json& value);

}  // namespace pathwright::core::model
