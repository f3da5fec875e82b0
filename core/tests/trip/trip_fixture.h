// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "trip/trip.h"

namespace pathwright::core::trip::fixture {

/// A stop named and placed as given, with an id built from its name.
inline TripStop stop(const std::string& name, double lat, double lon) {
    TripStop s;
    s.id = "id-" + name;
    s.name = name;
    s.lat = lat;
    s.lon = lon;
    return s;
}

/// A road leg of `seconds` between two stops along the given points.
inline TripLeg road(const TripStop& a, const TripStop& b, double seconds,
                    std::vector<model::Coordinate> line = {}) {
    if (line.empty()) line = {{a.lat, a.lon}, {b.lat, b.lon}};
    return TripLeg::make(a, b, seconds, line, std::nullopt, seconds * 20.0);
}

inline Trip trip(std::vector<TripStop> stops, std::vector<TripLeg> legs = {}) {
    Trip t;
    t.id = "2D1A6B8E-0F3C-4B6A-9C55-7E1D2F3A4B5C";
    t.name = "Garden Route";
    t.stops = std::move(stops);
    t.legs = std::move(legs);
    t.changed = {1748766600, 0};
    return t;
}

}  // namespace pathwright::core::trip::fixture
