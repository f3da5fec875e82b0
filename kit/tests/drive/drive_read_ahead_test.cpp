// SPDX-License-Identifier: GPL-3.0-or-later
// A drive reads a folder's entries and a snapshot's files on a few threads when it makes the
// real calls, and on one when a test hands it its own: both must give the same answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "faulty_drive.h"
#include "log_lines.h"
#include "testkit/temp_folder.h"
#include "unit_folders.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using testkit::TempFolder;
using testkit::writeFile;

std::unique_ptr<DriveSession> openOn(const fs::path& root, LogLines& lines,
                                     DriveSystem& system = DriveSystem::real()) {
    auto opened = DriveSession::open(volumeAt(root, "u"), {}, lines.log, system);
    if (!opened) ADD_FAILURE() << opened.error().errorDescription();
    return opened ? std::move(*opened) : nullptr;
}

struct Listed {
    std::uint32_t id;
    std::string name;
    std::uint64_t size;
    friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> listed(const std::vector<DeviceFile>& files) {
    std::vector<Listed> answer;
    for (const DeviceFile& file : files) answer.push_back({file.id, file.name, file.size});
    return answer;
}

// The outcome of a read as the snapshot sees it: the bytes, or the error's sentence.
std::string outcome(const std::optional<Result<std::vector<std::uint8_t>>>& read) {
    if (!read) return "not read in place";
    if (!*read) return "error: " + read->error().errorDescription();
    return std::string((*read)->begin(), (*read)->end());
}

TEST(DriveReadAhead, AnArchiveOfThousandsListsAsOnOneThread) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    for (int i = 0; i < 1500; ++i)
        writeFile(temp / "GARMIN/Garmin/GPX/Archive" / (std::to_string(i) + ".gpx"),
                  std::string(static_cast<std::size_t>(i % 97), 'x'));
    fs::create_directories(temp / "GARMIN/Garmin/GPX/Archive/Inner.gpx");
    fs::create_symlink("/etc/hostname", temp / "GARMIN/Garmin/GPX/Archive/Link.gpx");
    LogLines threaded;
    LogLines alone;
    FaultyDrive oneThread;
    auto many = openOn(temp / "GARMIN", threaded);
    auto one = openOn(temp / "GARMIN", alone, oneThread);
    ASSERT_TRUE(many && one);
    auto fromMany = many->archiveFiles();
    auto fromOne = one->archiveFiles();
    ASSERT_TRUE(fromMany && fromOne);
    // The folder and the link are no recordings.
    EXPECT_EQ(fromMany->size(), 1500u);
    EXPECT_EQ(listed(*fromMany), listed(*fromOne));
    for (const DeviceFile& file : *fromMany)
        EXPECT_EQ(file.size, std::stoul(file.name) % 97) << file.name;
    EXPECT_EQ(threaded.errors, alone.errors);
}

// Files read ahead give what readInPlace() alone gives, and log when they are taken, in the
// order they are taken; a missing file and one grown past the limit among them.
TEST(DriveReadAhead, GivesAndLogsWhatReadingInPlaceGivesAndLogs) {
    for (const bool realCalls : {true, false}) {
        SCOPED_TRACE(realCalls ? "real calls" : "a test's calls");
        TempFolder temp;
        layHandheld(temp / "GARMIN");
        for (int i = 0; i < 40; ++i)
            writeFile(temp / "GARMIN/Garmin/GPX" / ("Ride " + std::to_string(i) + ".gpx"),
                      "<gpx>" + std::string(static_cast<std::size_t>(i), 'r') + "</gpx>");
        FaultyDrive testCalls;
        DriveSystem& calls = realCalls ? DriveSystem::real() : testCalls;
        LogLines ahead;
        LogLines plain;
        auto first = openOn(temp / "GARMIN", ahead, calls);
        auto second = openOn(temp / "GARMIN", plain, calls);
        ASSERT_TRUE(first && second);
        auto files = first->gpxFiles();
        ASSERT_TRUE(files);
        fs::remove(temp / "GARMIN/Garmin/GPX/Ride 7.gpx");
        writeFile(temp / "GARMIN/Garmin/GPX/Ride 9.gpx", std::string(200, 'g'));
        const std::uint64_t limit = 100;

        first->readAhead(*files, limit);
        EXPECT_TRUE(ahead.errors.empty());
        for (const DeviceFile& file : *files) {
            SCOPED_TRACE(file.name);
            EXPECT_EQ(outcome(first->readInPlace(file, limit)),
                      outcome(second->readInPlace(file, limit)));
        }
        EXPECT_EQ(ahead.errors, plain.errors);
        EXPECT_TRUE(ahead.logged("Ride 7.gpx"));
    }
}

TEST(DriveReadAhead, ATakenFileIsReadAfreshAndAnEmptyCallDropsTheRest) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    LogLines lines;
    auto session = openOn(temp / "GARMIN", lines);
    ASSERT_TRUE(session);
    auto files = session->gpxFiles();
    ASSERT_TRUE(files);
    const DeviceFile* nine = nullptr;
    const DeviceFile* ten = nullptr;
    for (const DeviceFile& file : *files) {
        if (file.name == "Route 9.gpx") nine = &file;
        if (file.name == "Route 10.gpx") ten = &file;
    }
    ASSERT_TRUE(nine && ten);

    session->readAhead({*nine, *ten}, 100);
    writeFile(temp / "GARMIN/Garmin/GPX/Route 9.gpx", "<gpx>N</gpx>");
    writeFile(temp / "GARMIN/Garmin/GPX/Route 10.gpx", "<gpx>T</gpx>");
    // Read when asked for ahead; once taken, or with another limit, read as the file is now.
    EXPECT_EQ(outcome(session->readInPlace(*nine, 100)), "<gpx>9</gpx>");
    EXPECT_EQ(outcome(session->readInPlace(*nine, 100)), "<gpx>N</gpx>");
    EXPECT_EQ(outcome(session->readInPlace(*ten, 50)), "<gpx>T</gpx>");

    session->readAhead({*ten}, 100);
    session->readAhead({}, 100);
    writeFile(temp / "GARMIN/Garmin/GPX/Route 10.gpx", "<gpx>X</gpx>");
    EXPECT_EQ(outcome(session->readInPlace(*ten, 100)), "<gpx>X</gpx>");
}

}  // namespace
}  // namespace pathwright::kit
