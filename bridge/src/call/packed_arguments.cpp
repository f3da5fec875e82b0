// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/packed_arguments.h"

#include <algorithm>
#include <array>

namespace pathwright::bridge::call {

namespace {

using core::model::PackedKind;
using core::model::PackedPlace;

// Each command here reads these arguments only through readTrip or readTrack, which take the
// packed forms.
constexpr std::array<PackedPlace, 1> tripLines{
    {{{"trip", "legs", "*", "line"}, 4, PackedKind::pairs}}};
// An edit's own new legs may be long too (a dragged line).
constexpr std::array<PackedPlace, 2> editLines{
    {{{"trip", "legs", "*", "line"}, 4, PackedKind::pairs},
     {{"legs", "*", "line"}, 3, PackedKind::pairs}}};
constexpr std::array<PackedPlace, 1> trackPoints{
    {{{"track", "points"}, 2, PackedKind::trackPoints}}};

struct Reading {
    std::string_view command;
    std::span<const PackedPlace> places;
};

constexpr Reading readings[] = {
    {"lines.remember", trackPoints},
    {"route.fromTrack", trackPoints},
    {"route.namingEnds", trackPoints},
    {"route.thinned", trackPoints},
    {"route.trackToFollow", trackPoints},
    {"trip.days", tripLines},
    {"trip.missingLegs", tripLines},
    {"trip.dropStaleLegs", tripLines},
    {"trip.straight", tripLines},
    {"trip.split", tripLines},
    {"trip.forGPS", tripLines},
    {"trips.save", tripLines},
    {"trip.edit", editLines},
};

}  // namespace

std::span<const PackedPlace> packedPlaces(std::string_view command) {
    const auto found = std::find_if(std::begin(readings), std::end(readings),
                                    [&](const Reading& r) { return r.command == command; });
    if (found == std::end(readings)) return {};
    return found->places;
}

}  // namespace pathwright::bridge::call
