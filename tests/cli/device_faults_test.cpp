// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "device_lines.h"
#include "unit_fixtures.h"

// Units that fail, hold odd names or odd files: each command does what it can for the other
// files, says which file it could not handle, and loses nothing.
namespace pathwright::clitest {
namespace {

// Matches one whole line of the masked output, not a part of it. Expected lines are therefore
// built with {} as the first argument of fileLine, where the MTP test that reads unmasked lines
// gives 257 and 258.
bool hasLine(const RunResult& run, const std::string& line) {
    const auto shown = maskedDeviceLines(run.out);
    return std::find(shown.begin(), shown.end(), line) != shown.end();
}

/// Writes the unit.json of a fake unit with more members.
void extendUnitJson(const MtpUnit& unit, const std::string& members) {
    // members is raw JSON without its outer braces and must not be empty, or the comma before it
    // would spoil the object. The file is written anew from unit.json, which stays unchanged, so a
    // second call would drop the members of the first.
    put(unit.folder / "unit.json", "{" + unit.json + ", " + members + "}\n");
}

TEST(TooBigToRead, ListedWithItsSizeAndFoundByDelete) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    const fs::path big = unit.gpx / "long.gpx";
    // truncate changes the size of an existing file and does not create one, so the empty file has
    // to be there first.
    put(big, "");
    // Sparse: the size is what counts, not the bytes written.
    const std::uint64_t size = std::uint64_t{32} * 1024 * 1024 + 1;
    // Grows the file to 33,554,433 bytes, one more than 32 MiB, without writing them.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);

