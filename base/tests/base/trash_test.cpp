// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace pathwright::base {
namespace {
namespace fs = std::filesystem;

// These tests put small files and folders into a temporary tree, move them to a Trash folder
// inside that tree and read back both what arrived and the info file written beside it. The
// fixture prepares the source folder and the paths, while the Trash itself is left for the moves
// to create. Success is an empty optional and failure is a message, so a test first checks that
// result and then the disk. Two further tests need no fixture: one covers the encoding of paths,
// the other the choice of the Trash folder from the environment.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as an empty string, so a missing file shows up as a failed
    // comparison, not as an exception.
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the caller moves the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

class Trash : public testing::Test {
  protected:
    void SetUp() override {
        data_ = root_ / "data";
        trash_ = data_ / "Trash";
        work_ = root_ / "work";
        fs::create_directories(work_);
    }

    // The fixed time keeps the deletion date predictable.
    std::optional<std::string> trash(const fs::path& path) { return toTrash(path, trash_, when_); }

    // Must stay above root_, which is initialised from it: members are built in the order they are
    // declared.
    testkit::TempFolder temp_{"pw-trash"};
    const fs::path root_ = temp_.path();
    fs::path data_, trash_, work_;
    // 2026-03-01 09:05:07 UTC; the info file writes it in local time.
    std::chrono::system_clock::time_point when_ =
        std::chrono::system_clock::from_time_t(1772355907);
};

std::string localText(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // The expected date goes through the machine's own time zone, so the test holds in whichever
    // zone it runs.
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

TEST_F(Trash, MovesTheFileAndWritesItsInfo) {
    const fs::path file = work_ / "Ride 1.gpx";
    put(file, "<gpx/>");
    ASSERT_EQ(trash(file), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(slurp(trash_ / "files" / "Ride 1.gpx"), "<gpx/>");
    EXPECT_EQ(slurp(trash_ / "info" / "Ride 1.gpx.trashinfo"),
              "[Trash Info]\nPath=" + trashInfoPath(file.string()) +
                  "\nDeletionDate=" + localText(when_) + "\n");
    struct stat facts {};
    ASSERT_EQ(::stat(trash_.c_str(), &facts), 0);
    // The mask leaves only the permission bits. SetUp doesn't make the Trash, so 0700 is the mode
    // the move gave it.
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

TEST_F(Trash, NamesAreMadeUniqueAndNeverReplaceAnItem) {
    // An item that lost its info file still holds its name.
    fs::create_directories(trash_ / "files");
    put(trash_ / "files" / "Ride.2.gpx", "orphan");
    for (const char* bytes : {"one", "two", "three"}) {
        // The previous round moved this file away, so each round makes it anew under the same
        // name. The first takes Ride.gpx, the second finds 2 held by the orphan and takes 3, and
        // the third takes 4.
        put(work_ / "Ride.gpx", bytes);
        ASSERT_EQ(trash(work_ / "Ride.gpx"), std::nullopt);
    }
    EXPECT_EQ(slurp(trash_ / "files" / "Ride.gpx"), "one");
    EXPECT_EQ(slurp(trash_ / "files" / "Ride.2.gpx"), "orphan");
    EXPECT_EQ(slurp(trash_ / "files" / "Ride.3.gpx"), "two");
    EXPECT_EQ(slurp(trash_ / "files" / "Ride.4.gpx"), "three");
    EXPECT_FALSE(fs::exists(trash_ / "info" / "Ride.2.gpx.trashinfo"));
    EXPECT_TRUE(fs::exists(trash_ / "info" / "Ride.4.gpx.trashinfo"));
}

TEST_F(Trash, MovesAFolderWithWhatItHolds) {
    fs::create_directories(work_ / "Maps" / "Alps");
    put(work_ / "Maps" / "Alps" / "gmapsupp.img", "img");
    // With the trailing slash the path's filename() is empty, yet the item must still be called
    // Maps and its recorded path must end without the slash.
    ASSERT_EQ(trash(work_ / "Maps/"), std::nullopt);
    EXPECT_FALSE(fs::exists(work_ / "Maps"));
    EXPECT_EQ(slurp(trash_ / "files" / "Maps" / "Alps" / "gmapsupp.img"), "img");
    // The folder's path is compared unencoded here, so it must hold no byte that would be
    // percent-encoded.
    EXPECT_NE(slurp(trash_ / "info" / "Maps.trashinfo").find("Path=" + work_.string() + "/Maps\n"),
              std::string::npos);
}

TEST_F(Trash, APathThroughALinkAndDotDotTrashesTheItemItReaches) {
    // ln/.. is real/, so ln/../x.gpx is real/x.gpx, not the x.gpx beside ln.
    fs::create_directories(work_ / "real/sub");
    fs::create_directory_symlink(work_ / "real/sub", work_ / "ln");
    put(work_ / "real/x.gpx", "reached");
    put(work_ / "x.gpx", "beside");
    ASSERT_EQ(trash(work_ / "ln/../x.gpx"), std::nullopt);
    EXPECT_EQ(slurp(work_ / "x.gpx"), "beside");
    EXPECT_FALSE(fs::exists(work_ / "real/x.gpx"));
    EXPECT_EQ(slurp(trash_ / "files/x.gpx"), "reached");
    // The recorded path has its parent resolved, so the expected one is made canonical too; this
    // also covers links higher up in the temporary path.
    EXPECT_NE(
        slurp(trash_ / "info/x.gpx.trashinfo")
            .find("Path=" + trashInfoPath(fs::canonical(work_ / "real").string()) + "/x.gpx\n"),
        std::string::npos);

    // A link that is itself the item goes as a link; what it points at stays.
    fs::create_symlink(work_ / "real/sub", work_ / "real/sub/../held");
    ASSERT_EQ(trash(work_ / "ln/../held"), std::nullopt);
    // is_symlink looks at the link itself and doesn't follow it.
    EXPECT_TRUE(fs::is_symlink(trash_ / "files/held"));
    EXPECT_TRUE(fs::is_directory(work_ / "real/sub"));
}

TEST(TrashInfoPath, PercentEncodesAllButUnreservedBytes) {
    struct Case {
        std::string path, written;
    };
    // Encoding goes byte by byte: ü is C3 BC in UTF-8 and so becomes two escapes. The slash stays
    // as the separator, and the percent sign is itself escaped so that decoding is unambiguous.
    const Case cases[] = {
        {"/home/a/Ride.gpx", "/home/a/Ride.gpx"},
        {"/home/a/My Ride.gpx", "/home/a/My%20Ride.gpx"},
        {"/x/100%", "/x/100%25"},
        {"/x/Zürich", "/x/Z%C3%BCrich"},
        {"/x/a#b?c&d=e+f", "/x/a%23b%3Fc%26d%3De%2Bf"},
        {"/x/line\nbreak", "/x/line%0Abreak"},
        {"/x/-_.~", "/x/-_.~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(trashInfoPath(c.path), c.written);
    }
}

TEST_F(Trash, AMissingItemFailsAndLeavesNoInfo) {
    const auto failure = trash(work_ / "gone.gpx");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "could not move " + (work_ / "gone.gpx").string() +
                            " to the Trash: No such file or directory");
    EXPECT_FALSE(fs::exists(trash_ / "info" / "gone.gpx.trashinfo"));
}

TEST_F(Trash, RefusesToMoveAcrossFileSystems) {
    struct stat here {
    }, shm{};
    // A move by rename works only within one file system, so the test needs a writable folder
    // whose device number differs from that of the work folder.
    if (::stat(work_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system to try";
    }
    const testkit::TempFolder far("pw-trash", "/dev/shm");
    const fs::path other = far / "far.gpx";
    put(other, "far");
    const auto failure = trash(other);
    // Checked before the assertion below, which would end the test: the source must survive
    // whatever was returned.
    EXPECT_TRUE(fs::exists(other));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("another file system than the Trash"), std::string::npos) << *failure;
    // is_empty throws when the folder doesn't exist, so this also relies on the refused move
    // having created info.
    EXPECT_TRUE(fs::is_empty(trash_ / "info"));
}

TEST_F(Trash, ALongNameIsCutSoItsInfoFileFits) {
    // The name has 244 bytes. With .trashinfo it comes to 254 and fits in 255, but the second
    // item's .2 would make 256, so that one has to be cut.
    const std::string name = std::string(240, 'x') + ".gpx";
    put(work_ / name, "long");
    ASSERT_EQ(trash(work_ / name), std::nullopt);
    put(work_ / name, "long again");
    ASSERT_EQ(trash(work_ / name), std::nullopt);
    int items = 0;
    for (const auto& entry : fs::directory_iterator(trash_ / "info")) {
        EXPECT_LE(entry.path().filename().string().size(), 255u);
        ++items;
    }
    // Two info files show that the cut name still got one of its own.
    EXPECT_EQ(items, 2);
}

TEST_F(Trash, TrashCliListsTheItem) {
    PW_NEED_PEER("trash-list");
    const fs::path file = work_ / "Day 2 Hermanus.gpx";
    put(file, "x");
    ASSERT_EQ(toTrash(file, trash_, std::chrono::system_clock::now()), std::nullopt);
    testkit::Environment environment;
    // trash-list looks for Trash below this folder, which is why the fixture names its folder that
    // way. It must be set before the peer runs.
    environment.put("XDG_DATA_HOME", data_.string());
    const testkit::PeerRun listed = testkit::runPeer("trash-list", {});
    ASSERT_TRUE(listed.ok()) << listed.output();
    // The name has spaces, so finding it in plain form shows that another program can decode the
    // path written here.
    EXPECT_NE(listed.out.find(file.string()), std::string::npos) << listed.out;
}

TEST(HomeTrash, FollowsXdgDataHomeOnlyWhenAbsolute) {
    testkit::Environment environment;
    environment.put("HOME", "/home/rider");
    environment.put("XDG_DATA_HOME", "/data/rider");
    EXPECT_EQ(homeTrash(), fs::path("/data/rider/Trash"));
    // A relative value is ignored as if it were unset, and the folder below HOME is used.
    environment.put("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(homeTrash(), fs::path("/home/rider/.local/share/Trash"));
    environment.put("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(homeTrash(), fs::path("/home/rider/.local/share/Trash"));
    environment.put("HOME", std::nullopt);
    EXPECT_EQ(homeTrash(), std::nullopt);
}

}  // namespace
}  // namespace pathwright::base
