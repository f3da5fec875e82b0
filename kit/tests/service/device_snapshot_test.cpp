// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/device_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../drive/unit_folders.h"
#include "drive/drive_session.h"
#include "history/track_history.h"
#include "mtp/fake/fake_mtp.h"
#include "service/storage_memory.h"
#include "service/unit_opener.h"
#include "service/watch_files.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

using testkit::TempFolder;
using testkit::writeFile;

// Runs device reading end to end against folders laid out like a unit's drive and against a fake
// MTP unit. Drive tests go through readDrive, which opens a DriveSession on a folder and hands it
// to SnapshotReader; the opener tests replace the steps of SystemUnitOpener with lambdas and run a
// callback on the session it opens. In both, what is logged passes through a TopicLog into
// Captured, where tests look for lines by how they start. The callbacks from log() hold a pointer
// to their Captured, so it must outlive the TopicLog made from it and stay where it is.
struct Captured {
    std::vector<std::string> lines;
    DeviceLog log() {
        return DeviceLog([this](const std::string& l) { lines.push_back("note " + l); },
                         [this](const std::string& l) { lines.push_back("error " + l); });
    }
    // Matches only the start of a line, so callers can leave out a tail that varies, such as a
    // system's reason. The "note " or "error " put in front by log() is part of the match, which
    // makes the level count too.
    bool has(const std::string& start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    }
};

std::vector<std::string> namesOf(const std::vector<DeviceFileContent>& contents) {
    std::vector<std::string> names;
    for (const auto& c : contents) names.push_back(c.file.name);
    return names;
}

// Opens a new session and a new reader on each call, so anything remembered between two calls has
// to live in the log passed in. The session itself logs to a silent log, which leaves only the
// reader's lines in the captured ones. A failed open comes back as the error of the result.
Result<DeviceSnapshot> readDrive(const std::filesystem::path& root, TopicLog& log,
                                 const std::filesystem::path& tmp,
                                 const std::optional<std::set<std::string>>& known) {
    auto session = DriveSession::open(testing::volumeAt(root, "k"), {}, DeviceLog::silent());
    if (!session) return std::move(session).error();
    // The scratch folder is the caller's, and the tests create it before they call.
    SnapshotReader reader(log, tmp, {});
    return reader.read(**session, known);
}

