// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gpx_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "base/stored_file.h"
#include "peers.h"
#include "text/encoding.h"

namespace pathwright::core::gpx_export {
namespace {

using export_test::expectReadable;

// Tests saving GPX items as separate files or as one file, including what is left on disk when a
// system call fails partway. The fixture routes the file calls through FaultyCalls, which counts
// them and fails the chosen one, or lets a foreign file appear just before a rename. Each test
// then compares the returned Saved or Failed wording with the folder's real content, read through
// names and slurp. The combine test works on texts alone and checks the order of items and their
// namespace prefixes.
std::string gpx(const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>" +
           name + "</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>\n";
}

// Reads in binary so line endings compare as they are. A file that cannot be opened reads as an
// empty string, so a comparison with known content fails for a missing file too.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Hidden files are listed as well, so an unfinished file left behind by a failed save makes the
// comparison fail. The set makes the result independent of the order in which the folder is read.
std::set<std::string> names(const std::string& folder) {
    std::set<std::string> found;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") found.insert(n);
    }
    closedir(dir);
    return found;
}

// Fault seam: which call fails, and with what.
class FaultyCalls : public base::SystemCalls {
  public:
    // The counters are raised before they are compared, so the first call is number 1 and a limit
    // of 0 never matches. They keep counting until a test resets them.
    int opensSeen = 0;
    int failOpenAt = 0;
    int failOpenErrno = 0;
    std::string raceName;  // made by someone else just before our file is renamed to a path so
    int writesSeen = 0;
    int failWriteAt = 0;
    // Holds the errno to report, not a position: while it is set every plain rename fails, and 0
    // lets them through. renameNoReplace does not look at it.
    int failRename = 0;

    int open(const char* path, int flags, mode_t mode) override {
        if (++opensSeen == failOpenAt) {
            errno = failOpenErrno;
            return -1;
        }
        return SystemCalls::open(path, flags, mode);
    }
    // Counts write calls, not files. ENOSPC is where the "No space left on device" in the expected
    // sentences comes from.
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        if (++writesSeen == failWriteAt) {
            errno = ENOSPC;
            return -1;
        }
        return SystemCalls::write(fd, bytes, count);
    }
    // The foreign file is made before the real call, so the name was free when the saver chose it
    // and is taken when the rename arrives.
    int renameNoReplace(const char* from, const char* to) override {
        race(to);
        return SystemCalls::renameNoReplace(from, to);
    }
    int rename(const char* from, const char* to) override {
        race(to);
        if (failRename) {
            errno = failRename;
            return -1;
        }
        return SystemCalls::rename(from, to);
    }

  private:
    // Acts once, because raceName is cleared after use; otherwise each further attempt on that
    // name would write the file again. The unnamed stream is closed at the end of its statement,
    // so the content is on disk before the rename goes on. Starting raceName with a slash makes it
    // match a whole file name and not the tail of a longer one.
    void race(const char* to) {
        if (!raceName.empty() && std::string_view(to).ends_with(raceName)) {
            std::ofstream(to) << "theirs";
            raceName.clear();
        }
    }
};

class GpxExport : public export_test::TempFolder {
  protected:
    // Each item's name doubles as its track name and goes into the XML unescaped, so it must not
    // contain markup characters.
    std::vector<Item> tracks(std::initializer_list<const char*> list) {
        std::vector<Item> items;
        for (const char* n : list) items.push_back({n, gpx(n)});
        return items;
    }
    FaultyCalls calls;
    // Has to stay below calls: members are built in order and destroyed in reverse, so calls
    // exists for as long as use_ does.
    base::UseSystemCalls use_{calls};
};

