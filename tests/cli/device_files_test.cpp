// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "device_lines.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// --- sending -------------------------------------------------------------------------------

TEST(DeviceSend, WritesTheFileWhereTheStorageSaysAndShowsItAfterwards) {
    // The third value is the storage argument that withStorage adds, where {} names none, and the
    // last says whether the file must land on the card. Storage names match in any letter case,
    // and without a name the unit's own memory is used.
    const StorageCase cases[] = {
        {"automotive", DriveKind::automotive, {}, false},
        {"handheld", DriveKind::handheld, {}, false},
        {"with a card, no storage named: the unit's own memory",
         DriveKind::handheldWithCard,
         {},
         false},
        {"to the card by name", DriveKind::handheldWithCard, {"Memory Card"}, true},
        {"to the card in capitals", DriveKind::handheldWithCard, {"MEMORY CARD"}, true},
        {"to the own memory in other case",
         DriveKind::handheldWithCard,
         {"internal storage"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        // The file lies in a subfolder to show that only its last name goes to the unit; trips/
        // must not turn up there.
        put(sandbox.work() / "trips" / "Alps Tour.gpx", alps);
        const RunResult sent =
            sandbox.run(withStorage({"--device-send", "trips/Alps Tour.gpx"}, c));
        EXPECT_EQ(sent.status, 0) << sent.err;
        EXPECT_EQ(sent.err, "");
        EXPECT_EQ(sent.out, "sent Alps Tour.gpx (" + std::to_string(alps.size()) + " bytes)\n");
        const fs::path there = (c.onCard ? unit.cardGPX : unit.gpx) / "Alps Tour.gpx";
        ASSERT_TRUE(fs::exists(there));
        EXPECT_EQ(slurp(there), alps);
        // card is empty on a unit with one storage. Where there are two, the file must not also
        // appear on the one that was not meant.
        if (!unit.card.empty()) {
            EXPECT_FALSE(fs::exists((c.onCard ? unit.gpx : unit.cardGPX) / "Alps Tour.gpx"));
        }

        const RunResult shown = sandbox.run({"--device"});
        // The listing names the storage of a file only when the unit has more than one.
        const std::string tag = unit.card.empty() ? ""
                                : c.onCard        ? "Memory Card"
                                                  : "Internal Storage";
        // The sent file is looked up in the masked listing, since the test does not know what
        // number it was given.
        const auto listed = maskedDeviceLines(shown.out);
        EXPECT_NE(std::find(listed.begin(), listed.end(),
                            fileLine({}, alps.size(), "Alps Tour.gpx", summary(1, 0, 1), tag)),
                  listed.end())
            << shown.out;
    }
}

TEST(DeviceSend, ANameAlreadyOnTheUnitKeepsTheOldFileInBackups) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    // The name matches the file to be sent but the route inside does not, so the backup can be
    // told from the new file.
    const std::string old = gpx::document(gpx::ownCreator, {gpx::route("Alps before", 2)});
    put(unit.gpx / "Alps.gpx", old);
    put(sandbox.work() / "Alps.gpx", alps);
    const RunResult run = sandbox.run({"--device-send", "Alps.gpx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(unit.gpx / "Alps.gpx"), alps);
    // Exactly one copy: the new file itself must not be backed up, nor the old one twice.
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), old);
}

TEST(DeviceSend, MakesTheGpxFolderOfANamedStorageThatHasNone) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::handheldWithCard);
    // The card is still there, only its GPX folder is gone. Since the user named the card, the
    // command has to create the folder and must not fall back on the unit's own memory.
    fs::remove_all(unit.cardGPX);
    put(sandbox.work() / "Alps.gpx", alps);
    const RunResult run = sandbox.run({"--device-send", "Alps.gpx", "Memory Card"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(unit.cardGPX / "Alps.gpx"));
    EXPECT_EQ(slurp(unit.cardGPX / "Alps.gpx"), alps);
    // A file in the unit's own memory would mean the named storage was quietly swapped for
    // another.
    EXPECT_FALSE(fs::exists(unit.gpx / "Alps.gpx"));
}

