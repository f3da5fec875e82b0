// SPDX-License-Identifier: GPL-3.0-or-later
// The core's lines reach the app log once start-up has handed the app's device log to the core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "child_process.h"
#include "log/app_log.h"
#include "log/device_log_app.h"
#include "log_fixture.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Runs alone: the hook can be set once per process, and start-up does it first.
TEST(DISABLED_CoreLogChild, Start) {
    // The parent passes the folder in this variable. Without it, as when someone runs the disabled
    // tests by hand, the test skips itself.
    const char* folder = std::getenv("PW_CHILD_LOG_FOLDER");
    if (folder == nullptr) GTEST_SKIP();
    // The folder is chosen before the hook is set, so that lines from the core go to the file the
    // parent will read.
    AppLog::useFolder(folder);
    SharedCodeLog::start(appDeviceLog());

    // The latitude "north" is not a number, so the core leaves the point out and logs that, naming
    // the file by its creator "x".
    std::string gpx =
        R"(<gpx version="1.1" creator="x"><wpt lat="north" lon="1"><name>A</name></wpt></gpx>)";
    char* error = nullptr;
    char* answer = pw_call_bytes(
        "gpx.read", "{}", reinterpret_cast<const std::uint8_t*>(gpx.data()), gpx.size(), &error);
    // Neither the answer nor the error is checked, as the log line is what counts; both strings
    // belong to the caller and are released here.
    rd_string_free(answer);
    rd_string_free(error);
    try {
        // An unknown name makes the bridge throw. If it did not, failed() would never run and the
        // parent would miss its second line.
        Bridge::call<Json>("no.such", {});
    } catch (const std::exception& failure) {
        SharedCodeLog::failed("no.such", failure);
    }
    appDeviceLog().note("device: a note from below the app state");
    // The parent reads the file once this process has ended, so the entries must be on disk by
    // then.
    AppLog::flush();
}

using CoreLog = testing::LogTest;

TEST_F(CoreLog, CoreAndDeviceLinesReachTheAppLog) {
    fs::path folder = home.root() / "child-log";
    fs::path output = home.root() / "child.stderr";
    int status = testing::runSelf("DISABLED_CoreLogChild.Start",
                                  {"PW_CHILD_LOG_FOLDER=" + folder.string()}, output);
    // runSelf sends standard output to the given path with ".out" added. The test framework prints
    // its failures there, so a failed child explains itself in the parent's message.
    std::ifstream childOutput(output.string() + ".out");
    // A spawn that failed gives -1, which does not count as a normal exit, so it fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << std::string(std::istreambuf_iterator<char>(childOutput), {});

    // The parent's own log moves to the child's folder, which makes entries() read what the child
    // wrote.
    AppLog::useFolder(folder);
    EXPECT_THAT(entries(), ElementsAre("ERROR gpx: a file (made by x): 1 points left out (no "
                                       "position that can be read), 0 times "
                                       "that cannot be read left out",
                                       "ERROR shared code: no.such failed: no such call: no.such",
                                       "device: a note from below the app state"));
}

}  // namespace
}  // namespace pathwright::kit
