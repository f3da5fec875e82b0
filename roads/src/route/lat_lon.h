// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::roads {

/// A position in degrees, latitude first.
struct LatLon {
    double lat = 0;
    double lon = 0;
    bool operator==(const LatLon&) const = default;
};

}  // namespace pathwright::roads