TEST(DeviceSend, RefusalsLeaveTheUnitAsItWas) {
    struct Case {
        const char* name;
        DriveKind kind;
        std::vector<std::string> arguments;
        std::string err;  ///< the exact error line; empty: any "error: " line
    };
    // The files these arguments name are created afresh for each case in the loop below, apart
    // from missing.gpx, which is left out on purpose.
    const Case cases[] = {
        {"an unknown storage lists the storages there are",
         DriveKind::handheldWithCard,
         {"--device-send", "route.gpx", "SD Card"},
         "error: The GPS has no storage called SD Card; it has \"Internal Storage\", \"Memory "
         "Card\".\n"},
        {"an unknown storage on a unit with one",
         DriveKind::automotive,
         {"--device-send", "route.gpx", "card"},
         "error: The GPS has no storage called card; it has \"Internal Storage\".\n"},
        {"a file that is no GPX", DriveKind::automotive, {"--device-send", "notes.gpx"}, ""},
        {"a GPX file cut short", DriveKind::handheld, {"--device-send", "cut.gpx"}, ""},
        {"a file that is not there", DriveKind::automotive, {"--device-send", "missing.gpx"}, ""},
        {"a FIFO would hang the read",
         DriveKind::automotive,
         {"--device-send", "pipe.gpx"},
         "error: Could not read pipe.gpx: it is not a regular file.\n"},
        {"a link to a device never ends",
         DriveKind::automotive,
         {"--device-send", "zero.gpx"},
         "error: Could not read zero.gpx: it is not a regular file.\n"},
        {"a folder",
         DriveKind::automotive,
         {"--device-send", "folder.gpx"},
         "error: Could not read folder.gpx: Is a directory.\n"},
        {"an empty name",
         DriveKind::automotive,
         {"--device-send", ""},
         "error: The file given is an empty name, which names no file here.\n"},
        {"a name of our temporary form",
         DriveKind::automotive,
         {"--device-send", ".pathwright-0A1B2C3D.part"},
         "error: A file cannot be sent to the GPS under the name \".pathwright-0A1B2C3D.part\": "
         "Pathwright keeps that form of name for its unfinished copies and removes them. Nothing "
         "was changed.\n"},
        {"a name the unit does not list",
         DriveKind::handheld,
         {"--device-send", "route.xml"},
         "error: route.xml cannot be sent: this GPS lists only files ending in .gpx there, so it "
         "could never be seen or deleted from here. Nothing was changed.\n"},
        {"a GPX file to a watch, which lists only .fit files",
         DriveKind::watch,
         {"--device-send", "route.gpx"},
         "error: route.gpx cannot be sent: this GPS lists only files ending in .fit there, so it "
         "could never be seen or deleted from here. Nothing was changed.\n"},
        {"a course name that would be hidden",
         DriveKind::watch,
         {"--device-send-course", "route.gpx", ".."},
         "error: ...fit cannot be sent: a name starting with \".\" is hidden on the GPS, so the "
         "file could never be seen or deleted from here. Nothing was changed.\n"},
        {"a course name that is no UTF-8",
         DriveKind::watch,
         {"--device-send-course", "route.gpx", "Z\xfcrich"},
         "error: The course name \"Z\xef\xbf\xbdrich\" is not UTF-8 text, so the watch could not "
         "show it. Give a name with --device-send-course FILE NAME.\n"},
    };
    // A failure of a file on this computer names the file.
    const std::map<std::string, std::string> named{
        {"notes.gpx", ""}, {"cut.gpx", ""}, {"missing.gpx", "missing.gpx"}};
    // Each case gets its own sandbox, so a refusal that did change something cannot disturb the
    // next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        // Gives the unit a file that a failed send could damage or remove.
        put(unit.gpx / "Walk.gpx", walk);
        put(sandbox.work() / "route.gpx", alps);
        put(sandbox.work() / "notes.gpx", broken);
        // The first half of a good file starts like GPX but never closes its elements, so a check
        // of the beginning alone would let it through.
        put(sandbox.work() / "cut.gpx", alps.substr(0, alps.size() / 2));
        // This file and route.xml hold a good route, so only their names can be the reason for the
        // refusal.
        put(sandbox.work() / ".pathwright-0A1B2C3D.part", alps);
        put(sandbox.work() / "route.xml", alps);
        // Opening a FIFO to read normally waits until someone opens it to write, and nobody does
        // here. The kind of file must be found out without such a wait.
        ASSERT_EQ(::mkfifo((sandbox.work() / "pipe.gpx").c_str(), 0600), 0);
        // /dev/zero has no end, so reading until end of file would go on until memory ran out. The
        // check has to look at the target, because the link itself would not show this.
        fs::create_symlink("/dev/zero", sandbox.work() / "zero.gpx");
        fs::create_directory(sandbox.work() / "folder.gpx");
        // Taken after the set-up and just before the run, so any difference comes from the
        // command.
        const auto before = contents(sandbox.system().mountRoot());
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // Where the wording is left open, the test still asks for a single error line and, if the
        // map gives a file name, for that name in it.
        if (c.err.empty()) {
            EXPECT_TRUE(oneErrorLine(run.err)) << run.err;
            // at() throws for an unknown key, so a new case with an empty err also needs an entry
            // in the map.
            const std::string& file = named.at(c.arguments[1]);
            if (!file.empty()) {
                EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
    }
}

TEST(DeviceCommands, AUnitWithoutAnyGpxFolderSaysSo) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    // Both the GPX and the maps folder go, which leaves none of the commands below, the tree
    // included, with anything to list.
    fs::remove_all(unit.gpx);
    fs::remove_all(unit.maps);
    put(sandbox.work() / "Alps.gpx", alps);
    const auto before = contents(sandbox.system().mountRoot());
    // The first list spells out its type because the loop deduces the element type from it; a bare
    // list in braces gives nothing to deduce from.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--device"},
                                               {"--device-send", "Alps.gpx"},
                                               {"--device-pull", "out"},
                                               {"--device-tree"}}) {
        SCOPED_TRACE(arguments.front());
        const RunResult run = sandbox.run(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: The GPS has no GPX folder.\n");
    }
    // One sandbox serves all four commands, since none of them may change the unit. A folder
    // created by the send would show up here.
    EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
}

