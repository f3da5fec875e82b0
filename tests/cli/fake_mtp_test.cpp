// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "device_lines.h"
#include "unit_fixtures.h"

// The same commands over MTP, on the build with the fake libmtp. The fake writes what a run
// changed on its unit back into the fixture folder, so the storage folders show the unit after
// each run.
namespace pathwright::clitest {
namespace {

// The fake numbers the objects it loads from 256 on, in name order, depth first, storage by
// storage; the ids below follow from the folders each test makes.
TEST(FakeMtpShow, EachKindOfUnit) {
    {
        SCOPED_TRACE("one storage");
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);  // GPX = 256
        put(unit.gpx / "Alps.gpx", alps);                               // 257
        put(unit.gpx / "Walk.gpx", walk);                               // 258
        // Byte order puts capitals before small letters, so the fake numbers broken.gpx after
        // Walk.gpx: 257, 258, 259. The expected listing below runs Alps, broken, Walk, so the ids
        // there are deliberately out of sequence.
        put(unit.gpx / "broken.gpx", broken);                           // 259
        const RunResult run = sandbox.run({"--device"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(
            lines(run.out),
            (Lines{"DriveSmart 66", storageLine("Internal Storage", true, "1.5 GB", "GPX", "Map"),
                   fileLine(257, alps.size(), "Alps.gpx", summary(1, 0, 1)),
                   fileLine(259, broken.size(), "broken.gpx", "not readable"),
                   fileLine(258, walk.size(), "Walk.gpx", summary(0, 1, 0))}));
    }
    {
        SCOPED_TRACE("two storages");
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);  // Garmin 256, GPX 257
        put(unit.gpx / "Walk.gpx", walk);                                // 258
        // Numbering runs on from one storage to the next. The first storage uses up 256 to 258, so
        // a file added there would shift every id on the card and the 261 expected below.
        put(unit.storages[1] / "Garmin" / "GPX" / "Alps.gpx", alps);     // Garmin 259, GPX 260, 261
        const RunResult run = sandbox.run({"--device"});
        EXPECT_EQ(run.status, 0) << run.err;
        // With two storages each file line also ends with the name of its storage, passed as the
        // last argument of fileLine. The single-storage cases leave that argument out.
        EXPECT_EQ(
            lines(run.out),
            (Lines{"GPSMAP 67",
                   storageLine("Internal Storage", true, "2.5 GB", "Garmin/GPX", "Garmin"),
                   storageLine("SD Card", false, "30 GB", "Garmin/GPX", "Garmin"),
                   fileLine(258, walk.size(), "Walk.gpx", summary(0, 1, 0), "Internal Storage"),
                   fileLine(261, alps.size(), "Alps.gpx", summary(1, 0, 1), "SD Card")}));
    }
    {
        SCOPED_TRACE("a watch");
        Sandbox sandbox;
        // For a watch, unit.gpx is the Garmin/NewFiles folder rather than a GPX folder, as the
        // expected storage line shows. The two folders before it in name order take 257 and 258,
        // which is why the file ends up as 260.
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::watch);
        // Garmin 256: Activity 257, Courses 258, NewFiles 259: Walk.fit 260
        put(unit.gpx / "Walk.fit", gpsbabelFit(walk, sandbox.work()));
        const RunResult run = sandbox.run({"--device"});
        EXPECT_EQ(run.status, 0) << run.err;
        // The FIT file is produced during the test, so its expected size is read from the disk
        // instead of from a string constant.
        EXPECT_EQ(
            lines(run.out),
            (Lines{"Forerunner 965", storageLine("Primary", true, "3.21 GB", "Garmin/NewFiles", ""),
                   fileLine(260, fs::file_size(unit.gpx / "Walk.fit"), "Walk.fit",
                            summary(0, 1, 0))}));
    }
}

TEST(FakeMtpSend, WritesIntoTheNamedStorageAndShowsItAfterwards) {
    struct Case {
        const char* name;
        std::vector<std::string> storage;
        // Index into both unit.storages and unit.names. The checks reach the other storage as 1 -
        // onStorage, so this works only for 0 and 1 on a unit with exactly two storages.
        std::size_t onStorage;
    };
    // An empty storage list adds no argument, and the file must then land on the first storage. SD
    // CARD must find the storage called SD Card, so storage names are matched without regard to
    // letter case.
    const Case cases[] = {
        {"no storage named", {}, 0},
        {"the card by name", {"SD Card"}, 1},
        {"the card in capitals", {"SD CARD"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own sandbox and unit. With a shared one, the file sent in an earlier
        // case would still be there and could satisfy, or break, the checks of the next.
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);
        put(sandbox.work() / "route.gpx", alps);
        std::vector<std::string> arguments{"--device-send", "route.gpx"};
        arguments.insert(arguments.end(), c.storage.begin(), c.storage.end());
        const RunResult run = sandbox.run(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "sent route.gpx (" + std::to_string(alps.size()) + " bytes)\n");
        const fs::path there = unit.storages[c.onStorage] / "Garmin" / "GPX" / "route.gpx";
        // ASSERT leaves the whole test function, so a missing file stops here, before slurp would
        // try to read it, and the later cases do not run.
        ASSERT_TRUE(fs::exists(there));
        EXPECT_EQ(slurp(there), alps);
        EXPECT_FALSE(fs::exists(unit.storages[1 - c.onStorage] / "Garmin" / "GPX" / "route.gpx"));
        // A second run asks the unit itself, which proves that the sent file can be read as a
        // route file and not merely that its bytes arrived. The new object's id is not predicted:
        // the output goes through maskedDeviceLines and fileLine gets an empty id.
        const auto shown = maskedDeviceLines(sandbox.run({"--device"}).out);
        EXPECT_NE(std::find(shown.begin(), shown.end(),
                            fileLine({}, alps.size(), "route.gpx", summary(1, 0, 1),
                                     unit.names[c.onStorage])),
                  shown.end());
    }
}

TEST(FakeMtpSend, RefusalsLeaveTheUnitAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;  ///< empty: any one "error: " line
    };
    // The first case pins the whole message, because it must list the storages the user can choose
    // from. The second only asks for a single error line, so the wording of the GPX reader may
    // change freely.
    const Case cases[] = {
        {"an unknown storage",
         {"--device-send", "route.gpx", "Memory Card"},
         "error: The GPS has no storage called Memory Card; it has \"Internal Storage\", \"SD "
         "Card\".\n"},
        {"no GPX", {"--device-send", "notes.gpx"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);
        put(sandbox.work() / "route.gpx", alps);
        // notes.gpx does exist, so the refusal comes from its content and not from a missing file.
        put(sandbox.work() / "notes.gpx", broken);
        // Taken after the set-up and before the run. It covers the whole unit folder with both
        // storages, so a file written to the wrong storage would show up as well.
        const auto before = contents(unit.folder);
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        if (c.err.empty()) {
            EXPECT_TRUE(oneErrorLine(run.err)) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(contents(unit.folder), before);
    }
}

TEST(FakeMtpDelete, TheCopyInBackupsIsTheFileOfTheNamedStorage) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string copy;  ///< empty: refused, no copy
        std::string out;
        std::string err;
        std::size_t fromStorage = 0;
    };
    // The card holds a file of the same name with different bytes. The backup's content therefore
    // tells which storage the deleted file came from: alps means the first, onCard the second.
    const std::string onCard = gpx::document(gpx::ownCreator, {gpx::route("Alps on the card", 2)});
    // File names and storage names follow different rules here: "sd card" finds the SD Card, while
    // ALPS.gpx does not find Alps.gpx. Without a storage argument, the file on the first storage
    // is the one deleted.
    const Case cases[] = {
        {"the first storage",
         {"--device-delete", "Alps.gpx"},
         alps,
         "deleted Alps.gpx; a copy is in ",
         ""},
        {"the card named",
         {"--device-delete", "Alps.gpx", "sd card"},
         onCard,
         "deleted Alps.gpx; a copy is in ",
         "",
         1},
        {"other letter case",
         {"--device-delete", "ALPS.gpx"},
         "",
         "",
         "error: ALPS.gpx is not on the GPS.\n"},
        {"the unit's Current.gpx",
         {"--device-delete", "Current.gpx"},
         "",
         "",
         "error: Current.gpx belongs to the GPS and cannot be changed from here.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);
        put(unit.gpx / "Alps.gpx", alps);
        put(unit.gpx / "Current" / "Current.gpx", walk);
        put(unit.storages[1] / "Garmin" / "GPX" / "Alps.gpx", onCard);
        const auto before = contents(unit.folder);
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.err, c.err);
        // Looked up for refused runs too: a refusal must leave neither a changed unit nor a stray
        // copy in the backups folder.
        const auto copies = filesIn(sandbox.backups());
        if (c.copy.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(copies.empty());
            EXPECT_EQ(contents(unit.folder), before);
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, c.out + sandbox.backups().string() + "\n");
            // Exactly one copy is required. Saving the files of both storages would be wrong, and
            // the size must be known before copies[0] is read.
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(slurp(copies[0]), c.copy);
            EXPECT_FALSE(fs::exists(unit.storages[c.fromStorage] / "Garmin" / "GPX" / "Alps.gpx"));
            // The file of the same name on the other storage has to survive; for the card case,
            // with fromStorage 1, that is index 0.
            EXPECT_TRUE(
                fs::exists(unit.storages[1 - c.fromStorage] / "Garmin" / "GPX" / "Alps.gpx"));
        }
    }
}

