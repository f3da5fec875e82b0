// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "track/track_profile.h"

namespace pathwright::core::track_profile {

/// The title, figures, key, scales and empty state of the graph for these profiles.
Band band(const std::vector<Profile>& profiles, const std::vector<std::string>& names, bool speed);

Figure figure(std::string label, std::string value, std::string unit);

/// The step rule of the scales: the first of p, 2p, 5p (p a power of ten) that is at least x, else
/// 10p; 1 when x is not a finite number above 0.
double nice(double x);

/// No scale gets more grid lines than this, whatever its range.
inline constexpr std::size_t maxTicks = 64;

}  // namespace pathwright::core::track_profile