// --- deleting ------------------------------------------------------------------------------

TEST(DeviceDelete, KeepsAByteIdenticalCopyInBackups) {
    // With the same name on both storages the unit's own memory wins, unless the card is named.
    const StorageCase cases[] = {
        {"automotive", DriveKind::automotive, {}, false},
        {"handheld", DriveKind::handheld, {}, false},
        {"the same name on both storages, no storage named: the first",
         DriveKind::handheldWithCard,
         {},
         false},
        {"the same name on both storages, the card named",
         DriveKind::handheldWithCard,
         {"memory card"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        // The card's file has the same name but a different route, so the backup shows which of
        // the two was taken.
        const std::string cardCopy =
            gpx::document(gpx::ownCreator, {gpx::route("Alps on the card", 2)});
        put(unit.gpx / "Alps.gpx", alps);
        put(unit.gpx / "Walk.gpx", walk);
        if (!unit.card.empty()) put(unit.cardGPX / "Alps.gpx", cardCopy);
        const RunResult run = sandbox.run(withStorage({"--device-delete", "Alps.gpx"}, c));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "deleted Alps.gpx; a copy is in " + sandbox.backups().string() + "\n");
        const fs::path gone = (c.onCard ? unit.cardGPX : unit.gpx) / "Alps.gpx";
        EXPECT_FALSE(fs::exists(gone));
        if (!unit.card.empty()) {
            // The file of the same name on the other storage has to survive.
            EXPECT_TRUE(fs::exists((c.onCard ? unit.gpx : unit.cardGPX) / "Alps.gpx"));
        }
        EXPECT_TRUE(fs::exists(unit.gpx / "Walk.gpx"));
        const auto copies = filesIn(sandbox.backups());
        ASSERT_EQ(copies.size(), 1u);
        // Byte for byte the file that was deleted, not just one with its name.
        EXPECT_EQ(slurp(copies[0]), c.onCard ? cardCopy : alps);
    }
}

TEST(DeviceDelete, NamesThatMatchNoFileOfTheUnit) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    // File names must match exactly, including letter case, unlike storage names. A storage name
    // must be complete as well: Internal does not stand for Internal Storage.
    const Case cases[] = {
        {"other letter case",
         {"--device-delete", "alps.gpx"},
         "error: alps.gpx is not on the GPS.\n"},
        {"on the other storage",
         {"--device-delete", "Walk.gpx", "Memory Card"},
         "error: Walk.gpx is not on the GPS.\n"},
        {"a file outside the GPX folders",
         {"--device-delete", "GarminDevice.xml"},
         "error: GarminDevice.xml is not on the GPS.\n"},
        {"an unknown storage",
         {"--device-delete", "Alps.gpx", "Internal"},
         "error: The GPS has no storage called Internal; it has \"Internal Storage\", \"Memory "
         "Card\".\n"},
        {"the unit's own Current.gpx",
         {"--device-delete", "Current.gpx"},
         "error: Current.gpx belongs to the GPS and cannot be changed from here.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        // A unit with a card is used in every case, so that Walk.gpx can exist on one storage and
        // be asked for on the other.
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::handheldWithCard);
        put(unit.gpx / "Alps.gpx", alps);
        put(unit.gpx / "Walk.gpx", walk);
        // The file really exists, in the Current subfolder, so the refusal is about whose file it
        // is and not about a missing one.
        put(unit.gpx / "Current" / "Current.gpx", alps);
        const auto before = contents(sandbox.system().mountRoot());
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
        // A refusal has to come before the backup is made, or Backups would fill with copies of
        // files nobody deleted.
        EXPECT_TRUE(filesIn(sandbox.backups()).empty());
    }
}

