// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "img_build/bundle.h"

namespace pathwright::core::img_build {

/// The MAPSOURC.MPS sub-file: which maps, products and family the container holds.
std::vector<uint8_t> mapSetTable(const GarminMapBundle& bundle);

}  // namespace pathwright::core::img_build
