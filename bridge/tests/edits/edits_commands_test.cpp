// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "../call/call_outcome.h"
#include "../call/held_pause.h"
#include "call/base64.h"
#include "edits/open_tables.h"
#include "track_edit/track_edit.h"

namespace pathwright::bridge::edits {
namespace {

using nlohmann::json;
using testing::call;
using testing::callBytes;

// Tests the commands on open tracks and open point edits. Opening a file answers a handle, later
// commands name the handle in place of the file, and a close ends it. Tracks and point edits live
// in two separate tables shared by the whole process, so the tests close most of what they open
// and the test that needs fresh tables runs in a child process. Results are compared with the core
// functions run on the same bytes. The last two tests use a hook inside the tables to hold a
// command or make it throw.
const std::string ride =
    "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Ride</name><trkseg>"
    "<trkpt lat='47' lon='8'><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat='47.01' lon='8'><time>2024-05-01T08:10:00Z</time></trkpt>"
    "<trkpt lat='47.02' lon='8'><time>2024-05-01T08:20:00Z</time></trkpt>"
    "<trkpt lat='47.03' lon='8'><time>2024-05-01T08:30:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";
// Starts two hours before the ride, so an answer in time order puts it first even when its handle
// is given second. Only its first point has a time.
const std::string earlier =
    "<gpx><trk><name>Early</name><trkseg><trkpt lat='46' lon='8'><time>2024-05-01T06:00:00Z"
    "</time></trkpt><trkpt lat='46.1' lon='8'/><trkpt lat='46.2' lon='8'/></trkseg></trk></gpx>";

std::string errorOf(const testing::Outcome& out) {
    EXPECT_TRUE(out.error) << out.answer.value_or("");
    return out.error.value_or("<answered>");
}

// Decodes a file carried in an answer. Broken base64 is reported through the error field, so it
// shows up as that and not as a puzzling difference in content.
std::string decoded(const json& data) {
    const auto bytes = call::unbase64(data.get<std::string>());
    EXPECT_EQ(bytes.error, "");
    return bytes.bytes;
}

// Opens a track and gives its handle. The track stays in the process-wide table until the test
// closes it.
std::uint64_t openTrack(const std::string& bytes = ride) {
    return answerOf(callBytes("track.open", bytes)).at("handle").get<std::uint64_t>();
}

// The same for a point edit. Its handles are counted apart from those of tracks, so one number can
// stand for a track and an edit at once.
std::uint64_t openPoints(const std::string& bytes = ride) {
    return answerOf(callBytes("points.open", bytes)).at("handle").get<std::uint64_t>();
}

TEST(TrackSessions, OpenAnswersTheTrackAndRefusesWhatCannotBeChanged) {
    const json opened = answerOf(callBytes("track.open", ride));
    EXPECT_EQ(opened.at("track").at("name"), "Ride");
    EXPECT_EQ(opened.at("track").at("points").size(), 4u);
    // The number is 08:00 UTC on 1 May 2024 in seconds since 1970; the second point comes ten
    // minutes, or 600 seconds, later.
    EXPECT_EQ(opened.at("track").at("points")[1].at("time"), 1714550400 + 600);
    EXPECT_EQ(call("track.close", json{{"handles", {opened.at("handle")}}}.dump()).answer, "null");

    const std::string two =
        "<gpx><trk><trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' lon='1'/></trkseg></trk></gpx>";
    const std::string one = "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>";
    // Cuts the two-point file before its closing tags and adds one more point. Three points are
    // the fewest that can be opened, which the last check of this test shows.
    const std::string three =
        two.substr(0, two.find("</trkseg>")) + "<trkpt lat='3' lon='1'/></trkseg></trk></gpx>";
    // Absent bytes and empty bytes are different cases: the first gives "no file given", the
    // second is a file that fails as XML.
    const struct {
        const char* command;
        std::optional<std::string> bytes;
        std::string error;
    } cases[] = {
        {"track.open", std::nullopt, "no file given"},
        {"points.open", std::nullopt, "no file given"},
        {"track.open", two, "the track has 2 points, too few to change"},
        {"points.open", two, "the track has 2 points, too few to edit"},
        {"track.open", "<kml/>", "This file is not a GPX file."},
        {"points.open", "<gpx><wpt/></gpx>", "This GPX file has no track in it."},
        {"track.open", "<gpx><rte/></gpx>", "This GPX file has no track in it."},
        {"track.open", one, "the track has 1 point, too few to change"},
        {"points.open", one, "the track has 1 point, too few to edit"},
        {"points.open", "<gpx><trk/></gpx>", "the track has 0 points, too few to edit"},
        {"track.open", "", "The file could not be read as XML: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + c.bytes.value_or("none")));
        const auto out = c.bytes ? callBytes(c.command, *c.bytes) : call(c.command);
        // Only the start is compared, because the XML message goes on with details that are not
        // fixed here.
        EXPECT_TRUE(errorOf(out).starts_with(c.error)) << *out.error;
    }
    EXPECT_TRUE(callBytes("track.open", three).answer);
}

TEST(TrackSessions, ErrorsComeInTheOrderOfReadingLockAndLookup) {
    const std::uint64_t h = openTrack();
    const std::string handle = std::to_string(h);
    // Several cases are wrong in two ways at once, and the expected text tells which check comes
    // first. Trimming with handle 999999 and no name reports the closed track, while splitWords
    // with a single name complains about the names before it looks for the same handle. The open
    // track has points 0 to 3, so a cut at 3 or a range from 2 to 2 leaves too little.
    const struct {
        const char* command;
        std::string arguments;
        std::string error;
    } cases[] = {
        // The handle is looked up before the name is read.
        {"track.trim", R"({"handle":999999})", "that track is closed"},
        {"track.trim", "{\"handle\":" + handle + ",\"first\":0,\"last\":2}",
         "name: invalid type: null, expected a string"},
        // Names are read before the handle.
        {"track.splitWords", R"({"handle":999999,"names":["a"],"at":1})",
         "names: invalid length 1, expected 2 names"},
        {"track.splitWords", R"({"handle":999999,"names":["a","b"]})", "that track is closed"},
        {"track.trimWords", R"({"handle":"1"})", "handle: invalid type: string \"1\", expected "},
        {"track.trimWords", R"({"handle":-1})", "handle: invalid value: integer `-1`, expected "},
        {"track.trimWords", "{\"handle\":" + handle + "}", "first: invalid type: null"},
        {"track.join", "{\"handles\":[" + handle + ",999999]}", "that track is closed"},
        {"track.join", "{\"handles\":[" + handle + "],\"name\":\"j\"}",
         "joining takes two tracks or more"},
        {"track.joinWords", "{\"handles\":[" + handle + "],\"titles\":[]}", "notes: invalid type"},
        {"track.split", "{\"handle\":" + handle + ",\"names\":[\"a\",\"b\"],\"at\":3}",
         "the track has 4 points; a cut at 3 leaves a part with fewer than 2"},
        {"track.trim", "{\"handle\":" + handle + ",\"first\":2,\"last\":2,\"name\":\"x\"}",
         "the track has 4 points; from 2 to 2 keeps fewer than 2"},
        {"track.nothing", "{}", "no such call: track.nothing"},
        {"points.save", "{}", "no such call: points.save"},
        {"points.undo", R"({"handle":999999})", "that edit is closed"},
        {"points.move", R"({"handle":999999})", "that edit is closed"},
        {"points.write", R"({})", "handle: invalid type: null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + c.arguments));
        const std::string error = errorOf(call(c.command, c.arguments));
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
    // Closing is forgiving: handles that are not open, or no handles at all, still answer null.
    // Only arguments that cannot be read make it fail.
    EXPECT_EQ(call("track.close", R"({"handles":[999998, 999999]})").answer, "null");
    EXPECT_EQ(call("track.close", R"({"handles":[]})").answer, "null");
    EXPECT_TRUE(errorOf(call("track.close", "{}")).starts_with("handles: invalid type: null"));
    EXPECT_EQ(call("points.close", R"({"handle":999999})").answer, "null");
    EXPECT_TRUE(errorOf(call("points.close", "{}")).starts_with("handle: invalid type: null"));
    call("track.close", json{{"handles", {h}}}.dump());
}

TEST(TrackSessions, FilesAndWordsOfOpenTracks) {
    const std::uint64_t h = openTrack();
    const std::uint64_t e = openTrack(earlier);
    const json trimmed = answerOf(
        call("track.trim", json{{"handle", h}, {"first", 1}, {"last", 2}, {"name", "T"}}.dump()));
    EXPECT_EQ(decoded(trimmed.at("data")),
              std::get<std::string>(core::track_edit::trim(ride, 1, 2, "T")));
    const json split =
        answerOf(call("track.split", json{{"handle", h}, {"names", {"a", "b"}}, {"at", 1}}.dump()));
    ASSERT_EQ(split.at("data").size(), 2u);
    // The outer get picks the successful result of the split, the inner one the second of its two
    // files.
    EXPECT_EQ(decoded(split.at("data")[1]),
              std::get<1>(std::get<0>(core::track_edit::split(ride, 1, "a", "b"))));
    // The join keeps the order given; the words put the tracks in time order.
    const json joined =
        answerOf(call("track.join", json{{"handles", {h, e}}, {"name", "J"}}.dump()));
    EXPECT_EQ(decoded(joined.at("data")),
              std::get<std::string>(core::track_edit::join({ride, earlier}, "J")));
    // Titles and notes belong to the handles in the order given, while the rows come in time
    // order. The earlier track is at index 1 and has no title, so row 0 is blank; row 1 is the
    // ride from index 0. The ride given twice ties with itself, keeps its order and causes the
    // overlap.
    const json words = answerOf(
        call("track.joinWords",
             json{{"handles", {h, e, h}}, {"titles", {"Ride"}}, {"notes", json::array()}}.dump()));
    EXPECT_EQ(words.at("order"), json({1, 0, 2}));
    EXPECT_EQ(words.at("rows")[0].at("title"), "");
    EXPECT_EQ(words.at("rows")[1].at("title"), "Ride");
    EXPECT_EQ(words.at("rows")[1].at("text"), "");
    EXPECT_EQ(words.at("problem")[0], "TWO OF THESE OVERLAP IN TIME");

    // The last index is past the end and is brought back to point 3, so the whole track counts:
    // three steps of 0.01 degrees, about 1.11 km each, make 3.3 km.
    const json trim =
        answerOf(call("track.trimWords", json{{"handle", h}, {"first", 0}, {"last", 9}}.dump()));
    EXPECT_EQ(trim.at("bandRight"), "KEEPING 3.3 KM");
    EXPECT_FALSE(trim.contains("order"));
    // A cut at 0 would leave the first part a single point. The words still describe a part of one
    // step, 1.1 km, where track.split refuses a cut that leaves fewer than 2 points.
    const json cut = answerOf(
        call("track.splitWords", json{{"handle", h}, {"names", {"a", "b"}}, {"at", 0}}.dump()));
    EXPECT_EQ(cut.at("rows")[0].at("km"), "1.1");
    // The base is trimmed before it is joined to the second part; without a base, the second part
    // stands alone with a capital letter.
    EXPECT_EQ(call("track.defaultName", R"({"base":" Ride ","what":"part 1"})").answer,
              "\"Ride · part 1\"");
    EXPECT_EQ(call("track.defaultName", R"({"what":"joined"})").answer, "\"Joined\"");
    call("track.close", json{{"handles", {h, e}}}.dump());
}

TEST(PointCommands, StepsUndoRedoWordsAndWrite) {
    const json opened = answerOf(callBytes("points.open", ride));
    EXPECT_EQ(opened.at("name"), "Ride");
    EXPECT_EQ(opened.at("bandRight"), "4 POINTS");
    EXPECT_FALSE(opened.contains("done"));
    // Deliberately an unfinished JSON object: each use adds further fields, if any, and the
    // closing brace.
    const std::string h = "{\"handle\":" + std::to_string(opened.at("handle").get<int>());
    const auto step = [&](const char* command, const std::string& rest = "") {
        return answerOf(call(command, h + rest + "}"));
    };
    // Nothing has been changed yet, so undo answers done false; having nothing to undo is not an
    // error.
    EXPECT_EQ(step("points.undo").at("done"), false);
    // The points run from 0 to 3, so index 4 is past the end. The move is not done and leaves no
    // step behind that could be undone.
    const json past = step("points.move", R"(,"index":4,"lat":1,"lon":1)");
    EXPECT_EQ(past.at("done"), false);
    EXPECT_EQ(past.at("canUndo"), false);
    EXPECT_EQ(step("points.move", R"(,"index":1,"lat":47.015,"lon":8)").at("changed"), json({1}));
    EXPECT_EQ(step("points.add", R"(,"index":0,"lat":47.005,"lon":8)").at("bandRight"), "5 POINTS");
    // The ends of a range may come in either order: 4 to 3 deletes the last two of the five
    // points. The undo and redo below work on this step, and a second redo finds nothing left.
    EXPECT_EQ(step("points.delete", R"(,"first":4,"last":3)").at("done"), true);
    EXPECT_EQ(step("points.undo").at("done"), true);
    EXPECT_EQ(step("points.redo").at("done"), true);
    EXPECT_EQ(step("points.redo").at("done"), false);

    // A range needs both ends; with only the first given, nothing counts as chosen.
    EXPECT_EQ(step("points.words", R"(,"first":0)"),
              json::parse(R"({"chosen":null,"point":null})"));
    EXPECT_EQ(step("points.words"), json::parse(R"({"chosen":null,"point":null})"));
    // Points are counted from 0 in arguments but from 1 in words, so point 0 reads "POINT 1". The
    // range from 1 to 0 is again taken in either order and holds two points.
    const json words = step("points.words", R"(,"first":1,"last":0,"point":0)");
    EXPECT_EQ(words.at("chosen")[0], "2 POINTS CHOSEN");
    EXPECT_EQ(words.at("point")[0], "POINT 1");
    EXPECT_TRUE(
        errorOf(call("points.words", h + R"(,"first":7,"last":9})")).starts_with("the chosen"));
    EXPECT_TRUE(errorOf(call("points.words", h + R"(,"point":"x"})")).starts_with("point: "));

    const json first = step("points.write", R"(,"name":"E")");
    // Writing does not alter the edit, so a second write with the same name must give the same
    // answer.
    EXPECT_EQ(step("points.write", R"(,"name":"E")"), first);
    EXPECT_NE(decoded(first.at("data")).find("<name>E</name>"), std::string::npos);
    EXPECT_EQ(call("points.close", h + "}").answer, "null");
    EXPECT_EQ(errorOf(call("points.undo", h + "}")), "that edit is closed");
}

// A window closes an open track or point edit while a command on it runs on a worker: the
// command ends on what it found, and only later commands find the handle closed.
TEST(EditTables, ACloseWhileACommandRunsTakesEffectWhenTheCommandEnds) {
    struct Case {
        std::uint64_t handle;
        std::function<void(std::function<void(std::string_view)>)> setFault;
        std::string command, arguments, closeCommand, close, closedText;
    };
    const std::uint64_t track = openTrack(), points = openPoints();
    const Case cases[] = {
        {track, [](auto fault) { openTracks().setFaultForTests(std::move(fault)); },
         "track.trimWords", json{{"handle", track}, {"first", 0}, {"last", 1}}.dump(),
         "track.close", json{{"handles", {track}}}.dump(), "that track is closed"},
        {points, [](auto fault) { openEdits().setFaultForTests(std::move(fault)); }, "points.words",
         json{{"handle", points}, {"first", 0}, {"last", 1}}.dump(), "points.close",
         json{{"handle", points}}.dump(), "that edit is closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        call::Meeting meeting;
        // The hook refers to this round's meeting, so it has to be taken out again before the
        // round ends. Only the command under test stops at it; any other command that reaches the
        // hook passes through.
        c.setFault([&](std::string_view command) {
            if (command == c.command) meeting.arrive();
        });
        testing::Outcome worked, closed;
        std::thread worker([&] { worked = call(c.command.c_str(), c.arguments); });
        // Makes sure the worker is inside its command before the close starts. Otherwise the close
        // could come first and the worker would rightly find the handle closed.
        meeting.waitForArrival();
        // The close runs on a thread of its own because it may have to wait for the held command;
        // made on this thread, it could keep letGo from ever being reached.
        std::thread window([&] { closed = call(c.closeCommand.c_str(), c.close); });
        meeting.letGo();
        // Both threads must have ended before their outcomes are read, since each writes its own
        // without a lock.
        worker.join();
        window.join();
        c.setFault({});
        EXPECT_TRUE(worked.answer) << worked.error.value_or("");
        EXPECT_EQ(closed.answer, "null");
        EXPECT_EQ(errorOf(call(c.command.c_str(), c.arguments)), c.closedText);
    }
}

// The handles count from 1 in a process, and a fault inside a table's lock breaks that table
// alone for the rest of it: both are shown in a child process of their own.
TEST(EditTables, FirstHandlesAndBrokenTables) {
    // In this style the child starts the test program afresh and runs only this test, so no
    // earlier test has used up handles or left threads behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit code, so the child gathers its checks in one flag and leaves
    // with 0 if all held. Once a check fails, the ones after it are skipped.
    EXPECT_EXIT(
        {
            bool ok = openTrack() == 1 && openPoints() == 1 && openTrack() == 2;
            openTracks().setFaultForTests([](std::string_view command) {
                // Throws for one command only. That call reports the bug itself; later ones find
                // the track table broken even with the hook removed. Closing a track still answers
                // null, and the table of point edits goes on working.
                if (command == "track.trimWords") throw std::runtime_error("injected");
            });
            ok = ok && call("track.trimWords", R"({"handle":1,"first":0,"last":1})").error ==
                           "the shared code hit a bug (a panic)";
            openTracks().setFaultForTests({});
            ok = ok && call("track.trimWords", R"({"handle":1,"first":0,"last":1})").error ==
                           "the open tracks are broken";
            ok = ok && callBytes("track.open", ride).error == "the open tracks are broken";
            ok = ok && call("track.close", R"({"handles":[1]})").answer == "null";
            ok = ok && call("points.undo", R"({"handle":1})").answer.has_value();
            ok = ok && openPoints() == 2;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pathwright::bridge::edits
