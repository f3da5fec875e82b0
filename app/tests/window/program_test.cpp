// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/log_window.h"
#include "look/theme.h"
#include "support/app_folders.h"
#include "testkit/fixture_tree.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"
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

// A car unit on a fake Garmin USB device, mounted as a drive, that the test plugs and pulls as a
// person does while the program runs: the USB device folder and the mount line come and go.
class PluggedCar {
  public:
    explicit PluggedCar(testkit::FixtureTree& tree) : tree_(tree) {
        volume_ = tree.addVolumeFolder("GARMIN", testkit::deviceXML("DriveSmart 55", "3998765432"));
        testkit::FixtureTree::write(
            volume_ / "GPX" / "Alps.gpx",
            testkit::gpx::document("Pathwright", {testkit::gpx::route("Alps", 3)}));
    }
    void plugUsb(const std::string& serial) {
        tree_.addUsb({"1-2", "091e", "0003", "DriveSmart 55", serial, 1, ++device_, ""});
        tree_.addBlock("1-2", "sdb", "sdb1", 8, 17);
    }
    void mount() { tree_.addMount(volume_, 8, 17, "vfat", "/dev/sdb1"); }
    void pullUsb() { tree_.removeUsb("1-2"); }
    void unmount() { tree_.removeMount(volume_); }

  private:
    testkit::FixtureTree& tree_;
    std::filesystem::path volume_;
    unsigned device_ = 4;
};

// How many pixels of the image are the ready green of the connection's dot.
int readyGreenPixels(const QImage& image) {
    const QColor readyGreen = QColor::fromRgbF(0.24f, 0.52f, 0.27f);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - readyGreen.red()) <= 6 &&
                std::abs(c.green() - readyGreen.green()) <= 6 &&
                std::abs(c.blue() - readyGreen.blue()) <= 6)
                ++count;
        }
    return count;
}

// The program on a fake drive unit, plugged and pulled while it runs: each state is in the log
// and on the window within 2 s (the poll runs every 1.5 s), pulled with or without its mount,
// ejected, and plugged in again with the same serial soon after and with another one later.
TEST_F(ProgramTest, ThePanelFollowsEachPlugPullAndEjectOfADriveUnit) {
    PW_NEED_PEER("xdotool");
    testkit::FixtureTree tree;
    environment.put("PATHWRIGHT_SYSFS", tree.sysfs().string());
    environment.put("PATHWRIGHT_PROC", tree.proc().string());
    environment.put("PATHWRIGHT_MOUNTINFO", tree.mountInfo().string());
    environment.put("PATHWRIGHT_MOUNT_ROOTS", tree.mountRoot().string());
    environment.put("PATHWRIGHT_DEV", tree.dev().string());
    environment.put("PATHWRIGHT_VERSION_URL", "http://127.0.0.1:9/version.json");
    environment.put("XDG_CONFIG_HOME", (folder / "config").string());
    environment.put("XDG_DATA_HOME", (folder / "data").string());
    PluggedCar car(tree);
    car.plugUsb("3339");
    car.mount();

    Program program;
    ASSERT_TRUE(program.waitForWindow());
    const WId window = static_cast<WId>(std::stoull(program.window));
    const std::string ready = "GPS: ready, DriveSmart 55, ";
    const std::string gone = "GPS: not connected\n";
    const std::string ejected = "GPS: DriveSmart 55 ejected; safe to unplug\n";
    // The panel's connection line (its dot and its words, not the free space beside them) once
    // it has stopped changing.
    auto line = [&](const char* name) {
        QImage last;
        for (int tries = 0; tries < 20; ++tries) {
            const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
            const QImage crop = image.copy(20, 236, 200, 26);
            if (crop == last) {
                if (const char* keep = std::getenv("PW_KEEP_SCREENSHOTS"))
                    image.save(QString::fromUtf8(keep) + "/unit_" + name + ".png");
                return crop;
            }
            last = crop;
            QTest::qWait(150);
        }
        ADD_FAILURE() << "the window kept changing: " << name;
        return last;
    };
    // The line's count in the log reaches `times` within the time; gives the window's line then.
    auto reaches = [&](const std::string& text, std::size_t times, const char* name, int withinMs) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return count(logText(), text) >= times; }, withinMs))
            << logText();
        return line(name);
    };

    const QImage connected = reaches(ready, 1, "connected", 15000);
    EXPECT_GT(readyGreenPixels(connected), 20);
    // Pulled with its mount.
    car.pullUsb();
    car.unmount();
    const QImage notConnected = reaches(gone, 1, "pulled", 2000);
    EXPECT_EQ(readyGreenPixels(notConnected), 0);
    // Back with the same serial, within 15 s of the read: read again.
    car.plugUsb("3339");
    car.mount();
    EXPECT_EQ(reaches(ready, 2, "plugged again", 2000), connected);
    // Pulled with its mount left behind, as a pulled cable leaves it: not read again from it.
    car.pullUsb();
    EXPECT_EQ(reaches(gone, 2, "pulled, mount left", 2000), notConnected);
    QTest::qWait(3000);
    EXPECT_EQ(count(logText(), ready), 2u) << "the stale mount was read";
    EXPECT_EQ(line("still pulled"), notConnected);
    car.plugUsb("3339");
    EXPECT_EQ(reaches(ready, 3, "back on its old mount", 2000), connected);
    // Unmounted while the cable stays: ejected; then pulled.
    car.unmount();
    const QImage ejectedLine = reaches(ejected, 1, "ejected", 2000);
    EXPECT_EQ(readyGreenPixels(ejectedLine), 0);
    EXPECT_NE(ejectedLine, notConnected);
    car.pullUsb();
    EXPECT_EQ(reaches(gone, 3, "ejected and pulled", 2000), notConnected);
    // Later, another unit of the same kind.
    car.plugUsb("7777");
    car.mount();
    EXPECT_EQ(reaches(ready, 4, "another unit", 2000), connected);
    EXPECT_EQ(count(logText(), "GPS: plugged in again since it was read; reading it again\n"), 0u);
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