// --- pulling -------------------------------------------------------------------------------

TEST(DevicePull, WritesEveryGpxFileByteIdentical) {
    for (DriveKind kind : {DriveKind::automotive, DriveKind::handheld}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, kind);
        put(unit.gpx / "Alps.gpx", alps);
        // This file cannot be parsed as GPX. A pull copies bytes, so it must still arrive
        // unchanged.
        put(unit.gpx / "broken.gpx", broken);
        put(unit.gpx / "Walk.gpx", walk);
        // Lies in the same folder but has another extension, so it must not be pulled.
        put(unit.gpx / "notes.txt", "not pulled");
        // A file of the same name from an earlier pull is replaced without a question or a new
        // name. Renaming is kept for two files of the same pull.
        put(sandbox.work() / "out" / "deep" / "Walk.gpx", "an older copy, replaced");
        const RunResult run = sandbox.run({"--device-pull", "out/deep"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // broken.gpx comes between Alps.gpx and Walk.gpx, so the order ignores letter case; by
        // plain byte order it would be last.
        EXPECT_EQ(lines(run.out),
                  (Lines{"pulled Alps.gpx", "pulled broken.gpx", "pulled Walk.gpx"}));
        const fs::path out = sandbox.work() / "out" / "deep";
        EXPECT_EQ(contents(out),
                  (std::map<std::string, std::string>{
                      {"Alps.gpx", alps}, {"broken.gpx", broken}, {"Walk.gpx", walk}}));
    }
}

TEST(DevicePull, MakesMissingFolders) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    // An absolute path outside the working folder, of which not one of the three levels exists
    // yet.
    const fs::path out = sandbox.root() / "elsewhere" / "a" / "b";
    const RunResult run = sandbox.run({"--device-pull", out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pulled Alps.gpx\n");
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"Alps.gpx", alps}}));
}

