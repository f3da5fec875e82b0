// SPDX-License-Identifier: GPL-3.0-or-later
// Checks over the command tables this build really has: a table added in the wrong step or a name
// listed twice would otherwise only show as a command answered by the wrong handler.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "call/dispatch.h"
#include "gpx/gpx_commands.h"

namespace pathwright::bridge::call {
namespace {

// The step each group of names belongs to in the routing order.
std::optional<Step> stepOfGroup(std::string_view name) {
    struct Group {
        std::string_view prefix;
        Step step;
    };
    // Exact names first: "gpx." holds names of two steps.
    static constexpr Group names[] = {
        {"gpx.read", Step::routes},      {"gpx.write", Step::routes},
        {"gpx.fileName", Step::routes},  {"gpx.uniqueFileName", Step::routes},
        {"gpx.constants", Step::routes}, {"gpx.save", Step::own},
        {"gpx.saveWords", Step::own},    {"words", Step::own},
        {"gpx.counts", Step::routes},    {"gpx.release", Step::routes},
    };
    static constexpr Group prefixes[] = {
        {"route.", Step::routes},    {"check.", Step::routes},   {"names.", Step::routes},
        {"editor.", Step::routes},   {"catalog.", Step::routes}, {"img.", Step::images},
        {"history.", Step::history}, {"lines.", Step::lines},    {"fit.", Step::own},
        {"maps.", Step::own},        {"places.", Step::own},     {"storages.", Step::own},
        {"track.", Step::own},       {"trip.", Step::own},       {"trips.", Step::own},
        {"points.", Step::points},
    };
    for (const Group& group : names) {
        if (name == group.prefix) return group.step;
    }
    for (const Group& group : prefixes) {
        if (name.starts_with(group.prefix) && name.size() > group.prefix.size()) return group.step;
    }
    return std::nullopt;
}

TEST(CommandTables, EveryNameIsAnsweredOnceByItsOwnCommand) {
    std::map<std::string_view, int> seen;
    for (const Table& table : commandTables()) {
        SCOPED_TRACE(std::string(table.prefix));
        EXPECT_FALSE(table.commands.empty());
        for (const Command& command : table.commands) {
            SCOPED_TRACE(std::string(command.name));
            ++seen[command.name];
            // A name outside its table's prefix is never looked for in that table.
            EXPECT_TRUE(command.name.starts_with(table.prefix));
            EXPECT_NE(command.handler, nullptr);
            const Found found = lookUp(commandTables(), command.name);
            EXPECT_EQ(found.command, &command);
            EXPECT_EQ(found.table, &table);
        }
    }
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name << " is listed " << count << " times";
    }
}

TEST(CommandTables, EveryNameSitsAtTheStepOfItsGroup) {
    for (const Table& table : commandTables()) {
        for (const Command& command : table.commands) {
            SCOPED_TRACE(std::string(command.name));
            const std::optional<Step> step = stepOfGroup(command.name);
            ASSERT_TRUE(step) << "a name of no known group";
            EXPECT_EQ(table.step, *step);
        }
    }
}

TEST(CommandTables, TheFileNameOfGpxIsTheRouteGroupsBeforeTheSavingNames) {
    // The saving of GPX files and the writer for the unit both send gpx.fileName; the route
    // step answers it for both, with the writer's rule.
    const Found found = lookUp(commandTables(), "gpx.fileName");
    ASSERT_NE(found.command, nullptr);
    EXPECT_EQ(found.table->step, Step::routes);
    EXPECT_EQ(found.command->handler, &gpx::fileName);

    const Json arguments = {{"name", ""}};
    const Answer answer = callWith(Request("gpx.fileName", arguments, std::nullopt));
    ASSERT_FALSE(answer.failed()) << answer.failure();
    EXPECT_EQ(answer.value(), Json("Route.gpx"));
}

TEST(CommandTables, NamesNoTableTakesFailAsNoSuchCall) {
    for (const std::string_view name : {"gpx.", "gpx.fileName ", "GPX.fileName", "lines.nothing",
                                        "points.nothing", "track.nothing", "words.", ""}) {
        SCOPED_TRACE(std::string(name));
        // The lines group reads the paths of its store before it looks at the name.
        const Json arguments = {{"lines", "/nonexistent/Lines"},
                                {"fixCounts", "/nonexistent/fixCounts.json"}};
        const Answer answer = callWith(Request(name, arguments, std::nullopt));
        ASSERT_TRUE(answer.failed());
        EXPECT_EQ(answer.failure(), "no such call: " + std::string(name));
    }
}

}  // namespace
}  // namespace pathwright::bridge::call
