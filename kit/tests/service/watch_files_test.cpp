// SPDX-License-Identifier: GPL-3.0-or-later
// Courses and activities of a watch through the core: what a file that cannot be made answers.
#include "service/watch_files.h"

#include <gtest/gtest.h>

namespace pathwright::kit {
namespace {

// Checks the two ways watch files fail: making a course from too few points and reading bytes that
// are no FIT. Each failure carries the name of the core command that refused and a sentence, so a
// caller can say what went wrong.
TEST(WatchFilesFailures, ACourseThatCannotBeMadeSaysWhy) {
    // Two equal points in a row count as one, so the third row fails just like a single point.
    const struct {
        std::string name;
        std::vector<Coordinate> line;
        std::string sentence;
    } cases[] = {
        {"a course of one point", {{47.0, 8.0}}, "the course has fewer than 2 points"},
        {"no points", {}, "the course has fewer than 2 points"},
        {"one place twice", {{47.0, 8.0}, {47.0, 8.0}}, "the course has fewer than 2 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = WatchFiles::course("Loop", c.line);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().command, "fit.course");
        EXPECT_EQ(made.error().sentence(), c.sentence);
    }
}

TEST(WatchFilesFailures, BytesThatAreNoFITAreAFailureNotANothing) {
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'f', 'i', 't'};
    const auto course = WatchFiles::courseGPX(junk);
    ASSERT_FALSE(course);
    EXPECT_EQ(course.error().command, "fit.courseGPX");
    EXPECT_FALSE(course.error().sentence().empty());
    const auto activity = WatchFiles::activityGPX(junk, "Watch");
    // Activities must fail as courses do, and not pass as a recording without a track.
    ASSERT_FALSE(activity);
    EXPECT_EQ(activity.error().command, "fit.activity");
}

}  // namespace
}  // namespace pathwright::kit
