// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// Runs the program's map commands against a simulated unit and checks status, both output streams
// and the files left behind. Each case builds a fresh sandbox, puts files on the unit or in the
// working directory, runs one command and then compares. Transfers print overwriting progress
// between fixed text, so the tests cut off the known head and tail and hand the middle to one
// shared checker. Refused sends are checked by taking the mounted tree's contents before the run
// and comparing them afterwards, so that snapshot has to follow the setup.
const std::string sentLine =
    "sent gmapsupp.img. Unplug the GPS and let it restart, then tick the map in Settings \u2192 "
    "Map & Vehicle \u2192 myMaps.";

// The size is that of the mkgmap map whatever name is passed, so this line fits only a run whose
// source is an unaltered copy of that map.
std::string titleLine(const std::string& name) {
    return std::string(mkgmapMapTitle) + ": " + name + ", " +
           std::to_string(fs::file_size(mkgmapMap())) + " bytes";
}

Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Checks the progress part of --sendmap or --pullmap: one or more overwriting lines, each a
// carriage return, an optional stage text, a whole per cent and three blanks, reaching 100.
void expectProgress(const std::string& progress, bool withStage) {
    // With a stage a step reads like "\rSome words 42%   ", without one "\r42%   "; the stage
    // needs a capital followed by at least one small letter or blank.
    const std::regex step(withStage ? R"(\r[A-Z][a-z ]+ ([0-9]{1,3})%   )"
                                    : R"(\r([0-9]{1,3})%   )");
    ASSERT_FALSE(progress.empty());
    int last = -1;
    std::size_t at = 0;
    for (std::sregex_iterator it(progress.begin(), progress.end(), step), end; it != end; ++it) {
        // The iterator searches, so it would step over foreign text without a word. Comparing each
        // match's start with the end of the one before finds the gap: if the first step is 7
        // characters long, the second has to start at 7.
        EXPECT_EQ(static_cast<std::size_t>(it->position()), at)
            << "something between progress lines: " << progress;
        at = it->position() + it->length();
        last = std::stoi((*it)[1].str());
        EXPECT_LE(last, 100);
    }
    // Text after the last step, or text with no step at all, leaves the end short of the size.
    EXPECT_EQ(at, progress.size()) << progress;
    EXPECT_EQ(last, 100) << progress;
}

