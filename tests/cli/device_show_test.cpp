// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>

#include "device_lines.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// Checks what the program prints about a unit it can reach, has to wait for or cannot find. Most
// of the tests lay out a sandboxed unit, run --device or --device-tree and compare whole lines;
// ids and free space vary, so --device output is masked first and matched against lines built by
// the shared helpers. Others start the program through a shell, with a changed environment or
// under a time limit, to reach a full disk, a held lock or a FIFO. Where the unit must stay as it
// was, its contents are taken before and after the run.
const std::string lakes =
    gpx::document(gpx::ownCreator, {gpx::route("Lakes", 4), gpx::route("Lakes back", 4)});

// A card's mount point follows the volume's after a comma; an empty card path means the unit has
// none.
std::string modelLine(const DriveUnit& unit) {
    std::string line = unit.model + ", mounted as a USB drive: " + unit.volume.string();
    if (!unit.card.empty()) line += ", " + unit.card.string();
    return line;
}

// Both callbacks take the unit since its paths exist only once the sandbox is built. The order is
// fixed: fill runs first, then the program, then expected, because the watch case asks the disk
// for the size of a file that fill wrote.
struct ShowCase {
    const char* name;
    DriveKind kind;
    std::function<void(Sandbox&, const DriveUnit&)> fill;
    std::function<Lines(const DriveUnit&)> expected;
};

