#include "xml/coordinate.h"

#include <cmath>

#include "text/numbers.h"
#include "xml/query.h"

namespace pathwright::core::xml {
namespace {

std::optional<double> degrees(Node node, std::string_view name, double bound) {
    const auto value = attribute(node, name);
    if (!value || value->find_first_of("xX") != std::string_view::npos) return std::nullopt;
    const auto number = text::parseDouble(*value);
    if (!number || !std::isfinite(*number) || std::fabs(*number) > bound) return std::nullopt;
    return number;
}

}  // namespace

std::optional<model::Coordinate> coordinate(Node node) {
    const auto lat = degrees(node, "lat", 90);
    if (!lat) return std::nullopt;
    const auto lon = degrees(node, "lon", 180);
    if (!lon) return std::nullopt;
    return model::Coordinate{*lat, *lon};
}

}  // namespace pathwright::core::xml
