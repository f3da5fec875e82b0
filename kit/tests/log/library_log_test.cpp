// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/library_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "log_fixture.h"
#include "support/test_files.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

using testing::readFile;

// Tests the capture of library messages at three depths: the reader fed through plain pipes, the
// repeat guard fed with made-up times, and the whole capture in a child process that writes to its
// own standard error. The pipe tests write from a second thread, because the reader holds the
// test's thread until the input closes. This helper goes on after a short write and gives up on an
// error. The parent of the child test compares two results: the log file, where lines are
// filtered, and the echo, where they are not.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Feeds the chunks into a pipe from another thread and reads them back through the reader.
struct ReadBack {
    std::vector<std::string> lines;
    std::string echoed;
    std::string reason;
};

// A chunk is written once the reader has handed on `after` lines, so what one read sees is fixed.
struct Chunk {
    // Bytes go out as they stand, so a line may be spread over several chunks or one chunk may
    // hold several lines.
    std::string bytes;
    size_t after = 0;
};

// Runs the reader on the calling thread between two helpers, one filling the input pipe and one
// emptying the echo pipe so that it does not fill up. A chunk's `after` must be a count the
// earlier chunks can reach; otherwise the feeder spins for ever and the reader waits with it.
ReadBack readThrough(const std::vector<Chunk>& chunks) {
    int input[2], echo[2];
    EXPECT_EQ(::pipe(input), 0);
    EXPECT_EQ(::pipe(echo), 0);
    ReadBack out;
    std::atomic<size_t> taken{0};
    std::thread feeder([&] {
        for (const auto& chunk : chunks) {
            while (taken.load() < chunk.after) std::this_thread::yield();
            writeAll(input[1], chunk.bytes);
        }
        ::close(input[1]);
    });
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(echo[0], buffer, sizeof buffer)) > 0;)
            out.echoed.append(buffer, size_t(n));
    });
    out.reason = LibraryLog::read(input[0], echo[1], [&](std::string_view line) {
        out.lines.emplace_back(line);
        ++taken;
    });
    ::close(echo[1]);
    feeder.join();
    // This join returns only because echo[1] is closed by now: with no writer left, the drain's
    // read gives 0 and its loop ends.
    drain.join();
    ::close(input[0]);
    ::close(echo[0]);
    return out;
}

TEST(LibraryLogReader, SplitsLinesAcrossReadsAndEchoesEveryByte) {
    std::string longRun(2001, 'z');
    std::vector<Chunk> chunks{{"libusb: first "}, {"half\nsecond\n", 0}, {"bad \xff byte\n", 0},
                              {longRun, 3},       {"after\n", 4},        {"tail", 5}};
    ReadBack got = readThrough(chunks);
    EXPECT_THAT(got.lines,
                ElementsAre("libusb: first half", "second", "bad \uFFFD byte", longRun, "after"));
    std::string all;
    for (const auto& chunk : chunks) all += chunk.bytes;
    // The echo carries the raw \xff byte; only the line handed on has it replaced.
    EXPECT_EQ(got.echoed, all);
    EXPECT_EQ(got.reason, "the pipe closed");
}

TEST(LibraryLogReader, AnEchoThatCannotTakeMoreDropsInsteadOfBlocking) {
    int input[2], echo[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(echo), 0);
    // Nobody reads the echo pipe here. 200 lines of 1009 bytes are 201800 bytes, so a reader that
    // waited for room in the echo would hang the test.
    std::thread feeder([&] {
        std::string line = "libusb: " + std::string(1000, 'x') + "\n";
        for (int i = 0; i < 200; ++i) writeAll(input[1], line);  // far more than a pipe holds
        ::close(input[1]);
    });
    int lines = 0;
    std::string reason = LibraryLog::read(input[0], echo[1], [&](std::string_view) { ++lines; });
    feeder.join();
    EXPECT_EQ(lines, 200);
    EXPECT_EQ(reason, "the pipe closed");
    // echo[0] stays open until here so that the echo is full, not broken, while the reader runs.
    for (int fd : {input[0], echo[0], echo[1]}) ::close(fd);
}

TEST(LibraryLogRepeatGuard, LogsATextOnceInTenMinutesFromItsLogging) {
    LibraryLog::RepeatGuard guard;
    Clock::time_point start{};
    using std::chrono::seconds;
    EXPECT_TRUE(guard.admit("libusb: busy", start));
    // The refusals at minutes 1 to 9 must not restart the period: it runs from the admitted text
    // at 0, so second 599 is still refused and second 600 admitted.
    for (int minute = 1; minute < 10; ++minute)
        EXPECT_FALSE(guard.admit("libusb: busy", start + seconds(60 * minute)));
    EXPECT_TRUE(guard.admit("libusb: other", start + seconds(1)));
    EXPECT_FALSE(guard.admit("libusb: busy", start + seconds(599)));
    EXPECT_TRUE(guard.admit("libusb: busy", start + seconds(600)));
}

