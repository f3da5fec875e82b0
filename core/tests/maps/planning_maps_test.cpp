// SPDX-License-Identifier: GPL-3.0-or-later
// The planning-map store on real folders under a temporary XDG home; the map reader is a stand-in
// here (the C interface's tests open real maps built by mkgmap).
#include "maps/planning_maps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "testkit/log_capture.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace pathwright::core::maps {
namespace {
namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

// Takes every map; says "no map" for paths whose file name begins with "bad".
class AnyMap : public MapReader {
  public:
    // The text given back is the error itself, and no value means the map is taken.
    // AMapTheReaderRefusesIsNotStored expects add() to hand this text on unchanged, so the wording
    // here and the one expected there have to change together.
    std::optional<std::string> openError(const fs::path& path) const override {
        if (path.filename().string().starts_with("bad")) return path.string() + ": no map";
        return std::nullopt;
    }
    // With no refusal for any path, a test that uses this reader sees just the store's own
    // choices. NtByName overrides this one method to bring refusals back.
    img::MapRefusal refusal(const fs::path&) const override { return img::MapRefusal::none; }
};

// Renames out of one folder fail as they do between two file systems.
class OtherFileSystem : public base::SystemCalls {
  public:
    // The match is on the start of the path as text, and on the source of the rename alone. With
    // elsewhere_ as the prefix, taking a map out of its old place fails, while a rename that
    // starts inside the planning-map folder, such as giving a finished copy its real name, still
    // works.
    explicit OtherFileSystem(std::string from) : from_(std::move(from)) {}
    // Both ways to rename are overridden, so the simulated border holds whichever of the two the
    // store calls for a move.
    int renameNoReplace(const char* from, const char* to) override {
        if (std::string_view(from).starts_with(from_)) return crossing();
        return base::SystemCalls::renameNoReplace(from, to);
    }
    int rename(const char* from, const char* to) override {
        if (std::string_view(from).starts_with(from_)) return crossing();
        return base::SystemCalls::rename(from, to);
    }

  private:
    // EXDEV in errno together with -1 is how rename(2) reports a move between two mounts, so the
    // caller meets the same answer as on a real second file system.
    static int crossing() {
        errno = EXDEV;
        return -1;
    }
    std::string from_;
};

// Gives each test a fresh temporary home, a store on a folder that does not exist yet, and a log
// that starts empty. The order of the members matters: the paths are built from home_ and store_
// is built from folder_, and C++ initialises members in the order they are declared.
class PlanningStore : public testing::Test {
  protected:
    // Lines logged before the test body starts are thrown away here, because several tests compare
    // the complete log or count its lines.
    void SetUp() override { log_.take(); }

    // Reading empties the capture, so a second call gives just the lines logged since the first.
    // Tests use this to check two steps one after the other, and a call whose result is not needed
    // would swallow lines that a later check expects.
    std::vector<std::string> logged() {
        std::vector<std::string> lines;
        for (auto& line : log_.take()) lines.push_back(line.text);
        return lines;
    }

    // For adds that must succeed. ASSERT macros return without a value and so cannot be used in a
    // function that returns a map; the failure is recorded with EXPECT and an empty map is
    // returned, which lets the test run on to its next checks.
    PlanningMap added(const fs::path& path) {
        auto map = store_.add(path, reader_);
        EXPECT_TRUE(map) << (map ? "" : map.error());
        return map ? *map : PlanningMap{};
    }

    testkit::XdgHome home_;
    testkit::LogCapture& log_ = testkit::LogCapture::install(logging::setLog);
    const fs::path folder_ = home_ / "data/Pathwright/Maps";
    const fs::path elsewhere_ = home_ / "home/maps";
    PlanningMaps store_{folder_};
    AnyMap reader_;
};

TEST_F(PlanningStore, AFolderWithoutAListHasNoMapsAndTheFirstAddMakesBoth) {
    EXPECT_TRUE(store_.all().empty());
    EXPECT_TRUE(logged().empty());
    // Asking for the maps must not create the folder as a side effect; it appears with the first
    // add. The check has to stand before the writes below.
    EXPECT_FALSE(fs::exists(folder_));

    writeFile(elsewhere_ / "Alps.img", "12345");
    const PlanningMap map = added(elsewhere_ / "Alps.img");
    EXPECT_EQ(map.name, "Alps");
    EXPECT_EQ(map.path, (elsewhere_ / "Alps.img").string());
    EXPECT_EQ(map.bytes, 5);
    EXPECT_FALSE(map.inAppFolder);
    EXPECT_FALSE(map.keepAnswered);
    // 36 characters is the length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(map.id.size(), 36u);
    // Compares the id with its own upper-case copy, so a single lower-case letter fails the test.
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    EXPECT_EQ(map.id, [&] {
        std::string upper = map.id;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }());
    EXPECT_EQ(store_.all(), std::vector<PlanningMap>{map});
    // A plain .img whose bundle cannot be read is named after its file without a word.
    EXPECT_TRUE(logged().empty());
}

TEST_F(PlanningStore, TheListIsWrittenInItsExactForm) {
    // The braces fill id, name, path, bytes, inAppFolder and keepAnswered, in that order. The two
    // flags are opposite in each entry and swapped between the entries, so a mix-up of the two
    // shows up in the text. The name brings in a quote and a non-ASCII letter.
    const std::vector<PlanningMap> maps = {
        {"0F1E2D3C-4B5A-4968-8776-655443322110", "Alps \"Süd\"", "/m/Alps.img", 42, true, false},
        {"11111111-2222-4333-8444-555555555555", "B", "/m/B.gmap", 0, false, true}};
    ASSERT_TRUE(store_.save(maps));
    // Compared byte for byte: keys in alphabetical order, two spaces for each level, no newline at
    // the end. In the raw string the backslash before a quote is part of the file, whereas the ü
    // stands there as plain UTF-8 and not as an escape.
    EXPECT_EQ(readFile(store_.listFile()), R"([
  {
    "bytes": 42,
    "id": "0F1E2D3C-4B5A-4968-8776-655443322110",
    "inAppFolder": true,
    "keepAnswered": false,
    "name": "Alps \"Süd\"",
    "path": "/m/Alps.img"
  },
  {
    "bytes": 0,
    "id": "11111111-2222-4333-8444-555555555555",
    "inAppFolder": false,
    "keepAnswered": true,
    "name": "B",
    "path": "/m/B.gmap"
  }
])");
    EXPECT_EQ(store_.all(), maps);
    ASSERT_TRUE(store_.save({}));
    // Saving no maps leaves a file with an empty array; the file is not deleted.
    EXPECT_EQ(readFile(store_.listFile()), "[]");
    // No temporary file is left beside it.
    EXPECT_EQ(testkit::namesIn(folder_),
              (std::vector<std::string>{".maps.json.lock", "maps.json"}));
}

