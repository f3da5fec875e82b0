// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "../call/call_outcome.h"
#include "../call/held_pause.h"
#include "history/open_histories.h"
#include "model/json_text.h"
#include "testkit/temp_folder.h"

namespace pathwright::bridge::history {
namespace {

using core::model::Json;
using testing::call;
using testing::callBytes;
using testing::Outcome;

// Drives the history.* commands on a temporary folder, from single calls to two processes and two
// threads working on one history. A test opens the folder, gets a number as its handle and puts
// that number into the JSON of later commands, whose answers mostly carry the new state along.
// Refusals that belong to normal use come back inside the answer, whereas bad arguments and closed
// handles come back as errors. The last tests install a hook that is called with the command's
// name, which lets them halt or break a command midway; it is shared by the process and has to be
// cleared again.
const std::string walk =
    "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
    "<trk><name>Walk</name><trkseg>"
    "<trkpt lat=\"46\" lon=\"7\"><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat=\"46.001\" lon=\"7\"><time>2024-05-01T08:05:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";

// Fails the test if there was an answer, but still returns a text, so the comparison that follows
// shows what was missing.
std::string errorOf(const Outcome& outcome) {
    EXPECT_FALSE(outcome.answer) << *outcome.answer;
    return outcome.error.value_or("");
}

class HistoryCommands : public ::testing::Test {
  protected:
    // Opens the same folder on every call, so calling it twice gives two handles to one history.
    std::uint64_t open() {
        const Json opened =
            answerOf(call("history.open",
                          Json{{"directory", folder_.string()}, {"createIfMissing", true}}.dump()));
        return opened.at("handle").get<std::uint64_t>();
    }

