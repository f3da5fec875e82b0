// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/codec.h"
#include "gpx/track_model.h"

namespace pathwright::kit {

/// How a route on the unit follows its planned line.
struct RouteCheck {
    struct Leg {
        std::int64_t pin = 0;  ///< the route point that ends the leg
        double plannedKm = 0;
        double routeKm = 0;
        double extraKm = 0;
        friend bool operator==(const Leg&, const Leg&) = default;
    };
    enum class Verdict { follows, close, off };

    double lineKm = 0;
    double routeKm = 0;
    double strayKm = 0;
    double missedKm = 0;
    std::optional<Leg> worstLeg;
    std::int64_t longLegs = 0;
    std::vector<Coordinate> strays;
    double extraKm = 0;
    double gapKm = 0;
    Verdict verdict = Verdict::off;

    bool follows() const { return verdict == Verdict::follows; }
    friend bool operator==(const RouteCheck&, const RouteCheck&) = default;
};

template <>
struct Codec<RouteCheck::Verdict> {
    static Json encode(RouteCheck::Verdict verdict);
    /// "follows", "close" or "off"; anything else fails.
    static RouteCheck::Verdict decode(const Json& value);
};

template <>
struct Codec<RouteCheck::Leg> {
    static Json encode(const RouteCheck::Leg& leg);
    static RouteCheck::Leg decode(const Json& value);
};

template <>
struct Codec<RouteCheck> {
    static Json encode(const RouteCheck& check);
    /// Every key is required but "worstLeg", which may be missing or null.
    static RouteCheck decode(const Json& value);
};

/// The route check through the core's check.route.
namespace RouteChecker {

/// None when the route is not calculated yet, or when the call fails (logged).
std::optional<RouteCheck> check(const Route& route, const std::vector<Coordinate>& against);

}  // namespace RouteChecker

}  // namespace pathwright::kit
