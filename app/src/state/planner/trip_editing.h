// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "trip/trip_records.h"

namespace pathwright::app {

/// The log's words for what an edit changed, "; " between the parts; none when nothing did.
std::optional<std::string> tripChanges(const kit::Trip& before, const kit::Trip& after);

/// "Start" for a trip with no stops, else the first free "Place n" from n = the stop count.
std::string freeStopName(const kit::Trip& trip);

}  // namespace pathwright::app
