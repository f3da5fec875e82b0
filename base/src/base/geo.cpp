// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/geo.h"

#include <cmath>

namespace pathwright::base::geo {

namespace {

// Turns two positions in degrees into a great-circle distance: the sines of half the angles give
// the haversine h, and asin of its root scales to kilometres.
constexpr double pi = 3.141592653589793;

double radians(double degrees) { return degrees * pi / 180.0; }

}  // namespace

double distanceKm(double fromLat, double fromLon, double toLat, double toLon) {
    const double phi1 = radians(fromLat);
    const double phi2 = radians(toLat);
    const double deltaPhi = phi2 - phi1;
    const double deltaLambda = radians(toLon - fromLon);
    const double s1 = std::sin(deltaPhi * 0.5);
    const double s2 = std::sin(deltaLambda * 0.5);
    const double h = s1 * s1 + s2 * ((std::cos(phi1) * std::cos(phi2)) * s2);
    double root = std::sqrt(h);
    // Rounding can lift the root just above 1, where asin has no value; 1.0 gives half the
    // circumference, about 20015 km.
    if (std::isnan(root) || root > 1.0) root = 1.0;
    return std::asin(root) * earthDiameterKm;
}

}  // namespace pathwright::base::geo
