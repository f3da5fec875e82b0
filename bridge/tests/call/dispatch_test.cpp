// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/dispatch.h"

#include <gtest/gtest.h>

namespace pathwright::bridge::call {
namespace {

// Each handler answers with the name of its group, so the test sees who took the name.
template <const char* group>
Answer answerFrom(const Request&) {
    return Json(group);
}

// These are named arrays because a template parameter of type const char* cannot take a string
// literal, but can take an object with static storage.
constexpr char routes[] = "routes";
constexpr char images[] = "images";
constexpr char history[] = "history";
constexpr char lines[] = "lines";
constexpr char own[] = "own";
constexpr char sessions[] = "sessions";
constexpr char points[] = "points";

// The tables overlap on purpose. "shared" is also an image name and "gpx.fileName" also one of the
// dispatcher's own, so the answer tells which step was asked first.
const Command routeTable[] = {{"gpx.fileName", answerFrom<routes>}, {"shared", answerFrom<routes>}};
const Command imageTable[] = {{"img.check", answerFrom<images>},
                              {"shared", answerFrom<images>},
                              {"later", answerFrom<images>}};
// "lines.taken" can be reached because the history step comes before the lines step, which lets no
// "lines." name go further.
const Command historyTable[] = {{"history.open", answerFrom<history>},
                                {"later", answerFrom<history>},
                                {"lines.taken", answerFrom<history>}};
const Command lineTable[] = {{"lines.remember", answerFrom<lines>}};
// "lines.late" is here to be hidden: the lines step comes earlier and does not know it.
const Command ownTable[] = {{"gpx.fileName", answerFrom<own>},
                            {"fit.course", answerFrom<own>},
                            {"track.defaultName", answerFrom<own>},
                            {"lines.late", answerFrom<own>}};
const Command sessionTable[] = {{"track.open", answerFrom<sessions>}};
const Command pointTable[] = {{"points.undo", answerFrom<points>}};

// The session names sit at the dispatcher's own step, after its own names. Empty prefixes let a
// table hold any name, so the order of the steps shows.
const Table testTables[] = {
    {"", Step::points, pointTable},    {"", Step::own, sessionTable},
    {"", Step::own, ownTable},         {"", Step::lines, lineTable},
    {"", Step::history, historyTable}, {"", Step::images, imageTable},
    {"", Step::routes, routeTable},
};

// Turns an answer or a failure into one text, so a single column of the case table can hold either
// a group's name or an error.
std::string dispatched(std::string_view name) {
    const Json arguments = Json::object();
    const Answer answer = callWith(testTables, Request(name, arguments, std::nullopt));
    return answer.failed() ? answer.failure() : answer.value().get<std::string>();
}

TEST(Dispatch, NamesGoToTheFirstGroupThatTakesThem) {
    struct Case {
        std::string_view name;
        std::string_view taker;
    };
    // The tables are listed from the last step to the first, so these results come from the step
    // values and not from the listing. "later", for example, is unknown to the routes and then
    // found among the images, though history has it too and stands ahead of images in the list.
    // Names must match exactly: a capital letter or a trailing space makes another name.
    const Case cases[] = {
        // A name the route group and the dispatcher's own table both know is the route group's.
        {"gpx.fileName", "routes"},
        {"shared", "routes"},
        {"later", "images"},
        {"img.check", "images"},
        {"history.open", "history"},
        {"lines.taken", "history"},
        {"lines.remember", "lines"},
        {"fit.course", "own"},
        {"track.defaultName", "own"},
        {"track.open", "sessions"},
        {"points.undo", "points"},
        {"lines.", "no such call: lines."},
        {"lines.forget", "no such call: lines.forget"},
        // The lines step ends the search for every "lines." name.
        {"lines.late", "no such call: lines.late"},
        {"points.redo", "no such call: points.redo"},
        {"track.nothing", "no such call: track.nothing"},
        {"Fit.course", "no such call: Fit.course"},
        {"fit.course ", "no such call: fit.course "},
        {"", "no such call: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(dispatched(c.name), c.taker);
    }
}

// With a handler for other names, a table answers for its whole prefix: its own commands come
// first, and the rest go to that handler with their full name.
TEST(Dispatch, AStepThatClaimsAPrefixHandsUnknownNamesToItsTable) {
    static const Command table[] = {{"lines.remember", answerFrom<lines>}};
    const Handler others = [](const Request& request) -> Answer {
        return Json("others: " + std::string(request.name()));
    };
    const Table tables[] = {{"lines.", Step::lines, table, others}};
    const Json arguments = Json::object();
    const auto dispatchedTo = [&](std::string_view name) {
        const Answer answer = callWith(tables, Request(name, arguments, std::nullopt));
        return answer.failed() ? answer.failure() : answer.value().get<std::string>();
    };
    EXPECT_EQ(dispatchedTo("lines.remember"), "lines");
    EXPECT_EQ(dispatchedTo("lines.forget"), "others: lines.forget");
    // Without the dot the name does not start with "lines.", so the table never gets it.
    EXPECT_EQ(dispatchedTo("lines"), "no such call: lines");
    // The lookup still reports the table that claimed the name, with no command, so a caller can
    // tell this from a name nobody takes.
    const Found found = lookUp(tables, "lines.forget");
    EXPECT_EQ(found.table, &tables[0]);
    EXPECT_EQ(found.command, nullptr);
}

TEST(Dispatch, HandlersSeeTheirRequest) {
    static const Command table[] = {{"file.size", [](const Request& request) -> Answer {
                                         // An absent file is a different thing from an empty one,
                                         // which would answer 0.
                                         if (!request.file()) return Failure{"no file given"};
                                         return Json(request.file()->size());
                                     }}};
    const Table tables[] = {{"file.", Step::own, table}};
    const Json arguments = Json::object();
    EXPECT_EQ(callWith(tables, Request("file.size", arguments, std::nullopt)).failure(),
              "no file given");
    const std::uint8_t bytes[2] = {0, 0};
    // The handler's size is unsigned and the expected 2 is signed; Json compares such numbers by
    // value, so they are equal.
    EXPECT_EQ(callWith(tables, Request("file.size", arguments, std::span(bytes))).value(), Json(2));
}

}  // namespace
}  // namespace pathwright::bridge::call
