// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"
#include "trip/trip.h"

namespace pathwright::bridge::trip {

/// trip.new, trip.newStop, trip.days, trip.missingLegs, trip.dropStaleLegs, trip.split,
/// trip.straight, trip.forGPS, trip.edit: records made and worked on, answered by the dispatcher
/// itself.
call::Table commands();

/// One day of the trip as trip.days answers it; linesKept: its legs' places in the trip in
/// place of its line ("stretches"), as for a caller that keeps the lines.
call::Json dayJson(const pathwright::core::trip::Trip& trip,
                   const pathwright::core::trip::TripDay& day, bool linesKept = false);

/// As dayJson with linesKept, each visit as [its stop's place in the trip's stops, arrive, leave],
/// as for a caller that holds the trip.
call::Json indexedDayJson(const pathwright::core::trip::Trip& trip,
                          const pathwright::core::trip::TripDay& day);

/// trips.all, trips.leftOut, trips.save, trips.delete: the trip store of a folder.
call::Table storeCommands();

/// words: the planner's clock, hours, stay and day texts.
call::Table wordCommands();

}  // namespace pathwright::bridge::trip
