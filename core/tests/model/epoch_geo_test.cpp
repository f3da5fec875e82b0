// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/epoch_seconds.h"
#include "model/geo.h"

namespace pathwright::core::model {
namespace {

// Checks the conversions between fractional epoch seconds and instants made of whole seconds plus
// nanoseconds, and the distances along coordinates. An instant's nanoseconds count forward from
// its whole seconds, so the whole part of a time before 1970 is rounded down. The tests share no
// state; the running sums are checked against distanceKm, which has its own expected values.
TEST(EpochSeconds, SecondsBecomeInstants) {
    struct Case {
        double seconds;
        std::int64_t whole;
        std::uint32_t nanoseconds;
    };
    // -0.5 becomes -1 whole second plus 500000000 nanoseconds. 1.0000000005 gives 1 nanosecond, so
    // half a nanosecond is not cut off, yet 1.9999999999 stays at 999999999 instead of carrying
    // into a second.
    const Case cases[] = {
        {0, 0, 0},
        {86400.25, 86400, 250000000},
        {-0.5, -1, 500000000},
        {-86400.75, -86401, 250000000},
        {1.9999999999, 1, 999999999},
        {1.0000000005, 1, 1},
        // 0001-01-01 and 9999-12-31 23:59:59 lie well inside the range.
        {-62135596800, -62135596800, 0},
        {253402300799, 253402300799, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto instant = epoch_seconds::time(c.seconds);
        ASSERT_TRUE(instant);
        EXPECT_EQ(instant->seconds, c.whole);
        EXPECT_EQ(instant->nanoseconds, c.nanoseconds);
    }
    // Seconds too large for an instant, and values that are not finite, give no instant.
    for (const double none : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(epoch_seconds::time(none)) << none;
    }
}

TEST(EpochSeconds, InstantsBecomeSeconds) {
    EXPECT_EQ(epoch_seconds::seconds({86400, 250000000}), 86400.25);
    EXPECT_EQ(epoch_seconds::seconds({-1, 500000000}), -0.5);
    // The fraction .125 is exact in binary, so the round trip can be compared for equality.
    EXPECT_EQ(epoch_seconds::seconds(*epoch_seconds::time(1700000000.125)), 1700000000.125);
}

TEST(EpochSeconds, UtcTextToTheSecond) {
    EXPECT_EQ(epoch_seconds::utcText({0, 0}), "1970-01-01T00:00:00Z");
    // The nanoseconds are dropped, not rounded: 999999999 of them still print as second 00.
    EXPECT_EQ(epoch_seconds::utcText({1714548600, 999999999}), "2024-05-01T07:30:00Z");
    EXPECT_EQ(epoch_seconds::utcText({-1, 500000000}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(epoch_seconds::utcText({-86400, 0}), "1969-12-31T00:00:00Z");
}

TEST(EpochSeconds, ReadingATimeValue) {
    // The outer value says the read succeeded, the inner one that null holds no time.
    EXPECT_FALSE(*epoch_seconds::deserialize(Json()));
    EXPECT_EQ(epoch_seconds::deserialize(Json(-2))->value().seconds, -2);
    EXPECT_EQ(epoch_seconds::deserialize(Json(5u))->value().seconds, 5);
    // A number out of range reads as no time, whereas a string, below, is a failure.
    EXPECT_FALSE(*epoch_seconds::deserialize(Json(1e300)));
    EXPECT_EQ(epoch_seconds::deserialize(Json("1")).reason(),
              "invalid type: string \"1\", expected f64");
}

TEST(Geo, Distances) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(geo::distanceKm({47.1, 8.2}, {47.1, 8.2}), 0);
    EXPECT_NEAR(geo::distanceKm({0, 0}, {0, 1}), 111.19508, 1e-5);
    EXPECT_NEAR(geo::distanceKm({0, 0}, {0, 180}), 20015.11444, 1e-5);
    // Half the circumference: a quarter turn, asin(1), times the sphere's diameter of 12742.0176
    // km.
    EXPECT_DOUBLE_EQ(geo::distanceKm({0, 0}, {0, 180}), std::asin(1.0) * 12742.0176);
    // A latitude that is not a number yields this same greatest distance, not NaN.
    EXPECT_DOUBLE_EQ(geo::distanceKm({nan, 0}, {0, 0}), std::asin(1.0) * 12742.0176);
}

TEST(Geo, RunningDistanceAndLength) {
    EXPECT_TRUE(geo::cumulativeKm({}).empty());
    EXPECT_EQ(geo::lengthKm({}), 0);
    const std::vector<Coordinate> one{{1, 1}};
    EXPECT_EQ(geo::cumulativeKm(one), std::vector<double>{0});
    EXPECT_EQ(geo::lengthKm(one), 0);
    const std::vector<Coordinate> line{{0, 0}, {0, 1}, {0, 3}};
    const auto running = geo::cumulativeKm(line);
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(running[0], 0);
    EXPECT_EQ(running[1], geo::distanceKm(line[0], line[1]));
    // Exact equality holds only while the sum is built leg by leg in this order.
    EXPECT_EQ(running[2], running[1] + geo::distanceKm(line[1], line[2]));
    EXPECT_EQ(geo::lengthKm(line), running[2]);
}

}  // namespace
}  // namespace pathwright::core::model
