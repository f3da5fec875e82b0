#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::trip {

/// trip.new, trip.newStop, trip.days, trip.missingLegs, trip.dropStaleLegs, trip.split,
/// trip.straight, trip.forGPS, trip.edit: records made and worked on, answered by the dispatcher
/// itself.
call::Table commands();

/// trips.all, trips.save, trips.delete: the trip store of a folder.
call::Table storeCommands();

/// words: the planner's clock, hours, stay and day texts.
call::Table wordCommands();

}  // namespace pathwright::bridge::trip
