// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "trip/trip.h"

namespace pathwright::core::trip {

/// The most night stops one split may insert; a leg long past any real drive would otherwise
/// keep the planner busy for as long as it has memory.
inline constexpr int maxInsertedNights = 1000;

/// Sets the trip's nights so that no day drives longer than `maxSeconds` (plus one second of
/// slack), inserting night stops inside legs where no stop fits. Below 600 seconds, or with
/// fewer than two stops, nothing changes. None on success; otherwise the failure's text, and
/// the trip is as it was.
std::optional<std::string> splitIntoDays(Trip& trip, double maxSeconds);

}  // namespace pathwright::core::trip
