// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/course.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fit/crc.h"
#include "fit/messages.h"
#include "fit/reader_gpx.h"
#include "fit_fixture.h"

namespace pathwright::core::fit {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Checks the FIT course writer by decoding its bytes and looking at single fields by message and
// field number. courseOf builds a file with fixed settings, decoded turns it into a list of
// messages, and all and field pick values out of that list. Expected numbers are in the file's own
// units, such as seconds since the FIT epoch, centimetres and semicircles. Other tests look at the
// raw bytes, send the course back through the GPX reader, or check the file name made from a
// course name.
constexpr std::int64_t kFitEpoch = 631065600;
// The FIT epoch plus 1000000000 seconds and a half, so times in the file should read exactly kS:
// the epoch is subtracted and the half second is cut, not rounded up.
const model::Instant kStart{kFitEpoch + 1000000000, 500000000};
constexpr std::int64_t kS = 1000000000;
// The degrees of latitude that span one kilometre. Half the diameter is a radius of 6371.0088 km,
// which makes about 111.195 km per degree and so about 0.0089932 degrees per kilometre.
const double kOneKmOfLatitude = 1.0 / (12742.0176 / 2 * 3.141592653589793 / 180);

// For courses that are expected to succeed. A refusal is recorded as a failure and gives empty
// bytes, so the caller can still run on.
Bytes courseOf(const std::vector<model::Coordinate>& points, std::string_view name = "Loop",
               std::optional<std::vector<double>> heights = std::nullopt,
               model::Instant start = kStart) {
    auto file = course(name, points, heights, 0, start, 10);
    EXPECT_TRUE(file);
    return file.value_or(Bytes{});
}

using testing::decoded;

// The pointers lead into list and keep its order, so the list has to outlive them. That is why the
// tests hold the decoded list in a variable.
std::vector<const Message*> all(const std::vector<Message>& list, std::uint16_t global) {
    std::vector<const Message*> out;
    for (const auto& m : list) {
        if (m.global == global) out.push_back(&m);
    }
    return out;
}

// A missing field is recorded as a failure and gives -1. The number is printed as an int because a
// std::uint8_t would be streamed as a character.
std::int64_t field(const Message* m, std::uint8_t number) {
    auto v = wholeNumber(*m, number);
    EXPECT_TRUE(v) << "field " << int(number);
    return v.value_or(-1);
}

// One kilometre at 10 km/h takes a tenth of an hour, so the last record is 360 s after the first.
// The lap holds that as 360000 milliseconds and the distance as 100000 centimetres, where a
// difference of 1 is allowed for rounding. The lap's own timestamp is its end, and its start has a
// separate field.
TEST(FitCourse, TwoPointsAKilometreApartAtTenKilometresAnHour) {
    const auto list = decoded(courseOf({{45, 7}, {45 + kOneKmOfLatitude, 7}}));
    ASSERT_EQ(list.size(), 7u) << "file id, course, lap, start, 2 records, stop";
    const Message* id = firstMessage(list, 0);
    EXPECT_EQ(field(id, 0), 6);
    EXPECT_EQ(field(id, 1), 255);
    EXPECT_EQ(field(id, 4), kS);
    const auto records = all(list, 20);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(field(records[0], 253), kS);
    EXPECT_EQ(field(records[1], 253), kS + 360);
    EXPECT_EQ(field(records[0], 5), 0);
    EXPECT_NEAR(static_cast<double>(field(records[1], 5)), 100000, 1);
    EXPECT_EQ(records[0]->field(2), nullptr) << "no heights, no altitude";
    const Message* lap = firstMessage(list, 19);
    EXPECT_EQ(field(lap, 253), kS + 360);
    EXPECT_EQ(field(lap, 2), kS);
    EXPECT_EQ(field(lap, 7), 360000);
    EXPECT_EQ(field(lap, 8), 360000);
    EXPECT_NEAR(static_cast<double>(field(lap, 9)), 100000, 1);
    EXPECT_EQ(field(lap, 3), semicircles(45));
    EXPECT_EQ(field(lap, 5), semicircles(45 + kOneKmOfLatitude));
    // The start event shares its time with the first record and the stop event with the last, so
    // the two enclose the whole ride.
    const auto events = all(list, 21);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(field(events[0], 253), kS);
    EXPECT_EQ(field(events[0], 0), 0) << "timer";
    EXPECT_EQ(field(events[0], 1), 0) << "start";
    EXPECT_EQ(field(events[1], 253), kS + 360);
    EXPECT_EQ(field(events[1], 1), 9);
}

TEST(FitCourse, FewerThanTwoPointsGiveNoFile) {
    // Calls course directly, since courseOf would count the refusal as a failure.
    EXPECT_FALSE(course("x", {}, std::nullopt, 0, kStart, 10));
    EXPECT_FALSE(course("x", {{1, 2}}, std::nullopt, 0, kStart, 10));
}

TEST(FitCourse, HeaderAndChecksums) {
    const Bytes file = courseOf({{45, 7}, {45.1, 7.1}, {45.2, 7}});
    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(file[0], 14);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), ".FIT");
    // Little-endian. The top byte is widened before the shift because a value of 128 or more,
    // moved up by 24 bits, would not fit a signed int.
    const std::uint32_t dataSize =
        file[4] | (file[5] << 8) | (file[6] << 16) | (std::uint32_t{file[7]} << 24);
    // The size leaves out the 14 bytes of header and the 2 bytes of checksum at the end, 16
    // together.
    EXPECT_EQ(dataSize, file.size() - 16);
    // A checksum run over data followed by its own stored value comes out as 0, so nothing has to
    // be picked apart. The header's covers 12 bytes and is stored in the next 2.
    EXPECT_EQ(crc16({file.data(), 14}), 0) << "header CRC";
    EXPECT_EQ(crc16(file), 0) << "file CRC";
}

