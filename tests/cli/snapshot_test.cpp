// SPDX-License-Identifier: GPL-3.0-or-later
// --snapshot of the built program on fresh folders: what it prints, the picture it writes (read
// back as an image), what it never touches, and the log window against its reviewed golden.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// Starts the built program with --snapshot in a sandbox of its own and checks the status, the
// printed text, the folder's contents and the picture, which is read back as an image. The
// fixture's run method prepares the environment and starts the program, and its picture method
// loads what was written. Pictures are judged in three ways: by their size, by how much a chosen
// area differs from another state's picture, and by comparison with a stored golden outside masked
// areas. Tests that list the folder rely on it holding nothing but the pictures they asked for.
std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted because a directory iterator gives no fixed order. The folder must exist, since the
// iterator throws otherwise; an empty one gives an empty list. Subfolders are named but not
// entered.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest makes a new fixture object for each test, so each test begins with its own sandbox.
// Runs within one test share it, and files left by one run are seen by the next.
class SnapshotRun : public ::testing::Test {
  protected:
    RunResult run(const std::vector<std::string>& words, const char* wait = "0",
                  const Environment& more = {}) const {
        // Built in layers, the later winning: the sandbox's variables, then those of the test,
        // then the wait. A test can therefore replace a sandbox variable, but sets the wait only
        // through its parameter.
        Environment environment = sandbox.environment();
        for (const auto& [name, value] : more) environment[name] = value;
        environment["PATHWRIGHT_SNAPSHOT_WAIT"] = wait;
        std::vector<std::string> arguments{"--snapshot"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        // Calls runProgram directly instead of the sandbox's run, because that is where the
        // environment can be changed and the time limit cut from 120 to 60 seconds.
        return runProgram(PW_PROGRAM, arguments, environment, sandbox.work(),
                          std::chrono::seconds(60));
    }
    QImage picture(const std::string& name) const {
        // The format is named because a picture may have no suffix, as with the one called
        // "history". A file that is absent or is not a PNG gives a null image, so callers check
        // isNull or the size before they look at pixels.
        return QImage(QString::fromStdString((sandbox.work() / name).string()), "PNG");
    }
    fs::path settingsFile() const {
        return sandbox.root() / "home" / "config" / "pathwright" / "com.pathwright.mac.json";
    }

    Sandbox sandbox;
};

TEST_F(SnapshotRun, WithoutAPathItPrintsTheUsageAndWritesNothing) {
    // The expected usage text is taken from the program itself, so a change in its wording does
    // not break this test.
    const RunResult help = sandbox.run({"--help"});
    // No words, or an option where the picture's path goes.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"-o", "out.png"}}) {
        SCOPED_TRACE(words.empty() ? "" : words[0]);
        const RunResult result = run(words);
        EXPECT_EQ(result.status, 1);
        // The same text as --help, on standard output, but with status 1: asking for help
        // succeeds, leaving out the path does not.
        EXPECT_EQ(result.out, help.out);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(namesIn(sandbox.work()).empty());
    }
}

