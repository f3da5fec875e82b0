// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace pathwright::core::fit {

/// FIT times count seconds from 1989-12-31 00:00:00 UTC; this is that moment in Unix seconds.
inline constexpr std::int64_t kFitEpoch = 631065600;

}  // namespace pathwright::core::fit
