#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "device_lines.h"
#include "unit_fixtures.h"

// Units that fail, hold odd names or odd files: each command does what it can for the other
// files, says which file it could not handle, and loses nothing.
namespace pathwright::clitest {
namespace {

bool listed(const RunResult& run, const std::string& line) {
    const auto shown = maskedDeviceLines(run.out);
    return std::find(shown.begin(), shown.end(), line) != shown.end();
}

/// Writes the unit.json of a fake unit with more members.
void extendUnitJson(const MtpUnit& unit, const std::string& members) {
    put(unit.folder / "unit.json", "{" + unit.json + ", " + members + "}\n");
}

TEST(TooBigToRead, ListedWithItsSizeAndFoundByDelete) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    const fs::path big = unit.gpx / "long.gpx";
    put(big, "");
    // Sparse: the size is what counts, not the bytes written.
    const std::uint64_t size = std::uint64_t{32} * 1024 * 1024 + 1;
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);

    const RunResult shown = sandbox.run({"--device"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(listed(shown, fileLine({}, size, "long.gpx", "too big to read"))) << shown.out;
    EXPECT_TRUE(listed(shown, fileLine({}, alps.size(), "Alps.gpx", summary(1, 0, 1))));

    const RunResult deleted = sandbox.run({"--device-delete", "long.gpx"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(fs::exists(big));
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fs::file_size(copies[0]), size);
}

// The fake numbers GPX 256, Alps.gpx 257, Walk.gpx 258 on a unit of one storage.
TEST(UnreadableOverMtp, OneFileTheUnitWillNotGiveStopsNoOther) {
    const std::string refuse =
        R"({"call": "getFile", "target": 258, "errors": ["PTP: I/O error"]})";
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "Alps.gpx", alps);
    put(unit.gpx / "Walk.gpx", walk);
    scriptFaults(unit, refuse + ", " + refuse);
    {
        SCOPED_TRACE("--device");
        const RunResult run = sandbox.run({"--device"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(
            lines(run.out),
            (Lines{"DriveSmart 66", storageLine("Internal Storage", true, "1.5 GB", "GPX", "Map"),
                   fileLine(257, alps.size(), "Alps.gpx", summary(1, 0, 1)),
                   fileLine(258, walk.size(), "Walk.gpx", "not readable")}));
    }
    {
        SCOPED_TRACE("--device-pull");
        const RunResult run = sandbox.run({"--device-pull", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "pulled Alps.gpx\n");
        const Lines errors = lines(run.err);
        ASSERT_EQ(errors.size(), 2u) << run.err;
        EXPECT_TRUE(errors[0].starts_with("error: Walk.gpx was not pulled: ")) << errors[0];
        EXPECT_NE(errors[0].find("PTP: I/O error"), std::string::npos) << errors[0];
        EXPECT_EQ(contents(sandbox.work() / "out"),
                  (std::map<std::string, std::string>{{"Alps.gpx", alps}}));
    }
    {
        SCOPED_TRACE("--device-delete of the other file");
        const RunResult run = sandbox.run({"--device-delete", "Alps.gpx"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::exists(unit.gpx / "Alps.gpx"));
        EXPECT_EQ(slurp(unit.gpx / "Walk.gpx"), walk);
    }
}

TEST(ShortSendOverMtp, AUnitThatSaysDoneForPartOfTheFileIsNotBelieved) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(sandbox.work() / "Alps.gpx", alps);
    scriptFaults(unit, R"({"call": "sendFile", "afterBytes": 10, "code": 0})");
    const RunResult run = sandbox.run({"--device-send", "Alps.gpx"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: Could not write Alps.gpx to the GPS. It came across as 10 bytes "
              "instead of " +
                  std::to_string(alps.size()) + " bytes.\n");
    EXPECT_TRUE(filesIn(unit.gpx).empty()) << "the short copy is not left on the unit";
}

TEST(NamesFromTheUnit, ControlCharactersReachTheTerminalEscaped) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "b.gpx", alps);
    put(unit.maps / "m.img", "map");
    extendUnitJson(unit, R"("names": {"storage1/GPX/b.gpx": "red\u001b[31m\u009b2J.gpx",)"
                         R"( "storage1/Map/m.img": "bell\u0007.img"})");
    for (const char* command : {"--device", "--device-tree", "--maps"}) {
        SCOPED_TRACE(command);
        const RunResult run = sandbox.run({command});
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string raw : {"\x1b", "\x07", "\xc2\x9b"})
            EXPECT_EQ(run.out.find(raw), std::string::npos) << run.out;
    }
    const RunResult shown = sandbox.run({"--device"});
    EXPECT_NE(shown.out.find("red\\x1B[31m\\u009B2J.gpx"), std::string::npos) << shown.out;
    EXPECT_NE(sandbox.run({"--maps"}).out.find("Map/bell\\x07.img"), std::string::npos);
}

// Names of 240 to 255 bytes are legal; the temporary and backup names made from them must
// fit as well.
TEST(LongNames, AreReadDeletedAndReplacedOnADrive) {
    const std::string name = std::string(246, 'a') + ".gpx";  // 250 bytes
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / name, alps);
    put(unit.gpx / "zz.gpx", walk);
    {
        SCOPED_TRACE("--device-pull goes past it");
        const RunResult run = sandbox.run({"--device-pull", "out"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(contents(sandbox.work() / "out"),
                  (std::map<std::string, std::string>{{name, alps}, {"zz.gpx", walk}}));
    }
    {
        SCOPED_TRACE("--device-send over it");
        put(sandbox.work() / name, gpx::document(gpx::ownCreator, {gpx::route("New", 2)}));
        const RunResult run = sandbox.run({"--device-send", name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(slurp(unit.gpx / name), slurp(sandbox.work() / name));
    }
    {
        SCOPED_TRACE("--device-delete");
        const RunResult run = sandbox.run({"--device-delete", name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::exists(unit.gpx / name));
    }
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 2u);
    for (const auto& copy : copies) {
        EXPECT_LE(copy.filename().string().size(), 255u);
        EXPECT_TRUE(copy.filename().string().ends_with("aaa.gpx")) << copy;
    }
}

TEST(LongNames, ANameTooLongForThisComputerIsRefusedAloneOverMtp) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "a.gpx", alps);
    put(unit.gpx / "b.gpx", walk);
    put(unit.gpx / "c.gpx", alps);
    const std::string tooLong = std::string(300, 'x') + ".gpx";
    extendUnitJson(unit, R"("names": {"storage1/GPX/b.gpx": ")" + tooLong + R"("})");
    const RunResult run = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines(run.out), (Lines{"pulled a.gpx", "pulled c.gpx"}));
    EXPECT_TRUE(run.err.starts_with("error: the GPS has a file named \"" + tooLong +
                                    "\", which cannot be a file name here; it was not pulled\n"))
        << run.err;
    EXPECT_EQ(contents(sandbox.work() / "out"),
              (std::map<std::string, std::string>{{"a.gpx", alps}, {"c.gpx", alps}}));
}

}  // namespace
}  // namespace pathwright::clitest
