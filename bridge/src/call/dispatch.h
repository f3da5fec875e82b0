// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "call/request.h"

namespace pathwright::bridge::call {

/// The steps of the routing, in the order a name is looked for. A name that begins with "lines."
/// and is not found by the steps before the lines step ends there, as one that begins with
/// "points." ends at the points step; the own step holds the dispatcher's own names and the trim,
/// split and join session names.
enum class Step { routes, images, history, lines, own, points };

/// One handler folder's commands, every name beginning with `prefix`.
struct Table {
    std::string_view prefix;
    Step step;
    std::span<const Command> commands;
    /// At the lines and points steps: answers a name with the step's prefix that no command names;
    /// none means "no such call: {name}".
    Handler others = nullptr;
};

using Tables = std::span<const Table>;

/// The tables of this build, listed in tables.cpp.
Tables commandTables();

/// Who answers a name: the command and its table; the table alone when its `others` handler
/// answers the name; neither when the name fails as no such call.
struct Found {
    const Table* table = nullptr;
    const Command* command = nullptr;
};

/// The first command of that name, by step and then by the order of the tables, the lines and
/// points steps ending the search for names with their prefix.
Found lookUp(Tables tables, std::string_view name);

/// Finds who handles the name and runs it, step by step; anything no step takes fails with
/// "no such call: {name}".
Answer callWith(Tables tables, const Request& request);

/// callWith over this build's tables.
Answer callWith(const Request& request);

}  // namespace pathwright::bridge::call
