// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "trip/trip.h"

namespace pathwright::core::trip {

/// A straight leg between two stops: their positions as its line, no driving time, the
/// great-circle metres between them.
TripLeg straight(const TripStop& from, const TripStop& to);

/// Great-circle metres between two stops.
double straightMetres(const TripStop& from, const TripStop& to);

/// The leg's ids and both end positions match the stops exactly.
bool joins(const TripLeg& leg, const TripStop& from, const TripStop& to);

/// The first leg of the trip that counts for the pair: it joins them and is straight or was
/// worked out with the trip's route choice. None when no leg counts.
const TripLeg* countingLeg(const Trip& trip, const TripStop& from, const TripStop& to);

/// The trip's days, cut at its nights; none for fewer than two stops.
std::vector<TripDay> days(const Trip& trip);

/// The calendar date of day n as days since 1970; none without a readable first day.
std::optional<std::int64_t> dateOfDay(const Trip& trip, std::int64_t n);

/// Neighbouring stop pairs, in stop order, for which no leg counts.
std::vector<std::pair<TripStop, TripStop>> missingLegs(const Trip& trip);

/// Keeps one counting leg per neighbouring pair, in stop order; drops every other leg.
void dropStaleLegs(Trip& trip);

}  // namespace pathwright::core::trip
