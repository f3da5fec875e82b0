#pragma once

#include <optional>

#include "model/track_model.h"
#include "xml/document.h"

namespace pathwright::core::xml {

/// The position in the element's "lat" and "lon" attributes: finite decimal numbers with
/// |lat| ≤ 90 and |lon| ≤ 180, hexadecimal refused; none otherwise.
std::optional<model::Coordinate> coordinate(Node node);

}  // namespace pathwright::core::xml
