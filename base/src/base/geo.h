// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

// Great-circle distances on the mean sphere: the one place every layer measures a line.
namespace pathwright::base::geo {

/// The earth's diameter in kilometres (twice the mean radius 6371.0088 km).
inline constexpr double earthDiameterKm = 12742.0176;

/// Great-circle distance in kilometres between two positions in degrees (haversine); never
/// not-a-number (a broken root counts as antipodes).
double distanceKm(double fromLat, double fromLon, double toLat, double toLon);

/// The same for any point type with `lat` and `lon` in degrees.
template <class Point>
double distanceKm(const Point& from, const Point& to) {
    return distanceKm(from.lat, from.lon, to.lat, to.lon);
}

/// Running distance along a line: 0 first, then the sum of each step in order.
template <class Point>
std::vector<double> cumulativeKm(std::span<const Point> line) {
    std::vector<double> running;
    running.reserve(line.size());
    double sum = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) sum += distanceKm(line[i - 1], line[i]);
        running.push_back(sum);
    }
    return running;
}

/// Length of a line in kilometres; 0 for an empty line or a single point.
template <class Point>
double lengthKm(std::span<const Point> line) {
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i) sum += distanceKm(line[i - 1], line[i]);
    return sum;
}

}  // namespace pathwright::base::geo
