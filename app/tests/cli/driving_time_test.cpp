// SPDX-License-Identifier: GPL-3.0-or-later
// --route gives a leg's time rounded to the minute, as the window's planner shows it.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"
#include "trip/trip_words.h"

namespace pathwright::app {
namespace {

TEST(DrivingTime, RoundsToTheMinuteAsTheWindowDoes) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 h 00"},      {29.9, "0 h 00"}, {30, "0 h 01"},     {2309.9, "0 h 38"},
        {2310, "0 h 39"},   {2332, "0 h 39"}, {3569, "0 h 59"},   {3570, "1 h 00"},
        {3629.9, "1 h 00"}, {3630, "1 h 01"}, {93599, "26 h 00"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(CLI::drivingTime(seconds), text);
        // The window's day and leg captions take the same words.
        EXPECT_EQ(CLI::drivingTime(seconds), kit::TripWords::hours(seconds));
    }
}

}  // namespace
}  // namespace pathwright::app
