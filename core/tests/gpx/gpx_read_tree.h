// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "gpx/gpx_read.h"

namespace pathwright::core::gpx_read::tree {

/// The file read through a whole tree of it, for comparing with gpx_read::read.
ReadResult read(std::string_view bytes);

}  // namespace pathwright::core::gpx_read::tree
