// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <fstream>
#include <sstream>

#include "../platform/fake_desktop.h"
#include "../platform/fake_file_dialogs.h"
#include "app_harness.h"
#include "state/unit_changes.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;

// Saves trip logs from a car unit into a folder on the computer and checks the written files, the
// question asked, the notice and what the desktop is told to show. LogWorld sets up the unit and
// holds the fakes for the folder dialog and the desktop. For a save to happen, a test queues an
// answer in dialogs.answers, calls saveLogs and then settle() before it looks at the folder.
// logBytes reads a saved file back raw, so it can be compared byte for byte with the log's data.
std::vector<std::uint8_t> logBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return {text.begin(), text.end()};
}

// A car unit whose Current.gpx holds two trip logs that start in the same minute.
struct LogWorld {
    AppHarness world;
    AppModel* model = nullptr;
    fs::path folder;
    FakeFileDialogs dialogs;
    FakeDesktop desktop;

    LogWorld() {
        world.plugMtpCar(
            {{"Current.gpx", gpxDocument("Garmin DriveSmart 66",
                                         {gpx::track("Morning", 4), gpx::track("Evening", 6)},
                                         "2026-06-01T10:00:00Z")}});
        model = &world.model();
        world.settle();
        folder = world.backups().parent_path() / "Saved logs";
        fs::create_directories(folder);
        // ASSERT_* cannot be used in a constructor, so a throw ends the test here; the tests index
        // logs()[0] and logs()[1] without a size check of their own.
        if (model->logs().size() != 2) throw std::runtime_error("no logs");
    }
    // Both logs have the same file name, so the second one saved gets a number: cutting the 4
    // characters of ".gpx" turns "X.gpx" into "X 2.gpx".
    std::string second() const {
        const std::string first = model->logs()[0].fileName();
        return first.substr(0, first.size() - 4) + " 2.gpx";
    }
};

TEST(TripLogs, AllOrTheSelectedAreSavedAsRecorded) {
    LogWorld w;
    AppModel& model = *w.model;
    const auto logs = model.logs();
    ASSERT_EQ(logs[0].fileName(), logs[1].fileName());
    EXPECT_EQ(model.unitChanges().logsToSave(), logs);
    // A file of an earlier save is replaced.
    testkit::FixtureTree::write(w.folder / logs[0].fileName(), "old");

    w.dialogs.answers.push_back({QString::fromStdString(w.folder.string())});
    model.unitChanges().saveLogs(model.unitChanges().logsToSave());
    w.world.settle();
    ASSERT_EQ(w.dialogs.asked.size(), 1u);
    const FileRequest& asked = w.dialogs.asked.front();
    EXPECT_EQ(asked.kind, FileRequest::Kind::folder);
    EXPECT_EQ(asked.acceptLabel, "Save Here");
    EXPECT_EQ(asked.message, "Choose a folder for the 2 logs");
    EXPECT_EQ(asked.directory, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    EXPECT_EQ(logBytes(w.folder / logs[0].fileName()), logs[0].data);
    EXPECT_EQ(logBytes(w.folder / w.second()), logs[1].data);
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "Saved 2 logs in Saved logs.");
    // With several logs copyPath is the folder; with a single log, further down, it is the file
    // itself.
    EXPECT_EQ(model.notice()->copyPath, w.folder.string());
    // One call with both files, not one call per file.
    ASSERT_EQ(w.desktop.shown.size(), 1u);
    EXPECT_EQ(w.desktop.shown.front().size(), 2);

    // One selected: only that one, named in the question and the notice.
    model.setSelection({Selection::log(logs[1].id)});
    ASSERT_EQ(model.unitChanges().logsToSave(), std::vector<TripLog>{logs[1]});
    const fs::path other = w.folder / "one";
    fs::create_directories(other);
    w.dialogs.answers.push_back({QString::fromStdString(other.string())});
    model.unitChanges().saveLogs(model.unitChanges().logsToSave());
    w.world.settle();
    EXPECT_EQ(w.dialogs.asked.back().message.toStdString(),
              "Choose a folder for the log " + logs[1].title(model.now()));
    // Saved alone into an empty folder, the second log keeps its plain name, without the " 2".
    EXPECT_EQ(logBytes(other / logs[1].fileName()), logs[1].data);
    EXPECT_EQ(model.notice()->text, "Saved " + logs[1].fileName() + " in one.");
    EXPECT_EQ(model.notice()->copyPath, (other / logs[1].fileName()).string());
}

TEST(TripLogs, CancelWritesNothing) {
    LogWorld w;
    // With no answer queued the question is still asked, but no folder comes back.
    w.model->unitChanges().saveLogs(w.model->logs());
    w.world.settle();
    EXPECT_EQ(w.dialogs.asked.size(), 1u);
    EXPECT_TRUE(fs::is_empty(w.folder));
    EXPECT_FALSE(w.model->notice());
    EXPECT_TRUE(w.desktop.shown.empty());
    // An empty list asks nothing, so the count of questions stays at 1.
    w.model->unitChanges().saveLogs({});
    EXPECT_EQ(w.dialogs.asked.size(), 1u);
}

TEST(TripLogs, AWriteThatFailsStopsAndKeepsTheFilesBefore) {
    LogWorld w;
    AppModel& model = *w.model;
    // A folder already has the second log's name, so writing that file fails after the first one
    // went through.
    fs::create_directories(w.folder / w.second());
    w.dialogs.answers.push_back({QString::fromStdString(w.folder.string())});
    model.unitChanges().saveLogs(model.logs());
    w.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_TRUE(model.notice()->text.starts_with("Could not write " + w.second() + ": "))
        << model.notice()->text;
    EXPECT_EQ(logBytes(w.folder / model.logs()[0].fileName()), model.logs()[0].data);
    EXPECT_TRUE(w.desktop.shown.empty());
}

}  // namespace
}  // namespace pathwright::app::test
