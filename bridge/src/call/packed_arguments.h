// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "model/json_packed.h"

namespace pathwright::bridge::call {

/// Where the arguments of a command hold long arrays its readers take packed (a trip's leg lines,
/// a track's points); none for most commands.
std::span<const core::model::PackedPlace> packedPlaces(std::string_view command);

}  // namespace pathwright::bridge::call