TEST(Snapshot, HandheldDriveLeavesOutTooBigFilesAndReadsOnlyNewRecordings) {
    TempFolder folder;
    const auto root = folder / "unit";
    testing::layHandheld(root);
    writeFile(root / "Garmin/GPX/Limit.gpx", "");
    // Growing an empty file sets its size without writing tens of megabytes. Limit.gpx lands
    // exactly on sizeLimit and must still be read, while Huge.gpx, one byte larger, must be left
    // out, so the limit is inclusive.
    std::filesystem::resize_file(root / "Garmin/GPX/Limit.gpx", SnapshotReader::sizeLimit);
    writeFile(root / "Garmin/GPX/Huge.gpx", "");
    std::filesystem::resize_file(root / "Garmin/GPX/Huge.gpx", SnapshotReader::sizeLimit + 1);
    std::set<std::string> known;
    // Writes 2.gpx to 40.gpx, 39 files; 1.gpx already comes with the laid out handheld, which
    // makes 40 in the archive.
    for (int i = 2; i <= 40; ++i) {
        const std::string name = std::to_string(i) + ".gpx";
        const std::string body = "<gpx>track " + std::to_string(i) + "</gpx>";
        writeFile(root / "Garmin/GPX/Archive" / name, body);
        // Keys are made of name and byte size, so the size must be that of the body just written.
        // Multiples of ten stay unknown: 39 files less 10, 20, 30 and 40 leaves 35 known keys, and
        // with 1.gpx, also unknown, 5 of the 40 files are new.
        if (i % 10 != 0) known.insert(SnapshotReader::archiveKey(name, body.size()));
    }
    std::filesystem::create_directories(folder / "tmp");
    Captured captured;
    TopicLog log(captured.log());
    const auto snapshot = readDrive(root, log, folder / "tmp", known);
    ASSERT_TRUE(snapshot) << snapshot.error().errorDescription();

    const auto files = namesOf(snapshot->files);
    EXPECT_NE(std::find(files.begin(), files.end(), "Limit.gpx"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), "Huge.gpx"), files.end());
    EXPECT_TRUE(captured.has("note not reading Garmin/GPX/Huge.gpx: "))
        << ::testing::PrintToString(captured.lines);
    // The size shown is that of sizeLimit + 1 bytes, rounded to one decimal.
    EXPECT_TRUE(captured.has("note not reading Garmin/GPX/Huge.gpx: 33.6 MB is too big"))
        << ::testing::PrintToString(captured.lines);
    // Compares the order as well as the names. The 35 known recordings must be absent, although
    // the log line below still counts them among the 40.
    EXPECT_EQ(namesOf(snapshot->archive),
              (std::vector<std::string>{"1.gpx", "10.gpx", "20.gpx", "30.gpx", "40.gpx"}));
    EXPECT_EQ(
        std::string(snapshot->archive.front().data.begin(), snapshot->archive.front().data.end()),
        "<gpx>track 1</gpx>");
    EXPECT_TRUE(captured.has("note GPS archive: 40 track files, 5 not read before"));
    EXPECT_TRUE(snapshot->waitingCourses.empty());
    EXPECT_EQ(snapshot->maps.size(), 2u);
    EXPECT_EQ(snapshot->volumes, std::vector<std::filesystem::path>{root});
    // The reader may use the folder while it works but must leave nothing behind in it.
    EXPECT_TRUE(testkit::namesIn(folder / "tmp").empty());

    // Read again: nothing changed, so nothing new is logged under the topics. The identity lines
    // come again only when the real disk's free space moved between the two reads.
    const auto before = static_cast<std::ptrdiff_t>(captured.lines.size());
    // Uses the same log object as the first read, since that is where the topics already written
    // are remembered. The set of known keys is not updated by a read, so the same five recordings
    // are new again and the archive line would have the same text.
    ASSERT_TRUE(readDrive(root, log, folder / "tmp", known));
    std::vector<std::string> fresh(captured.lines.begin() + before, captured.lines.end());
    // Drops the "note GPS " lines that may come again, but keeps those for the archive and the
    // contents. If either were repeated it would stay in fresh and fail the comparison below.
    std::erase_if(fresh, [](const std::string& line) {
        return line.rfind("note GPS ", 0) == 0 && line.rfind("note GPS archive", 0) != 0 &&
               line.rfind("note GPS contents", 0) != 0;
    });
    // The line about a file that is too big is not held back as a repeat: it comes on every read,
    // exactly once.
    EXPECT_EQ(fresh,
              std::vector<std::string>{"note not reading Garmin/GPX/Huge.gpx: 33.6 MB is too big"});
}

// No set at all differs from an empty one. With nullopt the archive is skipped and not even
// counted in the log, while an empty set means that no recording has been read before.
TEST(Snapshot, WithoutKnownKeysTheArchiveIsNotRead) {
    TempFolder folder;
    testing::layHandheld(folder / "unit");
    Captured captured;
    TopicLog log(captured.log());
    std::filesystem::create_directories(folder / "tmp");
    const auto snapshot = readDrive(folder / "unit", log, folder / "tmp", std::nullopt);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->archive.empty());
    EXPECT_FALSE(captured.has("note GPS archive"));
}

