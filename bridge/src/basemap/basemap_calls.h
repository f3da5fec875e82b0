// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "call/request.h"
#include "draw/base_map.h"

namespace pathwright::bridge::basemap {

/// Runs one method of an open base map on its arguments: an answer, or a failure whose text
/// the entry hands back as it is.
call::Answer callMethod(roads::BaseMap& map, std::string_view method, const call::Json& arguments);

}  // namespace pathwright::bridge::basemap