TEST(FakeMtpPull, EveryFileByteIdenticalAndTheSecondStoragesOwnNames) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::twoStorages);
    // Both storages have a Current.gpx, and both would be pulled to the same name in one flat
    // folder. The bytes differ, so an overwritten or swapped file is noticed.
    const std::string cardCurrent = gpx::document("Garmin", {gpx::route("On the card", 2)});
    put(unit.gpx / "Alps.gpx", alps);
    put(unit.gpx / "Current" / "Current.gpx", walk);
    put(unit.storages[1] / "Garmin" / "GPX" / "Current" / "Current.gpx", cardCurrent);
    // This name occurs on one storage only, so it is kept without the storage name added. The
    // content is unreadable as GPX, yet it must still be pulled byte for byte.
    put(unit.storages[1] / "Garmin" / "GPX" / "broken.gpx", broken);
    const RunResult run = sandbox.run({"--device-pull", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Lines printed = lines(run.out);
    // Sorting keeps the order of the transfers out of the test. In the sorted list the plain
    // Current.gpx line precedes the renamed one, because it is a prefix of it, and broken.gpx
    // comes last as small letters follow capitals.
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (Lines{"pulled Alps.gpx", "pulled Current.gpx",
                              "pulled Current.gpx as Current [SD Card].gpx", "pulled broken.gpx"}));
    // The comparison is with the complete folder, so a leftover partial file or an unwanted
    // subfolder fails the test just as a missing file does.
    EXPECT_EQ(contents(sandbox.work() / "out"),
              (std::map<std::string, std::string>{{"Alps.gpx", alps},
                                                  {"Current.gpx", walk},
                                                  {"Current [SD Card].gpx", cardCurrent},
                                                  {"broken.gpx", broken}}));
}

