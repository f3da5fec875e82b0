// SPDX-License-Identifier: GPL-3.0-or-later
// The command tables of this build.
//
// Adding a table: in the folder that holds the handlers, write a function that gives the folder's
// call::Table (the prefix every name of it begins with, the step it is asked at, its names; see
// commands() in bridge/src/gpx/gpx_commands.cpp) and declare it in the folder's header. Then
// include that header below and add one line to the list. The order of the lines does not matter:
// the step decides when a table is asked, and bridge/tests/call/tables_test.cpp checks that no
// name is answered twice and that every name sits at the step its group belongs to.

#include <array>

#include "call/dispatch.h"
#include "check/check_commands.h"
#include "editor/editor_commands.h"
#include "edits/edits_commands.h"
#include "fit/fit_commands.h"
#include "gpx/gpx_commands.h"
#include "history/history_commands.h"
#include "img/build_commands.h"
#include "img/img_commands.h"
#include "lines/lines_commands.h"
#include "maps/catalog_commands.h"
#include "maps/planning_commands.h"
#include "places/places_commands.h"
#include "routes/route_commands.h"
#include "storages/storages_commands.h"
#include "track/track_commands.h"
#include "trip/trip_commands.h"

namespace pathwright::bridge::call {

Tables commandTables() {
    static const std::array tables{
        editor::commands(),       editor::saveCommands(),  fit::commands(),
        gpx::commands(),          history::commands(),     img::commands(),
        img::mapFolderCommands(), storages::commands(),    track::figureCommands(),
        trip::commands(),         trip::storeCommands(),   trip::wordCommands(),
        edits::trackCommands(),   edits::pointCommands(),  routes::commands(),
        routes::nameCommands(),   maps::catalogCommands(), maps::planningCommands(),
        check::commands(),        lines::commands(),       places::commands(),
    };
    return tables;
}

}  // namespace pathwright::bridge::call