TEST_F(SnapshotRun, OnlyTheFirstArgumentStartsAScriptedRun) {
    const RunResult help = sandbox.run({"--help"});
    // With --help in first place the later --snapshot is ignored, so the run succeeds and out.png
    // is not made.
    const RunResult second = sandbox.run({"--help", "--snapshot", "out.png"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, help.out);
    EXPECT_TRUE(namesIn(sandbox.work()).empty());
    // Another run first: the self-test, finding no unit, says so and draws nothing.
    const RunResult selfTest = sandbox.run({"--selftest", "--snapshot"});
    EXPECT_EQ(selfTest.status, 1);
    EXPECT_TRUE(selfTest.out.starts_with("The GPS is not ready: ")) << selfTest.out;
    EXPECT_TRUE(namesIn(sandbox.work()).empty());
}

TEST_F(SnapshotRun, WritesThePictureAtTheSizeOfItsState) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* file;
        QSize size;
    };
    // The first word names the file and the rest choose the state. In the third case "history" is
    // therefore a file name, and the picture is the main window at 1300 by 820.
    const Case cases[] = {
        {"a path alone: the main window", {"out.png"}, "out.png", {1300, 820}},
        {"the log window", {"log.png", "log"}, "log.png", {900, 700}},
        {"the first word is always the path, whatever it ends in",
         {"history"},
         "history",
         {1300, 820}},
        {"a state of the history",
         {"table.png", "history", "table", "history:0"},
         "table.png",
         {1300, 820}},
        {"a sample unit with a card", {"card.png", "card", "item:0"}, "card.png", {1300, 820}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = run(c.words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string("wrote ") + c.file + "\n");
        EXPECT_EQ(result.err, "");
        const QImage image = picture(c.file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // Nothing beside the picture: no temporary file is left behind.
        EXPECT_EQ(namesIn(sandbox.work()), std::vector<std::string>{c.file});
        // Clears the folder for the next case, whose listing must show its own picture alone.
        fs::remove(sandbox.work() / c.file);
    }
}

TEST_F(SnapshotRun, AStateNoPictureHasEndsWithTheListOfStates) {
    // The unknown word comes last in each case because the message is expected to quote
    // words.back(). The second case has a known state before it, so one good word does not excuse
    // a bad one after it.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"out.png", "tabel"},
          std::vector<std::string>{"out.png", "history", "tabel"},
          std::vector<std::string>{"out.png", "plan-nowhere"}}) {
        SCOPED_TRACE(words.back());
        const RunResult result = run(words);
        // Status 2 sets an unknown state apart from a missing path or a failed write, which both
        // end with 1.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("error: there is no state \"" + words.back() +
                                           "\" to draw; the states are unplugged, "))
            << result.err;
        // Searched with a leading comma and space because the names stand in a list. "unplugged"
        // opens that list and so is matched in the check above instead.
        for (const char* known : {"history", "plan-dropped", "log", "tripsettings"})
            EXPECT_NE(result.err.find(std::string(", ") + known), std::string::npos) << known;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        EXPECT_TRUE(namesIn(sandbox.work()).empty());
    }
}

// The share of pixels in `area` that differ between two pictures.
double changedIn(const QImage& a, const QImage& b, const QRect& area) {
    std::int64_t changed = 0;
    // The bounds are inclusive because QRect's bottom() and right() are the last row and column
    // inside it. Both pictures must cover the area; the caller makes sure of equal sizes first.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(changed) / static_cast<double>(area.width() * area.height());
}

TEST_F(SnapshotRun, EachPlanStateDrawsWhatItsNameSays) {
    // Each call overwrites the same picture.png, so the image must be loaded before the next draw.
    // The clock is fixed so that two pictures do not differ by their dates. The status is tested
    // with EXPECT because ASSERT returns without a value, which a lambda that returns an image
    // cannot do.
    const auto draw = [&](const std::vector<std::string>& words) {
        std::vector<std::string> all{"picture.png"};
        all.insert(all.end(), words.begin(), words.end());
        const RunResult result =
            run(all, "0", {{"PATHWRIGHT_SNAPSHOT_NOW", "2026-11-12T09:00:00Z"}});
        EXPECT_EQ(result.status, 0) << result.err;
        return picture("picture.png");
    };
    const QImage plan = draw({"plan"});
    ASSERT_FALSE(plan.isNull());
    // The sample's own map is drawn under the plan: the sea off the west coast, not the plain
    // ground shown when the map file is gone.
    const QColor sea = plan.pixelColor(470, 400);
    // Sea is recognised by blue exceeding red by more than 40, which leaves room for changes of
    // shade. The same pixel without the map must have less blue than red.
    EXPECT_GT(sea.blue(), sea.red() + 40) << sea.name().toStdString();
    const QColor gone = draw({"plan-gone"}).pixelColor(470, 400);
    EXPECT_LT(gone.blue(), gone.red()) << gone.name().toStdString();

    struct Case {
        std::vector<std::string> words;
        QRect differs;  ///< where the picture must not be that of "plan"
    };
    // The handle sits halfway along the open day's first stretch, at Graafwater.
    const QRect panelBelowTitle(14, 420, 404, 250), topStrip(430, 14, 440, 36),
        handle(830, 550, 100, 70);
    // Each state is paired with the area where its own sign should appear, so a change elsewhere
    // in the window does not count for it.
    const Case cases[] = {
        {{"plan", "offline"}, topStrip},  {{"plan-gone"}, panelBelowTitle},
        {{"plan-stop"}, panelBelowTitle}, {{"plan-trips"}, panelBelowTitle},
        {{"plan-dragging"}, topStrip},    {{"plan-dropped"}, panelBelowTitle},
        {{"plan-noroad"}, topStrip},      {{"plan-handle"}, handle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + (c.words.size() > 1 ? " " + c.words[1] : ""));
        const QImage got = draw(c.words);
        ASSERT_EQ(got.size(), plan.size());
        // More than one percent must differ. For the strip of 440 by 36, or 15840 pixels, that is
        // at least 159; for the handle's 100 by 70 it is at least 71.
        EXPECT_GT(changedIn(got, plan, c.differs), 0.01);
    }
    EXPECT_EQ(namesIn(sandbox.work()), std::vector<std::string>{"picture.png"});
}

