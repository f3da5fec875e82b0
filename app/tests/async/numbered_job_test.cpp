// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/numbered_job.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../state/manual_timers.h"

namespace pathwright::app {
namespace {

using test::ManualTimers;

// Checks how a numbered job turns progress into status texts, using small scripts and a clock
// moved by hand. Each script starts and ends jobs, reports fractions and lets time pass, and the
// texts passed to the callback are compared as a whole list. The second test covers the numbers
// themselves: which job is current and which number may end it. No real time passes, so the tenth
// of a second between texts is exact.
TEST(NumberedJob, ShowsOnlyTheRunningJobsStepsTenASecond) {
    // A script of what happens to the jobs, one word a step: "start" (the n-th start is job n),
    // "step n fraction", "end n", "wait ms".
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> shown;
    };
    // In the burst case 10% shows at once, 20% and 30% are replaced while they wait, and 40% shows
    // once 100 ms have passed. In the last case 1.5 is held to 100%, -0.2 to 0%, and 0.999 is cut
    // to 99%, not rounded to 100%.
    const Case cases[] = {
        {"a step shows at once", "start step 1 0.25", {"25%"}},
        {"steps after the end are dropped",
         "start step 1 0.1 end 1 wait 200 step 1 0.5 wait 200",
         {"10%"}},
        {"the end drops a waiting step", "start step 1 0.1 step 1 0.2 end 1 wait 200", {"10%"}},
        {"a newer job drops the older's steps", "start start step 1 0.3 step 2 0.4", {"40%"}},
        {"a newer job drops the older's waiting step",
         "start step 1 0.1 step 1 0.2 start wait 200",
         {"10%"}},
        {"a newer job shows its first step at once",
         "start step 1 0.1 start step 2 0.2",
         {"10%", "20%"}},
        {"ending an older job leaves the newer running", "start start end 1 step 2 0.5", {"50%"}},
        {"ten a second, the last of a burst kept",
         "start step 1 0.1 step 1 0.2 step 1 0.3 step 1 0.4 wait 99 wait 1",
         {"10%", "40%"}},
        {"a step after a tenth shows at once",
         "start step 1 0.1 wait 100 step 1 0.2",
         {"10%", "20%"}},
        {"a burst after the waiting step waits again",
         "start step 1 0.1 step 1 0.2 wait 100 step 1 0.3 wait 100",
         {"10%", "20%", "30%"}},
        {"fractions are held to 0..1 and cut down",
         "start step 1 1.5 wait 100 step 1 -0.2 wait 100 "
         "step 1 0.999",
         {"100%", "0%", "99%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own clock and job, so no waiting step carries over to the next one.
        ManualTimers timers(ManualTimers::Time(std::chrono::hours(1000)));
        std::vector<std::string> shown;
        NumberedJob job(
            timers, [&] { return timers.now(); },
            [&](std::string text) { shown.push_back(std::move(text)); });
        // Keeps the number of every start, ended jobs included, so a script can still report a
        // step for an old one. Scripts count from 1, hence the n - 1 below.
        std::vector<std::uint64_t> numbers;
        std::istringstream words(c.script);
        for (std::string word; words >> word;) {
            if (word == "start") {
                numbers.push_back(job.start());
                EXPECT_EQ(job.current(), numbers.back());
            } else if (word == "step") {
                std::size_t n = 0;
                double fraction = 0;
                words >> n >> fraction;
                job.progress(numbers.at(n - 1), "Packing the map", fraction);
            } else if (word == "end") {
                std::size_t n = 0;
                words >> n;
                job.end(numbers.at(n - 1));
            } else if (word == "wait") {
                long ms = 0;
                words >> ms;
                timers.advance(std::chrono::milliseconds(ms));
            } else {
                // A misspelt word fails the test and leaves it, instead of being skipped
                // unnoticed.
                FAIL() << "no such word: " << word;
            }
        }
        std::vector<std::string> expected;
        for (const auto& percent : c.shown) expected.push_back("Packing the map \u00b7 " + percent);
        EXPECT_EQ(shown, expected);
    }
}

TEST(NumberedJob, EachStartHasANewNumberAndEndsOnlyItsOwn) {
    ManualTimers timers(ManualTimers::Time(std::chrono::hours(1000)));
    NumberedJob job(
        timers, [&] { return timers.now(); }, [](std::string) {});
    EXPECT_EQ(job.current(), std::nullopt);
    const auto first = job.start();
    const auto second = job.start();
    EXPECT_NE(first, second);
    // Ending a replaced job reports false and leaves the current one alone.
    EXPECT_FALSE(job.end(first));
    EXPECT_EQ(job.current(), second);
    EXPECT_TRUE(job.end(second));
    EXPECT_EQ(job.current(), std::nullopt);
    // A number ends its job once; the same call again finds nothing running.
    EXPECT_FALSE(job.end(second));
    // The number just ended is not handed out again, so late steps of that job cannot pass for the
    // new one's.
    EXPECT_NE(job.start(), second);
}

}  // namespace
}  // namespace pathwright::app