TEST_F(PlanningStore, AnUnreadableListIsCopiedAsideOnceAndReadAsEmpty) {
    // Five ways to be unreadable: keepAnswered is missing, the key id occurs twice, bytes is a
    // string, a second array follows the first, and a byte that can never occur in UTF-8. The
    // first three are well-formed enough to tempt a lenient reader, which would then drop or guess
    // a value without a word.
    const char* cases[] = {
        R"([{"bytes":1,"id":"a","inAppFolder":false,"name":"n","path":"/p"}])",
        R"([{"bytes":1,"id":"a","id":"b","inAppFolder":false,"keepAnswered":false,"name":"n","path":"/p"}])",
        R"([{"bytes":"1","id":"a","inAppFolder":false,"keepAnswered":false,"name":"n","path":"/p"}])",
        "[] []",
        "[\xff]",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const fs::path aside = folder_ / "maps.json.unreadable";
        // The aside copy of the case before has to go first. If it stayed, this case's first
        // reading would find a copy already there, and the message and the contents checked below
        // would be those of a second reading.
        fs::remove(aside);
        writeFile(store_.listFile(), text);
        EXPECT_TRUE(store_.all().empty());
        std::vector<std::string> lines = logged();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(
            lines[0].starts_with("planning: " + store_.listFile().string() + " is not readable: "))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with("; kept as " + aside.string() +
                                       "; no maps to plan on until one is added"))
            << lines[0];
        EXPECT_EQ(readFile(aside), text);

        // The second reading keeps the first copy.
        writeFile(store_.listFile(), std::string(text) + " ");
        EXPECT_TRUE(store_.all().empty());
        lines = logged();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("; a copy is kept; "), std::string::npos) << lines[0];
        EXPECT_EQ(readFile(aside), text);
    }
    // The next change writes a new list over the unreadable one.
    writeFile(elsewhere_ / "Alps.img", "x");
    added(elsewhere_ / "Alps.img");
    // One entry shows that the add started from an empty list and that the file can be read again
    // afterwards.
    EXPECT_EQ(store_.all().size(), 1u);
}

// Opening one file fails as it does without the right to read it.
class Unreadable : public base::SystemCalls {
  public:
    explicit Unreadable(fs::path file) : file_(std::move(file)) {}
    int open(const char* path, int flags, mode_t mode) override {
        // O_RDONLY is 0 on Linux, so it cannot be tested as a bit; the access mode has to be
        // masked out and compared. The path must match as a whole, which lets the lock file and
        // temporary files beside the list open as usual.
        if (file_ == path && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        return base::SystemCalls::open(path, flags, mode);
    }

  private:
    fs::path file_;
};

// Real lists are kilobytes: one past the cap is unreadable without being parsed, and kept aside.
TEST_F(PlanningStore, AListPastTheSizeCapIsUnreadable) {
    // 16u << 20 is 16777216, the cap named in the message below, so with the two brackets the file
    // is 16777218 bytes long. The text is a valid empty array followed by white space, which
    // leaves the size as the one thing that can make it unreadable.
    const std::string huge = "[]" + std::string(16u << 20, ' ');
    writeFile(store_.listFile(), huge);
    EXPECT_TRUE(store_.all().empty());
    const fs::path aside = folder_ / "maps.json.unreadable";
    EXPECT_EQ(logged(),
              std::vector<std::string>{"planning: " + store_.listFile().string() +
                                       " is not readable: larger than 16777216 bytes; "
                                       "kept as " +
                                       aside.string() + "; no maps to plan on until one is added"});
    // The copy set aside has the full length and is not cut at the cap.
    EXPECT_EQ(readFile(aside).size(), huge.size());
}

TEST_F(PlanningStore, AListThatCannotBeReadIsNeverWrittenOver) {
    writeFile(store_.listFile(), "[]");
    Unreadable calls(store_.listFile());
    // The replacement is in force for as long as this object lives. It is declared after the calls
    // it points to, so it is destroyed before them; the other order would leave a dangling
    // replacement for a moment.
    base::UseSystemCalls use(calls);
    EXPECT_TRUE(store_.all().empty());
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "planning: could not read " + store_.listFile().string() +
                            ": Permission denied; no maps to plan on");
    // A list that fails to open differs from one that fails to parse: here nothing is known about
    // its contents and no copy can be made, so save() must refuse. The file holds a perfectly good
    // list, which would otherwise be lost.
    const auto saved = store_.save({{"A", "n", "/p", 1, false, false}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              store_.listFile().string() +
                  " could not be read, so it is not written over: Permission denied");
    writeFile(elsewhere_ / "Alps.img", "x");
    const auto map = store_.add(elsewhere_ / "Alps.img", reader_);
    ASSERT_FALSE(map);
    // add() has to fail for the same reason and with the same words as save(), instead of treating
    // the empty answer of all() as an empty list to extend.
    EXPECT_EQ(map.error(), saved.error());
    EXPECT_EQ(readFile(store_.listFile()), "[]");
}

// Nothing can be made under the name of the aside copy, as on a full disk.
class NoRoomAside : public base::SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        // The name is searched for anywhere in the path, so a temporary file whose name contains
        // it fails as well. Opens without O_CREAT go through, which keeps a plain look for an
        // existing copy working.
        if ((flags & O_CREAT) &&
            std::string_view(path).find("maps.json.unreadable") != std::string_view::npos) {
            errno = ENOSPC;
            return -1;
        }
        return base::SystemCalls::open(path, flags, mode);
    }
};