TEST(LibraryLogRepeatGuard, ForgetsEverythingPastTwoHundredTexts) {
    LibraryLog::RepeatGuard guard;
    Clock::time_point start{};
    EXPECT_TRUE(guard.admit("early", start));
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(guard.admit("text " + std::to_string(i), start));
    // 201 remembered: the next new text empties the memory, so "early" is new again.
    EXPECT_TRUE(guard.admit("one more", start + std::chrono::seconds(60)));
    // Only 61 seconds have passed since "early" was admitted, far less than the 600 that would
    // free it by age, so this can only come from the emptied memory.
    EXPECT_TRUE(guard.admit("early", start + std::chrono::seconds(61)));
}

// The child's half of the capture test: it owns its standard error, so it runs alone.
TEST(DISABLED_LibraryLogChild, Capture) {
    const char* folder = std::getenv("PW_CHILD_LOG_FOLDER");
    // Without the parent's variable the test leaves before it touches the log or standard error.
    if (folder == nullptr) GTEST_SKIP();
    AppLog::useFolder(folder);
    LibraryLog::start();
    // The second call must change nothing: the parent expects each entry exactly once.
    LibraryLog::start();
    // Read after the start, which has to put a value there when none was set; the parent's first
    // case expects "2".
    AppLog::note(std::string("LIBUSB_DEBUG=") + std::getenv("LIBUSB_DEBUG"));
    for (const char* chunk : {"libusb: error [op_open] busy\n", "unrelated chatter\n", "   \n",
                              "libmtp: VID=05AC is not ours\n", "libusb: error [op_open] busy\n",
                              "libmtp: split ", "in two\n", "libusb: error [op_open] busy\n"})
        writeAll(STDERR_FILENO, chunk);
    int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, STDERR_FILENO);  // the pipe's only writer goes: the reader ends
    // Waits up to 2000 × 5 ms, 10 seconds, for the reader's last entry, which would be lost if the
    // process ended first.
    for (int i = 0; i < 2000 && AppLog::contents().find("the pipe closed") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class LibraryLogCapture : public testing::LogTest {};

TEST_F(LibraryLogCapture, AChildLogsTheFilteredLinesAndEchoesThemAll) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        const char* libusbDebug;
    };
    const Case cases[] = {
        {"LIBUSB_DEBUG unset", {}, "2"},
        {"LIBUSB_DEBUG set", {"LIBUSB_DEBUG=0"}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, so one child's entries cannot mix with the other's.
        fs::path folder = home.root() / c.what;
        std::vector<std::string> environment = c.environment;
        environment.push_back("PW_CHILD_LOG_FOLDER=" + folder.string());
        // Clears a value the test run itself may have inherited, which the child could otherwise
        // see.
        if (c.environment.empty()) ::unsetenv("LIBUSB_DEBUG");
        fs::path echo = home.root() / (std::string(c.what) + ".stderr");
        int status = testing::runSelf("DISABLED_LibraryLogChild.Capture", environment, echo);
        // A child that skipped would also exit with 0, so the proof that it did its work is the
        // log compared below.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readFile(echo.string() + ".out");

        std::string log = readFile(folder / "Pathwright.log");
        std::vector<std::string> texts;
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            // An entry's text starts 22 characters into its line, after a 20-character time stamp
            // and two spaces.
            texts.push_back(log.substr(at + 22, end - at - 22));
            at = end + 1;
        }
        // The list is exact: the chatter, the blank line, the VID line and the two repeats of the
        // busy error must be absent, and the split line must be one entry.
        EXPECT_THAT(
            texts,
            ElementsAre(std::string("LIBUSB_DEBUG=") + c.libusbDebug,
                        "libmtp/libusb: libusb: error [op_open] busy",
                        "libmtp/libusb: libmtp: split in two",
                        "ERROR libmtp/libusb messages stop reaching the log: reading them failed "
                        "(the pipe closed)"));
        // Looks for a part only, as other output may surround these lines on the child's standard
        // error.
        EXPECT_THAT(readFile(echo),
                    HasSubstr("libusb: error [op_open] busy\nunrelated chatter\n   \n"
                              "libmtp: VID=05AC is not ours\nlibusb: error [op_open] busy\n"
                              "libmtp: split in two\nlibusb: error [op_open] busy\n"));
    }
}

}  // namespace
}  // namespace pathwright::kit