// Names come from the unit; none may become a path outside the folder, or a second line.
TEST(FakeMtpPull, NamesThatCannotBeFileNamesHereAreRefusedOneByOne) {
    struct Case {
        const char* name;
        std::vector<std::string> names;  ///< the unit's names of the files b.gpx, c.gpx, ...
        std::vector<std::string> shown;  ///< how each is quoted in its error line
    };
    const Case cases[] = {
        {"one name climbing out", {"../escaped.gpx"}, {"../escaped.gpx"}},
        {"a folder, an absolute path and a line break",
         {"sub/escaped.gpx", "ROOT/escaped.gpx", "line\nbreak/escaped.gpx"},
         {"sub/escaped.gpx", "ROOT/escaped.gpx", "line\\nbreak/escaped.gpx"}},
    };
    // The case is copied, not referenced, because the ROOT/ placeholder in it is replaced by a
    // path known only once the sandbox exists.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        // The absolute name points into the sandbox root, so a file that did escape would land
        // where the test can look for it.
        const std::string absolute = (sandbox.root() / "escaped.gpx").string();
        // Both lists are rewritten, since the error line has to quote the very name that the unit
        // reports.
        for (auto* list : {&c.names, &c.shown})
            for (auto& name : *list)
                if (name.starts_with("ROOT/")) name = absolute;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.gpx / "Alps.gpx", alps);
        std::string names;
        // Builds the JSON members that rename the files on the unit. For i = 1 the file is c.gpx,
        // and the text added is a comma, the key "storage1/GPX/c.gpx" and the name the unit will
        // report for it.
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string file = std::string(1, static_cast<char>('b' + i)) + ".gpx";
            put(unit.gpx / file, walk);
            // JSON does not allow a raw line break inside a string, so it is written as a
            // backslash and an n. Nothing else is escaped, so a new case with a quote or a
            // backslash in its name needs more handling here.
            std::string quoted;
            for (char ch : c.names[i])
                quoted += ch == '\n' ? std::string("\\n") : std::string(1, ch);
            names +=
                (i ? ", " : "") + std::string("\"storage1/GPX/") + file + "\": \"" + quoted + "\"";
        }
        // unit.json holds the members without their outer braces, which is what lets the names be
        // appended. The file must be rewritten before the run, as this is where the fake gets the
        // names.
        put(unit.folder / "unit.json", "{" + unit.json + ", \"names\": {" + names + "}}\n");
        const RunResult run = sandbox.run({"--device-pull", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "pulled Alps.gpx\n");
        Lines errors = lines(run.err);
        // One line for each refused name plus a closing summary: three names give four lines. A
        // line break printed unescaped would split its message and spoil this count.
        ASSERT_EQ(errors.size(), c.names.size() + 1) << run.err;
        const std::string last = errors.back();
        errors.pop_back();
        Lines expected;
        // Built from the shown form, in which a line break appears as a visible backslash and n.
        for (const auto& shown : c.shown)
            expected.push_back("error: the GPS has a file named \"" + shown +
                               "\", which cannot be a file name here; it was not pulled");
        std::sort(errors.begin(), errors.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(errors, expected);
        // The summary has a singular and a plural form: one name gives "1 file was", three give "3
        // files were".
        const std::string count =
            c.names.size() == 1 ? "1 file was" : std::to_string(c.names.size()) + " files were";
        EXPECT_TRUE(last.starts_with("error: " + count + " not pulled; the others are in ") &&
                    last.ends_with("out"))
            << last;
        // Covers the working folder recursively. The name ../escaped.gpx, joined to out, would
        // land directly in work(), and sub/escaped.gpx would appear under out; either would add an
        // entry to this map.
        EXPECT_EQ(contents(sandbox.work()), (std::map<std::string, std::string>{
                                                {"out", "(folder)"}, {"out/Alps.gpx", alps}}));
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_FALSE(fs::exists(sandbox.root() / "escaped.gpx"));
    }
}