TEST(DeviceShow, EachKindOfDriveUnit) {
    const ShowCase cases[] = {
        {"automotive: readable and unreadable files, other files left out", DriveKind::automotive,
         [](Sandbox&, const DriveUnit& unit) {
             put(unit.gpx / "Walk.gpx", walk);
             put(unit.gpx / "broken.gpx", broken);
             put(unit.gpx / "Alps.gpx", alps);
             put(unit.gpx / "notes.txt", "not a route");
         },
         [](const DriveUnit& unit) {
             // Order counts, as the lines are compared unsorted. Names go by letter regardless of
             // case: by byte value "broken.gpx" would come last, since b is 98 and W is 87. The
             // unreadable file keeps its line, while notes.txt has none.
             return Lines{modelLine(unit), storageLine("Internal Storage", true, "", "GPX", "Map"),
                          fileLine({}, alps.size(), "Alps.gpx", summary(1, 0, 1)),
                          fileLine({}, broken.size(), "broken.gpx", "not readable"),
                          fileLine({}, walk.size(), "Walk.gpx", summary(0, 1, 0))};
         }},
        {"handheld: the unit's Current.gpx is listed, the archive is not", DriveKind::handheld,
         [](Sandbox&, const DriveUnit& unit) {
             put(unit.gpx / "Lakes.gpx", lakes);
             put(unit.gpx / "Current" / "Current.gpx", alps);
             put(unit.gpx / "Archive" / "Old.gpx", walk);
         },
         [](const DriveUnit& unit) {
             return Lines{modelLine(unit),
                          storageLine("Internal Storage", true, "", "Garmin/GPX", "Garmin"),
                          fileLine({}, alps.size(), "Current.gpx", summary(1, 0, 1)),
                          fileLine({}, lakes.size(), "Lakes.gpx", summary(2, 0, 0))};
         }},
        {"handheld with a card: two storages, so each file names its storage",
         DriveKind::handheldWithCard,
         [](Sandbox&, const DriveUnit& unit) {
             put(unit.gpx / "Walk.gpx", walk);
             put(unit.cardGPX / "Lakes.gpx", lakes);
             put(unit.cardGPX / "broken.gpx", broken);
         },
         [](const DriveUnit& unit) {
             // Files are grouped by storage before they are sorted by name, so Walk.gpx on the
             // internal storage precedes broken.gpx on the card.
             return Lines{
                 modelLine(unit),
                 storageLine("Internal Storage", true, "", "Garmin/GPX", "Garmin"),
                 storageLine("Memory Card", false, "", "Garmin/GPX", "Garmin"),
                 fileLine({}, walk.size(), "Walk.gpx", summary(0, 1, 0), "Internal Storage"),
                 fileLine({}, broken.size(), "broken.gpx", "not readable", "Memory Card"),
                 fileLine({}, lakes.size(), "Lakes.gpx", summary(2, 0, 0), "Memory Card")};
         }},
        {"watch: courses in NewFiles, a file that is no course left out, no map folder",
         DriveKind::watch,
         [](Sandbox& sandbox, const DriveUnit& unit) {
             // A course as another program writes it.
             put(unit.gpx / "Walk.fit", gpsbabelFit(walk, sandbox.work()));
             // Under the .fit ending the same broken bytes get no line at all, where a broken .gpx
             // is listed as not readable.
             put(unit.gpx / "junk.fit", broken);
         },
         [](const DriveUnit& unit) {
             // The size is read from the file since gpsbabel, not this test, decides its length;
             // the empty map path becomes "no Map folder".
             return Lines{
                 modelLine(unit), storageLine("Internal Storage", true, "", "Garmin/NewFiles", ""),
                 fileLine({}, fs::file_size(unit.gpx / "Walk.fit"), "Walk.fit", summary(0, 1, 0))};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        c.fill(sandbox, unit);
        const auto before = contents(sandbox.system().mountRoot());
        const RunResult run = sandbox.run({"--device"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(maskedDeviceLines(run.out), c.expected(unit)) << run.out;
        EXPECT_EQ(contents(sandbox.system().mountRoot()), before) << "showing changed the unit";
    }
}

// Output nobody got is no success: a full disk behind standard output fails the run.
TEST(DeviceShow, AFailedWriteOfStandardOutputEndsWithStatusOne) {
    Sandbox sandbox;
    addDriveUnit(sandbox, DriveKind::automotive);
    for (const char* command : {"--device", "--help"}) {
        SCOPED_TRACE(command);
        // In sh -c the arguments after the script become $0 and $1, here the program and its
        // command. exec puts the program in the shell's place, so the status is its own, and
        // writes to /dev/full always fail with ENOSPC, which is the message expected.
        const RunResult run =
            runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", PW_PROGRAM, command},
                       sandbox.environment(), sandbox.work());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: could not write to standard output: No space left on device\n");
    }
}

// A FIFO on the unit is never opened to wait on: not as its GarminDevice.xml, not as a route.
TEST(DeviceShow, AFifoOnTheUnitHangsNothing) {
    for (const bool asDeviceXML : {true, false}) {
        SCOPED_TRACE(asDeviceXML ? "GarminDevice.xml" : "a route");
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
        put(unit.gpx / "Walk.gpx", walk);
        fs::path fifo = unit.gpx / "Pipe.gpx";
        if (asDeviceXML) {
            fifo = unit.volume / "Garmin" / "GarminDevice.xml";
            // mkfifo fails with EEXIST when the path is taken, so the unit's regular file has to
            // go first.
            fs::remove(fifo);
        }
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Nobody writes to the FIFO, so a plain blocking open for reading would never return; the
        // limit of 20 seconds turns such a hang into a failure.
        const RunResult run = runProgram(PW_PROGRAM, {"--device"}, sandbox.environment(),
                                         sandbox.work(), std::chrono::seconds(20));
        ASSERT_NE(run.status, 128 + SIGKILL) << "the run hung";
        // Without a readable GarminDevice.xml the volume is no unit the program knows.
        if (asDeviceXML) {
            EXPECT_EQ(run.err, "error: The GPS is not connected.\n");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("Walk.gpx"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("Pipe.gpx"), std::string::npos) << run.out;
        }
    }
}

// A run waits for the one holding the unit, says so, and gives up at its limit. Without a
// runtime folder the lock lies in /tmp, named for the user.
TEST(DeviceLock, ARunWaitsForTheOtherSaysSoAndGivesUpAtTheLimit) {
    for (const bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "in XDG_RUNTIME_DIR" : "in /tmp");
        Sandbox sandbox;
        addDriveUnit(sandbox, DriveKind::automotive);
        Environment environment = sandbox.environment();
        environment["PATHWRIGHT_LOCK_WAIT"] = "0.4";
        // The variable is read here, before the /tmp case erases it. The path must be the one the
        // program derives, or the two would lock different files.
        fs::path lock = fs::path(environment["XDG_RUNTIME_DIR"]) / "pathwright-device.lock";
        if (!runtime) {
            environment.erase("XDG_RUNTIME_DIR");
            lock = "/tmp/pathwright-device-" + std::to_string(::geteuid()) + ".lock";
        }
        fs::create_directories(lock.parent_path());
        // O_CLOEXEC keeps the descriptor out of the program under test, so this process stays the
        // lock's one holder; O_CREAT covers a lock file that does not exist yet.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ASSERT_GE(fd, 0);
        // flock ties the lock to this open file description, so the program, which opens the file
        // anew, has to wait for it.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const RunResult waited = runProgram(PW_PROGRAM, {"--device"}, environment, sandbox.work());
        ::close(fd);
        EXPECT_EQ(waited.status, 1);
        EXPECT_EQ(waited.out, "");
        EXPECT_EQ(waited.err,
                  "waiting for another Pathwright run to finish with the GPS\u2026\n"
                  "error: Another Pathwright run is still working with the GPS. Try again when it "
                  "has finished.\n");
        // Closing the descriptor released the lock though not the file, so this run shows that a
        // leftover lock file blocks nobody and that no waiting line is printed.
        const RunResult free = runProgram(PW_PROGRAM, {"--device"}, environment, sandbox.work());
        EXPECT_EQ(free.status, 0) << free.err;
        EXPECT_EQ(free.err, "");
    }
}

TEST(DeviceShow, IgnoresArgumentsAfterTheCommand) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    const RunResult plain = sandbox.run({"--device"});
    // The extra words name a real command and a real file, so a program that went on reading would
    // delete Alps.gpx.
    const RunResult extra = sandbox.run({"--device", "--device-delete", "Alps.gpx"});
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(maskedDeviceLines(extra.out), maskedDeviceLines(plain.out));
    EXPECT_TRUE(fs::exists(unit.gpx / "Alps.gpx"));
}

TEST(DeviceShow, CardPairedByItsUsbDevice) {
    // A card holds no GarminDevice.xml of its own; it belongs to the unit whose USB device it is
    // on. With a Garmin on USB the program asks libmtp first and falls back to the drives.
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::handheldWithCard, true);
    sandbox.useProgram(Program::fakeMtp);
    put(unit.cardGPX / "Lakes.gpx", lakes);
    const RunResult run = sandbox.run({"--device"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The model line reads "mounted as a USB drive", which shows that the fallback to the drives
    // answered, and the second storage line shows that the card was paired.
    EXPECT_EQ(
        maskedDeviceLines(run.out),
        (Lines{modelLine(unit), storageLine("Internal Storage", true, "", "Garmin/GPX", "Garmin"),
               storageLine("Memory Card", false, "", "Garmin/GPX", "Garmin"),
               fileLine({}, lakes.size(), "Lakes.gpx", summary(2, 0, 0), "Memory Card")}));
}

TEST(DeviceTree, TopFoldersAndFourLevelsBelowTheGpxFolder) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.volume / "autorun.inf", "x");
    put(unit.gpx / "Alps.gpx", alps);
    put(unit.gpx / "Deep" / "note.txt", "abc");
    put(unit.gpx / "Deep" / "Deeper" / "Deepest" / "inside.gpx", "1234567");
    // Below GPX, Deep is level one, Deeper two, Deepest three and Bottom four, so Bottom is the
    // last folder that shows and this file, at level five, is not listed.
    put(unit.gpx / "Deep" / "Deeper" / "Deepest" / "Bottom" / "hidden.gpx", "never shown");
    const RunResult run = sandbox.run({"--device-tree"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each level adds four blanks, so inside.gpx at level four has sixteen. Files and folders are
    // mixed in one order by name: Alps.gpx before Deep/, yet Deeper/ before note.txt.
    EXPECT_EQ(lines(run.out), (Lines{
                                  "[Internal Storage] / (folders)",
                                  "    Garmin/",
                                  "    GPX/",
                                  "    Map/",
                                  "[Internal Storage] GPX/",
                                  "    Alps.gpx  " + std::to_string(alps.size()) + " bytes",
                                  "    Deep/",
                                  "        Deeper/",
                                  "            Deepest/",
                                  "                Bottom/",
                                  "                inside.gpx  7 bytes",
                                  "        note.txt  3 bytes",
                              }));
}

TEST(DeviceTree, AStorageWithoutGpxFolderShowsOnlyItsTop) {
    for (Program program : {Program::real, Program::fakeMtp}) {
        SCOPED_TRACE(program == Program::real ? "a drive with a card" : "over MTP with an SD card");
        Sandbox sandbox;
        fs::path gpxFolder, card;
        std::vector<std::string> names;
        if (program == Program::real) {
            const DriveUnit unit = addDriveUnit(sandbox, DriveKind::handheldWithCard);
            fs::remove_all(unit.cardGPX);
            gpxFolder = unit.gpx;
            card = unit.card;
            names = {"Internal Storage", "Memory Card"};
        } else {
            const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);
            fs::remove_all(unit.storages[1] / "Garmin" / "GPX");
            // Both branches share one expected tree, which has an empty Archive folder, so this
            // branch makes one.
            fs::create_directories(unit.gpx / "Archive");
            gpxFolder = unit.gpx;
            card = unit.storages[1];
            names = unit.names;
        }
        put(card / "Garmin" / "gmapsupp.img", "map");
        put(card / "Pictures" / "a.jpg", "jpg");
        put(gpxFolder / "Walk.gpx", walk);
        put(gpxFolder / "Current" / "Current.gpx", alps);
        const RunResult run = sandbox.run({"--device-tree"});
        EXPECT_EQ(run.status, 0) << run.err;
        // The second storage ends after its top folders with no GPX section, and gmapsupp.img
        // inside its Garmin folder stays out, as files below the top are shown only under GPX.
        EXPECT_EQ(lines(run.out),
                  (Lines{
                      "[" + names[0] + "] / (folders)",
                      "    Garmin/",
                      "[" + names[0] + "] Garmin/GPX/",
                      "    Archive/",
                      "    Current/",
                      "        Current.gpx  " + std::to_string(alps.size()) + " bytes",
                      "    Walk.gpx  " + std::to_string(walk.size()) + " bytes",
                      "[" + names[1] + "] / (folders)",
                      "    Garmin/",
                      "    Pictures/",
                  }));
    }
}

TEST(FakeUnitScript, TheFolderItLaysOutShowsAsAUnit) {
    struct Case {
        const char* kind;
        std::string model, gpxPath, mapPath;
    };
    const Case cases[] = {
        {"automotive", "Garmin DriveSmart 66", "GPX", "Map"},
        {"handheld", "Garmin GPSMAP 66i", "Garmin/GPX", "Garmin"},
        {"watch", "Garmin Forerunner 255", "Garmin/NewFiles", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Sandbox sandbox;
        // The blank in the name makes the script quote its paths, which the loop below has to
        // undo.
        const fs::path folder = sandbox.root() / "fake unit";
        const RunResult made = runTool(
            "bash", {std::string(PW_SOURCE_DIR) + "/scripts/fake-unit", folder.string(), c.kind},
            sandbox.work());
        ASSERT_EQ(made.status, 0) << made.err;
        // No unit is added to this sandbox, so the one found can only be the script's, reached
        // through the variables it prints.
        Environment environment = sandbox.environment();
        const std::regex line(R"(^export (PATHWRIGHT_[A-Z_]+)=(.*)$)");
        for (const std::string& exported : lines(made.out)) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(exported, match, line)) << exported;
            // printf %q puts a backslash before each blank of the folder's name.
            environment[match[1].str()] =
                std::regex_replace(match[2].str(), std::regex(R"(\\(.))"), "$1");
        }
        const RunResult run = runProgram(PW_PROGRAM, {"--device"}, environment, sandbox.work());
        EXPECT_EQ(run.status, 0) << run.err;
        const Lines expected{c.model + ", mounted as a USB drive: " +
                                 (folder / "media" / "user" / "GARMIN").string(),
                             storageLine("Internal Storage", true, "", c.gpxPath, c.mapPath)};
        EXPECT_EQ(maskedDeviceLines(run.out), expected) << run.out;
    }
}