TEST(DevicePull, AFolderThatCannotBeMadeFailsBeforeTheUnitIsRead) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    // A regular file stands where a parent folder is needed, so taken/out cannot be created.
    put(sandbox.work() / "taken", "a file, not a folder");
    const RunResult run = sandbox.run({"--device-pull", "taken/out"});
    EXPECT_EQ(run.status, 1);
    // No "pulled" line may appear, since the target has to be ready before the first file is
    // handled.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(oneErrorLine(run.err)) << run.err;
    // The file in the way must not be replaced by a folder.
    EXPECT_EQ(slurp(sandbox.work() / "taken"), "a file, not a folder");
}

// Long track logs pass the size up to which the unit's files are read into memory; such a file
// must still be copied, or the command must say it was not.
TEST(DevicePull, AFileTooBigForTheSnapshotIsNotSkippedSilently) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    // 33,554,433 bytes, one more than 32 MiB; the test TooBigToRead uses the same size for a file
    // that is listed as too big to read.
    const std::string big(std::size_t{32} * 1024 * 1024 + 1, ' ');
    put(unit.gpx / "Big.gpx", big);
    put(unit.gpx / "Alps.gpx", alps);
    const RunResult run = sandbox.run({"--device-pull", "out"});
    const fs::path copy = sandbox.work() / "out" / "Big.gpx";
    // A copy counts only at its full length, so a truncated one does not pass as copied.
    const bool copied = fs::exists(copy) && fs::file_size(copy) == big.size();
    const bool said = run.status == 1 && run.err.find("Big.gpx") != std::string::npos;
    // Either outcome is accepted: a complete copy, or status 1 with the file named in the error.
    // What fails is a pull that leaves the file out and reports success.
    EXPECT_TRUE(copied || said) << "status " << run.status << "\n" << run.out << run.err;
    // The small file has to arrive whichever way the big one went.
    EXPECT_EQ(slurp(sandbox.work() / "out" / "Alps.gpx"), alps);
}

TEST(DevicePull, SameNameOnTwoStoragesIsNotOverwritten) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::handheldWithCard);
    const std::string onCard = gpx::document(gpx::ownCreator, {gpx::route("Hike on the card", 2)});
    const std::string taken =
        gpx::document(gpx::ownCreator, {gpx::route("Named like a renamed copy", 2)});
    const std::string upper = gpx::document(gpx::ownCreator, {gpx::route("Upper", 2)});
    put(unit.gpx / "Hike.gpx", alps);
    // This name is exactly what the card's Hike.gpx would be given to keep it apart. As it is
    // taken, the copy must become Hike [Memory Card 2].gpx.
    put(unit.gpx / "Hike [Memory Card].gpx", taken);
    put(unit.cardGPX / "Hike.gpx", onCard);
    // WALK.GPX and walk.gpx differ only in letter case. They still count as the same name, because
    // a file system that ignores case would let one overwrite the other.
    put(unit.cardGPX / "WALK.GPX", upper);
    put(unit.gpx / "walk.gpx", walk);
    const RunResult run = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Lines printed = lines(run.out);
    // Sorted because the order between the storages is not the point here. A space sorts before a
    // dot, so Hike [Memory Card].gpx comes before Hike.gpx, and capitals come before small
    // letters.
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (Lines{"pulled Hike [Memory Card].gpx", "pulled Hike.gpx",
                              "pulled Hike.gpx as Hike [Memory Card 2].gpx",
                              "pulled WALK.GPX as WALK [Memory Card].GPX", "pulled walk.gpx"}))
        << run.out;
    // The file from the unit's own memory keeps its name and the card's gives way. The tag goes
    // before the extension, which keeps its capitals.
    EXPECT_EQ(contents(sandbox.work() / "out"),
              (std::map<std::string, std::string>{{"Hike.gpx", alps},
                                                  {"Hike [Memory Card].gpx", taken},
                                                  {"Hike [Memory Card 2].gpx", onCard},
                                                  {"walk.gpx", walk},
                                                  {"WALK [Memory Card].GPX", upper}}));
}