    const RunResult shown = sandbox.run({"--device"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(hasLine(shown, fileLine({}, size, "long.gpx", "too big to read"))) << shown.out;
    // The big file must not cost the other files their summaries.
    EXPECT_TRUE(hasLine(shown, fileLine({}, alps.size(), "Alps.gpx", summary(1, 0, 1))));

    const RunResult deleted = sandbox.run({"--device-delete", "long.gpx"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(fs::exists(big));
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 1u);
    // Being too big to read for the listing is no reason to skip the backup: the copy must have
    // the full length before the original may go.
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
    // The refusal of object 258 is scripted twice because two of the runs below, the listing and
    // the pull, each have to meet it.
    scriptFaults(unit, refuse + ", " + refuse);
    {
        SCOPED_TRACE("--device");
        const RunResult run = sandbox.run({"--device"});
        // A listing can still show the name and size of a file it cannot read, so this counts as
        // success. The pull below owes the user the bytes and must end with status 1.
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
        // The exact comparison also shows that no empty or partial Walk.gpx was left in the
        // folder.
        EXPECT_EQ(contents(sandbox.work() / "out"),
                  (std::map<std::string, std::string>{{"Alps.gpx", alps}}));
    }
    {
        SCOPED_TRACE("--device-delete of the other file");
        const RunResult run = sandbox.run({"--device-delete", "Alps.gpx"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::exists(unit.gpx / "Alps.gpx"));
        // Read straight from the folder behind the fake unit, so the scripted refusal plays no
        // part in this check.
        EXPECT_EQ(slurp(unit.gpx / "Walk.gpx"), walk);
    }
}

TEST(ShortSendOverMtp, AUnitThatSaysDoneForPartOfTheFileIsNotBelieved) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(sandbox.work() / "Alps.gpx", alps);
    // The fake stops after 10 bytes yet answers with code 0, which means success. Only a
    // comparison of the size that arrived with the size sent can tell that the file is short.
    scriptFaults(unit, R"({"call": "sendFile", "afterBytes": 10, "code": 0})");
    const RunResult run = sandbox.run({"--device-send", "Alps.gpx"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, "");
    // The message has to give both sizes, so the second is taken from alps instead of being
    // written out.
    EXPECT_EQ(run.err,
              "error: Could not write Alps.gpx to the GPS. It came across as 10 bytes "
              "instead of " +
                  std::to_string(alps.size()) + " bytes. Nothing was changed on the GPS.\n");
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
        // These are ESC, BEL and U+009B, the one-character form of ESC [. The last is searched for
        // as its two UTF-8 bytes, since 0x9B alone can also be part of a harmless character.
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
    // That leaves 5 bytes below the usual limit of 255, so any longer addition to the whole name
    // would make it impossible to create.
    const std::string name = std::string(246, 'a') + ".gpx";  // 250 bytes
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / name, alps);
    // A second file with an ordinary name shows that the long one does not end the pull.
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
        // The new file has the same name but other contents, so the comparison below can tell a
        // real replacement from a send that did nothing.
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
    // One copy comes from the send, which displaced alps, and one from the delete, which removed
    // the new route. The pull leaves none.
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 2u);
    for (const auto& copy : copies) {
        EXPECT_LE(copy.filename().string().size(), 255u);
        // Whatever is cut or added to make the name fit, the extension must stay last and follow
        // directly on part of the old name.
        EXPECT_TRUE(copy.filename().string().ends_with("aaa.gpx")) << copy;
    }
}

TEST(LongNames, ANameTooLongForThisComputerIsRefusedAloneOverMtp) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "a.gpx", alps);
    put(unit.gpx / "b.gpx", walk);
    put(unit.gpx / "c.gpx", alps);
    // 304 bytes are more than a file name may have on this computer, so the name can only be
    // reported through the JSON; the file behind it stays b.gpx.
    const std::string tooLong = std::string(300, 'x') + ".gpx";
    extendUnitJson(unit, R"("names": {"storage1/GPX/b.gpx": ")" + tooLong + R"("})");
    const RunResult run = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(run.status, 1);
    // The files before and after the refused one both arrive, so the refusal neither stops the
    // pull nor undoes it.
    EXPECT_EQ(lines(run.out), (Lines{"pulled a.gpx", "pulled c.gpx"}));
    EXPECT_TRUE(run.err.starts_with("error: the GPS has a file named \"" + tooLong +
                                    "\", which cannot be a file name here; it was not pulled\n"))
        << run.err;
    EXPECT_EQ(contents(sandbox.work() / "out"),
              (std::map<std::string, std::string>{{"a.gpx", alps}, {"c.gpx", alps}}));
}

// Two waiting routes of one name, and one whose name alone fills a file name.
TEST(ResendWaitingNames, EachRouteGetsANameOfItsOwnThatFits) {
    // The two Lakes files share a route name but have 3 and 4 points. Their bytes differ, which
    // lets the map below tell which file got which name.
    const std::string lakesFirst = gpx::document(gpx::ownCreator, {gpx::route("Lakes", 3)});
    const std::string lakesAgain = gpx::document(gpx::ownCreator, {gpx::route("Lakes", 4)});
    // With ".gpx" this makes 254 bytes, which fits. With a stamp such as " 0102-030405" in between
    // it would be 266, so the route name has to be shortened.
    const std::string longRoute(250, 'L');
    const std::string longFile = gpx::document(gpx::ownCreator, {gpx::route(longRoute, 2)});
    for (bool overMtp : {false, true}) {
        SCOPED_TRACE(overMtp ? "over MTP" : "on a drive");
        Sandbox sandbox;
        fs::path gpxFolder;
        if (overMtp) {
            gpxFolder = addMtpUnit(sandbox, MtpKind::oneStorage).gpx;
        } else {
            gpxFolder = addDriveUnit(sandbox, DriveKind::automotive).gpx;
        }
        // Only Other is listed as taken in, so the remaining three files all count as waiting.
        put(gpxFolder / "Current.gpx", gpx::document("Garmin", {gpx::route("Other", 2)}));
        put(gpxFolder / "Lakes.gpx", lakesFirst);
        put(gpxFolder / "Lakes again.gpx", lakesAgain);
        put(gpxFolder / "long.gpx", longFile);
        const RunResult run = sandbox.run({"--resend-waiting"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Three renames and the closing line with the count.
        ASSERT_EQ(lines(run.out).size(), 4u) << run.out;
        std::map<std::string, std::string> after;
        for (const auto& file : filesIn(gpxFolder)) {
            EXPECT_LE(file.filename().string().size(), 255u) << file;
            // The contents are the key and the name the value. Two files with equal bytes would
            // fall together here, which is why the number of files is checked separately below.
            after[slurp(file)] = file.filename().string();
        }
        ASSERT_EQ(after.size(), 4u) << "every route is on the unit once";
        EXPECT_EQ(filesIn(gpxFolder).size(), 4u) << "no route is on the unit twice";
        EXPECT_NE(after[lakesFirst], after[lakesAgain]);
        // A different name for the second Lakes route is not enough: the first must have left its
        // old name too, or the unit would not see it as new.
        EXPECT_NE(after[lakesFirst], "Lakes.gpx");
        // Only the first 40 letters are asked for, which leaves open how much of the name is cut.
        EXPECT_TRUE(after[longFile].starts_with(std::string(40, 'L'))) << after[longFile];
    }
}

TEST(NamesThatAreNoUtf8, AreListedPulledAndDeletedByTheirBytes) {
    // 0xFC followed by r is not valid UTF-8. The r also ends the hex escape, because it is no hex
    // digit.
    const std::string bytes = "Z\xFCrich.gpx";
    const std::string shown = "Z\xEF\xBF\xBDrich.gpx";  // the byte repaired as U+FFFD
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / bytes, alps);
    put(unit.gpx / "Walk.gpx", walk);

    const RunResult listing = sandbox.run({"--device"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_TRUE(hasLine(listing, fileLine({}, alps.size(), shown, summary(1, 0, 1))))
        << listing.out;

    const RunResult pulled = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(pulled.status, 0) << pulled.err;
    // The pulled file keeps the raw byte in its name; the repaired form is for display only.
    EXPECT_EQ(contents(sandbox.work() / "out"),
              (std::map<std::string, std::string>{{bytes, alps}, {"Walk.gpx", walk}}));

    // The user can type only the name the listing showed, while a script may pass the real bytes,
    // so both must find the same file.
    for (const std::string& given : {shown, bytes}) {
        SCOPED_TRACE(given == bytes ? "by its bytes" : "by the name shown");
        // The first round deletes the file, so it is put back for the second.
        put(unit.gpx / bytes, alps);
        const RunResult deleted = sandbox.run({"--device-delete", given});
        EXPECT_EQ(deleted.status, 0) << deleted.err;
        // The name is printed repaired in both rounds, even when the raw bytes were given.
        EXPECT_EQ(deleted.out,
                  "deleted " + shown + "; a copy is in " + sandbox.backups().string() + "\n");
        EXPECT_FALSE(fs::exists(unit.gpx / bytes));
        EXPECT_TRUE(fs::exists(unit.gpx / "Walk.gpx"));
    }
    // Both rounds delete a file of the same name, so the second backup must not overwrite the
    // first.
    EXPECT_EQ(filesIn(sandbox.backups()).size(), 2u);
}

// Leftovers of killed runs are ours only in their exact forms; anything merely like them is
// someone's file and stays.
TEST(Leftovers, AKilledRunsTemporariesGoAtTheNextRunAndLookAlikesStay) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    put(unit.gpx / "Alps.gpx", alps);
    put(unit.gpx / "Walk.gpx", walk);
    const fs::path scratch = sandbox.root() / "tmp";
    const fs::path out = sandbox.work() / "out";
    // The exact forms are eight upper-case hex digits between ".pathwright-" and ".part", and a
    // folder called trailhand- or pathwright- plus an upper-case UUID in groups of 8-4-4-4-12. put
    // returns the path it wrote, so the lists can be checked later.
    const std::vector<fs::path> ours{
        put(sandbox.backups() / ".pathwright-0123ABCD.part", "half a copy"),
        put(out / ".pathwright-89ABCDEF.part", "half a pull"),
        put(scratch / "trailhand-01234567-89AB-CDEF-0123-456789ABCDEF" / "0.gpx", "scratch"),
        put(scratch / "pathwright-01234567-89AB-CDEF-0123-456789ABCDEF" / "0.gpx", "scratch"),
    };
    // Each of these misses the exact form in its own way: lower-case digits, a different pattern
    // for a temporary, no UUID, an extension after the UUID, and a UUID without its first dash.
    const std::vector<fs::path> theirs{
        put(sandbox.backups() / ".pathwright-0123abcd.part", "alike"),
        put(out / ".Walk.gpx.a1B2c3", "alike"),
        put(scratch / "trailhand-notes" / "keep.txt", "alike"),
        put(scratch / "trailhand-01234567-89AB-CDEF-0123-456789ABCDEF.txt", "alike"),
        put(scratch / "pathwright-0123456789AB-CDEF-0123-456789ABCDEF", "alike"),
    };
    // Both runs come before the checks because only the pull is told about the out folder, so the
    // delete alone could not be expected to clear it.
    EXPECT_EQ(sandbox.run({"--device-delete", "Alps.gpx"}).status, 0);
    EXPECT_EQ(sandbox.run({"--device-pull", "out"}).status, 0);
    for (const auto& path : ours) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : theirs) EXPECT_TRUE(fs::exists(path)) << path;
    // The list holds the files inside the scratch folders, so the folders themselves need a check
    // of their own.
    EXPECT_FALSE(fs::exists(ours[2].parent_path()));
    EXPECT_FALSE(fs::exists(ours[3].parent_path()));
}

// The fake unit lives in its folder: a run killed at any step leaves what a unit would hold.
// Over MTP a file cannot be renamed over another, so between the delete and the rename the
// old file is whole only in Backups; it is never lost, and the next run finishes the job.
TEST(KilledReplaceOverMtp, TheOldFileIsNeverLostAndTheNextRunSendsTheNewOne) {
    // The route name differs from that in alps, so each copy found later can be recognised as the
    // old or the new file.
    const std::string old = gpx::document(gpx::ownCreator, {gpx::route("Alps before", 2)});
    // fault holds JSON members without braces; the loop adds the members that make it kill the
    // run.
    struct Case {
        const char* name;
        std::string fault;
    };
    // The fake numbers GPX 256 and the old Alps.gpx 257.
    const Case cases[] = {
        {"while the new file is sent", R"("call": "sendFile", "afterBytes": 100)"},
        {"while the old file is backed up", R"("call": "getFile", "afterBytes": 50)"},
        {"before the old file is deleted", R"("call": "deleteObject")"},
        {"before the new file is renamed", R"("call": "setFileName")"},
    };
    // The cases follow the order of a replacement: send under a temporary name, back up, delete,
    // rename. Each one interrupts a different step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.gpx / "Alps.gpx", old);
        put(sandbox.work() / "Alps.gpx", alps);
        // "runs": 1 keeps the fault away from the second send below, which has to succeed.
        scriptFaults(unit, "{" + c.fault + R"(, "kills": true, "runs": 1})");
        const RunResult killed = sandbox.run({"--device-send", "Alps.gpx"});
        // 137 is the usual status for a process ended by signal 9, SIGKILL, which it cannot catch
        // to tidy up.
        EXPECT_EQ(killed.status, 128 + 9) << killed.out << killed.err;
        // The name may be missing altogether when the run dies between the delete and the rename.
        // If it is there, it must hold one version whole, never a partial file.
        if (fs::exists(unit.gpx / "Alps.gpx")) {
            const std::string there = slurp(unit.gpx / "Alps.gpx");
            EXPECT_TRUE(there == old || there == alps) << there;
        }
        // It is enough that one whole copy of the old file exists somewhere. In Backups only names
        // ending in Alps.gpx count, so an unfinished .part file is no proof.
        bool kept = fs::exists(unit.gpx / "Alps.gpx") && slurp(unit.gpx / "Alps.gpx") == old;
        for (const auto& copy : filesIn(sandbox.backups()))
            kept = kept || (copy.filename().string().ends_with("Alps.gpx") && slurp(copy) == old);
        EXPECT_TRUE(kept) << "the old file is neither on the unit nor whole in Backups";

        const RunResult again = sandbox.run({"--device-send", "Alps.gpx"});
        EXPECT_EQ(again.status, 0) << again.err;
        // The exact map also requires that the second run removed whatever temporary file the
        // killed one had left on the unit.
        EXPECT_EQ(contents(unit.gpx), (std::map<std::string, std::string>{{"Alps.gpx", alps}}));
    }
}

TEST(FakeMtpLive, TwoRunsAtOnceKeepBothChanges) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(sandbox.work() / "Alps.gpx", alps);
    put(sandbox.work() / "Walk.gpx", gpx::document(gpx::ownCreator, {gpx::route("Walk", 2)}));
    // launch::async starts a thread of its own. Without it the call could be put off until get(),
    // and the two runs would follow each other instead of overlapping.
    auto first = std::async(std::launch::async, [&] {
        return sandbox.run({"--device-send", "Alps.gpx"});
    });
    const RunResult second = sandbox.run({"--device-send", "Walk.gpx"});
    // Waits for the first run, so both are finished before the unit's folder is looked at.
    const RunResult one = first.get();
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // If one run wrote back a state of the unit it had read before the other's change, one of
    // these two files would be missing.
    EXPECT_TRUE(fs::exists(unit.gpx / "Alps.gpx"));
    EXPECT_TRUE(fs::exists(unit.gpx / "Walk.gpx"));
}

}  // namespace
}  // namespace pathwright::clitest