TEST(Maps, ListsEveryImgAndMarksGarminsOwn) {
    struct Case {
        const char* name;
        DriveKind kind;
        Lines expected;
    };
    const Case cases[] = {
        {"automotive",
         DriveKind::automotive,
         {"Map/gmapbmap.img  4 bytes  (Garmin's own, never changed)",
          "Map/GMAP3D.IMG  5 bytes  (Garmin's own, never changed)", "Map/gmapsupp.img  6 bytes",
          "Map/gmapsupp2.img  7 bytes", "Map/MyTopo.img  8 bytes"}},
        {"handheld",
         DriveKind::handheld,
         {"Garmin/gmapbmap.img  4 bytes  (Garmin's own, never changed)",
          "Garmin/GMAP3D.IMG  5 bytes  (Garmin's own, never changed)",
          "Garmin/gmapsupp.img  6 bytes", "Garmin/gmapsupp2.img  7 bytes",
          "Garmin/MyTopo.img  8 bytes"}},
        {"with a card, each path names its storage",
         DriveKind::handheldWithCard,
         {"Garmin/gmapbmap.img on the Internal Storage  4 bytes  (Garmin's own, never changed)",
          "Garmin/GMAP3D.IMG on the Internal Storage  5 bytes  (Garmin's own, never changed)",
          "Garmin/gmapsupp.img on the Internal Storage  6 bytes",
          "Garmin/gmapsupp2.img on the Internal Storage  7 bytes",
          "Garmin/MyTopo.img on the Internal Storage  8 bytes",
          "Garmin/gmapsupp.img on the Memory Card  9 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        // The .img texts are 4 to 9 bytes long, each a different length, so a size printed for the
        // wrong file shows. None has a map header, so the listing has to go by file name.
        put(unit.maps / "gmapbmap.img", "bmap");
        put(unit.maps / "GMAP3D.IMG", "3dmap");
        put(unit.maps / "gmapsupp.img", "supp01");
        put(unit.maps / "gmapsupp2.img", "supp02x");
        put(unit.maps / "MyTopo.img", "mytopo01");
        // Absent from every expected list, whereas GMAP3D.IMG with its capital ending is present.
        put(unit.maps / "readme.txt", "not a map");
        if (!unit.card.empty()) put(unit.card / "Garmin" / "gmapsupp.img", "cardmap01");
        const RunResult run = sandbox.run({"--maps"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Both sides are sorted because the order of the listing is left open; a missing, extra or
        // doubled line still fails.
        EXPECT_EQ(sorted(lines(run.out)), sorted(c.expected)) << run.out;
    }
}

TEST(Maps, SaysSoWhenThereAreNone) {
    for (DriveKind kind : {DriveKind::automotive, DriveKind::watch}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, kind);
        put(unit.gpx / "stray.img", "not in a map folder");
        const RunResult run = sandbox.run({"--maps"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "no .img files on the GPS\n");
    }
}

TEST(SendMap, AnMkgmapMapArrivesByteIdentical) {
    // The capitals show that a storage is found whatever the case of its name, here "Memory Card".
    const StorageCase cases[] = {
        {"automotive", DriveKind::automotive, {}, false},
        {"handheld", DriveKind::handheld, {}, false},
        {"to the card, named in capitals", DriveKind::handheldWithCard, {"MEMORY CARD"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, c.kind);
        fs::copy_file(mkgmapMap(), sandbox.work() / "gmapsupp.img");
        const RunResult run = sandbox.run(withStorage({"--sendmap", "gmapsupp.img"}, c));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string head = titleLine("gmapsupp.img") + "\n";
        const std::string tail = "\n" + sentLine + "\n";
        // The head ends and the tail starts with a line break, so output lacking progress could
        // satisfy both with one shared break. It would then be one character shorter than the two
        // together, and the length computed below would wrap round to a huge unsigned number. The
        // size check rules that out and demands some progress text.
        ASSERT_TRUE(run.out.starts_with(head) && run.out.ends_with(tail) &&
                    run.out.size() > head.size() + tail.size())
            << run.out;
        expectProgress(run.out.substr(head.size(), run.out.size() - head.size() - tail.size()),
                       true);
        const fs::path there = (c.onCard ? unit.card / "Garmin" : unit.maps) / "gmapsupp.img";
        ASSERT_TRUE(fs::exists(there));
        EXPECT_EQ(slurp(there), slurp(mkgmapMap()));
        if (c.onCard) {
            EXPECT_FALSE(fs::exists(unit.maps / "gmapsupp.img"));
        }
    }
}

TEST(SendMap, ReplacingAMapKeepsTheOldOneInBackups) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    std::string old = slurp(mkgmapMap());
    // XOR with a nonzero mask always alters the byte, so the old map differs from the new in one
    // place yet has the same length. Mixing the two up shows in the byte comparisons, never in a
    // size.
    old[old.size() / 2] ^= 0x55;
    put(unit.maps / "gmapsupp.img", old);
    fs::copy_file(mkgmapMap(), sandbox.work() / "gmapsupp.img");
    const RunResult run = sandbox.run({"--sendmap", "gmapsupp.img"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n" + sentLine + "\n")) << run.out;
    EXPECT_EQ(slurp(unit.maps / "gmapsupp.img"), slurp(mkgmapMap()));
    const auto copies = filesIn(sandbox.backups());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), old);
}

TEST(SendMap, RefusalsLeaveTheUnitAsItWas) {
    struct Case {
        const char* name;
        DriveKind kind;
        std::string file;
        std::string bytes;  ///< empty: the mkgmap map
        std::vector<std::string> storage;
        bool titlePrinted;
        std::string err;  ///< empty: any one "error: " line
    };
    const Case cases[] = {
        {"Garmin's own map name",
         DriveKind::automotive,
         "gmapbmap.img",
         {},
         {},
         true,
         "error: gmapbmap.img belongs to the GPS and cannot be changed from here.\n"},
        {"Garmin's own map name in capitals",
         DriveKind::handheld,
         "GMAPBMAP.IMG",
         {},
         {},
         true,
         "error: GMAPBMAP.IMG belongs to the GPS and cannot be changed from here.\n"},
        {"no map container",
         DriveKind::automotive,
         "gmapsupp.img",
         std::string(600, 'x'),
         {},
         false,
         "error: This is not a Garmin map container (no DSKIMG/GARMIN header). The GPS could "
         "stumble on it at "
         "start-up, so it was not sent.\n"},
        // A unit walks the whole directory at start-up, so a map cut short is refused too.
        {"a map cut after its directory",
         DriveKind::automotive,
         "gmapsupp.img",
         slurp(mkgmapMap()).substr(0, 4096),
         {},
         false,
         {}},
        {"not an .img file",
         DriveKind::automotive,
         "map.gmap",
         {},
         {},
         false,
         "error: A Garmin map is a file ending in .img.\n"},
        {"an unknown storage",
         DriveKind::handheldWithCard,
         "gmapsupp.img",
         {},
         {"SD"},
         true,
         "error: The GPS has no storage called SD; it has \"Internal Storage\", \"Memory "
         "Card\".\n"},
        {"a watch takes no maps", DriveKind::watch, "gmapsupp.img", {}, {}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        addDriveUnit(sandbox, c.kind);
        if (c.bytes.empty())
            fs::copy_file(mkgmapMap(), sandbox.work() / c.file);
        else
            put(sandbox.work() / c.file, c.bytes);
        const auto before = contents(sandbox.system().mountRoot());
        std::vector<std::string> arguments{"--sendmap", c.file};
        arguments.insert(arguments.end(), c.storage.begin(), c.storage.end());
        const RunResult run = sandbox.run(arguments);
        EXPECT_EQ(run.status, 1);
        // Where the title is expected the file is a whole mkgmap map, which titleLine relies on.
        // The table also pins what is judged when: a bad ending or container is refused without a
        // title, while ownership, storage and unit kind are refused after it.
        EXPECT_EQ(run.out, c.titlePrinted ? titleLine(c.file) + "\n" : "");
        // Two cases leave the message open. The cut map must still name the broken directory, up
        // to the detail; the watch, which is sent a whole map, need only give one error line.
        if (c.err.empty()) {
            EXPECT_TRUE(oneErrorLine(run.err)) << run.err;
            const std::string broken = "error: This Garmin map container's directory is broken: ";
            if (!c.bytes.empty()) {
                EXPECT_TRUE(run.err.starts_with(broken)) << run.err;
            }
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
    }
}

TEST(SendMap, AMapThatIsAlreadyOnTheUnitIsNotSentOntoItself) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    fs::copy_file(mkgmapMap(), unit.maps / "gmapsupp.img");
    const auto before = contents(sandbox.system().mountRoot());
    // The source is the unit's own file by its full path, so source and destination are the same
    // and sending would write the map over itself.
    const fs::path source = unit.maps / "gmapsupp.img";
    const RunResult run = sandbox.run({"--sendmap", source.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: " + source.string() +
                           " is already on the GPS: it is the map gmapsupp.img there. Nothing was "
                           "changed.\n");
    EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
    EXPECT_FALSE(fs::exists(sandbox.backups()));
}

TEST(PullMap, CopiesAMapByteIdentical) {
    struct Case {
        const char* name;
        std::string map;
        bool folderGiven;
    };
    const Case cases[] = {
        {"into a folder that is made", "gmapsupp.img", true},
        {"into the working directory", "gmapsupp.img", false},
        {"one of Garmin's own may be copied", "gmapbmap.img", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
        fs::copy_file(mkgmapMap(), unit.maps / c.map);
        // Neither level of pulled/maps is made here, so the program has to create both; without a
        // folder argument it uses the directory it runs in.
        const fs::path folder = c.folderGiven ? sandbox.root() / "pulled" / "maps" : sandbox.work();
        std::vector<std::string> arguments{"--pullmap", c.map};
        if (c.folderGiven) arguments.push_back(folder.string());
        const RunResult run = sandbox.run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string tail = "\npulled " + c.map + " to " + (folder / c.map).string() + "\n";
        // Keeps the length in the next statement from falling below zero, and requires progress
        // before the tail; unlike a send, a pull prints no title first.
        ASSERT_TRUE(run.out.ends_with(tail) && run.out.size() > tail.size()) << run.out;
        expectProgress(run.out.substr(0, run.out.size() - tail.size()), false);
        EXPECT_EQ(slurp(folder / c.map), slurp(mkgmapMap()));
        // A temporary or partial file left beside the map would raise the count.
        EXPECT_EQ(filesIn(folder).size(), 1u);
        EXPECT_EQ(slurp(unit.maps / c.map), slurp(mkgmapMap())) << "the map stays on the unit";
    }
}

TEST(PullMap, ANameTheUnitDoesNotHave) {
    // The second name differs from the unit's gmapsupp.img in case alone: pulling matches names
    // exactly, unlike the storage names of a send.
    for (const char* name : {"other.img", "GMAPSUPP.IMG"}) {
        SCOPED_TRACE(name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
        put(unit.maps / "gmapsupp.img", "supp");
        const RunResult run = sandbox.run({"--pullmap", name, "got/maps"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("error: ") + name + " is not on the GPS.\n");
        // The relative folder is resolved against the working directory, and it is made and left
        // behind empty even though the name is not found.
        EXPECT_TRUE(fs::is_directory(sandbox.work() / "got" / "maps"));
        EXPECT_TRUE(fs::is_empty(sandbox.work() / "got" / "maps"));
    }
}

}  // namespace
}  // namespace pathwright::clitest
