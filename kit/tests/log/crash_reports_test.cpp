// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_reports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "log_fixture.h"
#include "support/app_folders.h"
#include "support/settings.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Places made-up report files in the diagnostic reports folder and checks what
// CrashReports::logNew writes to the log. The age of a report is its modification time, which put
// and putText set, and not the date in its name. Between calls the setting crashReportsSeenUntil
// carries the date up to which reports were handled, and stored() reads it. The tests cover the
// choice of reports, their order, unusable files and that remembered date.
class CrashReportsTest : public testing::LogTest {
  protected:
    fs::path folder = AppFolders::diagnosticReports();
    // Taken before any report is written, so it serves as a fixed point to compare the stored date
    // with.
    SystemTime now = std::chrono::system_clock::now();

    // A report whose summary is its version, dated `age` ago.
    fs::path put(const fs::path& name, hours age, const std::string& version = "1.0") {
        // A report is one line of JSON as the header and then the body. The empty body adds
        // nothing, so the summary is just "version 1.0".
        return putText(name, age, "{\"app_version\":\"" + version + "\"}\n{}");
    }
    // Takes the raw text, so a test can also write a report that breaks the form.
    fs::path putText(const fs::path& name, hours age, const std::string& text) {
        fs::path path = folder / name;
        // Makes the subfolder for names such as "Retired/Pathwright-c.ips" as well.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        // The stream above is a temporary that is closed at the end of its statement. Setting the
        // time while it was still open could be undone by the final write.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    static std::optional<SystemTime> stored() {
        return Settings::shared().value<SystemTime>("crashReportsSeenUntil");
    }
};

TEST_F(CrashReportsTest, NoFolderLogsAndStoresNothing) {
    // The fixture works out the folder's path but does not create it, so this is the state of a
    // machine with no report at all.
    CrashReports::logNew();
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CrashReportsTest, ANewReportIsSummarisedOnce) {
    put("Pathwright-2025-03-14-092653.ips", hours(1), "2.0");
    CrashReports::logNew();
    EXPECT_THAT(entries(), ElementsAre("ERROR the app crashed before this launch: version 2.0"));
    ASSERT_TRUE(stored().has_value());
    // What is stored is the report's own time, an hour ago, and not the time of the search. A
    // report dated between the two would still be found later.
    EXPECT_LT(*stored(), now);
    CrashReports::logNew();
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(CrashReportsTest, TheNewestThreeAreSummarisedOldestFirst) {
    // Five files count, aged 50 to 10 hours. The newest three, c, d and e, are summarised oldest
    // first, and a and b appear just as a number. The one in "Retired" counts like the others.
    put("Pathwright-a.ips", hours(50), "1");
    put("Pathwright-b.ips", hours(40), "2");
    put("Retired/Pathwright-c.ips", hours(30), "3");
    put("Pathwright-d.ips", hours(20), "4");
    fs::path newest = put("Pathwright-e.ips", hours(10), "5");
    // These two are newer than all the rest, so they would push others out of the newest three if
    // the name's start or the extension were not checked.
    put("Other-f.ips", hours(5), "other program");
    put("Pathwright-g.crash", hours(5), "other extension");
    CrashReports::logNew();
    EXPECT_THAT(entries(), ElementsAre("ERROR the app crashed before this launch: version 3",
                                       "ERROR the app crashed before this launch: version 4",
                                       "ERROR the app crashed before this launch: version 5",
                                       "(and 2 more crash reports before those)"));
    // File times and system times may count from different epochs, so the time is moved across by
    // way of both clocks' present. The two present times are read a moment apart, hence the
    // tolerance of a second below.
    auto newestTime = SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        fs::last_write_time(newest).time_since_epoch() -
        fs::file_time_type::clock::now().time_since_epoch() +
        std::chrono::system_clock::now().time_since_epoch()));
    ASSERT_TRUE(stored().has_value());
    EXPECT_LT(std::chrono::abs(*stored() - newestTime), std::chrono::seconds(1));

    // One hour old is later than the remembered ten hours, so this report is new while the five
    // before it stay handled.
    put("Pathwright-h.ips", hours(1), "6");
    CrashReports::logNew();
    EXPECT_EQ(entries().back(), "ERROR the app crashed before this launch: version 6");
}

TEST_F(CrashReportsTest, ReportsThatCannotBeUsedAreNamedAndTheDateStillMoves) {
    // A header without a body line can be read but not summarised, which gives a different message
    // from a failed read.
    putText("Pathwright-one-line.ips", hours(3), "{\"app_version\":\"1.0\"}");
    // The byte ff can never occur in UTF-8, so this file is refused as text before its form
    // matters.
    putText("Pathwright-bad-text.ips", hours(2), "{}\n{\"x\":\"\xff\"}");
    // A folder with a report's name passes the name check and then fails to read. The reason comes
    // from the system, so the test compares the start of the line.
    fs::create_directories(folder / "Pathwright-folder.ips");
    // Creating the folder gave it the present time; one hour makes it the last of the three in the
    // expected order.
    fs::last_write_time(folder / "Pathwright-folder.ips",
                        fs::file_time_type::clock::now() - hours(1));
    CrashReports::logNew();
    EXPECT_THAT(entries(),
                ElementsAre("ERROR the app crashed before this launch; its report "
                            "Pathwright-one-line.ips is not in the "
                            "form expected, so it is not summarised",
                            "ERROR the app crashed before this launch, but its report "
                            "Pathwright-bad-text.ips could not "
                            "be read: it is not UTF-8 text",
                            ::testing::StartsWith(
                                "ERROR the app crashed before this launch, but its report "
                                "Pathwright-folder.ips could not be read: ")));
    // Unusable reports move the date on as well, otherwise the same complaints would come back at
    // each start.
    EXPECT_TRUE(stored().has_value());
}

TEST_F(CrashReportsTest, WithNothingRememberedTheLastFourteenDaysCount) {
    // The two ages lie one day to either side of the 14-day limit.
    put("Pathwright-old.ips", hours(15 * 24), "old");
    put("Pathwright-recent.ips", hours(13 * 24), "recent");
    CrashReports::logNew();
    EXPECT_THAT(entries(), ElementsAre("ERROR the app crashed before this launch: version recent"));
}

TEST_F(CrashReportsTest, ARememberedDateHolds) {
    // A stored date replaces the 14-day limit and is not combined with it: the report is 30 days
    // old, yet later than the date 100 days ago.
    Settings::shared().set("crashReportsSeenUntil", now - hours(100 * 24));
    put("Pathwright-old.ips", hours(30 * 24), "a month ago");
    CrashReports::logNew();
    EXPECT_THAT(entries(),
                ElementsAre("ERROR the app crashed before this launch: version a month ago"));
}

TEST_F(CrashReportsTest, AFolderThatCannotBeListedIsNamedAndTheOtherIsStillSearched) {
    fs::create_directories(folder);
    // A plain file in place of the subfolder makes listing it fail, while the folder above can
    // still be listed.
    std::ofstream(folder / "Retired") << "a file where the folder should be";
    put("Pathwright-x.ips", hours(1), "7");
    CrashReports::logNew();
    EXPECT_THAT(entries(), ElementsAre("ERROR could not look for crash reports in " +
                                           (folder / "Retired").string() + ": Not a directory",
                                       "ERROR the app crashed before this launch: version 7"));
}

}  // namespace
}  // namespace pathwright::kit