TEST_F(SnapshotRun, APictureHasOnePixelPerPointWhateverTheDisplaySettingsSay) {
    const RunResult result =
        run({"out.png", "log"}, "0",
            {{"QT_SCALE_FACTOR", "2"}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(picture("out.png").size(), QSize(900, 700));
}

TEST_F(SnapshotRun, AFolderThatIsNotThereIsAnErrorAndNothingIsWritten) {
    const RunResult result = run({"missing/out.png", "log"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "error: the picture could not be written to missing/out.png: No such file or "
              "directory\n");
    // The missing folder must not be created on the way to the error either.
    EXPECT_TRUE(namesIn(sandbox.work()).empty());
}

TEST_F(SnapshotRun, TheUsersSettingsAreNeitherReadNorWritten) {
    fs::create_directories(settingsFile().parent_path());
    const std::string stored =
        R"({"graphOpen":true,"historyView":"list","planEnlarged":true,)"
        R"("planMap":"8C1D1B0E-3A6B-4A5C-9E2F-0B1C2D3E4F50","historyOpen":["g:x"]})";
    std::ofstream(settingsFile(), std::ios::binary) << stored;
    // Every start first notes the one-time copy from the earlier identifier; from then on the
    // file must stay as it is.
    ASSERT_EQ(sandbox.run({"--help"}).status, 0);
    // Read only after the --help run, since that start rewrites the file. Taken earlier, the bytes
    // would differ for a reason that has nothing to do with --snapshot.
    const std::string before = bytes(settingsFile());
    // The stored text has no space after the colon, so finding one shows that the program has
    // written the file anew and kept the user's value. The test would mean little if the settings
    // had not been found at this path.
    ASSERT_NE(before.find("\"historyView\": \"list\""), std::string::npos) << before;
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"a.png", "history", "groups", "speed"}, {"b.png", "plan-enlarged"}}) {
        SCOPED_TRACE(words[1]);
        const RunResult result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(bytes(settingsFile()), before);
    }
}

// The fraction of pixels outside `masked` whose colour differs by more than `tolerance` in a
// channel; writes the differing pixels in red beside the picture.
double differing(const QImage& got, const QImage& wanted, const std::vector<QRect>& masked,
                 int tolerance, const fs::path& diffFile) {
    // The difference picture begins as a copy of the golden, so the red pixels are seen in their
    // surroundings.
    QImage diff = wanted.convertToFormat(QImage::Format_ARGB32);
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = wanted.convertToFormat(QImage::Format_ARGB32);
    std::int64_t count = 0;
    std::int64_t compared = 0;
    // The loops follow the golden's size, and pixels are read from both images, so the two must be
    // equally large. The caller asserts that beforehand.
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            bool skip = false;
            for (const auto& r : masked) skip = skip || r.contains(x, y);
            if (skip) continue;
            ++compared;
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // One channel beyond the tolerance is enough. With 48, a difference of 48 still passes
            // and 49 counts.
            if (std::abs(p.red() - q.red()) > tolerance ||
                std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance) {
                ++count;
                diff.setPixelColor(x, y, Qt::red);
            }
        }
    // Saved as soon as one pixel differs, so a difference picture can exist although the share is
    // small enough to pass.
    if (count > 0) diff.save(QString::fromStdString(diffFile.string()), "PNG");
    // If the masks cover everything, nothing was compared; the answer is then 1.0, a full
    // mismatch, which makes the test fail and avoids dividing by zero.
    return compared == 0 ? 1.0 : static_cast<double>(count) / static_cast<double>(compared);
}