TEST(FitCourse, NamesAreCutAtWholeCharactersWithin31Bytes) {
    struct Case {
        std::string name;
        std::string kept;
    };
    std::string twoByte;
    // Sixteen characters of two bytes make 32 bytes. A cut at 31 would split the last one, so 15
    // characters, or 30 bytes, should remain.
    for (int i = 0; i < 16; ++i) twoByte += "\xC3\xA9";
    const std::vector<Case> cases = {
        {std::string(40, 'a'), std::string(31, 'a')},
        {twoByte, twoByte.substr(0, 30)},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = courseOf({{1, 1}, {1, 2}}, c.name);
        // the course definition's name field size, found after the file id message
        const auto list = decoded(file);
        const Message* courseMessage = firstMessage(list, 31);
        ASSERT_NE(courseMessage, nullptr);
        const Value* name = courseMessage->field(5);
        // An empty name still takes up a field of one byte, the closing zero, but it reads back as
        // no value.
        if (c.kept.empty()) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::get<std::string>(*name), c.kept);
        }
        // header 14, file id definition 6 + 12 and data 1 + 9, then the course definition's fields
        EXPECT_EQ(file[14 + 18 + 10 + 6 + 1], c.kept.size() + 1) << "the field size";
    }
}

// A semicircle is 180 degrees divided by 2^31, so 90 degrees is 2^30. 180 degrees would be 2^31,
// one more than a signed 32-bit number holds, and is pulled down to two below that. -180 stops at
// -2147483647, and a value that is not a number becomes 0.
TEST(FitCourse, ValuesAreClamped) {
    EXPECT_EQ(semicircles(90), 1073741824);
    EXPECT_EQ(semicircles(180), 2147483646) << "2147483647 would read as no position";
    EXPECT_EQ(semicircles(-180), -2147483647);
    EXPECT_EQ(semicircles(std::nan("")), 0);

    const auto early =
        decoded(courseOf({{1, 1}, {1, 1.01}}, "x", std::nullopt, model::Instant{315532800, 0}));
    EXPECT_EQ(field(firstMessage(early, 0), 4), 0) << "1980 is before FIT time began";
    EXPECT_EQ(field(firstMessage(early, 19), 2), 0);
    EXPECT_EQ(field(firstMessage(early, 21), 253), 0);
    // Shows that the start is clamped before the riding time is added. About 1.1 km at 10 km/h
    // takes some 400 s; added to 1980 first, it would still be clamped to 0.
    EXPECT_GT(field(all(early, 20)[1], 253), 0);

    const auto late = decoded(
        courseOf({{1, 1}, {1, 1.01}}, "x", std::nullopt, model::Instant{std::int64_t{1} << 40, 0}));
    // One below the largest 32-bit value, which FIT reads as no value.
    EXPECT_EQ(field(firstMessage(late, 0), 4), 0xFFFFFFFE);
}

