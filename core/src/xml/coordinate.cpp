// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/coordinate.h"

#include <cmath>

#include "text/numbers.h"
#include "xml/query.h"

namespace pathwright::core::xml {
namespace {

// Turns a latitude and a longitude text into a coordinate, or none as soon as one of them fails;
// the node form only fetches the two attributes and hands them on.
std::optional<double> degrees(std::optional<std::string_view> value, double bound) {
    // Testing for an "x" before parsing refuses "0x1F" whatever the number parser accepts.
    if (!value || value->find_first_of("xX") != std::string_view::npos) return std::nullopt;
    const auto number = text::parseDouble(*value);
    // The bounds are inclusive, so 90 and -180 pass for their axis.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > bound) return std::nullopt;
    return number;
}

}  // namespace

std::optional<model::Coordinate> coordinate(std::optional<std::string_view> lat,
                                            std::optional<std::string_view> lon) {
    const auto latDegrees = degrees(lat, 90);
    if (!latDegrees) return std::nullopt;
    const auto lonDegrees = degrees(lon, 180);
    if (!lonDegrees) return std::nullopt;
    return model::Coordinate{*latDegrees, *lonDegrees};
}

std::optional<model::Coordinate> coordinate(Node node) {
    return coordinate(attribute(node, "lat"), attribute(node, "lon"));
}

}  // namespace pathwright::core::xml
