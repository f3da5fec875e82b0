// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "model/track_model.h"
#include "xml/document.h"

namespace pathwright::core::xml {

/// The position in the element's "lat" and "lon" attributes: finite decimal numbers with
/// |lat| ≤ 90 and |lon| ≤ 180, hexadecimal refused; none otherwise.
std::optional<model::Coordinate> coordinate(Node node);

/// The same rule on the two attribute values, as a streaming reader finds them.
std::optional<model::Coordinate> coordinate(std::optional<std::string_view> lat,
                                            std::optional<std::string_view> lon);

}  // namespace pathwright::core::xml