TEST_F(PlanningStore, AnUnparsedListWithoutACopyAsideIsNeverWrittenOver) {
    const std::string damaged = R"([{"bytes":1,"id":"a","name":"n","path":"/p"}])";
    writeFile(store_.listFile(), damaged);
    writeFile(elsewhere_ / "Alps.img", "x");
    {
        // The block limits the fault: when it ends the real system calls are back, and the same
        // add is tried again below.
        NoRoomAside calls;
        base::UseSystemCalls use(calls);
        const auto map = store_.add(elsewhere_ / "Alps.img", reader_);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error(), store_.listFile().string() +
                                   " is not readable and no copy of it could be kept as " +
                                   store_.listFile().string() +
                                   ".unreadable, so it is not written over: No space left on "
                                   "device");
        EXPECT_EQ(readFile(store_.listFile()), damaged);
    }
    // With room again the copy is kept first and the new list written.
    added(elsewhere_ / "Alps.img");
    // The copy must hold the damaged text and not the new list, which proves the order: first the
    // copy aside, then the write over the list.
    EXPECT_EQ(readFile(folder_ / "maps.json.unreadable"), damaged);
    EXPECT_EQ(store_.all().size(), 1u);
}

TEST_F(PlanningStore, TheSameMapAddedAgainByAnyPathIsTheSameEntry) {
    writeFile(elsewhere_ / "Alps.img", "12345");
    const PlanningMap first = added(elsewhere_ / "Alps.img");
    const std::string list = readFile(store_.listFile());
    // A symbolic link to the folder gives the same file a second path that differs as text,
    // without a copy of the file.
    fs::create_directory_symlink(elsewhere_, home_ / "home/linked");
    // The same file three times: by the path first used, through the linked folder, and with a
    // ".." in the middle. A comparison of the bare strings would take the last two for new maps.
    for (const fs::path& again : {elsewhere_ / "Alps.img", home_ / "home/linked/Alps.img",
                                  elsewhere_ / "../maps/Alps.img"}) {
        SCOPED_TRACE(again);
        // The complete entry is compared, so the stored path stays the one first given, even when
        // the map comes back through the link.
        EXPECT_EQ(added(again), first);
    }
    EXPECT_EQ(readFile(store_.listFile()), list);
}

// Each thread makes two changes, an add and then an answer for the map it added, and both read the
// list, change it and write it back. If two such changes overlapped, the later write would drop
// the earlier one, seen below as fewer than 8 entries or as a keepAnswered that is still false.
TEST_F(PlanningStore, ChangesFromSeveralThreadsAreAllKept) {
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) writeFile(elsewhere_ / (std::to_string(i) + ".img"), "x");
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The counter is captured by value because the loop goes on changing it while the threads
        // run; the rest is shared by reference, which is sound because the threads are joined
        // before the test returns.
        threads.emplace_back([&, i] {
            const auto map = store_.add(elsewhere_ / (std::to_string(i) + ".img"), reader_);
            EXPECT_TRUE(map);
            if (map) {
                EXPECT_TRUE(store_.leaveInPlace(*map));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const auto maps = store_.all();
    ASSERT_EQ(maps.size(), static_cast<std::size_t>(count));
    for (const PlanningMap& map : maps) EXPECT_TRUE(map.keepAnswered) << map.name;
}

TEST_F(PlanningStore, AMapOfTheSameNameTakesOverAnEntryWhoseFileIsGone) {
    writeFile(elsewhere_ / "Alps.img", "12345");
    const PlanningMap first = added(elsewhere_ / "Alps.img");
    fs::remove(elsewhere_ / "Alps.img");
    writeFile(home_ / "home/other/Alps.img", "1234567");
    const PlanningMap again = added(home_ / "home/other/Alps.img");
    // The id survives while path and size are taken from the new file: 5 bytes become 7. Whatever
    // refers to the map by its id therefore still finds it, and the list holds one entry, not two.
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.path, (home_ / "home/other/Alps.img").string());
    EXPECT_EQ(again.bytes, 7);
    EXPECT_EQ(store_.all(), std::vector<PlanningMap>{again});
}

TEST_F(PlanningStore, AMapTheReaderRefusesIsNotStored) {
    writeFile(elsewhere_ / "bad.img", "x");
    const auto map = store_.add(elsewhere_ / "bad.img", reader_);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error(), (elsewhere_ / "bad.img").string() + ": no map");
    // The refusal comes before anything is written, so not even an empty list is made.
    EXPECT_FALSE(fs::exists(store_.listFile()));
}

TEST_F(PlanningStore, AFolderThatIsNoBundleIsNamedAfterItselfWithANote) {
    writeFile(elsewhere_ / "Roads/a.txt", "x");
    const PlanningMap map = added(elsewhere_ / "Roads");
    EXPECT_EQ(map.name, "Roads");
    const auto lines = logged();
    // A folder without readable bundle data gets one line in the log, unlike the plain .img in the
    // first test, which falls back to its file name in silence.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("planning: the name of the map at " +
                                     (elsewhere_ / "Roads").string() + " could not be read ("))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); it is named after its file")) << lines[0];
}

