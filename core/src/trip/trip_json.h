// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/json_read.h"
#include "trip/trip.h"

namespace pathwright::core::trip {

using model::Json;
template <class T>
using Read = model::Read<T>;

// Readers of the stored records: unknown keys ignored, the documented defaults for missing keys,
// a key given twice keeping its last value (the JSON reader's rule), integers refused when they
// carry a decimal point or an exponent.
Read<Trip> readTrip(const Json& value);
Read<TripStop> readStop(const Json& value);
Read<TripLeg> readLeg(const Json& value);
Read<RouteChoice> readRouteChoice(const Json& value);
/// A trip whose legs come without their lines: each names its line by "lineKey" instead.
Read<Trip> readTripWithoutLines(const Json& value);

// Writers: every key always, but "firstDay", "leaveAt" of a stop, "seconds" and "map" only when
// set and "route" only when shorter; "changed" in UTC to the second with "Z".
Json toJson(const Trip& trip);
Json toJson(const TripStop& stop);
Json toJson(const TripLeg& leg);
Json toJson(RouteChoice choice);
/// A day as `trip.days` answers it, with its calendar date or null.
Json toJson(const TripDay& day, const std::optional<std::string>& date);
/// As toJson of the day without its line, each visit as [the position of its stop in the trip's
/// stops, arrive, leave]: for a caller that holds the trip.
Json indexedJson(const TripDay& day, const std::optional<std::string>& date);

/// The compact, key-sorted text of a trip, as trip files hold it.
std::string tripText(const Trip& trip);

}  // namespace pathwright::core::trip