    // Must stay declared before folder_, because members are set up in the order of their
    // declaration and folder_ takes its path from this one.
    testkit::TempFolder temp_{"pw-commands"};
    const std::filesystem::path folder_ = temp_.path();
};

TEST_F(HistoryCommands, HandlesAreNeverGivenTwice) {
    // The other numbers are compared with this one and not with fixed values, since tests run
    // earlier in the same process may have used some up.
    const std::uint64_t first = open();
    EXPECT_EQ(open(), first + 1);
    EXPECT_EQ(call("history.close", fmt::format("{{\"handle\":{}}}", first)).answer, "null");
    // The first handle has been closed by now, yet its number is not used again. Closing it a
    // second time, or closing a number never given out, is answered like any other close.
    EXPECT_EQ(open(), first + 2);
    EXPECT_EQ(call("history.close", fmt::format("{{\"handle\":{}}}", first)).answer, "null");
    EXPECT_EQ(call("history.close", "{\"handle\":999999}").answer, "null");
    EXPECT_EQ(errorOf(call("history.state", fmt::format("{{\"handle\":{}}}", first))),
              "that history is closed");
}

struct ErrorCase {
    const char* label;
    const char* command;
    std::string arguments;  ///< "{h}" stands for an open handle
    // True sends the arguments together with the walk file, false makes a plain call without a
    // file.
    bool bytes;
    std::string error;  ///< the text, or its beginning when it ends with "…"
};

// Each command checks its handle, then the lock, the history, the file, then its own arguments in
// order, so the first failing check decides the text.
TEST_F(HistoryCommands, OrderOfArgumentErrors) {
    const std::uint64_t handle = open();
    // Many cases lack more than one thing, and the expected text names the one checked first. With
    // an open handle, ids of 3 and no id, for example, the complaint must be about ids.
    const std::vector<ErrorCase> cases = {
        {"keep without bytes", "history.keep", R"({"handle":{h},"now":1,"source":"x"})", false,
         "no file given"},
        {"keep without source", "history.keep", R"({"handle":{h},"now":1})", true,
         "source: invalid type: null, expected a string"},
        {"a closed handle is checked first", "history.keep", R"({"handle":999999,"now":1})", true,
         "that history is closed"},
        {"no handle at all", "history.makeGroup", R"({"name":"A"})", false,
         "handle: invalid type: null, expected u64"},
        {"a negative handle", "history.state", R"({"handle":-1})", false,
         "handle: invalid value: integer `-1`, expected u64"},
        {"handle before name", "history.makeGroup", R"({"handle":999999})", false,
         "that history is closed"},
        {"now as a string", "history.keep", R"({"handle":{h},"now":"x","source":"a"})", true,
         "now: invalid type: string \"x\", expected f64"},
        {"now before source", "history.addMade", R"({"handle":{h},"now":1e300})", true,
         "now: not a time"},
        {"ids before id", "history.addToGroup", R"({"handle":{h},"ids":3})", false,
         "ids: invalid type: integer `3`, expected a sequence"},
        {"id before name", "history.renameGroup", R"({"handle":{h},"name":"x"})", false,
         "id: invalid type: null, expected a string"},
        {"move needs no handle", "history.move", R"({"source":"/a"})", false,
         "target: invalid type: null, expected a string"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string arguments = c.arguments;
        // The number is put in by a plain search, because fmt::format would take the JSON's own
        // braces for fields. Cases without the mark are sent as they stand.
        if (const auto at = arguments.find("{h}"); at != std::string::npos)
            arguments.replace(at, 3, std::to_string(handle));
        const Outcome outcome =
            c.bytes ? callBytes(c.command, walk, arguments) : call(c.command, arguments);
        // The whole text is compared, not only its beginning.
        EXPECT_EQ(errorOf(outcome), c.error);
    }
}

TEST_F(HistoryCommands, AnswersCarryTheState) {
    const std::uint64_t handle = open();
    const std::string h = std::to_string(handle);
    EXPECT_EQ(call("history.constants").answer, "{\"drawnPoints\":600,\"gap\":10800.0}");
    EXPECT_EQ(call("history.archiveKey", R"({"name":"A.fit","size":0})").answer, "\"A.fit|0\"");
    // Names and sizes are paired by position, so lists of different lengths are refused, while two
    // empty ones give an empty list.
    EXPECT_EQ(call("history.archiveKeys", R"({"names":["A.fit","b c.gpx"],"sizes":[0,12]})").answer,
              R"(["A.fit|0","b c.gpx|12"])");
    EXPECT_EQ(call("history.archiveKeys", R"({"names":[],"sizes":[]})").answer, "[]");
    EXPECT_EQ(call("history.archiveKeys", R"({"names":["a"],"sizes":[]})").error,
              "sizes: not one for each name");

    // An empty file through pw_call_bytes passes every check and is no GPX.
    const Json empty =
        answerOf(callBytes("history.keep", "", R"({"handle":)" + h + R"(,"now":1,"source":"x"})"));
    // An unreadable file is no error of the call: it is counted in the outcome, and "taken" tells
    // the caller that nothing was kept.
    EXPECT_EQ(empty.at("outcome").at("unreadable"), 1);
    EXPECT_EQ(empty.at("taken"), false);

    const Json kept = answerOf(callBytes(
        "history.keep", walk, R"({"handle":)" + h + R"(,"now":1714550400.5,"source":"eTrex"})"));
    ASSERT_EQ(kept.at("outcome").at("added").size(), 1u);
    EXPECT_EQ(kept.at("taken"), true);
    const Json entry = kept.at("state").at("entries").at(0);
    // The half second in "now" is dropped: 1714550400.5 is stored as 08:00:00.
    EXPECT_EQ(entry.at("kept"), "2024-05-01T08:00:00Z");
    EXPECT_EQ(entry.at("line"), Json::parse("[[46.0,7.0],[46.001,7.0]]"));
    // The key is left out for a file that was kept as it came, and not written as an empty list.
    EXPECT_FALSE(entry.contains("madeFrom"));
    const std::string id = entry.at("id");

    const Json seen = answerOf(
        call("history.markSeen", R"({"handle":)" + h + R"(,"keys":["c|0","b|1","a|1","B|9"]})"));
    // The keys come back sorted and not in the order sent. Capitals sort before small letters, so
    // "B|9" stands before "a|1".
    EXPECT_EQ(seen.at("seen"), Json::parse(R"(["B|9","a|1","b|1","c|0"])"));

    const Json refused =
        answerOf(call("history.makeGroup", R"({"handle":)" + h + R"(,"name":"  "})"));
    // A name made only of blanks creates no group. The call still succeeds, with a null group and
    // the unchanged state.
    EXPECT_TRUE(refused.at("group").is_null());
    EXPECT_TRUE(refused.at("state").at("groups").empty());

    // The same walk goes in again, this time as a track made from the first entry, so the history
    // now holds two entries. Its two points are five minutes and about 111 m apart, enough for the
    // limits named in the refusal below.
    const Json made =
        answerOf(callBytes("history.addMade", walk,
                           R"({"handle":)" + h + R"(,"now":1,"madeFrom":[")" + id + R"("]})"));
    EXPECT_EQ(made.at("entry").at("madeFrom"), Json::array({id}));
    const Json none = answerOf(
        callBytes("history.addMade", "<gpx/>", R"({"handle":)" + h + R"(,"now":1,"madeFrom":[]})"));
    EXPECT_EQ(none.at("failed"),
              "it has no recorded track left: a minute and 50 m of points with times at least");

    // For the length of the removal the user's data folder points into the temporary one, so
    // whatever the command stores there stays out of the real home folder.
    const std::string data = (folder_ / "data").string();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const Json removed = answerOf(call(
        "history.remove", R"({"handle":)" + h + R"(,"ids":[")" + id + R"(",")" + id + R"("]})"));
    ::unsetenv("XDG_DATA_HOME");
    // The id was sent twice but counts once, and of the two entries the made one is left.
    EXPECT_EQ(removed.at("removed"), 1);
    EXPECT_EQ(removed.at("state").at("entries").size(), 1u);

    const Json moved = answerOf(call(
        "history.move", R"({"source":"/nowhere","target":"/nowhere/either","removeEmpty":false})"));
    // Neither folder exists, and the failure names the target.
    EXPECT_EQ(moved, Json::parse(R"({"failure":"/nowhere/either is not there."})"));
}

// An open history keeps its list in memory and would write it over a merged one: a move from or
// into its folder is refused until it is closed.
TEST_F(HistoryCommands, AMoveRefusesFoldersWhoseHistoryIsOpen) {
    const std::filesystem::path other = folder_ / "other";
    std::filesystem::create_directories(other);
    const std::string h = fmt::format("{{\"handle\":{}}}", open());
    // Both directions are tried, because the open history may be the one that gives the files or
    // the one that receives them.
    for (const auto& [source, target] : {std::pair{folder_, other}, std::pair{other, folder_}}) {
        SCOPED_TRACE(source.string());
        const Json moved = answerOf(call(
            "history.move",
            Json{{"source", source.string()}, {"target", target.string()}, {"removeEmpty", false}}
                .dump()));
        // The text names the open folder whichever side it is on. The extra parentheses keep the
        // macro from splitting the braced value at its commas.
        EXPECT_EQ(moved, (Json{{"failure", "The history in " + folder_.string() +
                                               " is open, so nothing was moved. Close it and "
                                               "move again."}}));
    }
    EXPECT_EQ(call("history.close", h).answer, "null");
    const Json moved = answerOf(
        call("history.move",
             Json{{"source", other.string()}, {"target", folder_.string()}, {"removeEmpty", false}}
                 .dump()));
    // With the history closed, the move that was just refused goes through. The other folder is
    // empty, so the count is 0.
    EXPECT_EQ(moved.at("moved"), 0);
}

// The command line and a window each hold the folder's history open and change it at once: every
// command starts from the stored list, so none of the 400 groups is lost.
TEST_F(HistoryCommands, TwoProcessesChangingOneHistoryLoseNothing) {
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // Each child opens the history itself after the fork, so the two share nothing but the
        // files in the folder. The handle text is left without its closing brace, and each command
        // adds its name and the brace.
        if (children[c] == 0) {
            const std::string h = fmt::format("{{\"handle\":{},", open());
            bool ok = true;
            for (int i = 0; i < 200; ++i) {
                const auto made =
                    call("history.makeGroup", h + fmt::format(R"("name":"G{}-{}"}})", c, i));
                // A failed check in a child would not reach the parent's test result, so failures
                // are gathered here and passed on as the exit code.
                ok = ok && made.answer.has_value();
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that was killed by a signal has no exit code to trust, so the way it ended is
        // checked as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Opened only after both children have ended, so the state comes from what they stored: twice
    // 200 groups, with names that differ by child and number.
    const Json state = answerOf(call("history.state", fmt::format("{{\"handle\":{}}}", open())));
    EXPECT_EQ(state.at("groups").size(), 400u);
}

// A window closes a history while a command on it runs on a worker: the command ends on the
// history it found, and only later commands find the handle closed.
TEST_F(HistoryCommands, ACloseWhileACommandRunsTakesEffectWhenTheCommandEnds) {
    const std::string h = fmt::format("{{\"handle\":{}}}", open());
    call::Meeting meeting;
    // The hook holds only history.makeGroup at the meeting point; the close passes through it
    // untouched.
    OpenHistories::setFaultForTests([&](std::string_view command) {
        if (command == "history.makeGroup") meeting.arrive();
    });
    // Each is written by one thread and read here only after that thread has been joined, so no
    // lock is needed.
    Outcome made, closed;
    std::thread worker([&] {
        // Cuts the closing brace off the handle text so that the name can be added.
        made = call("history.makeGroup", h.substr(0, h.size() - 1) + R"(,"name":"Alps"})");
    });
    meeting.waitForArrival();
    // The close gets a thread of its own because it may have to wait for the halted command.
    // Called from here it could then block before letGo is reached, and neither would ever end.
    std::thread window([&] { closed = call("history.close", h); });
    meeting.letGo();
    worker.join();
    window.join();
    // The hook refers to the local meeting, so it has to be taken out before this test returns,
    // and only once both threads are done.
    OpenHistories::setFaultForTests({});
    EXPECT_EQ(answerOf(made).at("group").at("name"), "Alps");
    EXPECT_EQ(closed.answer, "null");
    // The handle is refused only now, although the close was asked for while the group was still
    // being made.
    EXPECT_EQ(errorOf(call("history.state", h)), "that history is closed");
}

// A fault inside the lock leaves the table broken for the rest of the process, so it is shown in
// a child process of its own.
TEST_F(HistoryCommands, BrokenAfterAFaultInsideTheLock) {
    // In this style the child starts the test program anew and runs only this test, instead of
    // going on from a fork of a process that has already used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::uint64_t handle = open();
            const std::string h = fmt::format("{{\"handle\":{}}}", handle);
            OpenHistories::setFaultForTests([](std::string_view command) {
                // Only the first history.state throws. The hook is cleared before the next call,
                // so the later "broken" errors come from the state left behind and not from a
                // second throw. Opening is refused as well, while closing and the commands that
                // need no open history still answer.
                if (command == "history.state") throw std::runtime_error("injected");
            });
            bool ok = call("history.state", h).error == "the shared code hit a bug (a panic)";
            OpenHistories::setFaultForTests({});
            ok = ok && call("history.state", h).error == "the history is broken";
            ok = ok && call("history.makeGroup", h).error == "the history is broken";
            ok = ok && call("history.open",
                            Json{{"directory", folder_.string()}, {"createIfMissing", true}}.dump())
                               .error == "the history is broken";
            ok = ok && call("history.close", h).answer == "null";
            ok = ok && call("history.constants").answer.has_value();
            ok = ok && call("history.archiveKey", R"({"name":"a","size":1})").answer == "\"a|1\"";
            ok = ok && call("history.move", R"({"source":"/x","target":"/y","removeEmpty":true})")
                           .answer.has_value();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pathwright::bridge::history
