// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/app_folders.h"
#include "testkit/xdg_home.h"

namespace pathwright::kit {
namespace {

using testkit::XdgHome;
namespace fs = std::filesystem;

// Exercises a settings store that keeps typed values as one JSON object in a file, mostly by
// writing through one Settings and reading through a new one or from the raw text. The fixture
// gives each test its own XDG folders, so the files never meet. The store looks at the file again
// before it answers or changes a key, and a write puts a new file in place of the old one. Content
// that is no JSON object is moved to an ".unreadable" name, after which the store starts empty and
// can be written again.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the folder first, because tests call this before a Settings has written anything. The
// stream is a temporary that closes at the end of its statement, so the text is on disk when the
// function returns.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public ::testing::Test {
  protected:
    XdgHome home;
    // Must stay below home: members initialise in order, and the config folder depends on the
    // variables that home sets.
    fs::path file = AppFolders::config() / "com.pathwright.mac.json";
};

TEST_F(SettingsTest, TypedValuesSurviveANewReaderAndWrongTypesCountAsUnset) {
    // The odd nanoseconds make the comparison below fail if the stored form kept only seconds,
    // milliseconds or microseconds.
    SystemTime when =
        SystemTime(std::chrono::seconds(1700000000)) + std::chrono::nanoseconds(123456789);
    {
        Settings settings(file);
        EXPECT_TRUE(settings.set("panelWidth", 340));
        EXPECT_TRUE(settings.set("spacingKm", 2.5));
        EXPECT_TRUE(settings.set("graphOpen", true));
        EXPECT_TRUE(settings.set("planMap", std::string("Europe.gmap")));
        EXPECT_TRUE(
            settings.set("hiddenPlaceCategories", std::vector<std::string>{"fuel", "food"}));
        EXPECT_TRUE(settings.set("crashReportsSeenUntil", when));
        EXPECT_TRUE(settings.set("lastGPSSeen", nlohmann::json{{"model", "Garmin Zumo"}}));
    }
    // A second object on the same path can only know what the first one wrote to the file.
    Settings again(file);
    EXPECT_EQ(again.value<int>("panelWidth"), 340);
    EXPECT_EQ(again.value<double>("spacingKm"), 2.5);
    // A whole number may be read as a double, but 2.5 is not cut down to an int: that read further
    // down counts as unset.
    EXPECT_EQ(again.value<double>("panelWidth"), 340.0);
    EXPECT_EQ(again.value<bool>("graphOpen"), true);
    EXPECT_EQ(again.value<std::string>("planMap"), "Europe.gmap");
    EXPECT_EQ(again.value<std::vector<std::string>>("hiddenPlaceCategories"),
              (std::vector<std::string>{"fuel", "food"}));
    EXPECT_EQ(again.value<SystemTime>("crashReportsSeenUntil"), when);
    EXPECT_EQ(again.value<nlohmann::json>("lastGPSSeen").value()["model"], "Garmin Zumo");

    EXPECT_EQ(again.value<bool>("panelWidth"), std::nullopt);
    EXPECT_EQ(again.value<int>("spacingKm"), std::nullopt);
    EXPECT_EQ(again.value<std::string>("graphOpen"), std::nullopt);
    EXPECT_EQ(again.value<SystemTime>("planMap"), std::nullopt);
    EXPECT_EQ(again.value<std::vector<std::string>>("planMap"), std::nullopt);
    EXPECT_EQ(again.value<int>("missing", 7), 7);
}

TEST_F(SettingsTest, WholeNumbersOutsideTheAskedTypeCountAsUnset) {
    // 5000000000 is above the 32-bit limit of 2147483647 but fits 64 bits. The last number is 2^64
    // - 1, too big for a signed 64-bit type and just right for an unsigned one. Nothing wraps: -1
    // asked for as unsigned is unset, not 4294967295.
    writeText(file, R"({"big": 5000000000, "negative": -1, "huge": 18446744073709551615})");
    Settings settings(file);
    EXPECT_EQ(settings.value<int>("big"), std::nullopt);
    EXPECT_EQ(settings.value<std::int64_t>("big"), 5000000000);
    EXPECT_EQ(settings.value<unsigned>("negative"), std::nullopt);
    EXPECT_EQ(settings.value<std::int64_t>("huge"), std::nullopt);
    EXPECT_EQ(settings.value<std::uint64_t>("huge"), UINT64_MAX);
}

TEST_F(SettingsTest, WritingLeavesOneFileAndNoTemporaries) {
    Settings settings(file);
    ASSERT_TRUE(settings.set("a", 1));
    ASSERT_TRUE(settings.set("b", 2));
    ASSERT_TRUE(settings.remove("a"));
    EXPECT_EQ(nlohmann::json::parse(readFile(file)), (nlohmann::json{{"b", 2}}));
    int entries = 0;
    // A temporary left behind by any of the three writes would show up here as a second entry.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        ++entries;
        EXPECT_EQ(entry.path(), file);
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, AnUnreadableFileIsSetAsideAndTheDefaultsComeBack) {
    struct Case {
        const char* what;
        std::string text;
    };
    // A cut-off object fails to parse, an array parses but has no keys, and an empty file holds no
    // JSON value; all three must end the same way.
    const Case cases[] = {
        {"not JSON", "{\"panelWidth\": 3"},
        {"JSON but no object", "[1, 2, 3]"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own folders, since an ".unreadable" file left by the case before
        // would push the next one to another name. The path is worked out after this line so that
        // it lies in the new folders.
        XdgHome fresh;
        fs::path path = AppFolders::config() / "com.pathwright.mac.json";
        writeText(path, c.text);
        Settings settings(path);
        EXPECT_EQ(settings.value<int>("panelWidth", 300), 300);
        EXPECT_EQ(readFile(fs::path(path.string() + ".unreadable")), c.text);
        ASSERT_TRUE(settings.lastProblem().has_value());
        EXPECT_NE(settings.lastProblem()->find(".unreadable"), std::string::npos);
        // Moving the damaged file away frees its name, so the store can write a new file there.
        EXPECT_TRUE(settings.set("panelWidth", 320));
        EXPECT_EQ(Settings(path).value<int>("panelWidth"), 320);
    }
}

TEST_F(SettingsTest, ASecondUnreadableFileNeverReplacesTheFirst) {
    writeText(file, "first damage");
    EXPECT_FALSE(Settings(file).contains("x"));
    writeText(file, "second damage");
    EXPECT_FALSE(Settings(file).contains("x"));
    EXPECT_EQ(readFile(file.string() + ".unreadable"), "first damage");
    // With ".unreadable" already taken, the next file gets " 2" added to that name, and the
    // earlier damage is kept.
    EXPECT_EQ(readFile(file.string() + ".unreadable 2"), "second damage");
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsSetAsideToo) {
    // A folder under the file's name cannot be read as text. It is renamed whole, with what is
    // inside it, and the name is free for the write below.
    fs::create_directories(file / "inside");
    Settings settings(file);
    EXPECT_FALSE(settings.contains("x"));
    EXPECT_TRUE(fs::is_directory(file.string() + ".unreadable/inside"));
    EXPECT_TRUE(settings.set("x", 1));
    EXPECT_EQ(Settings(file).value<int>("x"), 1);
}

TEST_F(SettingsTest, AnUnchangedValueLeavesTheFileAloneAndAChangedOneIsWritten) {
    Settings settings(file);
    ASSERT_TRUE(settings.set("list", std::vector<std::string>{"a", "b"}));
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Setting an equal value still reports success, though nothing is written.
    ASSERT_TRUE(settings.set("list", std::vector<std::string>{"a", "b"}));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Each write is a new file renamed over the old one.
    EXPECT_EQ(after.st_ino, before.st_ino);

    ASSERT_TRUE(settings.set("list", std::vector<std::string>{"a"}));
    EXPECT_EQ(Settings(file).value<std::vector<std::string>>("list"),
              (std::vector<std::string>{"a"}));
    // Another program's change of the same key is seen before comparing.
    writeText(file, R"({"list": ["z"]})");
    // This store last wrote ["a"] itself. Comparing with that memory would skip the write and
    // leave ["z"] in the file.
    ASSERT_TRUE(settings.set("list", std::vector<std::string>{"a"}));
    EXPECT_EQ(Settings(file).value<std::vector<std::string>>("list"),
              (std::vector<std::string>{"a"}));
}

TEST_F(SettingsTest, AChangeByAnotherProgramIsReadAndKept) {
    Settings settings(file);
    ASSERT_TRUE(settings.set("ours", 1));
    writeText(file, R"({"ours": 1, "theirs": 2})");
    EXPECT_EQ(settings.value<int>("theirs"), 2);
    // The write starts from the file's present content, so "theirs" is carried over although this
    // object never set it.
    ASSERT_TRUE(settings.set("ours", 3));
    EXPECT_EQ(Settings(file).value<int>("theirs"), 2);
}

TEST_F(SettingsTest, SharedFollowsTheConfigVariable) {
    Settings& first = Settings::shared();
    EXPECT_EQ(first.file(), home.root() / "config/pathwright/com.pathwright.mac.json");
    ASSERT_TRUE(first.set("where", std::string("first")));
    {
        // Points the config variable elsewhere until the block ends. The first shared object has
        // to stay alive meanwhile, because the same address is expected again afterwards.
        XdgHome other;
        Settings& second = Settings::shared();
        EXPECT_NE(&first, &second);
        EXPECT_FALSE(second.contains("where"));
    }
    EXPECT_EQ(&Settings::shared(), &first);
    EXPECT_EQ(Settings::shared().value<std::string>("where"), "first");
}

TEST_F(SettingsTest, ThreadsSettingAtOnceLoseNothing) {
    Settings settings(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&settings, t] {
            // Keys do not collide: thread 0 writes key0 to key24 and thread 3 key300 to key324, so
            // 4 × 25 gives 100. Each set rewrites the whole file, so unguarded threads would drop
            // one another's keys.
            for (int i = 0; i < 25; ++i) settings.set("key" + std::to_string(t * 100 + i), i);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Settings(file).keys().size(), 100u);
}

}  // namespace
}  // namespace pathwright::kit