TEST(GpxExportNames, fileNameAndWhat) {
    // An ending in all small or all capital letters counts as the extension and comes out small,
    // but the mixed ".Gpx" is treated as part of the name and gets another ".gpx". When nothing is
    // left in front of the extension, "GPX" stands in.
    const std::pair<const char*, const char*> cases[] = {
        {"Ride.GPX", "Ride.gpx"}, {"Ride.Gpx", "Ride.Gpx.gpx"}, {".gpx", "GPX.gpx"},
        {"a:b", "a_b.gpx"},       {"Ride.gpx", "Ride.gpx"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(fileName(name), file) << name;
    // Without a slash the name cannot lead out of the chosen folder, whatever the track is called.
    EXPECT_EQ(fileName("../../etc/x").find('/'), std::string::npos);
    EXPECT_EQ(whatNamed("gpsFiles"), What::gpsFiles);
    EXPECT_EQ(whatNamed("Tracks"), std::nullopt);
}

// The last argument tells whether the items go into one file: with it, three files give "1 file
// with the 3 files in it". A count of 0 takes the plural.
TEST(GpxExportNames, words) {
    EXPECT_EQ(words(What::tracks, 1, false).title, "SAVE 1 TRACK AS GPX");
    EXPECT_EQ(words(What::tracks, 0, true).title, "SAVE 0 TRACKS AS GPX");
    EXPECT_EQ(words(What::gpsFiles, 3, true).note,
              "1 file with the 3 files in it. They stay on the GPS.");
    EXPECT_EQ(words(What::tripDays, 4, false).each, "A FILE EACH DAY");
    EXPECT_EQ(words(What::places, 2, false).note, "2 files, each named after its place");
}

// Three equal names meet one existing file. Ride.gpx is taken, so the first becomes "Ride 2"; the
// second tries "Ride 3", loses it to the foreign file and moves on to "Ride 4"; the third gets
// "Ride 5". Both files that are not ours must keep their content.
TEST_F(GpxExport, aFileEachNumbersTakenNamesAndNeverReplaces) {
    std::ofstream(folder_ + "/Ride.gpx") << "mine";
    calls.raceName = "/Ride 3.gpx";  // appears between our look and our write
    const auto result =
        save(What::tracks, tracks({"Ride", "Ride", "Ride"}), false, folder_, "Downloads");
    ASSERT_TRUE(std::holds_alternative<Saved>(result));
    const Saved& saved = std::get<Saved>(result);
    EXPECT_EQ(saved.files,
              (std::vector<std::string>{folder_ + "/Ride 2.gpx", folder_ + "/Ride 4.gpx",
                                        folder_ + "/Ride 5.gpx"}));
    EXPECT_EQ(saved.title, "SAVED 3 GPX FILES");
    EXPECT_EQ(saved.text, "In Downloads, each named after its track.");
    EXPECT_EQ(slurp(folder_ + "/Ride.gpx"), "mine");
    EXPECT_EQ(slurp(folder_ + "/Ride 3.gpx"), "theirs");
    for (const auto& f : saved.files) expectReadable(slurp(f));
}

// Saving is all or nothing. When the third write fails, "Ride 2.gpx" and "B.gpx" are already there
// and have to be removed again, while the Ride.gpx that was there before stays.
TEST_F(GpxExport, aFailedFileEachTakesBackOnlyItsOwnFiles) {
    std::ofstream(folder_ + "/Ride.gpx") << "mine";
    struct Case {
        const char* label;
        int openAt, writeAt;
        const char* reason;
    };
    const Case cases[] = {
        {"third of five writes fails", 0, 3,
         "C.gpx could not be written in {}: No space left on device"},
        {"read-only folder", 1, 0, "Ride.gpx could not be written in {}: Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share one calls object. Without the reset the open counter would already be
        // past 1 and the second case would not fail at all.
        calls.opensSeen = calls.writesSeen = 0;
        calls.failOpenAt = c.openAt;
        calls.failOpenErrno = EROFS;
        calls.failWriteAt = c.writeAt;
        const auto result =
            save(What::tracks, tracks({"Ride", "B", "C", "D", "E"}), false, folder_, "Downloads");
        ASSERT_TRUE(std::holds_alternative<Failed>(result));
        // The temporary folder's path is known only at run time, so the table holds {} in its
        // place.
        std::string reason = c.reason;
        reason.replace(reason.find("{}"), 2, folder_);
        EXPECT_EQ(std::get<Failed>(result).sentence,
                  reason + ". Nothing was saved, and your tracks are untouched.");
        EXPECT_EQ(names(folder_), std::set<std::string>{"Ride.gpx"});
        EXPECT_EQ(slurp(folder_ + "/Ride.gpx"), "mine");
    }
}

// A single item is written to the given path itself, even with false, whereas several with false
// go into that path as a folder. An existing target may be replaced here, but not before the new
// content is complete.
TEST_F(GpxExport, oneFileReplacesOnlyWhenComplete) {
    const std::string target = folder_ + "/Trip.gpx";
    std::ofstream(target) << "old";
    // A foreign file already has this hidden name. It must survive both failures and the success
    // below, so the saver may neither overwrite it nor remove it while tidying up.
    std::ofstream(folder_ + "/.Trip.gpx.saving") << "someone's";

    calls.failWriteAt = 1;
    auto result = save(What::tracks, tracks({"A"}), false, target, "Documents");
    ASSERT_TRUE(std::holds_alternative<Failed>(result));
    EXPECT_EQ(std::get<Failed>(result).sentence,
              "Trip.gpx could not be written in " + folder_ +
                  ": No space left on device. Nothing was saved, and your "
                  "tracks are untouched.");
    calls.failWriteAt = 0;
    // This time the content is written and the last step fails. The old target must still be
    // whole, and the list of names shows that the finished but unplaced file was removed.
    calls.failRename = EACCES;
    result = save(What::tracks, tracks({"A"}), false, target, "Documents");
    ASSERT_TRUE(std::holds_alternative<Failed>(result));
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(folder_), (std::set<std::string>{"Trip.gpx", ".Trip.gpx.saving"}));
    EXPECT_EQ(slurp(folder_ + "/.Trip.gpx.saving"), "someone's");

    calls.failRename = 0;
    // Two items with true become one file, so the title counts files and says 1, not 2.
    result = save(What::tracks, tracks({"A", "B"}), true, target, "Documents");
    ASSERT_TRUE(std::holds_alternative<Saved>(result));
    const Saved& saved = std::get<Saved>(result);
    EXPECT_EQ(saved.files, std::vector<std::string>{target});
    EXPECT_EQ(saved.title, "SAVED 1 GPX FILE");
    EXPECT_EQ(saved.text, "In Documents, as Trip.gpx.");
    expectReadable(slurp(target));
    EXPECT_EQ(slurp(folder_ + "/.Trip.gpx.saving"), "someone's");
}

TEST_F(GpxExport, nothingToSaveAndUncombinable) {
    auto result = save(What::gpsFiles, {}, true, folder_ + "/x.gpx", "Downloads");
    EXPECT_EQ(std::get<Failed>(result).sentence,
              "There was nothing to save. Nothing was saved, and the GPS is untouched.");
    // One item that is not GPX spoils the whole save, and the good one is not written either: the
    // folder is still empty at the end.
    result = save(What::tracks, {{"a", gpx("a")}, {"b", "<kml/>"}}, true, folder_ + "/x.gpx",
                  "Downloads");
    EXPECT_EQ(std::get<Failed>(result).sentence,
              "The files could not be put together: This file is not a GPX file. Nothing was "
              "saved, and your tracks "
              "are untouched.");
    EXPECT_TRUE(names(folder_).empty());
}

TEST_F(GpxExport, combineOrdersItemsAndKeepsEachPrefixBound) {
    // The first file supplies the combined root, so its binding of a to urn:one is the one the
    // others have to live with. Its track stands before its waypoint, yet the output puts
    // waypoints first, then routes, then tracks.
    const std::string first =
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:a=\"urn:one\"><trk><name>T1</name><extensions><a:x/></extensions></trk><wpt "
        "lat=\"1\" "
        "lon=\"2\"/></gpx>";
    // Has no items, but its prefix b is new and joins the combined root, with the escapes in its
    // value intact. Its a clashes with the first file's and is not taken over. Being UTF-16, it
    // must be decoded before it can be merged.
    const std::string second = text::encodeXml(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:a=\"urn:two\" xmlns:b=\"urn:&amp;&quot;\" version=\"1.1\" creator=\"t\"/>",
        text::TextEncoding::utf16(false));
    // Here a means urn:two, so the route must carry that declaration itself or a:y would change
    // its meaning under the combined root. The waypoint already declares its own a and must not
    // get a second one, which would be a duplicate attribute.
    const std::string third =
        "<gpx xmlns:a=\"urn:two\" version=\"1.1\" creator=\"t\"><rte><a:y/></rte><wpt "
        "xmlns:a=\"urn:own\" "
        "lat=\"3\" lon=\"4\"><a:z/></wpt></gpx>";
    const auto combined = combine({first, second, third});
    ASSERT_TRUE(std::holds_alternative<std::string>(combined));
    EXPECT_EQ(std::get<std::string>(combined),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
              "xmlns:a=\"urn:one\" xmlns:b=\"urn:&amp;&quot;\">\n"
              "    <wpt lat=\"1\" lon=\"2\"/>\n"
              "    <wpt xmlns:a=\"urn:own\" lat=\"3\" lon=\"4\"><a:z/></wpt>\n"
              "    <rte xmlns:a=\"urn:two\"><a:y/></rte>\n"
              "    <trk><name>T1</name><extensions><a:x/></extensions></trk>\n"
              "</gpx>\n");
    expectReadable(std::get<std::string>(combined));
}

}  // namespace
}  // namespace pathwright::core::gpx_export
