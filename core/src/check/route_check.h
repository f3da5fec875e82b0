// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/track_model.h"

namespace pathwright::core::route_check {

/// One leg of a route: the stretch between two of its points.
struct Leg {
    std::uint64_t pin = 0;  ///< index of the route point that ends the leg (the first ends at 1)
    double plannedKm = 0;   ///< planned line length between the leg's two pins
    double routeKm = 0;     ///< the leg's road length in the route
};

/// How a route a unit calculated follows its planned line.
struct RouteCheck {
    double lineKm = 0;            ///< length of the whole planned line
    double routeKm = 0;           ///< length of the whole route path
    double strayKm = 0;           ///< farthest a point of the route path lies from the line
    double missedKm = 0;          ///< farthest a point of the line lies from the route path
    std::optional<Leg> worstLeg;  ///< the leg with most extra length, when above 2 km
    std::uint64_t longLegs = 0;   ///< legs whose extra is above max(planned length, 5 km)
    std::vector<model::Coordinate> strays;  ///< places of the line the route misses, one per leg
};

enum class Verdict { follows, close, off };

/// The route checked against the line; none when the route is not calculated yet (no point has a
/// calculated line) or the route or the line has fewer than two points.
std::optional<RouteCheck> check(const model::Route& route, std::span<const model::Coordinate> line);

/// The larger of the stray and the missed distance.
double gapKm(const RouteCheck& check);
/// The route's length less the line's (negative when the route is shorter).
double extraKm(const RouteCheck& check);
/// The three grades of how closely the route keeps to the plan.
Verdict verdict(const RouteCheck& check);

}  // namespace pathwright::core::route_check
