// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/log_window.h"
#include "look/theme.h"
#include "support/app_folders.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

std::string logText() {
    std::ifstream in(kit::AppFolders::state() / "Pathwright.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The visible window titled exactly so, as the X server knows it; empty while there is none.
std::string windowNamed(const std::string& title) {
    const testkit::PeerRun found =
        testkit::runPeer("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found.ok()) return {};
    return found.out.substr(0, found.out.find('\n'));
}

// The program itself, started as a user starts it, with the test's XDG folders and display.
class Program {
  public:
    explicit Program(const QStringList& arguments = {}) {
        process.setProgram(QStringLiteral(PW_PROGRAM));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool waitForWindow() {
        return QTest::qWaitFor([&] { return !(window = windowNamed("Pathwright")).empty(); },
                               15000);
    }
    QProcess process;
    std::string window;
};

// Each test a log and a runtime folder of its own, so counts of lines and the socket are its own.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() {
        std::filesystem::create_directories(folder / "runtime");
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        environment.put("XDG_STATE_HOME", (folder / "state").string());
        environment.put("XDG_RUNTIME_DIR", (folder / "runtime").string());
    }
    testkit::TempFolder folder{"program", std::filesystem::temp_directory_path()};
    testkit::Environment environment;
};

int finishedStatus(QProcess& process) {
    if (!process.waitForFinished(10000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

TEST_F(ProgramTest, StartedBareItShowsItsWindowAndCtrlQEndsItWithStatusZero) {
    PW_NEED_PEER("xdotool");
    Program program;
    ASSERT_TRUE(program.waitForWindow());
    ASSERT_TRUE(testkit::runPeer("xdotool", {"windowfocus", "--sync", program.window}).ok());
    ASSERT_TRUE(testkit::runPeer("xdotool", {"key", "ctrl+q"}).ok());
    EXPECT_EQ(finishedStatus(program.process), 0);
    // The run's banner opens its lines.
    const std::string log = logText();
    const std::string first = log.substr(0, log.find('\n'));
    EXPECT_NE(first.find("---- Pathwright for Linux "), std::string::npos) << log;
    EXPECT_NE(first.find(" starting; built "), std::string::npos) << log;
    // Gone with the program: the next start is the first again.
    EXPECT_FALSE(std::filesystem::exists(*kit::AppFolders::runtime() / "pathwright.socket"));
}

// The start-up bench's marks: once the window has painted, whatever covers its content, and
// before it each step of the start in order, on a clock that runs forward.
TEST_F(ProgramTest, TheFirstPaintAndTheStepsBeforeItAreMarkedWhenAsked) {
    PW_NEED_PEER("xdotool");
    environment.put("PATHWRIGHT_MARK_FIRST_PAINT", "1");
    Program program;
    ASSERT_TRUE(program.waitForWindow());
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += program.process.readAllStandardOutput();
            return out.contains("first paint\n");
        },
        10000))
        << out.toStdString();
    std::vector<std::string> names;
    double last = 0;
    for (const QByteArray& line : out.left(out.indexOf("first paint\n")).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words[0] != "step") continue;
        names.push_back(words[1].toStdString());
        EXPECT_GE(words[2].toDouble(), last) << line.toStdString();
        last = words[2].toDouble();
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"program", "library", "application", "shown", "painting"}))
        << out.toStdString();
}

// What a first start stores waits for the first paint, but is stored all the same.
TEST_F(ProgramTest, AFirstStartStoresTheCopiedSettingsFlagAndTheVersionOnceItHasPainted) {
    PW_NEED_PEER("xdotool");
    environment.put("XDG_CONFIG_HOME", (folder / "config").string());
    environment.put("PATHWRIGHT_MARK_FIRST_PAINT", "1");
    const auto settings = folder / "config" / "pathwright" / "com.pathwright.mac.json";
    Program program;
    ASSERT_TRUE(program.waitForWindow());
    auto stored = [&] {
        std::ifstream in(settings);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string text = stored();
            return text.find("\"settingsCopiedFromOldIdentifier\": true") != std::string::npos &&
                   text.find("\"lastVersionRun\"") != std::string::npos;
        },
        10000))
        << stored();
}

TEST_F(ProgramTest, ASigtermQuitsAsQuitDoesWithTheLogsLastLineInItsFile) {
    PW_NEED_PEER("xdotool");
    Program program;
    ASSERT_TRUE(program.waitForWindow());
    program.process.terminate();
    EXPECT_EQ(finishedStatus(program.process), 0);
    EXPECT_EQ(count(logText(), "quitting on SIGTERM\n"), 1u) << logText();
    EXPECT_FALSE(std::filesystem::exists(*kit::AppFolders::runtime() / "pathwright.socket"));
}

TEST_F(ProgramTest, TwoFilesOnTheCommandLineGoToTheListInOneOpening) {
    PW_NEED_PEER("xdotool");
    Program program({"one.gpx", "/tmp/two.gpx"});
    ASSERT_TRUE(program.waitForWindow());
    // The hand-over's own line; the list to send then logs what it made of them.
    ASSERT_TRUE(QTest::qWaitFor([] { return count(logText(), "opened 2 files\n") == 1; }, 5000))
        << logText();
}

TEST_F(ProgramTest, ASecondStartHandsItsFileToTheFirstAndEndsWithStatusZero) {
    PW_NEED_PEER("xdotool");
    Program first;
    ASSERT_TRUE(first.waitForWindow());
    Program second({"/tmp/route.gpx"});
    EXPECT_EQ(finishedStatus(second.process), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return count(logText(), "opened 1 file\n") == 1; }, 5000))
        << logText();
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_EQ(count(logText(), "starting; built"), 1u);
}

TEST(LogWindowOnScreen, TheEmailButtonStandsInTheSignalColour) {
    LogWindow window;
    ASSERT_TRUE(windowtest::showOnScreen(window));
    auto* email = window.findChild<QWidget*>("email");
    ASSERT_NE(email, nullptr);
    const QColor signal = look::Theme::signal();
    auto isSignal = [&](const QImage& shot) {
        // A corner inside the button, clear of the caption.
        const QColor seen = shot.pixelColor(4, 4);
        return std::abs(seen.red() - signal.red()) < 6 &&
               std::abs(seen.green() - signal.green()) < 6 &&
               std::abs(seen.blue() - signal.blue()) < 6;
    };
    const QImage shot = windowtest::waitForScreen(*email, isSignal);
    EXPECT_TRUE(isSignal(shot)) << shot.pixelColor(4, 4).name().toStdString();
    if (const char* keep = std::getenv("PW_KEEP_SCREENSHOTS"))
        windowtest::screenshot(window).save(QString::fromUtf8(keep) + "/log_window.png");
}

}  // namespace
}  // namespace pathwright::app