TEST(DevicePull, AWatchCourseIsPulledAsTheGpxItIsShownAs) {
    // The snapshot holds a watch's courses as GPX, so the file is named for what it holds.
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::watch);
    // The course is made by gpsbabel from the GPX text in walk, so the pull has to decode a FIT
    // file that our own code did not write.
    put(unit.gpx / "Walk.fit", gpsbabelFit(walk, sandbox.work()));
    const RunResult run = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pulled Walk.fit as Walk.gpx\n");
    const auto pulled = filesIn(sandbox.work() / "out");
    ASSERT_EQ(pulled.size(), 1u) << run.out;
    EXPECT_EQ(pulled[0].filename(), "Walk.gpx");
    // --noout prints nothing and only parses, so status 0 means that the GPX is well-formed XML.
    const RunResult valid = runTool("xmllint", {"--noout", pulled[0].string()}, sandbox.work());
    EXPECT_EQ(valid.status, 0) << valid.err;
    // gpsbabel made the FIT file and trackPointsRead counts what came back: all five points must
    // survive the way from GPX to FIT and back.
    EXPECT_EQ(trackPointsRead(pulled[0], "gpx", sandbox.work()), 5);
}

// --- re-sending what the unit has not taken in ---------------------------------------------

const std::regex freshName(R"(^(.+) ([0-9]{4}-[0-9]{6})\.gpx$)");