TEST_F(PlanningStore, MovingTakesTheFirstFreeName) {
    struct Case {
        const char* what;
        std::string source;              // under elsewhere_, a file or (ending in /) a folder
        std::string name;                // the map's name
        std::vector<std::string> taken;  // already in the planning-map folder
        std::string expected;
    };
    // The number goes before the extension and starts at 2, so with Alps.IMG and Alps 2.IMG taken
    // the result is Alps 3.IMG, with the case of the extension kept. A folder without a bundle
    // extension is named after the map plus .gmap, where ':' and '/' turn into '-' because a '/'
    // would start a new path component. A name with nothing but white space becomes Map, and as
    // Map.gmap is taken, Map 2.gmap.
    const Case cases[] = {
        {"a file keeps its name", "Alps.img", "Alps", {}, "Alps.img"},
        {"its name and the second are taken",
         "Alps.IMG",
         "Alps",
         {"Alps.IMG", "Alps 2.IMG"},
         "Alps 3.IMG"},
        {"a bundle folder keeps its name", "Roads.gmapi/", "Roads", {}, "Roads.gmapi"},
        {"a map folder is named after the map",
         "Product/",
         "Alps: North/South",
         {},
         "Alps- North-South.gmap"},
        {"a name of white space gives Map", "Product/", "  \t", {"Map.gmap"}, "Map 2.gmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are emptied, the list included, so that names taken in one case cannot push
        // up the number in the next.
        fs::remove_all(folder_);
        fs::remove_all(elsewhere_);
        // The closing slash just marks a folder and is cut off before a path is built: "Product/"
        // becomes "Product" with one tile file below it, while "Alps.img" is written as a file
        // itself.
        const bool isFolder = c.source.ends_with('/');
        const std::string source = isFolder ? c.source.substr(0, c.source.size() - 1) : c.source;
        writeFile(isFolder ? elsewhere_ / source / "tile/00000001.TRE" : elsewhere_ / source,
                  "map");
        for (const std::string& name : c.taken) writeFile(folder_ / name, "other");
        // The list is saved directly instead of going through add(), which lets a case pair a
        // source with a map name that would not come from its file, such as the one of white
        // space.
        ASSERT_TRUE(store_.save({{"ID", c.name, (elsewhere_ / source).string(), 3, false, false}}));

        // Nothing but the id is filled in. The name and the path of the result must therefore come
        // from the stored entry, not from the argument.
        const auto moved = store_.moveIntoFolder({"ID", "", "", 0, false, false});
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(moved->path, (folder_ / c.expected).string());
        EXPECT_TRUE(moved->inAppFolder);
        EXPECT_TRUE(moved->keepAnswered);
        EXPECT_EQ(moved->name, c.name);
        EXPECT_EQ(store_.all(), std::vector<PlanningMap>{*moved});
        EXPECT_FALSE(fs::exists(elsewhere_ / source));
        EXPECT_EQ(
            readFile(isFolder ? folder_ / c.expected / "tile/00000001.TRE" : folder_ / c.expected),
            "map");
        // The files that held the names first must keep their contents: a move may not replace
        // what is already there.
        for (const std::string& name : c.taken) EXPECT_EQ(readFile(folder_ / name), "other");
    }
}

TEST_F(PlanningStore, AMoveToAnotherFileSystemCopiesAndRemovesTheSourceAfter) {
    writeFile(elsewhere_ / "Roads.gmap/P/00000001/00000001.TRE", "tre");
    writeFile(elsewhere_ / "Roads.gmap/Info.xml", "<MapProduct/>");
    // The link leads from P back to the bundle itself, so a copy that followed it would go round
    // in a circle. It has to arrive as a link with the same relative target, "..".
    fs::create_directory_symlink("..", elsewhere_ / "Roads.gmap/P/loop");
    writeFile(elsewhere_ / "Alps.img", "12345");
    ASSERT_TRUE(store_.save({{"A", "Roads", (elsewhere_ / "Roads.gmap").string(), 3, false, false},
                             {"B", "Alps", (elsewhere_ / "Alps.img").string(), 5, false, false}}));
    // Put in place after the list is saved, and limited to sources under elsewhere_, so just the
    // direct rename of each map fails and the copying route has to do the work.
    OtherFileSystem calls(elsewhere_.string());
    base::UseSystemCalls use(calls);
    for (const char* id : {"A", "B"}) {
        SCOPED_TRACE(id);
        const auto moved = store_.moveIntoFolder({id, "", "", 0, false, false});
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_TRUE(moved->inAppFolder);
    }
    EXPECT_EQ(readFile(folder_ / "Roads.gmap/P/00000001/00000001.TRE"), "tre");
    EXPECT_EQ(fs::read_symlink(folder_ / "Roads.gmap/P/loop"), "..");
    EXPECT_EQ(readFile(folder_ / "Alps.img"), "12345");
    EXPECT_FALSE(fs::exists(elsewhere_ / "Roads.gmap"));
    EXPECT_FALSE(fs::exists(elsewhere_ / "Alps.img"));
    const auto maps = store_.all();
    ASSERT_EQ(maps.size(), 2u);
    // The entries keep their order in the list when their paths change.
    EXPECT_EQ(maps[0].path, (folder_ / "Roads.gmap").string());
    EXPECT_EQ(maps[1].path, (folder_ / "Alps.img").string());
}

// Another file system, which also notes each folder synced.
class OtherFileSystemSyncs : public OtherFileSystem {
  public:
    using OtherFileSystem::OtherFileSystem;
    int open(const char* path, int flags, mode_t mode) override {
        // A folder has to be opened before it can be synced, so the path is noted at the open with
        // O_DIRECTORY. It is noted before the call goes on, whether or not the open succeeds.
        if (flags & O_DIRECTORY) synced.emplace_back(path);
        return OtherFileSystem::open(path, flags, mode);
    }
    std::vector<fs::path> synced;
};

TEST_F(PlanningStore, AFolderMovedToAnotherFileSystemIsSyncedFolderByFolder) {
    // Roads.gmap and P hold only folders, so no file copied into them syncs them.
    writeFile(elsewhere_ / "Roads.gmap/P/00000001/00000001.TRE", "tre");
    ASSERT_TRUE(
        store_.save({{"A", "Roads", (elsewhere_ / "Roads.gmap").string(), 3, false, false}}));
    OtherFileSystemSyncs calls(elsewhere_.string());
    base::UseSystemCalls use(calls);
    const auto moved = store_.moveIntoFolder({"A", "", "", 0, false, false});
    ASSERT_TRUE(moved) << moved.error();
    // The copy is made in a hidden folder and renamed whole: each folder of it is synced, and
    // then the planning-map folder that holds the new name.
    const auto staged = std::find_if(calls.synced.begin(), calls.synced.end(), [&](auto& path) {
        // The rest of the hidden name is not known beforehand, so the folder is found by its
        // parent and its prefix. Comparing the parent leaves out the folders further down inside
        // the copy.
        return path.parent_path() == folder_ && path.filename().string().starts_with(".moving-");
    });
    // Must stop the test here, since the iterator is dereferenced next and that is undefined at
    // the end.
    ASSERT_NE(staged, calls.synced.end());
    const fs::path staging = *staged;
    // Syncing a file does not make its name in the folder durable; that needs a sync of the
    // folder. The list therefore runs from the top of the copy down to the tile folder, and adds
    // the folder in which the rename takes place.
    for (const fs::path& folder : {staging, staging / "P", staging / "P/00000001", folder_}) {
        EXPECT_NE(std::find(calls.synced.begin(), calls.synced.end(), folder), calls.synced.end())
            << folder;
    }
    EXPECT_TRUE(fs::exists(folder_ / "Roads.gmap/P/00000001/00000001.TRE"));
    // The hidden name is gone because the copy was renamed, not copied a second time.
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(elsewhere_ / "Roads.gmap"));
}