TEST(FakeMtpPullMap, AMapNameThatWouldLeaveTheFolderIsRefused) {
    // Joined to out/maps, the first name climbs back to work()/x.img. The second is absolute, and
    // joining an absolute path with std::filesystem drops the folder in front of it altogether.
    for (const std::string& name : {std::string("../../x.img"), std::string("/tmp/pw-x.img")}) {
        SCOPED_TRACE(name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.maps / "x.img", "map");
        put(unit.folder / "unit.json", "{" + unit.json + ", \"names\": {\"storage1/" +
                                           unit.mapPath + "/x.img\": \"" + name + "\"}}\n");
        // The command asks for the file by the name the unit reports, so the lookup succeeds and
        // the refusal is about the name itself. Otherwise the message would be that the file is
        // not on the GPS.
        const RunResult run = sandbox.run({"--pullmap", name, "out/maps"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: the GPS has a file named \"" + name +
                               "\", which cannot be a file name here; it was not pulled\n");
        EXPECT_FALSE(fs::exists(sandbox.work() / "x.img"));
        EXPECT_FALSE(fs::exists(sandbox.root() / "x.img"));
        // This path lies outside the sandbox, so a file of that name already present on the
        // machine makes the test fail too.
        EXPECT_FALSE(fs::exists("/tmp/pw-x.img"));
    }
}

TEST(FakeMtpCourse, AWatchTakesItAnythingElseRefuses) {
    // Group 1 is the file name chosen for the course, group 2 the reported size. Neither is known
    // beforehand, so both are captured and checked against the file found on the watch.
    const std::regex sent(
        R"(^sent the course Walk as (.+\.fit) \(4 points, ([0-9]+) bytes\); unplug the watch to have it taken in\n$)");
    {
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::watch);
        put(sandbox.work() / "walk.gpx", gpx::document(gpx::ownCreator, {gpx::track("Walk", 4)}));
        const RunResult run = sandbox.run({"--device-send-course", "walk.gpx"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(run.out, match, sent)) << run.out;
        const fs::path fit = unit.gpx / match[1].str();
        ASSERT_TRUE(fs::exists(fit));
        EXPECT_EQ(fs::file_size(fit), std::stoull(match[2].str()));
        // Reading the file back proves that it is a real FIT course: the track is made with 4
        // points and 4 must come out.
        EXPECT_EQ(trackPointsRead(fit, "garmin_fit", sandbox.work()), 4);
    }
    // The input is the same as for the watch, so only the kind of unit can be the reason for the
    // refusal.
    for (MtpKind kind : {MtpKind::oneStorage, MtpKind::twoStorages}) {
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, kind);
        put(sandbox.work() / "walk.gpx", gpx::document(gpx::ownCreator, {gpx::track("Walk", 4)}));
        const auto before = contents(unit.folder);
        const RunResult run = sandbox.run({"--device-send-course", "walk.gpx"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: This GPS is not a watch: send routes with --device-send.\n");
        EXPECT_EQ(contents(unit.folder), before);
    }
}

TEST(FakeMtpMaps, ListSendAndPull) {
    const std::string map = slurp(mkgmapMap());
    {
        SCOPED_TRACE("--maps");
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.maps / "gmapbmap.img", "bmap");
        put(unit.maps / "gmapsupp.img", "supp01");
        put(unit.maps / "GMAP3D.IMG", "3dmap");
        const RunResult run = sandbox.run({"--maps"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Sorting puts GMAP3D.IMG first because of its capitals. It must be recognised as the
        // unit's own despite them, while gmapsupp.img gets no such mark.
        Lines printed = lines(run.out);
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(printed, (Lines{"Map/GMAP3D.IMG  5 bytes  (Garmin's own, never changed)",
                                  "Map/gmapbmap.img  4 bytes  (Garmin's own, never changed)",
                                  "Map/gmapsupp.img  6 bytes"}));
    }
    {
        SCOPED_TRACE("--sendmap");
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(sandbox.work() / "gmapsupp.img", map);
        const RunResult run = sandbox.run({"--sendmap", "gmapsupp.img"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string head = std::string(mkgmapMapTitle) + ": gmapsupp.img, " +
                                 std::to_string(map.size()) + " bytes\n";
        // The title line is followed by a progress display that returns to the start of its line
        // with \r. Only its beginning and its end are compared, so the number of updates in
        // between does not matter.
        EXPECT_TRUE(run.out.starts_with(head + "\r")) << run.out;
        EXPECT_TRUE(
            run.out.ends_with("100%   \nsent gmapsupp.img. Unplug the GPS and let it restart, then "
                              "tick the map in Settings \u2192 Map & "
                              "Vehicle \u2192 myMaps.\n"))
            << run.out;
        EXPECT_EQ(slurp(unit.maps / "gmapsupp.img"), map);
        // The same valid map under a name that belongs to the unit: the name alone must cause the
        // refusal. The snapshot below is taken after the first send, so it includes the map
        // already there.
        put(sandbox.work() / "gmapbmap.img", map);
        const auto before = contents(unit.folder);
        const RunResult own = sandbox.run({"--sendmap", "gmapbmap.img"});
        EXPECT_EQ(own.status, 1);
        EXPECT_EQ(own.err,
                  "error: gmapbmap.img belongs to the GPS and cannot be changed from here.\n");
        EXPECT_EQ(contents(unit.folder), before);
    }
    {
        SCOPED_TRACE("--pullmap");
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.maps / "gmapsupp.img", map);
        const RunResult run = sandbox.run({"--pullmap", "gmapsupp.img", "got"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.starts_with("\r")) << run.out;
        EXPECT_EQ(slurp(sandbox.work() / "got" / "gmapsupp.img"), map);
        const RunResult missing = sandbox.run({"--pullmap", "gmapsupp2.img", "got2"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, "error: gmapsupp2.img is not on the GPS.\n");
        // is_empty throws when the path does not exist, so this also expects the target folder to
        // have been created although the map was not found.
        EXPECT_TRUE(fs::is_empty(sandbox.work() / "got2"));
    }
}

TEST(FakeMtpResend, RenamesTheWaitingRouteFileOnTheUnit) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    const std::string lakesFile = gpx::document(gpx::ownCreator, {gpx::route("Lakes", 3)});
    // Current.gpx lists the routes the unit has taken in. Alps is among them and Lakes is not, so
    // Lakes.gpx is the only file expected to be renamed.
    put(unit.gpx / "Current.gpx", gpx::document("Garmin", {gpx::route("Alps", 2)}));
    put(unit.gpx / "Alps.gpx", alps);
    put(unit.gpx / "Lakes.gpx", lakesFile);
    put(unit.gpx / "Walk.gpx", walk);
    const RunResult run = sandbox.run({"--resend-waiting"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::smatch match;
    // The new name keeps the old stem and adds digits that differ from run to run, so the pattern
    // captures it. A name such as "Lakes 0102-030405.gpx" would match.
    ASSERT_TRUE(
        std::regex_match(run.out, match,
                         std::regex("Lakes\\.gpx  ->  (Lakes [0-9]{4}-[0-9]{6}\\.gpx)\nre-sent 1 "
                                    "routes under fresh names\n")))
        << run.out;
    EXPECT_FALSE(fs::exists(unit.gpx / "Lakes.gpx"));
    ASSERT_TRUE(fs::exists(unit.gpx / match[1].str()));
    // The renamed file has to keep its bytes exactly, including the route name Lakes inside it,
    // which the second run relies on.
    EXPECT_EQ(slurp(unit.gpx / match[1].str()), lakesFile);
    EXPECT_EQ(slurp(unit.gpx / "Alps.gpx"), alps);
    EXPECT_EQ(slurp(unit.gpx / "Walk.gpx"), walk);

    // Once the unit has taken the route in, nothing is waiting any more.
    put(unit.gpx / "Current.gpx",
        gpx::document("Garmin", {gpx::route("Alps", 2), gpx::route("Lakes", 2)}));
    const auto before = contents(unit.folder);
    // Current.gpx now has a Lakes route of 2 points while the file has 3, and the file's own name
    // carries the added digits. It must still count as taken in, so neither the points nor the
    // file name may decide.
    const RunResult none = sandbox.run({"--resend-waiting"});
    EXPECT_EQ(none.out, "nothing is waiting\n");
    EXPECT_EQ(contents(unit.folder), before);
}

// Transfers that fail half-way: nothing half-done may be left under a file's own name, and no
// file may be lost.
TEST(FakeMtpFaults, AFailedCopyOffTheUnitKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        std::string fault;
    };
    // In the second case the call returns 0 after 1000 bytes, so the return code cannot reveal the
    // failure and the size received has to be checked. Both cases need a map longer than 1000
    // bytes.
    const Case cases[] = {
        {"the transfer fails",
         R"({"call": "getFile", "afterBytes": 1000, "errors": ["PTP: I/O error"]})"},
        {"the transfer stops short yet says it worked",
         R"({"call": "getFile", "afterBytes": 1000, "code": 0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        put(unit.maps / "gmapsupp.img", slurp(mkgmapMap()));
        scriptFaults(unit, c.fault);
        put(sandbox.work() / "got" / "gmapsupp.img", "an earlier copy");
        const RunResult run = sandbox.run({"--pullmap", "gmapsupp.img", "got"});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(oneErrorLine(run.err)) << run.err;
        // The folder must hold the earlier copy and nothing else: neither a replaced file nor a
        // partial one under another name beside it.
        EXPECT_EQ(contents(sandbox.work() / "got"),
                  (std::map<std::string, std::string>{{"gmapsupp.img", "an earlier copy"}}));
        EXPECT_TRUE(run.out.starts_with("\r") && run.out.ends_with("%   \n"))
            << "the error line goes on a line of its own: " << run.out;
    }
}

TEST(FakeMtpFaults, AFailedSendOrDeleteLosesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string fault;
        fs::path file;       ///< relative to the first storage
        std::string before;  ///< its bytes before the run; empty: not there
    };
    // Differs from the alps that is sent, so equal bytes after the run prove that the earlier file
    // is there and not the new one.
    const std::string old = gpx::document(gpx::ownCreator, {gpx::route("Alps before", 2)});
    // The two sends leave a truncated object on the unit besides reporting an error, so the
    // program has to clean up after itself. The delete fails without changing anything.
    const Case cases[] = {
        {"a send over a file of the same name",
         {"--device-send", "Alps.gpx"},
         R"({"call": "sendFile", "afterBytes": 10, "leavesObject": true, "errors": ["PTP: I/O error"]})",
         "GPX/Alps.gpx",
         old},
        {"a new map left half-sent",
         {"--sendmap", "gmapsupp.img"},
         R"({"call": "sendFile", "afterBytes": 1000, "leavesObject": true, "errors": ["PTP: I/O error"]})",
         "Map/gmapsupp.img",
         ""},
        {"a delete the unit refuses",
         {"--device-delete", "Alps.gpx"},
         R"({"call": "deleteObject", "errors": ["PTP: Access Denied"]})",
         "GPX/Alps.gpx",
         old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
        // An empty before means the file must not exist at the start; writing an empty file would
        // turn a new send into an overwrite.
        if (!c.before.empty()) put(unit.storages[0] / c.file, c.before);
        put(sandbox.work() / "Alps.gpx", alps);
        fs::copy_file(mkgmapMap(), sandbox.work() / "gmapsupp.img");
        scriptFaults(unit, c.fault);
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
        // Progress may have been printed before the failure. It has to end with a line break, or
        // the error would continue on the same line in a terminal.
        EXPECT_TRUE(run.out.empty() || run.out.ends_with("\n")) << run.out;
        if (c.before.empty()) {
            EXPECT_FALSE(fs::exists(unit.storages[0] / c.file))
                << "a half-sent file stays on the unit";
        } else {
            const bool onUnit = fs::exists(unit.storages[0] / c.file) &&
                                slurp(unit.storages[0] / c.file) == c.before;
            bool inBackups = false;
            // Any copy with the right bytes counts, whatever its name, since the question is only
            // whether the content survived.
            for (const auto& copy : filesIn(sandbox.backups()))
                inBackups = inBackups || slurp(copy) == c.before;
            // The two checks separate degrees of failure. The first fails only if the earlier file
            // is lost everywhere; the second also fails if it survives in the backups folder but
            // is missing from the unit.
            EXPECT_TRUE(onUnit || inBackups)
                << "the earlier file is neither on the unit nor in Backups";
            EXPECT_TRUE(onUnit) << "the earlier file was not put back";
        }
    }
}

TEST(FakeMtpNoUnit, AGarminOnUsbThatLibmtpDoesNotSeeAndNoDrive) {
    Sandbox sandbox;
    const MtpUnit unit = addMtpUnit(sandbox, MtpKind::oneStorage);
    // Replaces the whole description, so the fake reports no attached unit although the storage
    // folders are still on disk.
    put(unit.folder / "unit.json", "{\"attached\": false}\n");
    // One sandbox serves all three commands, as none of them should change anything. Each has to
    // fail with the same message and print nothing to standard output.
    for (const char* command : {"--device", "--maps", "--device-tree"}) {
        SCOPED_TRACE(command);
        const RunResult run = sandbox.run({command});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: The GPS is not connected.\n");
    }
}

}  // namespace
}  // namespace pathwright::clitest
