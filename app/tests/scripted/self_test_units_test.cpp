// SPDX-License-Identifier: GPL-3.0-or-later
// --selftest of the built programs on fixture units: drive units of each layout and a car unit
// on the fake MTP program. Each run must pass, leave the unit as it was and keep no copy of its
// own; a unit with an earlier run's item, a failed send and a killed send lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// The unit's own file (protected) and one of the user's, on every unit.
const std::string current =
    gpx::document("GPSMAP", {gpx::waypoint("Home"), gpx::route("Home run", 3)});
const std::string users = gpx::document("Basecamp", {gpx::route("Walk", 4)});

// The last line of a run without failures. The tests compare it with the whole line, so a change
// of the program's wording must be made here too.
constexpr const char* passed = "All checks passed.";

fs::path settingsFile(const Sandbox& sandbox) {
    return sandbox.root() / "home" / "config" / "pathwright" / "com.pathwright.mac.json";
}

// A run that wrote no settings gives an empty text, so the searches for traces below simply find
// nothing.
std::string settingsText(const Sandbox& sandbox) {
    const fs::path file = settingsFile(sandbox);
    return fs::exists(file) ? slurp(file) : std::string();
}

// Goes by the file name alone. Copies of the user's files may stay among the backups; only names
// containing "self-test" count as the run's own.
std::vector<std::string> ownCopies(const Sandbox& sandbox) {
    std::vector<std::string> found;
    for (const auto& copy : filesIn(sandbox.backups()))
        if (copy.filename().string().find("self-test") != std::string::npos)
            found.push_back(copy.filename().string());
    return found;
}