// The names of what the folder holds, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator gives entries in no particular order, and the tests compare complete
    // lists of names.
    std::sort(names.begin(), names.end());
    return names;
}

// A zipped bundle is no map to route on: it is unpacked into the folder as the bundle it holds,
// and listed by that bundle's name.
TEST_F(PlanningStore, AZippedBundleIsUnpackedIntoTheFolderAndListedByWhatItHolds) {
    if (!testkit::onPath("python3")) GTEST_SKIP() << "python3 is not installed";
    const fs::path zip = elsewhere_ / "download.zip";
    fs::create_directories(elsewhere_);
    // The script builds a .gmapi folder around a .gmap bundle. The name inside Info.xml is "Alps
    // Roads" while the folders are called Alps, so the checks below can tell that the listed name
    // comes from the bundle's data and the path from the outer folder in the archive.
    const auto made = testkit::runPeer("python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Alps.gmapi/Alps.gmap/Info.xml', '<MapProduct><ID>7</ID><SubProduct><Name>Alps Roads'
               '</Name><Directory>P</Directory></SubProduct></MapProduct>')
    for kind in ('TRE', 'RGN'):
        z.writestr('Alps.gmapi/Alps.gmap/P/00000001/00000001.' + kind, kind)
)",
                                                   zip.string()});
    ASSERT_TRUE(made.ok()) << made.output();
    const PlanningMap map = added(zip);
    EXPECT_EQ(map.name, "Alps Roads");
    EXPECT_EQ(map.path, (folder_ / "Alps.gmapi").string());
    EXPECT_TRUE(map.inAppFolder);
    EXPECT_EQ(readFile(folder_ / "Alps.gmapi/Alps.gmap/P/00000001/00000001.TRE"), "TRE");
    // Neither the zip nor a half-unpacked working folder may be left beside the bundle.
    EXPECT_EQ(namesIn(folder_),
              (std::vector<std::string>{".maps.json.lock", "Alps.gmapi", "maps.json"}));
    EXPECT_TRUE(fs::exists(zip));

    // A zip that is refused leaves nothing in the folder.
    const fs::path hostile = elsewhere_ / "hostile.zip";
    const auto refused = testkit::runPeer("python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('../escape.txt', 'x')
)",
                                                      hostile.string()});
    ASSERT_TRUE(refused.ok()) << refused.output();
    // The entry's name climbs out of the target with "..". The archive must be refused as a whole,
    // and the message names both the archive and the entry.
    const auto failed = store_.add(hostile, reader_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "The archive hostile.zip holds an entry that would land outside it (../escape.txt); "
              "it is not unpacked.");
    EXPECT_EQ(namesIn(folder_),
              (std::vector<std::string>{".maps.json.lock", "Alps.gmapi", "maps.json"}));
    EXPECT_EQ(store_.all().size(), 1u);
}

// Another file system whose disk fills while one file is copied.
class FullAtTheRoads : public OtherFileSystem {
  public:
    using OtherFileSystem::OtherFileSystem;
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        // The length is tested first, so the view never reads past a shorter buffer. The contents
        // pick out the tile file, whose five bytes arrive in one write; Info.xml and the list are
        // written as usual, so the failure falls in the middle of the work.
        if (count == 5 && std::string_view(static_cast<const char*>(bytes), 5) == "roads") {
            errno = ENOSPC;
            return -1;
        }
        return OtherFileSystem::write(fd, bytes, count);
    }
};