// The snapshot asks for a whole archive's keys at once; each must be the one key of its file,
// a name that is no UTF-8 and a name that looks like a key included, and the key the history
// marks a recording seen by, or a recording with such a name would be read anew on every plug-in.
TEST(Snapshot, ArchiveKeysInOneCallAreTheKeysOneByOne) {
    // Row 3 holds a lone Latin-1 byte, row 7 an encoded surrogate and a cut-off four-byte
    // sequence, all invalid UTF-8; row 6 is valid with two, three and four-byte characters.
    // UINT64_MAX has no exact double, so a size that passed through one would change its key. The
    // split literals end a hex escape that would otherwise swallow the following "c" or "b" as
    // another digit.
    const std::vector<DeviceFile> files{{1, "Track_2026-05-01.gpx", 1234, 0, 0},
                                        {2, "a|7.gpx", 0, 0, 0},
                                        {3, std::string("caf\xE9.gpx"), 33554433, 0, 0},
                                        {4, "", 5, 0, 0},
                                        {5, "0042.gpx", UINT64_MAX, 0, 0},
                                        {6,
                                         "Tr\xC3\xA4"
                                         "ck \xE6\x97\xA5 \xF0\x9F\x9A\xB2.gpx",
                                         7, 0, 0},
                                        {7,
                                         "a\xED\xA0\x80"
                                         "b\xF0\x9F.gpx",
                                         8, 0, 0}};
    const std::vector<std::string> keys = SnapshotReader::archiveKeys(files);
    ASSERT_EQ(keys.size(), files.size());
    // Keys are matched to files by position, so the call must keep the order and return one key
    // for each file, even for the empty name.
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(keys[i], SnapshotReader::archiveKey(files[i].name, files[i].size));
        EXPECT_EQ(keys[i], TrackHistory::archiveKey(files[i].name, files[i].size));
    }
    EXPECT_TRUE(SnapshotReader::archiveKeys({}).empty());
}

// Names that need escapes in JSON, or that read like its punctuation, cross the boundary and come
// back as the keys they are one by one.
TEST(Snapshot, ArchiveKeysOfNamesThatNeedEscapes) {
    // The name with a NUL needs its length, 8, spelled out, because a plain literal would end at
    // "nul". The last name is a real backslash followed by u0041 and must not come back as the
    // letter A.
    const std::vector<std::string> names{
        "\"quoted\".gpx",   "back\\slash.gpx",   "tab\tline\nend.gpx", std::string("nul\0.gpx", 8),
        "\x01\x1F\x7F.gpx", "Z\xC3\xBCrich.gpx", "a\",\"b\"].gpx",     "[\"x\"]",
        "\\u0041.gpx"};
    std::vector<DeviceFile> files;
    // Sizes run from 0 to 8000 in steps of 1000, so a key paired with the wrong file differs in
    // its size as well as its name.
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({static_cast<std::uint32_t>(i + 1), names[i], i * 1000, 0, 0});
    const std::vector<std::string> keys = SnapshotReader::archiveKeys(files);
    ASSERT_EQ(keys.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i], SnapshotReader::archiveKey(files[i].name, files[i].size));
    }
}

TEST(Snapshot, AutomotiveDriveEndsItsContentsLineWithTheMaps) {
    TempFolder folder;
    testing::layAutomotive(folder / "unit");
    Captured captured;
    TopicLog log(captured.log());
    std::filesystem::create_directories(folder / "tmp");
    // An empty set asks for the archive with nothing known, unlike the nullopt above.
    const auto snapshot = readDrive(folder / "unit", log, folder / "tmp", std::set<std::string>{});
    ASSERT_TRUE(snapshot);
    // The extension is matched whatever its case: Trip.GPX is read and counted among the .gpx
    // files.
    EXPECT_EQ(namesOf(snapshot->files), std::vector<std::string>{"Trip.GPX"});
    EXPECT_TRUE(captured.has("note GPS contents: 1 .gpx files ("))
        << ::testing::PrintToString(captured.lines);
    // The map part stands in the middle of the line, where has() cannot see it, so it is searched
    // for separately.
    EXPECT_TRUE(captured.has("note GPS contents: ") &&
                std::any_of(captured.lines.begin(), captured.lines.end(),
                            [](const std::string& l) {
                                return l.find("; 1 .img maps: Map/gmapsupp.img") !=
                                       std::string::npos;
                            }))
        << ::testing::PrintToString(captured.lines);
}

