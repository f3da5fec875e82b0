// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace pathwright::map {

/// A position on the ground in degrees.
struct Coordinate {
    double lat = 0;
    double lon = 0;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

namespace projection {

/// The latitude the plane stops at: Mercator runs off to infinity at the poles.
inline constexpr double latitudeLimit = 85;

/// The Mercator ordinate in degrees of a latitude clamped to ±85; not a number counts as −85.
inline double mercatorY(double lat) {
    if (std::isnan(lat)) lat = -latitudeLimit;
    lat = std::clamp(lat, -latitudeLimit, latitudeLimit);
    constexpr double pi = std::numbers::pi;
    return std::log(std::tan(pi / 4 + lat * pi / 360)) * 180 / pi;
}

/// The latitude of a Mercator ordinate in degrees.
inline double latitude(double y) {
    constexpr double pi = std::numbers::pi;
    return (2 * std::atan(std::exp(y * pi / 180)) - pi / 2) * 180 / pi;
}

/// A coordinate in the camera plane: x the longitude, y the Mercator ordinate, both degrees.
inline QPointF project(Coordinate c) { return {c.lon, mercatorY(c.lat)}; }

inline Coordinate unproject(QPointF p) { return {latitude(p.y()), p.x()}; }

/// View points per projected degree at a web zoom level (256-point tiles).
inline double scaleOfZoom(double zoom) { return std::exp2(zoom) * 256 / 360; }

/// The web zoom level of a scale in view points per projected degree.
inline double zoomOfScale(double scale) { return std::log2(scale * 360 / 256); }

/// The web world as whole map points: 2^28 across, y southward, origin at 180° W and the
/// north edge; tile maps use it to name a position without floating drift.
inline constexpr double worldMapPoints = 268435456.0;

inline QPointF toMapPoints(QPointF projected) {
    return {(projected.x() + 180) / 360 * worldMapPoints,
            (180 - projected.y()) / 360 * worldMapPoints};
}

inline QPointF fromMapPoints(QPointF mapPoints) {
    return {mapPoints.x() / worldMapPoints * 360 - 180, 180 - mapPoints.y() / worldMapPoints * 360};
}

}  // namespace projection
}  // namespace pathwright::map