// Matches only at the start of a line. The prefixes "PASS  " and "FAIL  " carry both of their
// blanks, so a sentence that merely starts with such a word is not counted.
std::size_t count(const Lines& output, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        output.begin(), output.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// Picks the program from the sandbox at the moment of the call, so add the unit first. The words
// follow --selftest in the order given, and a run gets 120 seconds.
RunResult selfTest(const Sandbox& sandbox, const std::vector<std::string>& words) {
    std::vector<std::string> arguments{"--selftest"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const fs::path program = sandbox.program() == Program::real ? PW_PROGRAM : PW_FAKE_MTP_PROGRAM;
    return runProgram(program, arguments, sandbox.environment(), sandbox.work(),
                      std::chrono::seconds(120));
}

// Brings drive units and MTP units to one shape, so the same test body can fill, run and compare
// either.
struct Unit {
    fs::path tree;  ///< what must be byte-identical afterwards
    fs::path gpx;
};

// Runs the whole self-test on each layout and compares the unit's contents before and after. The
// columns say which optional sections must appear, so a section that is silently skipped fails
// just as a section that should not run does.
TEST(SelfTestOnUnits, EveryUnitPassesAndIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::optional<DriveKind> drive;  ///< none: the car unit on the fake MTP program
        std::vector<std::string> words;
        bool withMap = false;
        bool longRoute = true;  ///< the section of 55 stops is run
        const char* sendingTo;
    };
    const Case cases[] = {
        {"a handheld as a drive",
         DriveKind::handheld,
         {},
         false,
         true,
         "Sending to: Internal Storage"},
        // A watch takes courses: one is sent and deleted, the route sections are left out.
        {"a watch as a drive", DriveKind::watch, {}, false, false, "Sending to: Internal Storage"},
        {"a handheld's card named in another letter case",
         DriveKind::handheldWithCard,
         {"memory CARD"},
         false,
         true,
         "Sending to: Memory Card"},
        {"a handheld with a map",
         DriveKind::handheld,
         {},
         true,
         true,
         "Sending to: Internal Storage"},
        {"a car unit over MTP", std::nullopt, {}, false, false, "Sending to: Internal Storage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        Unit unit;
        if (c.drive) {
            const DriveUnit drive = addDriveUnit(sandbox, *c.drive);
            // With a card in the unit the comparison starts at the folder above the volume, since
            // looking at the handheld's own volume alone would miss changes made elsewhere.
            unit = {drive.card.empty() ? drive.volume : drive.volume.parent_path(), drive.gpx};
            if (!drive.card.empty()) put(drive.cardGPX / "Card walk.gpx", users);
        } else {
            const MtpUnit mtp = addMtpUnit(sandbox, MtpKind::oneStorage);
            unit = {mtp.storages[0], mtp.gpx};
        }
        // Both files go in before the contents are recorded, so the later comparison also proves
        // that neither was changed or deleted.
        put(unit.gpx / "Current.gpx", current);
        put(unit.gpx / "Walk.gpx", users);
        std::vector<std::string> words = c.words;
        // The map goes to the program as one more word. It is added to a copy, because c.words is
        // needed unchanged for the storage check at the end.
        if (c.withMap) words.push_back(mkgmapMap().string());
        // Must come after the last file is put in place and before the run; otherwise the
        // fixture's own files would show up as changes.
        const auto before = contents(unit.tree);

        const RunResult run = selfTest(sandbox, words);
        const Lines output = lines(run.out);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        // The checks below index the last two lines, so a shorter output has to stop the test
        // here.
        ASSERT_GE(output.size(), 2u) << run.out;
        EXPECT_EQ(output.back(), passed) << run.out;
        EXPECT_EQ(output[output.size() - 2], "");
        EXPECT_EQ(count(output, "FAIL  "), 0u) << run.out;
        EXPECT_EQ(count(output, c.sendingTo), 1u) << run.out;
        // Compares whole lines, because the section's title stands alone on its line. A longer
        // line containing the same words does not count.
        const bool longRoute =
            std::find(output.begin(), output.end(), "A route of 55 stops") != output.end();
        EXPECT_EQ(longRoute, c.longRoute);
        EXPECT_EQ(std::find(output.begin(), output.end(), "A map") != output.end(), c.withMap);
        EXPECT_EQ(count(output, "FAIL  BaseCamp's file cannot be ticked or changed"), 0u);

        // The run sends and deletes items of its own, so equal contents mean that it removed all
        // it sent and put back what it changed.
        EXPECT_EQ(contents(unit.tree), before);
        EXPECT_EQ(ownCopies(sandbox), std::vector<std::string>{});
        // The unit's record is the app's as on any read; the run's own items leave no trace,
        // and the storage is remembered only when one was named.
        const std::string settings = settingsText(sandbox);
        EXPECT_EQ(settings.find("self-test"), std::string::npos) << settings;
        // Uses c.words and not the extended list: the run with only a map named no storage, so no
        // "sendTo:" entry may appear for it.
        EXPECT_EQ(settings.find("\"sendTo:") != std::string::npos, !c.words.empty()) << settings;
    }
}

// An item left by an earlier run must stop this one before its first check. Both names have to be
// recognised, though they share only the words "self-test".
TEST(SelfTestOnUnits, AnEarlierRunsItemStopsItBeforeAnythingChanges) {
    for (const char* name : {"Pathwright self-test", "Trailhand self-test renamed"}) {
        SCOPED_TRACE(name);
        Sandbox sandbox;
        const DriveUnit drive = addDriveUnit(sandbox, DriveKind::handheld);
        put(drive.gpx / "Walk.gpx", users);
        // The file name gives nothing away, so the leftover has to be recognised by what is inside
        // the file: the route's name.
        put(drive.gpx / "Left over.gpx", gpx::document(gpx::ownCreator, {gpx::route(name, 2)}));
        const auto before = contents(drive.volume);
        const RunResult run = selfTest(sandbox, {});
        EXPECT_EQ(run.status, 1);
        const Lines output = lines(run.out);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.back(),
                  "Self-test files from an earlier run are still on the GPS; delete them first.");
        // Neither kind of line may appear, which shows that the run stopped ahead of its checks
        // and did not fail one of them.
        EXPECT_EQ(count(output, "PASS  ") + count(output, "FAIL  "), 0u);
        EXPECT_EQ(contents(drive.volume), before);
        // Stricter than ownCopies: no backup at all may have been made, not even of the user's
        // file.
        EXPECT_TRUE(filesIn(sandbox.backups()).empty());
    }
}

// The blocks share one sandbox and depend on their order: the first needs it without a unit, and
// the drive added after it serves the other two. Each of those compares with the same recorded
// contents, so the second must leave the drive untouched for the third.
TEST(SelfTestOnUnits, WhatCannotStartSaysWhyWithStatusOne) {
    Sandbox sandbox;
    {
        SCOPED_TRACE("no unit");
        const RunResult run = selfTest(sandbox, {});
        EXPECT_EQ(run.status, 1);
        const Lines output = lines(run.out);
        ASSERT_EQ(output.size(), 1u) << run.out;
        EXPECT_TRUE(output[0].starts_with("The GPS is not ready: ")) << output[0];
    }
    const DriveUnit drive = addDriveUnit(sandbox, DriveKind::handheld);
    put(drive.gpx / "Walk.gpx", users);
    const auto before = contents(drive.volume);
    {
        SCOPED_TRACE("a storage it does not have");
        // This handheld was added without a card, so the storage named here does not exist on it.
        const RunResult run = selfTest(sandbox, {"Memory Card"});
        EXPECT_EQ(run.status, 1);
        const Lines output = lines(run.out);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.back(), "The GPS has no storage called Memory Card.");
        EXPECT_EQ(contents(drive.volume), before);
    }
    {
        SCOPED_TRACE("a map that is not one");
        // The ending makes this word a map, in capitals as well, while the content is plain text.
        // The file lies in the folder the program is run from, so the bare name is enough to reach
        // it.
        put(sandbox.work() / "notes.IMG", "not a map at all");
        const RunResult run = selfTest(sandbox, {"notes.IMG"});
        EXPECT_EQ(run.status, 1);
        const Lines output = lines(run.out);
        // Unlike the two cases above, the run gets as far as its checks: the bad map is reported
        // as one failed check and the total follows at the end, not a refusal to start.
        EXPECT_EQ(count(output, "FAIL  "), 1u) << run.out;
        EXPECT_EQ(
            count(output,
                  "FAIL  notes.IMG is not a Garmin map, or one of that name is already there"),
            1u);
        EXPECT_EQ(output.back(), "1 checks failed.");
        EXPECT_EQ(contents(drive.volume), before);
    }
}