// Takes the whole MTP path: the probe reports a Garmin on USB, no rival program is running and no
// drive is paired, which leaves the opener with the fake libmtp.
TEST(Snapshot, FakeMtpUnitThroughTheOpener) {
    FakeMtp fake;
    ASSERT_FALSE(fake.load(std::string(PW_SOURCE_DIR) + "/kit/tests/mtp/fixtures/handheld"));
    SystemUnitOpener::Steps steps;
    steps.probe = [] {
        UsbProbe probe;
        probe.present = true;
        probe.productName = "GPSMAP 66i";
        return probe;
    };
    steps.rivals = [] { return std::vector<std::string>{}; };
    steps.scanDrives = [] { return DrivePairing::Result{}; };
    steps.mtp = &fake;
    SystemUnitOpener opener(steps);
    Captured captured;
    TopicLog log(captured.log());
    TempFolder tmp;
    // The snapshot is moved out of the callback because the session lives only as long as
    // withSession runs. The optional also shows that the callback got as far as a finished read.
    std::optional<DeviceSnapshot> got;
    const auto done = opener.withSession(
        [&](GPSSession& session) -> Result<void> {
            SnapshotReader reader(log, tmp.path(), {});
            auto snapshot = reader.read(session, std::set<std::string>{});
            // An error returned from the callback becomes the result of withSession, so a failed
            // read shows up in done.
            if (!snapshot) return snapshot.error();
            got = std::move(*snapshot);
            return {};
        },
        log);
    ASSERT_TRUE(done) << done.error().errorDescription();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->model, "GPSMAP 66i");
    EXPECT_EQ(got->storages.size(), 2u);
    EXPECT_TRUE(got->volumes.empty());
    EXPECT_FALSE(got->files.empty());
    // The device must be closed again once withSession has returned; a handle left open would be
    // counted here.
    EXPECT_EQ(fake.openDevices(), 0);
    EXPECT_TRUE(captured.has("note Garmin over MTP: 091e:4cb2 "))
        << ::testing::PrintToString(captured.lines);
}

// Follows the opener's checks in order: the USB probe, a program holding the unit, libmtp's
// detection, then the open. Each row stops at one of them, and none may reach the callback or
// leave a device open.
TEST(Opening, FailuresBeforeAnySession) {
    struct Case {
        const char* what;
        bool present;
        std::optional<std::string> owner;
        bool attached;
        std::optional<FakeFault> fault;
        DeviceError::Kind want;
        // Start of a line that must be logged; nullptr means the row makes no check of the log.
        const char* line;
    };
    // The 7 in the detection row is the code the fake returns, which the log spells out as "a
    // connection error", the same text nameOf(7) gives. In the third row the USB probe sees the
    // unit but libmtp does not, and the answer is notConnected with a log line that names the
    // product from the probe.
    const std::vector<Case> cases{
        {"no Garmin on USB, no drive",
         false,
         {},
         true,
         {},
         DeviceError::Kind::notConnected,
         nullptr},
        {"held by another program",
         true,
         "garmin-express",
         true,
         {},
         DeviceError::Kind::inUse,
         nullptr},
        {"libmtp sees nothing",
         true,
         {},
         false,
         {},
         DeviceError::Kind::notConnected,
         "error libmtp found no MTP device although a Garmin is on USB (eTrex). No Garmin is "
         "mounted as a drive either."},
        {"the open fails",
         true,
         {},
         true,
         FakeFault{FakeCall::openRawDevice, {}, 0, 0, false, {}, 0, false, {}},
         DeviceError::Kind::failed,
         "error LIBMTP_Open_Raw_Device_Uncached failed for 091e:4cb2 "},
        {"detection fails",
         true,
         {},
         true,
         FakeFault{FakeCall::detectRawDevices, {}, 7, 0, false, {}, 0, false, {}},
         DeviceError::Kind::failed,
         "error libmtp could not list USB devices: LIBMTP_Detect_Raw_Devices returned a connection "
         "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMtp fake;
        fake.attached = c.attached;
        if (c.fault) fake.fail(*c.fault);
        SystemUnitOpener::Steps steps;
        steps.probe = [&] {
            UsbProbe probe;
            probe.present = c.present;
            probe.productName = "eTrex";
            if (c.owner) {
                probe.ownerName = c.owner;
                probe.ownerPID = 4242;
            }
            return probe;
        };
        steps.rivals = [] { return std::vector<std::string>{}; };
        // With no drive paired there is nothing to fall back on, so the failure of the USB side is
        // what withSession returns.
        steps.scanDrives = [] { return DrivePairing::Result{}; };
        steps.mtp = &fake;
        SystemUnitOpener opener(steps);
        Captured captured;
        TopicLog log(captured.log());
        bool ran = false;
        const auto done = opener.withSession(
            [&](GPSSession&) -> Result<void> {
                ran = true;
                return {};
            },
            log);
        ASSERT_FALSE(done);
        EXPECT_FALSE(ran);
        EXPECT_EQ(done.error().kind(), c.want);
        // In the first two rows libmtp must not be asked at all: either no Garmin is there, or
        // another program has it and the error is inUse.
        if (!c.present || c.owner) {
            EXPECT_EQ(fake.count(FakeCall::detectRawDevices), 0);
        }
        if (c.line) {
            EXPECT_TRUE(captured.has(c.line)) << ::testing::PrintToString(captured.lines);
        }
        EXPECT_EQ(fake.openDevices(), 0);
    }
}

// Ids are written as four lowercase hex digits with leading zeros, so 0x091E gives "091e". A null
// vendor is allowed and stands for a device libmtp does not list.
TEST(Opening, DescribesRawDevicesAndDetectionResults) {
    LIBMTP_raw_device_t entry{};
    entry.device_entry.vendor_id = 0x091E;
    entry.device_entry.product_id = 0x4C9A;
    // The field is a char* without const, hence the cast; writing through it would be undefined
    // behaviour.
    entry.device_entry.vendor = const_cast<char*>("Garmin");
    entry.bus_location = 20;
    entry.devnum = 5;
    EXPECT_EQ(SystemUnitOpener::describe(entry), "091e:4c9a Garmin (bus 20, device 5)");
    entry.device_entry.vendor = nullptr;
    EXPECT_EQ(SystemUnitOpener::describe(entry),
              "091e:4c9a not in libmtp's list (bus 20, device 5)");
    // Of the codes tried here only 7 has words of its own; the others come out as "error" and the
    // number.
    EXPECT_EQ(SystemUnitOpener::nameOf(7), "a connection error");
    EXPECT_EQ(SystemUnitOpener::nameOf(0), "error 0");
    EXPECT_EQ(SystemUnitOpener::nameOf(5), "error 5");
}

}  // namespace
}  // namespace pathwright::kit