// A copy across file systems that fails, or a run killed while it copies, never leaves a folder
// under the map's own name; a half-made copy left by a killed run goes at the next run's first
// look, unless a living run still fills it.
TEST_F(PlanningStore, AHalfMadeCopyNeverTakesTheMapsNameAndIsSweptAfterwards) {
    writeFile(elsewhere_ / "Roads.gmap/Info.xml", "<MapProduct/>");
    writeFile(elsewhere_ / "Roads.gmap/P/00000001/00000001.TRE", "roads");
    ASSERT_TRUE(
        store_.save({{"A", "Roads", (elsewhere_ / "Roads.gmap").string(), 3, false, false}}));
    {
        FullAtTheRoads calls(elsewhere_.string());
        base::UseSystemCalls use(calls);
        const auto moved = store_.moveIntoFolder({"A", "", "", 0, false, false});
        ASSERT_FALSE(moved);
        EXPECT_NE(moved.error().find("No space left on device"), std::string::npos)
            << moved.error();
    }
    // The failed copy is cleared away at once by the call that made it, under its hidden name as
    // well as the map's own.
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{".maps.json.lock", "maps.json"}));
    EXPECT_TRUE(fs::exists(elsewhere_ / "Roads.gmap/P/00000001/00000001.TRE"));
    // The source is removed after a complete copy, so following a failure the entry still points
    // to a map that exists.
    EXPECT_EQ(store_.all()[0].path, (elsewhere_ / "Roads.gmap").string());

    // What a killed run left, what a living run fills, and names only like ours.
    const fs::path other = home_ / "data/Other";
    const fs::path left = other / ".moving-a1B2c3";
    writeFile(left / "Info.xml", "half");
    writeFile(other / ".moving-d4E5f6/Info.xml", "being copied");
    // The sweep takes ".moving-" followed by exactly six characters. These three miss by a little:
    // three characters, seven characters, and no leading dot. A looser match would delete folders
    // that the store did not make.
    writeFile(other / ".moving-abc/Info.xml", "alike");
    writeFile(other / ".moving-a1B2c3d/Info.xml", "alike");
    writeFile(other / "moving-a1B2c3/Info.xml", "alike");
    const int living = ::open((other / ".moving-d4E5f6").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(living, 0);
    // The lock on the open folder plays the part of a living run. flock belongs to the open file
    // description, so another open of the same folder is kept out even within this one process,
    // which is why no second process is needed.
    ASSERT_EQ(::flock(living, LOCK_EX), 0);
    // The first look at a folder that has not been used in this test before is what starts the
    // sweep; the maps it returns do not matter here.
    PlanningMaps(other).all();
    ::close(living);
    EXPECT_FALSE(fs::exists(left));
    for (const char* stays : {".moving-d4E5f6", ".moving-abc", ".moving-a1B2c3d", "moving-a1B2c3"})
        EXPECT_TRUE(fs::exists(other / stays / "Info.xml")) << stays;
}

// No new list can be written, as on a full disk.
class NoRoomForTheList : public base::SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && fs::path(path).filename().string().starts_with(".maps.json")) {
            errno = ENOSPC;
            return -1;
        }
        return base::SystemCalls::open(path, flags, mode);
    }
};

TEST_F(PlanningStore, AMoveWhoseListCannotBeSavedPutsTheMapBack) {
    writeFile(elsewhere_ / "Alps.img", "12345");
    writeFile(elsewhere_ / "Roads.gmap/Info.xml", "<MapProduct/>");
    ASSERT_TRUE(
        store_.save({{"A", "Alps", (elsewhere_ / "Alps.img").string(), 5, false, false},
                     {"B", "Roads", (elsewhere_ / "Roads.gmap").string(), 13, false, false}}));
    const std::string list = readFile(store_.listFile());
    NoRoomForTheList calls;
    base::UseSystemCalls use(calls);
    // A map that is a single file and one that is a folder both go through the failure.
    for (const char* id : {"A", "B"}) {
        SCOPED_TRACE(id);
        const auto moved = store_.moveIntoFolder({id, "", "", 0, false, false});
        ASSERT_FALSE(moved);
        EXPECT_NE(moved.error().find("No space left on device"), std::string::npos)
            << moved.error();
    }
    // After the failed calls everything must be as before: the same list byte for byte, both maps
    // under their old paths, and no trace of them in the planning-map folder.
    EXPECT_EQ(readFile(store_.listFile()), list);
    EXPECT_EQ(readFile(elsewhere_ / "Alps.img"), "12345");
    EXPECT_EQ(readFile(elsewhere_ / "Roads.gmap/Info.xml"), "<MapProduct/>");
    EXPECT_EQ(testkit::namesIn(folder_),
              (std::vector<std::string>{".maps.json.lock", "maps.json"}));
}

TEST_F(PlanningStore, AFolderHoldingThePlanningFolderIsNotMovedIntoIt) {
    writeFile(home_ / "data/Info.xml", "<MapProduct/>");
    fs::create_directories(folder_);
    ASSERT_TRUE(store_.save({{"A", "Data", (home_ / "data").string(), 1, false, false}}));
    const std::string list = readFile(store_.listFile());
    // The prefix is the whole temporary home, so a rename of data fails like one between file
    // systems. That opens the way to the copying route, where a folder copied into its own
    // subfolder would find its own copy to copy again. The store has to notice the nesting itself.
    OtherFileSystem calls(home_.root().string());
    base::UseSystemCalls use(calls);
    const auto moved = store_.moveIntoFolder({"A", "", "", 0, false, false});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), (home_ / "data").string() + " holds the planning-map folder " +
                                 folder_.string() + ", so it cannot be moved into it");
    EXPECT_EQ(readFile(store_.listFile()), list);
    EXPECT_EQ(testkit::namesIn(folder_),
              (std::vector<std::string>{".maps.json.lock", "maps.json"}));
}