TEST(NoUnit, EveryDeviceCommandSaysTheGpsIsNotConnected) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // One sandbox serves all the commands, so what one leaves behind is still there for the next
    // and for the checks after the loop.
    Sandbox sandbox;
    put(sandbox.work() / "route.gpx", alps);
    const fs::path map = sandbox.work() / "gmapsupp.img";
    fs::copy_file(mkgmapMap(), map);
    // Only --sendmap has output, since it prints the title of the local map before it needs the
    // unit.
    const Case cases[] = {
        {{"--device"}, ""},
        {{"--device-tree"}, ""},
        {{"--maps"}, ""},
        {{"--resend-waiting"}, ""},
        {{"--device-pull", "pulled"}, ""},
        {{"--device-send", "route.gpx"}, ""},
        {{"--device-send", "route.gpx", "SD Card"}, ""},
        {{"--device-send-course", "route.gpx"}, ""},
        {{"--device-delete", "route.gpx"}, ""},
        {{"--pullmap", "gmapsupp.img", "maps"}, ""},
        {{"--sendmap", "gmapsupp.img"},
         std::string(mkgmapMapTitle) + ": gmapsupp.img, " + std::to_string(fs::file_size(map)) +
             " bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: The GPS is not connected.\n");
        EXPECT_EQ(run.out, c.out);
    }
    // --device-pull makes its target folder even though the unit is missing, and leaves it empty.
    EXPECT_TRUE(fs::is_directory(sandbox.work() / "pulled"));
    EXPECT_TRUE(fs::is_empty(sandbox.work() / "pulled"));
}

TEST(UsageErrors, MissingArgumentsStopBeforeTheUnitIsTouched) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    const auto before = contents(sandbox.system().mountRoot());
    for (const char* command : {"--device-pull", "--device-send", "--device-send-course",
                                "--device-delete", "--sendmap", "--pullmap"}) {
        SCOPED_TRACE(command);
        const RunResult run = sandbox.run({command});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, usageError());
    }
    EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
    // Nothing was put in the working directory, so a folder made for a pull before the arguments
    // were checked would show here.
    EXPECT_TRUE(fs::is_empty(sandbox.work()));
}

}  // namespace
}  // namespace pathwright::clitest