namespace pathwright::kit {
namespace {

TEST(Snapshot, WatchCoursesAndActivitiesBecomeGPX) {
    TempFolder folder;
    const auto root = folder / "unit";
    // Builds real FIT bytes through the same class that later reads them, so the test needs no
    // binary fixture. The same bytes go into NewFiles and Courses, and only the folder tells a
    // waiting course from a stored one.
    const auto course =
        WatchFiles::course("Loop", {{47.0, 8.0}, {47.01, 8.01}, {47.02, 8.0}}).value();
    const std::string fit(course.data.begin(), course.data.end());
    writeFile(root / "Garmin/GarminDevice.xml", "<Device/>");
    writeFile(root / "Garmin/NewFiles/Waiting.fit", fit);
    writeFile(root / "Garmin/NewFiles/Broken.fit", "not a fit file");
    writeFile(root / "Garmin/Courses/Stored.fit", fit);
    writeFile(root / "Garmin/Activity/Broken.fit", "not a fit file either");
    // A GPX file put into NewFiles is read as it is; Courses holds only what the watch made.
    const std::string walk =
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\"><trk><name>Walk</name>"
        "<trkseg><trkpt lat=\"47\" lon=\"8\"/><trkpt lat=\"47.01\" lon=\"8\"/></trkseg>"
        "</trk></gpx>";
    writeFile(root / "Garmin/NewFiles/Walk.GPX", walk);
    writeFile(root / "Garmin/Courses/Left.gpx", walk);
    Captured captured;
    TopicLog log(captured.log());
    std::filesystem::create_directories(folder / "tmp");
    auto session =
        DriveSession::open(testing::volumeAt(root, "k", "fenix 7"), {}, DeviceLog::silent());
    ASSERT_TRUE(session);
    // The checks below hold only for the watch layout, so the test ends here if the drive was
    // taken for another kind.
    ASSERT_EQ((*session)->layout(), DeviceLayout::watch);
    SnapshotReader reader(log, folder / "tmp", {});
    const auto snapshot = reader.read(**session, std::set<std::string>{});
    ASSERT_TRUE(snapshot) << snapshot.error().errorDescription();

    std::vector<std::string> names = namesOf(snapshot->files);
    std::sort(names.begin(), names.end());
    // Left.gpx in Courses is passed over and both Broken.fit files are dropped, yet the read as a
    // whole succeeds. The names are sorted first, so the reader's own order does not matter here.
    EXPECT_EQ(names, (std::vector<std::string>{"Stored.fit", "Waiting.fit", "Walk.GPX"}));
    for (const auto& content : snapshot->files) {
        const std::string gpx(content.data.begin(), content.data.end());
        // A converted course keeps its .fit name while its data is already GPX, so the name does
        // not tell the format of the data.
        EXPECT_NE(gpx.find("<gpx"), std::string::npos) << content.file.name;
        if (content.file.name == "Walk.GPX") {
            EXPECT_EQ(gpx, walk);
        }
        // waitingCourses holds file ids and covers what lies in NewFiles, GPX files included:
        // Waiting.fit and Walk.GPX count 1, Stored.fit counts 0.
        EXPECT_EQ(snapshot->waitingCourses.count(content.file.id),
                  content.file.name == "Stored.fit" ? 0u : 1u)
            << content.file.name;
    }
    EXPECT_TRUE(captured.has("error watch: could not read the course Garmin/NewFiles/Broken.fit: "))
        << ::testing::PrintToString(captured.lines);
    EXPECT_TRUE(snapshot->archive.empty());
    EXPECT_TRUE(
        captured.has("error watch: could not read the activity Garmin/Activity/Broken.fit: "));
    // The broken activity still counts as a file and as not read before, but not as outdoors,
    // which gives 1, 1 and 0.
    EXPECT_TRUE(captured.has(
        "note watch activities: 1 files, 1 not read before, 0 of them outdoors (with a track)"))
        << ::testing::PrintToString(captured.lines);
}

}  // namespace
}  // namespace pathwright::kit