TEST_F(PlanningStore, MovingOrLeavingAMapAlreadyInPlaceOrUnknownOnlySettlesTheQuestion) {
    writeFile(folder_ / "Alps.img", "x");
    const PlanningMap inside = added(folder_ / "Alps.img");
    EXPECT_TRUE(inside.inAppFolder);
    // A map added from inside the folder has nothing left to ask about, so the answer counts as
    // given from the start.
    EXPECT_TRUE(inside.keepAnswered);
    // Sets the answer back to open by hand; otherwise the check after the move would pass without
    // the move doing anything.
    ASSERT_TRUE(store_.save({{inside.id, "Alps", inside.path, 1, true, false}}));
    const auto moved = store_.moveIntoFolder(inside);
    ASSERT_TRUE(moved);
    // The map keeps its path. Had it been moved like one from outside, it would have found its own
    // name taken and become Alps 2.img.
    EXPECT_EQ(moved->path, inside.path);
    EXPECT_TRUE(moved->keepAnswered);

    const std::string list = readFile(store_.listFile());
    const PlanningMap unknown{"NOT-THERE", "Other", "/nowhere.img", 9, false, false};
    // Both methods have the same signature, so one loop over member pointers can run them. An id
    // that is not in the list is no error: the argument comes back as it was given and the list is
    // not touched.
    for (auto change : {&PlanningMaps::moveIntoFolder, &PlanningMaps::leaveInPlace}) {
        const auto answer = (store_.*change)(unknown);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, unknown);
    }
    EXPECT_EQ(readFile(store_.listFile()), list);

    writeFile(elsewhere_ / "B.img", "x");
    const PlanningMap outside = added(elsewhere_ / "B.img");
    const auto left = store_.leaveInPlace(outside);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->keepAnswered);
    EXPECT_EQ(left->path, outside.path);
    EXPECT_TRUE(fs::exists(elsewhere_ / "B.img"));
}

TEST_F(PlanningStore, RemovingTrashesOnlyAMapInsideTheFolder) {
    writeFile(folder_ / "Alps.img", "x");
    writeFile(elsewhere_ / "B.img", "y");
    const PlanningMap inside = added(folder_ / "Alps.img");
    const PlanningMap outside = added(elsewhere_ / "B.img");

    auto removed = store_.remove(outside);
    ASSERT_TRUE(removed);
    // The result has two layers: it holds a value when the call succeeded, and that value says
    // whether a file went to the Trash. False is therefore a success that left the file where it
    // was.
    EXPECT_FALSE(*removed);
    EXPECT_TRUE(fs::exists(elsewhere_ / "B.img"));
    // A map claimed to be inside but lying elsewhere is left alone too.
    removed = store_.remove({outside.id, "B", outside.path, 1, true, true});
    ASSERT_TRUE(removed);
    EXPECT_FALSE(*removed);
    EXPECT_TRUE(fs::exists(elsewhere_ / "B.img"));

    removed = store_.remove(inside);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(fs::exists(folder_ / "Alps.img"));
    // The list is empty although one file still lies in its old place: a map from outside loses
    // its entry but keeps its file.
    EXPECT_TRUE(store_.all().empty());
    // The Trash lies in the XDG data folder, with the file under files/ and a record of the same
    // name plus .trashinfo under info/. The record is compared up to the date, which changes with
    // each run.
    const fs::path trash = home_ / "data/Trash";
    EXPECT_EQ(readFile(trash / "files/Alps.img"), "x");
    const std::string info = readFile(trash / "info/Alps.img.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (folder_ / "Alps.img").string() +
                                 "\nDeletionDate="))
        << info;
    PW_NEED_PEER("trash-list");
    // The temporary home's XDG_DATA_HOME is the peer's too.
    const testkit::PeerRun listed = testkit::runPeer("trash-list", {});
    ASSERT_TRUE(listed.ok()) << listed.output();
    // The space before and the newline after tie the match to a complete path at the end of its
    // line.
    EXPECT_NE(listed.out.find(" " + (folder_ / "Alps.img").string() + "\n"), std::string::npos)
        << listed.out;
}

TEST_F(PlanningStore, RemovingTrashesTheListedPathNeverOneThatComesWithTheCall) {
    writeFile(folder_ / "Alps.img", "x");
    writeFile(folder_ / "Other.img", "y");
    const PlanningMap alps = added(folder_ / "Alps.img");
    const PlanningMap other = added(folder_ / "Other.img");
    const fs::path trash = home_ / "data/Trash";

    // An id the list does not hold touches nothing, whatever path comes with it.
    auto removed =
        store_.remove({"NOT-THERE", "X", (folder_ / "Other.img").string(), 1, true, true});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(*removed);
    EXPECT_TRUE(fs::exists(folder_ / "Other.img"));

    // A listed id with another path: the listed map goes, not the list or the other map.
    removed = store_.remove({alps.id, "Alps", store_.listFile().string(), 1, true, true});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(fs::exists(folder_ / "Alps.img"));
    EXPECT_EQ(readFile(trash / "files/Alps.img"), "x");
    EXPECT_FALSE(fs::exists(trash / "files/maps.json"));
    ASSERT_TRUE(fs::exists(store_.listFile()));
    EXPECT_EQ(store_.all(), std::vector<PlanningMap>{other});
}

TEST_F(PlanningStore, AMapTheTrashRefusesStaysListed) {
    writeFile(folder_ / "Alps.img", "x");
    const PlanningMap alps = added(folder_ / "Alps.img");
    const std::string list = readFile(store_.listFile());
    // A file under this name keeps the Trash folders from being made. Unlike taking away a
    // permission, this also works when the tests run as root.
    writeFile(home_ / "data/Trash", "a file where the Trash should be");
    const auto removed = store_.remove(alps);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find("could not move " + alps.path + " to the Trash"),
              std::string::npos)
        << removed.error();
    EXPECT_TRUE(fs::exists(folder_ / "Alps.img"));
    // The entry may go only after the file has; the other order would leave a map in the folder
    // that no list knows.
    EXPECT_EQ(readFile(store_.listFile()), list);
}

