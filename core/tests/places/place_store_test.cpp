// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/place_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "logging/logging.h"
#include "testkit/log_capture.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::places {
namespace {

namespace fs = std::filesystem;

// Runs the place store against real temporary folders and checks three things after each step:
// what it returns, which files it leaves, and which lines it logs. A missing file is an empty
// list, a file with bad contents is copied aside before a save may replace it, and a file that
// cannot be read at all is left alone until a save. Log lines are taken out of a shared capture,
// so each check sees only what was logged since the one before.
class PlaceStoreTest : public ::testing::Test {
  protected:
    // The capture is shared between tests, so lines left by an earlier one are dropped first.
    void SetUp() override { log_.take(); }

    // Taking the lines also empties the capture, so a second call returns only newer ones. Call it
    // once per step and keep the result if several checks need it.
    std::vector<std::string> logged() {
        std::vector<std::string> texts;
        for (auto& line : log_.take()) texts.push_back(line.text);
        return texts;
    }

    testkit::TempFolder folder_{"pw-places"};
    testkit::LogCapture& log_ = testkit::LogCapture::install(logging::setLog);
};

// The name has a letter outside ASCII to show that it is written as UTF-8 and not escaped. The
// time falls 50589 seconds into its day, which is 14:03:09 in the file.
Place camp() {
    return {
        "5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11", "Camp Ñ", 52.0883, -4.4711, "camp", "by the river",
        model::Instant{1746108189, 0}};
}

TEST_F(PlaceStoreTest, AFirstRunHasNoPlacesAndTheFirstSaveMakesTheFile) {
    // Neither level of this path exists yet; the save has to create both.
    const PlaceStore store(folder_ / "data/Pathwright");
    EXPECT_TRUE(store.all().empty());
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(store.save({camp()}), std::nullopt);
    // Compared byte for byte: members in this fixed order and not sorted, an indent of two spaces,
    // and no newline at the end.
    EXPECT_EQ(testkit::readFile(folder_ / "data/Pathwright/places.json"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"places\": [\n"
              "    {\n"
              "      \"id\": \"5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11\",\n"
              "      \"name\": \"Camp Ñ\",\n"
              "      \"lat\": 52.0883,\n"
              "      \"lon\": -4.4711,\n"
              "      \"symbol\": \"camp\",\n"
              "      \"note\": \"by the river\",\n"
              "      \"created\": \"2025-05-01T14:03:09Z\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(logged(), std::vector<std::string>{"places: 1 kept"});
    const auto back = store.all();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "Camp Ñ");
    EXPECT_EQ(back[0].created.seconds, 1746108189);
    // The lock file stays behind after the save.
    EXPECT_EQ(testkit::namesIn(folder_ / "data/Pathwright"),
              (std::vector<std::string>{".places.json.lock", "places.json"}));
}

TEST_F(PlaceStoreTest, AnEmptyListIsStillAFile) {
    const PlaceStore store(folder_.path());
    EXPECT_EQ(store.save({}), std::nullopt);
    EXPECT_EQ(testkit::readFile(folder_ / "places.json"),
              "{\n  \"version\": 1,\n  \"places\": []\n}");
    EXPECT_EQ(logged(), std::vector<std::string>{"places: 0 kept"});
}

// For each kind of bad file, reading gives an empty list, one log line and a copy, with the
// original untouched. The save then replaces the original, and the copy must still hold the old
// bytes.
TEST_F(PlaceStoreTest, AnUnreadableFileEmptiesTheListAndIsNeverSavedOver) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string noCreated = fileText({camp()});
    // Cuts the whole member: 17 bytes for the comma, newline, indent and key, 2 for the colon and
    // space, and 22 for the quoted time make 41. What remains is valid JSON that lacks one field.
    noCreated.replace(noCreated.find(",\n      \"created\""), 41, "");
    // The last row is valid JSON, 28 bytes followed by 16 MiB of spaces, so only its size can make
    // it unreadable.
    const std::vector<Case> cases = {
        {"not JSON", "{\"version\": 1, \"places\": ["},
        {"no version", "{\"places\": []}"},
        {"no places", "{\"version\": 1}"},
        {"a version that is no count", "{\"version\": -1, \"places\": []}"},
        {"a place without created", noCreated},
        {"not UTF-8", "{\"version\": 1, \"places\": [], \"x\": \"\xff\"}"},
        // Real lists are kilobytes; one past the cap is not read at all.
        {"larger than 16 MiB", "{\"version\": 1, \"places\": []}" + std::string(16u << 20, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, as a copy left by the row before would change the name of the
        // next one.
        testkit::TempFolder folder("pw-places-bad");
        testkit::writeFile(folder / "places.json", c.text);
        const PlaceStore store(folder.path());
        EXPECT_TRUE(store.all().empty());
        const auto lines = logged();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with("places: " + (folder / "places.json").string() +
                                         " is not readable: "))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with("; the list starts empty (kept as " +
                                       (folder / "places.json.unreadable").string() + ")"))
            << lines[0];
        EXPECT_EQ(testkit::readFile(folder / "places.json.unreadable"), c.text);
        EXPECT_EQ(testkit::readFile(folder / "places.json"), c.text) << "left until a save";

        EXPECT_EQ(store.save({camp()}), std::nullopt);
        // The save logs no second copy, because the one made while reading already holds the same
        // bytes.
        EXPECT_EQ(logged(), std::vector<std::string>{"places: 1 kept"});
        EXPECT_EQ(store.all().size(), 1u);
        EXPECT_EQ(testkit::readFile(folder / "places.json.unreadable"), c.text);
        EXPECT_EQ(testkit::namesIn(folder.path()),
                  (std::vector<std::string>{".places.json.lock", "places.json",
                                            "places.json.unreadable"}));
    }
}

TEST_F(PlaceStoreTest, AnUnreadableFileChangedSinceItsCopyGetsACopyOfItsOwn) {
    testkit::writeFile(folder_ / "places.json.unreadable", "an older one");
    testkit::writeFile(folder_ / "places.json", "not json");
    // Saves without reading the list first, so the save itself has to make the copy. The plain
    // name is taken by other contents, and the copy gets " 2" instead.
    EXPECT_EQ(PlaceStore(folder_.path()).save({}), std::nullopt);
    EXPECT_EQ(testkit::readFile(folder_ / "places.json.unreadable"), "an older one");
    EXPECT_EQ(testkit::readFile(folder_ / "places.json.unreadable 2"), "not json");
}

TEST_F(PlaceStoreTest, ReadingAnUnreadableFileKeepsAnOlderCopy) {
    // The app reads the list before it saves: the copy made then must not replace an older one.
    testkit::writeFile(folder_ / "places.json.unreadable", "an older one");
    testkit::writeFile(folder_ / "places.json", "not json");
    const PlaceStore store(folder_.path());
    EXPECT_TRUE(store.all().empty());
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].ends_with("(kept as " + (folder_ / "places.json.unreadable 2").string() + ")"))
        << lines[0];
    // The copy made by the read matches the file, so the save adds no third one.
    EXPECT_EQ(store.save({}), std::nullopt);
    EXPECT_EQ(testkit::readFile(folder_ / "places.json.unreadable"), "an older one");
    EXPECT_EQ(testkit::readFile(folder_ / "places.json.unreadable 2"), "not json");
    EXPECT_EQ(testkit::namesIn(folder_.path()),
              (std::vector<std::string>{".places.json.lock", "places.json",
                                        "places.json.unreadable", "places.json.unreadable 2"}));
}