TEST(SelfTestOnUnits, AFailedSendIsReportedAndTheUsersFilesStay) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "Current.gpx", current);
    put(unit.gpx / "Walk.gpx", users);
    // The first send writes one file on a car unit; the second send's file fails.
    scriptFaults(unit, R"({"call": "sendFile", "skip": 1, "afterBytes": 10, "code": 0})");
    const RunResult run = selfTest(sandbox, {});
    EXPECT_EQ(run.status, 1) << run.out;
    const Lines output = lines(run.out);
    // How many checks fail after the broken send is left open, here and in the closing line, so
    // adding checks to the self-test does not break this test.
    EXPECT_GT(count(output, "FAIL  "), 0u) << run.out;
    ASSERT_FALSE(output.empty());
    EXPECT_TRUE(output.back().ends_with(" checks failed.")) << output.back();
    // Compared byte for byte: a failed send may cost the run its own items, but neither the user's
    // file nor the unit's.
    EXPECT_EQ(slurp(unit.gpx / "Walk.gpx"), users);
    EXPECT_EQ(slurp(unit.gpx / "Current.gpx"), current);
}

TEST(SelfTestOnUnits, AKilledSendLeavesNoPartWrittenFileAndTheNextRunCopes) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    put(unit.gpx / "Walk.gpx", users);
    // The fault is limited to one run, so the first self-test is killed during its second send and
    // the next one meets a unit that works again.
    scriptFaults(unit,
                 R"({"call": "sendFile", "skip": 1, "afterBytes": 100, "kills": true, "runs": 1})");
    const RunResult killed = selfTest(sandbox, {});
    // A process ended by signal 9 is reported as 128 + 9 = 137, in the manner of a shell. Any
    // other status would mean that the program ended by itself and the kill never happened.
    EXPECT_EQ(killed.status, 128 + 9) << killed.out << killed.err;

    // A complete GPX file ends with its closing tag, so one that does not was cut off. Must be
    // worked out before the next run, because the answer decides which ending that run is expected
    // to have.
    bool partWritten = false;
    for (const auto& file : filesIn(unit.gpx))
        partWritten = partWritten || !slurp(file).ends_with("</gpx>\n");
    const RunResult next = selfTest(sandbox, {});
    const Lines output = lines(next.out);
    ASSERT_FALSE(output.empty()) << next.err;
    // A part-written file of its own, which reads as no route, still stops the next run.
    EXPECT_EQ(output.back(),
              partWritten ? "Self-test files from an earlier run are still on the GPS; delete "
                            "them first."
                          : passed)
        << next.out;
    // Holds whichever ending the second run had: the user's file survives both the kill and the
    // run after it.
    EXPECT_EQ(slurp(unit.gpx / "Walk.gpx"), users);
}

