// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "log/build_info.h"
#include "log/crash_reports.h"
#include "log/crash_summary.h"
#include "log_fixture.h"
#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Crashes a child process on purpose in three ways and checks that the report it leaves is
// summarised in the log at the next start. The parent runs the disabled child test through
// runSelf, passing the state folder and the kind of crash as environment variables. The child
// installs CrashHandler and then calls crashBy, which never returns. The parent then reads the
// wait status, finds the report and calls CrashReports::logNew in place of a new launch.
[[noreturn]] void crashBy(const std::string& how) {
    if (how == "abort") std::abort();
    // Test bodies run inside the test framework's catch; another thread's exception ends the
    // program.
    if (how == "throw")
        std::thread([] { throw std::runtime_error("the map file ended early"); }).join();
    // An address the compiler cannot see is null: a real fault, not a trap it put in.
    volatile std::uintptr_t where = 16;
    *reinterpret_cast<volatile int*>(where) = 1;
    // Keeps the promise not to return should the write above ever succeed.
    std::abort();
}

// The child's half: it installs the handler and crashes the way it is told.
TEST(DISABLED_CrashChild, Crash) {
    // Both variables are required, so running the disabled tests by hand skips this one instead of
    // crashing.
    const char* state = std::getenv("PW_CHILD_STATE_HOME");
    const char* how = std::getenv("PW_CHILD_CRASH");
    if (state == nullptr || how == nullptr) GTEST_SKIP();
    ::setenv("XDG_STATE_HOME", state, 1);
    // A limit of zero keeps these intended crashes from leaving core files.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The state folder is set before this call, so the handler's report goes to the folder the
    // parent searches and not to the user's own.
    CrashHandler::install();
    crashBy(how);
}

class CrashHandlerTest : public testing::LogTest {};

TEST_F(CrashHandlerTest, ACrashLeavesAReportThatTheNextStartSummarises) {
    struct Case {
        const char* how;
        int signal;
        const char* summaryHas;
    };
    // An uncaught exception ends in std::terminate, which aborts, so "throw" also expects SIGABRT
    // and differs by the exception's text. The fault writes to address 16, which the report shows
    // as 0x10.
    const Case cases[] = {
        {"abort", SIGABRT, "sent by the program itself (SIGABRT), Aborted, crashed in: "},
        {"throw", SIGABRT, "Aborted, uncaught exception: the map file ended early, crashed in: "},
        {"fault", SIGSEGV,
         "SEGV_MAPERR at 0x10 (SIGSEGV), Segmentation fault, crashed in: pathwright-kit-tests +"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case has a home of its own, so exactly one report is expected every time and no
        // earlier case counts as already seen.
        testkit::XdgHome child;
        fs::path output = child.root() / "child.stderr";
        int status = testing::runSelf("DISABLED_CrashChild.Crash",
                                      {"PW_CHILD_STATE_HOME=" + (child.root() / "state").string(),
                                       std::string("PW_CHILD_CRASH=") + c.how},
                                      output);
        // The handler must let the signal end the process after writing the report. A child that
        // exits normally, by a skip for instance, fails here.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::vector<fs::path> reports;
        for (const auto& entry : fs::directory_iterator(AppFolders::diagnosticReports()))
            reports.push_back(entry.path());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0].filename().string(),
                    MatchesRegex("Pathwright-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.ips"));

        // A log folder inside this case's home starts empty, so the counts of entries below begin
        // at zero.
        AppLog::useFolder(child.root() / "log");
        CrashReports::logNew();
        auto lines = entries();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("ERROR the app crashed before this launch: "));
        EXPECT_THAT(lines[0], HasSubstr(", version " + BuildInfo::version() + ", "));
        EXPECT_THAT(lines[0], HasSubstr(c.summaryHas));
        EXPECT_THAT(lines[0], HasSubstr("pathwright-kit-tests +"));

        // The first call remembered how far it had looked, so this one must add nothing.
        CrashReports::logNew();
        EXPECT_EQ(entries().size(), 1u) << "the same report twice";
    }
}

}  // namespace
}  // namespace pathwright::kit