TEST_F(PlaceStoreTest, AFileThatCannotBeOpenedIsLeftAsItIs) {
    // Permission bits do not stop root, so taking them away would not make the read fail there.
    if (::geteuid() == 0) {
        // Root reads any file; a folder in its place cannot be read by anyone.
        fs::create_directories(folder_ / "places.json");
    } else {
        testkit::writeFile(folder_ / "places.json", fileText({camp()}));
        ::chmod((folder_ / "places.json").c_str(), 0);
    }
    const PlaceStore store(folder_.path());
    EXPECT_TRUE(store.all().empty());
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("places: " + (folder_ / "places.json").string() +
                                     " could not be read: "));
    EXPECT_TRUE(lines[0].ends_with("; no places shown, the file is left as it is"));
    // Nothing could be read, so there is nothing to copy, and reading the list must not move the
    // file either.
    EXPECT_FALSE(fs::exists(folder_ / "places.json.unreadable"));
}

TEST_F(PlaceStoreTest, APipeNamedPlacesJsonIsNotWaitedOn) {
    // Opening a pipe for reading normally blocks until a writer appears, and here none ever does.
    // A store that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((folder_ / "places.json").c_str(), 0600), 0);
    const PlaceStore store(folder_.path());
    EXPECT_TRUE(store.all().empty());
    EXPECT_EQ(logged(), std::vector<std::string>{"places: " + (folder_ / "places.json").string() +
                                                 " could not be read: not a regular file; no "
                                                 "places shown, the file is left as it is"});
    // The pipe cannot be copied like a file, so the save renames it and writes a regular file in
    // its place.
    EXPECT_EQ(store.save({camp()}), std::nullopt);
    EXPECT_TRUE(fs::is_fifo(folder_ / "places.json.unreadable")) << "moved aside, not read";
    EXPECT_EQ(store.all().size(), 1u);
}

TEST_F(PlaceStoreTest, AFolderThatCannotBeMadeFailsTheSave) {
    // A regular file stands where a parent folder is needed, so creating the folder fails, even
    // for root.
    testkit::writeFile(folder_ / "taken", "a file");
    const auto failed = PlaceStore(folder_ / "taken/Pathwright").save({camp()});
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with((folder_ / "taken/Pathwright").string() + ": ")) << *failed;
    // The failure reaches the caller only as the returned text, which starts with the folder's
    // path; no log line repeats it.
    EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace pathwright::core::places
