// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "route/road_map.h"

namespace pathwright::roads {

/// The road map at the path; a map that does not open fails the test and ends it.
inline RoadMap opened(const std::filesystem::path& path) {
    auto map = RoadMap::open(path);
    if (!map) {
        ADD_FAILURE() << map.error().text();
        std::abort();
    }
    return std::move(*map);
}

}  // namespace pathwright::roads