TEST(FitCourse, HeightsOnlyWithOnePerPoint) {
    struct Case {
        const char* what;
        std::optional<std::vector<double>> heights;
        std::vector<std::int64_t> altitudes;  // empty: no altitude field
    };
    // Altitude is stored as (metres + 500) * 5. Sea level gives 2500, and 12.3 m gives 2561.5,
    // rounded to 2562. -600 m would be negative and becomes 0, while 20000 m would be 102500 and
    // stops at 65534. Two heights for three points cannot be matched up, so all of them are left
    // out.
    const std::vector<Case> cases = {
        {"sea level", std::vector<double>{0, 0, 0}, {2500, 2500, 2500}},
        {"clamped", std::vector<double>{-600, 20000, 12.3}, {0, 65534, 2562}},
        {"wrong length", std::vector<double>{0, 0}, {}},
        {"none", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = courseOf({{1, 1}, {1, 1.01}, {1, 1.02}}, "x", c.heights);
        const auto list = decoded(file);
        const auto records = all(list, 20);
        ASSERT_EQ(records.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            if (c.altitudes.empty()) {
                EXPECT_EQ(records[i]->field(2), nullptr);
            } else {
                // 0 is a valid uint16; only 0xFFFF would be dropped
                EXPECT_EQ(field(records[i], 2), c.altitudes[i]);
            }
        }
    }
}

// One semicircle is about 0.000000084 degrees, fine enough for these coordinates to come back to
// seven decimals. The last longitude is rounded to 2147483647 and clamped one lower, which is why
// it returns as 179.9999998.
TEST(FitCourse, ReadsBackThroughOurReader) {
    const std::vector<model::Coordinate> points = {
        {47.1234567, 8.7654321}, {-33.5, -70.25}, {0, 179.9999999}};
    auto gpx = courseGpx(courseOf(points, "Col & <Pass>"));
    ASSERT_TRUE(gpx.hasValue() && gpx.value());
    const std::string& text = *gpx.value();
    EXPECT_NE(text.find("<name>Col &amp; &lt;Pass&gt;</name>"), std::string::npos);
    EXPECT_NE(text.find("<trkpt lat=\"47.1234567\" lon=\"8.7654321\"/>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<trkpt lat=\"-33.5000000\" lon=\"-70.2500000\"/>"), std::string::npos);
    EXPECT_NE(text.find("<trkpt lat=\"0.0000000\" lon=\"179.9999998\"/>"), std::string::npos)
        << "the far east stays a position: " << text;

    auto unnamed = courseGpx(courseOf(points, ""));
    ASSERT_TRUE(unnamed.hasValue() && unnamed.value());
    EXPECT_NE(unnamed.value()->find("<name>Course</name>"), std::string::npos);
    // A course given to the activity reader is not an error: the call succeeds and holds no text.
    auto asActivity = activityGpx(courseOf(points), "x");
    ASSERT_TRUE(asActivity.hasValue());
    EXPECT_FALSE(asActivity.value());
}

TEST(FitCourseFileName, CleansTrimsAndCuts) {
    struct Case {
        std::string name, file;
    };
    // Forbidden and control characters become "-" first, then blanks are trimmed, wide Unicode
    // ones included, and an empty rest becomes "Course". The cut counts 60 characters, not bytes:
    // the last row keeps the two-byte letter and 59 more, 61 bytes in all, before the extension.
    const std::vector<Case> cases = {
        {"", "Course.fit"},
        {" \t ", "-.fit"},  // the tab becomes "-" before trimming
        {"   ", "Course.fit"},
        {"Alps/Day 1: Col", "Alps-Day 1- Col.fit"},
        {"a\\b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h.fit"},
        {"x\x7F"
         "y\xC2\x85z",
         "x-y-z.fit"},
        {"\xE2\x80\x83 Ride \xE3\x80\x80", "Ride.fit"},
        {std::string(70, 'r'), std::string(60, 'r') + ".fit"},
        {"\xC3\xA9" + std::string(65, 'e'), "\xC3\xA9" + std::string(59, 'e') + ".fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(courseFileName(c.name), c.file);
    }
}

}  // namespace
}  // namespace pathwright::core::fit