TEST(ResendWaiting, RenamesOnlyOwnSingleRouteFilesTheUnitHasNotImported) {
    for (DriveKind kind : {DriveKind::automotive, DriveKind::handheld}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, kind);
        // A handheld keeps Current.gpx in a subfolder of its own, an automotive unit directly in
        // the GPX folder. The command must find it in both places.
        const fs::path currentFolder =
            kind == DriveKind::handheld ? unit.gpx / "Current" : unit.gpx;
        // Lists Imported with 2 points while the file Imported.gpx below has 3. That file must
        // stay all the same, so a route counts as taken in by its name and not by its points.
        put(currentFolder / "Current.gpx",
            gpx::document("Garmin DriveSmart",
                          {gpx::route("Imported", 2), gpx::route("Also imported", 2)}));
        const std::string waiting = gpx::document(gpx::ownCreator, {gpx::route("Waiting", 3)});
        // Trailhand as the creator also counts as our own, so this file has to be re-sent too.
        const std::string older = gpx::document("Trailhand", {gpx::route("Old Waiting", 3)});
        // Each file has one reason to stay: its route is already taken in, another program made
        // it, it holds a track besides the route, it holds two routes, or it cannot be parsed.
        std::map<std::string, std::string> stay{
            {"Imported.gpx", gpx::document(gpx::ownCreator, {gpx::route("Imported", 3)})},
            {"Basecamp.gpx", gpx::document("Basecamp", {gpx::route("Other", 3)})},
            {"Mixed.gpx",
             gpx::document(gpx::ownCreator, {gpx::route("Mixed", 3), gpx::track("Mixed", 3)})},
            {"Two.gpx",
             gpx::document(gpx::ownCreator, {gpx::route("One", 3), gpx::route("Two", 3)})},
            {"broken.gpx", broken},
        };
        for (const auto& [name, bytes] : stay) put(unit.gpx / name, bytes);
        put(unit.gpx / "Waiting.gpx", waiting);
        put(unit.gpx / "Trailhand.gpx", older);

        const RunResult run = sandbox.run({"--resend-waiting"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Lines printed = lines(run.out);
        // Two renames and the closing line with the count; none of the files that stay may be
        // mentioned.
        ASSERT_EQ(printed.size(), 3u) << run.out;
        const std::regex renamed(R"(^(.+\.gpx)  ->  (.+)$)");
        std::smatch first, second, firstName, secondName;
        ASSERT_TRUE(std::regex_match(printed[0], first, renamed)) << printed[0];
        ASSERT_TRUE(std::regex_match(printed[1], second, renamed)) << printed[1];
        // Trailhand.gpx was written last but is reported first, so the lines follow the file names
        // and not the order in which the files were put there.
        EXPECT_EQ(first[1].str(), "Trailhand.gpx");
        EXPECT_EQ(second[1].str(), "Waiting.gpx");
        const std::string newOld = first[2].str(), newWaiting = second[2].str();
        ASSERT_TRUE(std::regex_match(newOld, firstName, freshName)) << newOld;
        ASSERT_TRUE(std::regex_match(newWaiting, secondName, freshName)) << newWaiting;
        // The new name is built from the route and not from the old file name: Trailhand.gpx
        // becomes something like "Old Waiting 0102-030405.gpx".
        EXPECT_EQ(firstName[1].str(), "Old Waiting");
        EXPECT_EQ(secondName[1].str(), "Waiting");
        EXPECT_EQ(firstName[2].str(), secondName[2].str()) << "one time stamps every new name";
        EXPECT_EQ(printed[2], "re-sent 2 routes under fresh names");

        EXPECT_FALSE(fs::exists(unit.gpx / "Waiting.gpx"));
        EXPECT_FALSE(fs::exists(unit.gpx / "Trailhand.gpx"));
        ASSERT_TRUE(fs::exists(unit.gpx / newWaiting));
        ASSERT_TRUE(fs::exists(unit.gpx / newOld));
        // Only the name changes. The bytes stay the same, including the creator, by which a later
        // run recognises the file as ours.
        EXPECT_EQ(slurp(unit.gpx / newWaiting), waiting);
        EXPECT_EQ(slurp(unit.gpx / newOld), older);
        for (const auto& [name, bytes] : stay) EXPECT_EQ(slurp(unit.gpx / name), bytes) << name;
    }
}

TEST(ResendWaiting, NothingWaitingLeavesTheUnitAlone) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    // Written in small letters here and with a capital in the other tests, so the name has to be
    // recognised in either form.
    put(unit.gpx / "current.gpx",
        gpx::document("Garmin", {gpx::route("Alps", 2), gpx::route("Lakes", 2)}));
    put(unit.gpx / "Alps.gpx", alps);
    // Again 3 points against the 2 in current.gpx, which must not make the route count as waiting.
    put(unit.gpx / "Lakes.gpx", gpx::document(gpx::ownCreator, {gpx::route("Lakes", 3)}));
    put(unit.gpx / "Walk.gpx", walk);
    const auto before = contents(sandbox.system().mountRoot());
    const RunResult run = sandbox.run({"--resend-waiting"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "nothing is waiting\n");
    // The message alone would not show it if a file had been renamed and renamed back, or a
    // temporary one left behind.
    EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
}

TEST(ResendWaiting, WithoutAReadableCurrentFileEveryOwnRouteIsWaiting) {
    for (const char* current : {"", "this is no GPX"}) {
        SCOPED_TRACE(current);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
        // *current is the first character, which is the terminating zero for the empty string, so
        // in that round no file is written at all.
        if (*current) put(unit.gpx / "Current.gpx", current);
        put(unit.gpx / "Alps.gpx", alps);
        const RunResult run = sandbox.run({"--resend-waiting"});
        EXPECT_EQ(run.status, 0) << run.err;
        const Lines printed = lines(run.out);
        ASSERT_EQ(printed.size(), 2u) << run.out;
        // The new name starts with the route name and a space; the stamp that follows depends on
        // the clock and is left open.
        EXPECT_TRUE(printed[0].starts_with("Alps.gpx  ->  Alps ")) << printed[0];
        EXPECT_EQ(printed[1], "re-sent 1 routes under fresh names");
        EXPECT_FALSE(fs::exists(unit.gpx / "Alps.gpx"));
        if (*current) {
            // A Current.gpx that cannot be parsed still belongs to the unit and must be left
            // exactly as it was.
            EXPECT_EQ(slurp(unit.gpx / "Current.gpx"), current);
        }
    }
}

}  // namespace
}  // namespace pathwright::clitest
