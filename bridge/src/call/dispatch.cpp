// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/dispatch.h"

namespace pathwright::bridge::call {

namespace {

// Finds who answers a command's name and runs it. lookUp walks the routing rows in order and, for
// each step, the tables that belong to it; callWith then runs the command, or the table's fallback
// handler, or fails.
struct Routing {
    Step step;
    /// Names with this prefix end at this step, found or not.
    std::string_view claims;
};

// The order of these rows decides the search, not the values of Step.
constexpr Routing routing[] = {
    {Step::routes, {}},      {Step::images, {}}, {Step::history, {}},
    {Step::lines, "lines."}, {Step::own, {}},    {Step::points, "points."},
};

const Command* find(const Table& table, std::string_view name) {
    // A command whose name lacks its table's prefix can't be found.
    if (!name.starts_with(table.prefix)) return nullptr;
    for (const Command& command : table.commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

Failure noSuchCall(std::string_view name) { return {"no such call: " + std::string(name)}; }

}  // namespace

Found lookUp(Tables tables, std::string_view name) {
    for (const Routing& at : routing) {
        const Table* others = nullptr;
        for (const Table& table : tables) {
            if (table.step != at.step) continue;
            if (const Command* command = find(table, name)) return {&table, command};
            // The first fallback is only remembered, because a later table of the same step may
            // still name the command exactly.
            if (table.others != nullptr && others == nullptr && name.starts_with(table.prefix)) {
                others = &table;
            }
        }
        // The search stops even without a fallback: an unknown "lines." name never reaches the own
        // or points step.
        if (!at.claims.empty() && name.starts_with(at.claims)) return {others, nullptr};
    }
    return {};
}

Answer callWith(Tables tables, const Request& request) {
    const std::string_view name = request.name();
    const Found found = lookUp(tables, name);
    if (found.command != nullptr) return found.command->handler(request);
    if (found.table != nullptr) return found.table->others(request);
    return noSuchCall(name);
}

Answer callWith(const Request& request) { return callWith(commandTables(), request); }

}  // namespace pathwright::bridge::call
