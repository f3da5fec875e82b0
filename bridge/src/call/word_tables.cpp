// SPDX-License-Identifier: GPL-3.0-or-later
// The command tables of the route program, in place of tables.cpp: the words alone, so that it
// holds none of the core's other commands.
#include <array>

#include "call/dispatch.h"
#include "trip/trip_commands.h"

namespace pathwright::bridge::call {

Tables commandTables() {
    static const std::array tables{trip::wordCommands()};
    return tables;
}

}  // namespace pathwright::bridge::call