namespace pathwright::kit {
namespace {

// An empty probe does not end the attempt when a drive is paired: the callback runs on the drive,
// and libmtp is neither asked nor mentioned in the log.
TEST(Opening, NoGarminOnUSBButAMountedDriveRunsOnTheDrive) {
    TempFolder folder;
    testing::layHandheld(folder / "unit");
    FakeMtp fake;
    SystemUnitOpener::Steps steps;
    steps.probe = [] { return UsbProbe{}; };
    steps.rivals = [] { return std::vector<std::string>{}; };
    steps.scanDrives = [&] {
        return DrivePairing::pair({testing::volumeAt(folder / "unit", "k")});
    };
    steps.mtp = &fake;
    SystemUnitOpener opener(steps);
    Captured captured;
    TopicLog log(captured.log());
    std::vector<std::filesystem::path> volumes;
    const auto done = opener.withSession(
        [&](GPSSession& session) -> Result<void> {
            volumes = session.volumes();
            // The session opened well; this error comes from the callback alone. It must reach the
            // caller with its kind unchanged, and withSession must also log it as an error line.
            return DeviceError::noGPXFolder();
        },
        log);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), DeviceError::Kind::noGPXFolder);
    EXPECT_EQ(volumes, std::vector<std::filesystem::path>{folder / "unit"});
    EXPECT_EQ(fake.count(FakeCall::detectRawDevices), 0);
    EXPECT_FALSE(captured.has("note libmtp") || captured.has("error libmtp"));
    EXPECT_TRUE(
        captured.has("error GPS: no GPX folder on any storage (looked for GPX and Garmin/GPX)"));
    EXPECT_FALSE(captured.lines.empty());
}

TEST(StorageMemory, AsksTheCoreForTheMemoryAndTheMessage) {
    // Starts from an empty memory, so both storages are simply recorded under the unit's key "3".
    const auto first = StorageMemory::check({}, "3", {"Internal", "SD"});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seen, (StorageMemory::Seen{{"3", {{"Internal", 0}, {"SD", 0}}}}));
    // Feeds the first answer's memory back in. SD was seen before and is not listed now, so it is
    // reported missing and named in the message.
    const auto second = StorageMemory::check(first->seen, "3", {"Internal"});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->missing, std::vector<std::string>{"SD"});
    ASSERT_TRUE(second->message);
    EXPECT_TRUE(second->message->starts_with("The GPS's SD is not showing over USB this time"));
}

}  // namespace
}  // namespace pathwright::kit