TEST_F(PlanningStore, InFolderComparesWholeComponents) {
    fs::create_directories(folder_ / "sub");
    fs::create_directory_symlink(folder_, home_ / "linked");
    struct Case {
        fs::path path;
        bool inside;
    };
    // A missing file counts as inside, since its place is what matters, and a link is followed to
    // the real folder. The folder itself is not inside itself. Maps2 begins with the same letters
    // as Maps and would pass a comparison of plain text, and "../Maps2/x" would pass if the ".."
    // were not worked out first.
    const Case cases[] = {
        {folder_ / "sub", true},         {folder_ / "missing.img", true},
        {home_ / "linked/sub", true},    {folder_, false},
        {folder_ / ".", false},          {folder_.string() + "2/x.img", false},
        {folder_ / "../Maps2/x", false}, {"/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PlanningMaps::inFolder(folder_, c.path), c.inside);
        // A slash at the end of the folder must make no difference to the answer.
        EXPECT_EQ(PlanningMaps::inFolder(folder_.string() + "/", c.path), c.inside);
    }
}

TEST_F(PlanningStore, SizesCountEveryFileOnceAndNeverFollowALinkBelowTheTop) {
    writeFile(elsewhere_ / "Roads.gmap/a", "12345");
    writeFile(elsewhere_ / "Roads.gmap/P/b", "123");
    fs::create_directory_symlink("..", elsewhere_ / "Roads.gmap/P/loop");
    fs::create_directory_symlink(elsewhere_ / "Roads.gmap", home_ / "home/link");
    // The link counts with the length of its target, the two characters "..": 5 + 3 + 2 = 10.
    // Following it would count the bundle again.
    EXPECT_EQ(sizeOf(elsewhere_ / "Roads.gmap"), 5u + 3u + 2u);
    // At the top the link is followed, so the answer is the 10 bytes of the bundle and not the
    // length of the link.
    EXPECT_EQ(sizeOf(home_ / "home/link"), 10u);
    EXPECT_EQ(sizeOf(elsewhere_ / "Roads.gmap/a"), 5u);
    EXPECT_TRUE(logged().empty());

    EXPECT_EQ(sizeOf(elsewhere_ / "missing"), 0u);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "planning: could not read the size of " +
                            (elsewhere_ / "missing").string() +
                            ": No such file or directory; counted as 0");

    const fs::path copy = home_ / "home/copy/deep";
    // No value means success, since what the function returns is the error. The target's parent
    // folder does not exist yet either, so it has to be made on the way.
    EXPECT_FALSE(copyFolder(elsewhere_ / "Roads.gmap", copy).has_value());
    EXPECT_EQ(sizeOf(copy), 10u);
    EXPECT_EQ(fs::read_symlink(copy / "P/loop"), "..");
}

// Refuses bundles whose name holds "NT" as Garmin's newer format.
class NtByName : public AnyMap {
  public:
    img::MapRefusal refusal(const fs::path& path) const override {
        return path.filename().string().find("NT") != std::string::npos ? img::MapRefusal::ntFormat
                                                                        : img::MapRefusal::none;
    }
};

TEST_F(PlanningStore, InstalledMapsAreTheUsableBundlesDirectlyInTheFolders) {
    const fs::path garmin = home_ / "data/Garmin/Maps";
    const fs::path more = home_ / "more";
    // These are written out of order and cover the choices: a .gmapi stands for the .gmap inside
    // it, a folder without an extension counts because of its Info.xml, and neither a folder
    // without that file nor a loose .img is offered.
    writeFile(garmin / "Zeta.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "Alps.gmapi/Alps.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "City NT.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "Product/Info.xml", "<MapProduct/>");
    writeFile(garmin / "Plain/readme.txt", "x");
    writeFile(garmin / "tile.img", "x");
    writeFile(more / "Beta.gmap/Info.xml", "<MapProduct/>");
    const NtByName reader;
    const std::vector<fs::path> folders = {garmin, home_ / "missing", more};
    // Sorted by name within each folder, while the folders keep the order in which they were
    // passed: Beta comes after Zeta because its folder is last. The missing folder in between is
    // passed over without a line in the log.
    const std::vector<std::string> expected = {
        (garmin / "Alps.gmapi").string(), (garmin / "Product").string(),
        (garmin / "Zeta.gmap").string(), (more / "Beta.gmap").string()};
    EXPECT_EQ(installedMaps(folders, reader), expected);
    const std::string note = "planning: " + (garmin / "City NT.gmap").string() +
                             " is not offered as a map to plan on: in Garmin's newer NT format";
    EXPECT_EQ(logged(), std::vector<std::string>{note});
    // Noted once a run, however often the maps are listed.
    EXPECT_EQ(installedMaps(folders, reader), expected);
    EXPECT_TRUE(logged().empty());
    EXPECT_TRUE(installedMaps({home_ / "missing"}, reader).empty());
    EXPECT_TRUE(logged().empty());
}

TEST(PlainPath, TakesOffWindowsPrefixesAndMendsBadBytes) {
    struct Case {
        std::string path;
        std::string plain;
    };
    // The UNC form loses its prefix but keeps two leading backslashes, and the drive form simply
    // starts at the letter. The byte 0xFF is not valid UTF-8 and becomes EF BF BD, the replacement
    // character U+FFFD. In the literals the hex escapes end where they should because 'p' is not a
    // hexadecimal digit; a letter from a to f there would be read as part of the escape.
    const Case cases[] = {
        {R"(\\?\UNC\server\share\a.img)", R"(\\server\share\a.img)"},
        {R"(\\?\C:\maps\a.img)", R"(C:\maps\a.img)"},
        {"/home/u/Ma\xffps/a.img", "/home/u/Ma\xEF\xBF\xBDps/a.img"},
        {"/home/u/a.img", "/home/u/a.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plainPath(c.path), c.plain);
    }
}

}  // namespace
}  // namespace pathwright::core::maps