// Marks the mount of `volume` read-only in the fixture's mount table, as the kernel lists a
// volume mounted with "ro" (a locked card, a file system with errors).
void mountReadOnly(Sandbox& sandbox, const fs::path& volume) {
    const fs::path table = sandbox.system().mountInfo();
    std::string text = slurp(table), out, escaped;
    // The kernel writes a blank in a mount point as \040.
    for (char c : volume.string()) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The blanks on both sides make this match a whole field, so a volume whose path merely
        // begins with the same text is left alone.
        if (line.find(" " + escaped + " ") != std::string::npos) {
            // A mountinfo line gives the options twice, for the mount itself and, near its end,
            // for the file system. The first search takes the former and the search from the back
            // the latter, so both turn to "ro". The line must hold both: replace throws when a
            // search finds nothing.
            line.replace(line.find(" rw,"), 4, " ro,");
            line.replace(line.rfind(" rw"), 3, " ro");
        }
        // getline drops the line end, so it is put back, and lines for other mounts pass through
        // unchanged.
        out += line + "\n";
    }
    put(table, out);
}

// A read-only storage has to be noticed before the first check, with a message that names the
// storage and its mount point. The second row gives the card in small letters, and the message
// must still use the storage's own spelling, "Memory Card".
TEST(SelfTestOnUnits, AStorageMountedReadOnlyIsSaidFirstAndNothingIsTried) {
    struct Case {
        const char* name;
        DriveKind drive;
        std::vector<std::string> words;
        bool card;  ///< the card is the read-only one
        const char* storage;
    };
    const Case cases[] = {
        {"a handheld's own memory", DriveKind::handheld, {}, false, "Internal Storage"},
        {"the card chosen to send to",
         DriveKind::handheldWithCard,
         {"memory card"},
         true,
         "Memory Card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit drive = addDriveUnit(sandbox, c.drive);
        put(drive.gpx / "Walk.gpx", users);
        const fs::path tree = drive.card.empty() ? drive.volume : drive.volume.parent_path();
        // Changes only the mount table; the folder itself stays writable. Unchanged contents at
        // the end therefore show that the program held back, not that the system refused its
        // writes.
        mountReadOnly(sandbox, c.card ? drive.card : drive.volume);
        const auto before = contents(tree);

        const RunResult run = selfTest(sandbox, c.words);
        const Lines output = lines(run.out);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.err, "");
        ASSERT_FALSE(output.empty());
        // Built from the row, so the path has to be that of the storage meant for sending: the
        // card's when the card is chosen, the handheld's volume otherwise.
        EXPECT_EQ(output.back(), "The GPS's storage \"" + std::string(c.storage) +
                                     "\" is mounted read-only (" +
                                     (c.card ? drive.card : drive.volume).string() +
                                     "): nothing can be sent to it or deleted from it, so the "
                                     "self-test cannot run. Mount it read-write (or unlock its "
                                     "card) and try again.")
            << run.out;
        EXPECT_EQ(count(output, "PASS  ") + count(output, "FAIL  "), 0u) << run.out;
        EXPECT_EQ(contents(tree), before);
        EXPECT_TRUE(ownCopies(sandbox).empty());
    }
}

}  // namespace
}  // namespace pathwright::clitest