// PW_WRITE_GOLDENS=1 writes each picture as its golden instead, for review before a commit.
TEST_F(SnapshotRun, PicturesMatchTheirReviewedGoldens) {
    const struct {
        std::vector<std::string> words;
        const char* golden;
        // What changes from machine to machine or build to build: the build's version and date
        // and this computer's facts in the log, the version in the panel's footer.
        std::vector<QRect> masked;
    } cases[] = {
        {{"log"}, "snapshot_log.png", {QRect(118, 74, 762, 58)}},
        {{"unplugged"}, "snapshot_unplugged.png", {QRect(100, 750, 120, 26)}},
        {{"history", "table"}, "snapshot_history_table.png", {QRect(100, 750, 120, 26)}},
        // The file is read off the main thread: the picture waits for its rows.
        {{"ready", "Two walks.gpx"}, "snapshot_ready_gpx.png", {QRect(100, 750, 120, 26)}},
    };
    {
        // The enclosing block closes the stream, so the whole file is on disk before the program
        // is started.
        std::ofstream gpx(sandbox.work() / "Two walks.gpx");
        gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Test\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        for (int walk = 0; walk < 2; ++walk) {
            gpx << "<trk><name>Walk " << walk + 1 << "</name><trkseg>\n";
            // Two tracks of 400 points, the second starting 0.05 degree further north. The steps
            // still show in the stream's default six significant digits, as in 46.0001 and
            // 7.00012.
            for (int i = 0; i < 400; ++i)
                gpx << "<trkpt lat=\"" << 46.0 + walk * 0.05 + i * 0.0001 << "\" lon=\""
                    << 7.0 + i * 0.00012 << "\"></trkpt>\n";
            gpx << "</trkseg></trk>\n";
        }
        gpx << "</gpx>\n";
    }
    // Only the variable's presence counts, so setting it to 0 also writes the goldens.
    const bool write = std::getenv("PW_WRITE_GOLDENS") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        std::vector<std::string> words{"picture.png"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // Dates are said relative to today.
        const RunResult result =
            run(words, "0", {{"PATHWRIGHT_SNAPSHOT_NOW", "2026-11-12T09:00:00Z"}});
        ASSERT_EQ(result.status, 0) << result.err;
        const QImage got = picture("picture.png");
        const fs::path goldenFile = fs::path(PW_SOURCE_DIR) / "tests/cli/goldens" / c.golden;
        // In this mode nothing is compared: each golden is replaced by the new picture and the
        // loop goes on.
        if (write) {
            ASSERT_TRUE(got.save(QString::fromStdString(goldenFile.string()), "PNG"));
            continue;
        }
        const QImage golden(QString::fromStdString(goldenFile.string()), "PNG");
        ASSERT_FALSE(golden.isNull()) << goldenFile;
        // Must stop the test on a mismatch, because the comparison below reads both pictures at
        // the same coordinates.
        ASSERT_EQ(got.size(), golden.size());
        // Kept in the system's temporary folder and not in the sandbox, under a fixed name for
        // each golden, so a later run replaces it.
        const fs::path diffFile =
            fs::temp_directory_path() / (std::string("pathwright-diff-") + c.golden);
        const double share = differing(got, golden, c.masked, 48, diffFile);
        // Allows for small differences in drawing. A 900 by 700 log picture has 630000 pixels,
        // less 44196 under its mask, which leaves 585804; up to 1171 of them may differ.
        EXPECT_LT(share, 0.002) << "differing pixels are red in " << diffFile;
    }
}

}  // namespace
}  // namespace pathwright::clitest
