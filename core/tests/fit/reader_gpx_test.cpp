// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/reader_gpx.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>

#include "fit_fixture.h"
#include "logging/logging.h"
#include "testkit/log_capture.h"

namespace pathwright::core::fit {
namespace {

using testing::FitBytes;
using Bytes = std::vector<std::uint8_t>;

// The tests build FIT files message by message and compare what courseGpx(), activity() and
// activityGpx() return with text or values worked out by hand. A test starts a file with its type,
// adds definitions and data in the order the reader meets them, and takes the finished bytes from
// file(). Results come in two layers: an error for bytes that are no FIT file, and an empty
// optional for a readable file of the wrong kind or with too few points. Data messages rely on the
// definition written earlier for their local type, so that order matters. The position constants
// here serve nearly all the tests.
constexpr std::uint32_t kLat = 123456789;   // 10.3480285 degrees
constexpr std::uint32_t kLon = 0xFA1CF588;  // -98765432 semicircles, -8.2784229 degrees

// Local type 0 is global message 0 with the one-byte file type, 4 for an activity and 6 for a
// course. Local type 1 is then defined as global message 20, the record, but no record is written
// yet, so a test can put other messages first.
FitBytes withType(std::uint8_t type) {
    FitBytes f;
    f.define(0, 0, {{0, 1, 0x00}});
    f.data(0, {type});
    f.define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}, {78, 4, 0x86}});
    return f;
}

// A record of local type 1: time, position, altitude and enhanced altitude (0xFF.. is invalid).
FitBytes& record(FitBytes& f, std::uint32_t time, std::uint32_t lat, std::uint32_t lon,
                 std::uint16_t altitude = 0xFFFF, std::uint32_t enhanced = 0xFFFFFFFF) {
    // A FIT data message carries no field numbers or lengths, so these writes must keep the order
    // and widths withType() gave local type 1: 4, 4, 4, 2 and 4 bytes. Returning f lets calls be
    // nested, the inner record being written first.
    f.data(1, {}).le32(time).le32(lat).le32(lon);
    // The low byte goes first: 2600 is 0x0A28 and is written as 0x28, 0x0A.
    f.raw({static_cast<std::uint8_t>(altitude), static_cast<std::uint8_t>(altitude >> 8)});
    return f.le32(enhanced);
}

// An error and an empty result both come back as "(none)", but the error has already failed the
// test through EXPECT_TRUE. A comparison with "(none)" therefore passes cleanly just for a file
// that was read and gave nothing. EXPECT is needed because ASSERT cannot be used in a function
// that returns a value.
std::string gpxOf(const Result<std::optional<std::string>>& got) {
    EXPECT_TRUE(got.hasValue());
    if (!got.hasValue() || !got.value()) return "(none)";
    return *got.value();
}

TEST(FitCourseGpx, WritesTheTrackWithItsNameCleanedAndEscaped) {
    FitBytes f = withType(6);
    f.define(2, 31, {{5, 16, 0x07}});
    // The text is 13 bytes long, so three zeros fill the 16 bytes the definition promises; with
    // fewer, the next message would be read from the wrong place.
    f.data(2, {}).text("Ridge <&>\x01\"x\"").raw({0, 0, 0});
    record(f, 1, kLat, kLon);
    record(f, 2, 0x7FFFFFFF, kLon);  // no latitude: skipped
    record(f, 3, 0, 0);              // the null island is a position in a course
    // 0x40000000 semicircles are exactly 90 degrees, so this latitude is the first value past the
    // pole.
    record(f, 4, 0x40000001, 0);     // beyond 90 degrees: skipped
    EXPECT_EQ(gpxOf(courseGpx(f.file())),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Garmin watch course\" "
              "version=\"1.1\">\n"
              "<trk><name>Ridge &lt;&amp;&gt;&quot;x&quot;</name>\n"
              "<trkseg>\n"
              "<trkpt lat=\"10.3480285\" lon=\"-8.2784229\"/>\n"
              "<trkpt lat=\"0.0000000\" lon=\"0.0000000\"/>\n"
              "</trkseg>\n</trk>\n</gpx>\n");
}

TEST(FitCourseGpx, GivesNothingForOtherFilesAndTooFewPoints) {
    FitBytes unnamed = withType(6);
    // Both records have the same position, and together they still make a track: repeated
    // positions count as two points. Without a course message the name falls back to "Course".
    record(record(unnamed, 1, kLat, kLon), 2, kLat, kLon);
    EXPECT_NE(gpxOf(courseGpx(unnamed.file())).find("<name>Course</name>"), std::string::npos);

    FitBytes onePoint = withType(6);
    record(onePoint, 1, kLat, kLon);
    // This file has two good points, so its type is the one reason left for giving nothing.
    FitBytes activityFile = withType(4);
    record(record(activityFile, 1, kLat, kLon), 2, kLat, kLon);
    FitBytes textType;
    // Here the file type field is a four-byte string, "six" and its closing zero, instead of a
    // number.
    textType.define(0, 0, {{0, 4, 0x07}}).data(0, {}).text("six").raw({0});
    FitBytes noFileId;
    // Local type 1 is defined by hand because withType() would also write the file type this case
    // must lack.
    noFileId.define(1, 20, {{0, 4, 0x85}, {1, 4, 0x85}}).data(1, {}).le32(kLat).le32(kLon);
    noFileId.data(1, {}).le32(kLat).le32(kLon);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    for (const Case& c : std::vector<Case>{{"one point", onePoint.file()},
                                           {"an activity", activityFile.file()},
                                           {"a text type", textType.file()},
                                           {"no file id", noFileId.file()}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gpxOf(courseGpx(c.bytes)), "(none)");
    }
    // Three bytes that are no FIT file give an error, not the empty result of the cases above.
    auto failed = courseGpx(Bytes{1, 2, 3});
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().text(), "not a FIT file");
}

TEST(FitActivity, PointsTakeHeightsAndTimesAndSkipTheNullIsland) {
    FitBytes f = withType(4);
    record(f, 1000000000, kLat, kLon, 2600, 3000);
    // Unlike in a course, the position 0, 0 is dropped from an activity, which is why four records
    // give three points.
    record(f, 1000000001, 0, 0, 2600);
    record(f, 0xFFFFFFFF, kLat, kLon, 2600);
    record(f, 1000000005, kLat, kLon);
    auto got = activity(f.file());
    ASSERT_TRUE(got.hasValue());
    ASSERT_TRUE(got.value());
    const Activity& a = *got.value();
    ASSERT_EQ(a.points.size(), 3u);
    // Heights are stored as fifths of a metre above -500: 3000 / 5 - 500 = 100, while the plain
    // altitude of 2600 would give 20, as the next point shows.
    EXPECT_EQ(a.points[0].heightMetres, 100.0) << "enhanced altitude wins";
    EXPECT_EQ(a.points[1].heightMetres, 20.0);
    EXPECT_EQ(a.points[1].time, std::nullopt);
    EXPECT_EQ(a.points[2].heightMetres, std::nullopt);
    ASSERT_TRUE(a.start);
    // FIT seconds count from the end of 1989, and 631065600 is the distance from the Unix epoch.
    // With no session message the start is taken from the first point.
    EXPECT_EQ(a.start->time_since_epoch().count(), 1000000000 + 631065600)
        << "the first point's time";
    EXPECT_EQ(a.name, "Activity");
}

TEST(FitActivity, NameAndSportComeFromSessionAndSportMessages) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> sessionSport;  // nullopt: no session message
        std::optional<std::uint8_t> sportSport;    // nullopt: no sport message
        std::string sportName;                     // empty: no name field
        std::string name;
        std::optional<std::int64_t> sport;
    };
    // The session's sport wins over the sport message's, while a name in the sport message wins
    // over the name of the sport. In the second case that gives "Lunch run" with sport 1, not 2.
    // Sports without a name of their own, such as 0 and 99, keep their number and are called
    // "Activity".
    const std::vector<Case> cases = {
        {"session only", 1, std::nullopt, "", "Running", 1},
        {"sport message names it", 1, 2, "Lunch run", "Lunch run", 1},
        {"sport 0", 0, std::nullopt, "", "Activity", 0},
        {"invalid session sport falls back", 0xFF, 17, "", "Hiking", 17},
        {"no session", std::nullopt, 11, "", "Walking", 11},
        {"inline skating", 30, std::nullopt, "", "Inline skating", 30},
        {"a sport we do not name", 99, std::nullopt, "", "Activity", 99},
        {"nothing at all", std::nullopt, std::nullopt, "", "Activity", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitBytes f = withType(4);
        if (c.sessionSport) {
            f.define(2, 18, {{5, 1, 0x00}, {2, 4, 0x86}})
                .data(2, {*c.sessionSport})
                .le32(999999000);
        }
        if (c.sportSport) {
            f.define(3, 12, {{0, 1, 0x00}, {3, 12, 0x07}})
                .data(3, {*c.sportSport})
                .text(c.sportName);
            // The name field is always 12 bytes, so "Lunch run" gets three zeros and an empty name
            // becomes twelve, which the reader takes as no name.
            for (std::size_t i = c.sportName.size(); i < 12; ++i) f.raw({0});
        }
        record(record(f, 1000000000, kLat, kLon), 1000000001, kLat, kLon);
        auto got = activity(f.file());
        ASSERT_TRUE(got.hasValue() && got.value());
        EXPECT_EQ(got.value()->name, c.name);
        EXPECT_EQ(got.value()->sport, c.sport);
        // The session starts 1000 seconds before the first record, so the two sources of the start
        // can be told apart. It holds even where the session's sport is the invalid 0xFF.
        const std::int64_t start = c.sessionSport ? 999999000 : 1000000000;
        EXPECT_EQ(got.value()->start->time_since_epoch().count(), start + 631065600);
    }
}

TEST(FitActivityGpx, WritesHeightsTimesAndTheEscapedCreator) {
    FitBytes f = withType(4);
    // This session has a sport but no start time, so the metadata time below has to come from the
    // first record.
    f.define(2, 18, {{5, 1, 0x00}}).data(2, {1});
    record(f, 1000000000, kLat, kLon, 2600, 3000);
    // Without time and altitude the point is written with neither element. Its longitude is
    // 2000000000 * 180 / 2^31 = 167.6380634 degrees.
    record(f, 0xFFFFFFFF, kLat, 2000000000);
    EXPECT_EQ(gpxOf(activityGpx(f.file(), "Me & \"my\"\x02 watch")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Me &amp; &quot;my&quot; "
              "watch\" version=\"1.1\">\n"
              "<metadata><time>2021-09-08T01:46:40Z</time></metadata>\n"
              "<trk><name>Running</name><type>Running</type>\n"
              "<trkseg>\n"
              "<trkpt lat=\"10.3480285\" lon=\"-8.2784229\"><ele>100.0</ele>"
              "<time>2021-09-08T01:46:40Z</time></trkpt>\n"
              "<trkpt lat=\"10.3480285\" lon=\"167.6380634\"></trkpt>\n"
              "</trkseg>\n</trk>\n</gpx>\n");
}

TEST(FitActivityGpx, WithoutTimesThereIsNoMetadataAndOtherFilesGiveNothing) {
    FitBytes f = withType(4);
    // With no timed record and no session there is no start, hence no metadata element to look
    // for.
    record(record(f, 0xFFFFFFFF, kLat, kLon), 0xFFFFFFFF, kLat, kLon);
    const std::string gpx = gpxOf(activityGpx(f.file(), ""));
    EXPECT_EQ(gpx.find("<metadata>"), std::string::npos);
    EXPECT_NE(gpx.find("creator=\"\" version"), std::string::npos);

    FitBytes courseFile = withType(6);
    record(record(courseFile, 1, kLat, kLon), 2, kLat, kLon);
    EXPECT_EQ(gpxOf(activityGpx(courseFile.file(), "x")), "(none)");
}

// Action cameras count record times from switching on (below 0x10000000) and say elsewhere in the
// file which real moment a device time was.
TEST(FitActivity, TimesCountedFromSwitchingOnAreMovedOntoTheRealClock) {
    constexpr std::int64_t kFitEpoch = 631065600;
    struct Case {
        const char* what;
        std::function<void(FitBytes&)> mapping;
        std::int64_t firstTime;  // FIT seconds of the record at device time 100
    };
    // A correlation pairs a real time with a device time: 1000000000 - 40 is added to 100, giving
    // 1000000060. The utc_offset is added directly, 999999000 + 100. A supposed real time of 5000
    // is itself below 0x10000000 and maps nothing.
    const std::vector<Case> cases = {
        {"timestamp_correlation",
         [](FitBytes& f) {
             f.define(4, 162, {{253, 4, 0x86}, {1, 4, 0x86}}).data(4, {}).le32(1000000000).le32(40);
         },
         1000000060},
        {"device_settings utc_offset",
         [](FitBytes& f) {
             f.define(4, 2, {{1, 4, 0x86}}).data(4, {}).le32(999999000);
         },
         999999100},
        {"no mapping: left as it is", [](FitBytes&) {}, 100},
        {"a correlation without a real time is no mapping",
         [](FitBytes& f) {
             f.define(4, 162, {{253, 4, 0x86}, {1, 4, 0x86}}).data(4, {}).le32(5000).le32(40);
         },
         100},
        {"a correlation whose difference passes 64 bits is no mapping",
         [](FitBytes& f) {
             // sint64 fields: 2^62 as the real time, -2^63 as the device time
             f.define(4, 162, {{253, 8, 0x8E}, {1, 8, 0x8E}}).data(4, {});
             // Each 64-bit value goes out as two halves, the low one first. Subtracting -2^63 from
             // 2^62 gives 2^62 + 2^63, more than a signed 64-bit number holds.
             f.le32(0).le32(0x40000000).le32(0).le32(0x80000000);
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitBytes f = withType(4);
        // The session start of 90 is also a device time, ten seconds before the first record, and
        // must move by the same offset.
        f.define(2, 18, {{5, 1, 0x00}, {2, 4, 0x86}}).data(2, {2}).le32(90);
        record(f, 100, kLat, kLon);
        c.mapping(f);                       // after the first record: the mapping may come anywhere
        record(f, 1000000500, kLat, kLon);  // already a real time: kept
        auto got = activity(f.file());
        ASSERT_TRUE(got.hasValue() && got.value());
        const Activity& a = *got.value();
        ASSERT_EQ(a.points.size(), 2u);
        // Without a mapping the two records lie over 31 years apart, and both still keep their
        // times.
        ASSERT_TRUE(a.points[0].time && a.points[1].time && a.start);
        EXPECT_EQ(a.points[0].time->time_since_epoch().count(), c.firstTime + kFitEpoch);
        EXPECT_EQ(a.points[1].time->time_since_epoch().count(), 1000000500 + kFitEpoch);
        EXPECT_EQ(a.start->time_since_epoch().count(), c.firstTime - 10 + kFitEpoch)
            << "the session's start moves the same way";
    }
}

// An offset from the file that takes a switched-on time past 64 bits leaves that time out.
TEST(FitActivity, AnOffsetBeyondAnyTimeLeavesTheRecordUntimed) {
    FitBytes f = withType(4);
    record(f, 100, kLat, kLon);
    // The two halves make 2^63 - 16, so adding the device time of 100 would overflow.
    f.define(4, 2, {{1, 8, 0x8E}}).data(4, {}).le32(0xFFFFFFF0).le32(0x7FFFFFFF);
    record(f, 1000000500, kLat, kLon);
    auto got = activity(f.file());
    ASSERT_TRUE(got.hasValue() && got.value());
    const Activity& a = *got.value();
    ASSERT_EQ(a.points.size(), 2u);
    // The point stays in the track and loses just its time.
    EXPECT_FALSE(a.points[0].time);
    ASSERT_TRUE(a.points[1].time);
    EXPECT_EQ(a.points[1].time->time_since_epoch().count(), 1000000500 + 631065600);
}

TEST(FitActivityGpx, AnActivityCutShortGivesItsWholeRecords) {
    FitBytes f = withType(4);
    for (std::uint32_t i = 0; i < 4; ++i) record(f, 1000000000 + i, kLat, kLon + i * 1000);
    Bytes cut = f.file();
    // A record takes 19 bytes with its header byte, so the fourth one keeps 12 of them and must
    // not appear. The third, at 01:46:42, is the last whole one.
    cut.resize(cut.size() - 2 - 7);  // the sum and the end of the last record
    const std::string gpx = gpxOf(activityGpx(cut, "x"));
    EXPECT_NE(gpx.find("<time>2021-09-08T01:46:42Z</time>"), std::string::npos);
    EXPECT_EQ(gpx.find("<time>2021-09-08T01:46:43Z</time>"), std::string::npos);
}

// A unit's clock gone wrong dated the last record of a short run 64 years ahead.
TEST(FitActivity, ARecordTimeYearsPastTheFilesOthersIsLeftOut) {
    auto& log = testkit::LogCapture::install(logging::setLog);
    constexpr std::uint32_t kStart = 1000000000;  // 2021-09-08T01:46:40Z
    constexpr std::uint32_t k2085 = 3028701600;   // 2085-12-21T10:00:00Z
    constexpr std::uint32_t kDay = 86400;
    struct Case {
        const char* what;
        std::optional<std::uint32_t> created;
        std::uint32_t lastTime;
        bool lastTimed;
        std::string logged;
    };
    // A late time is accepted if it is near enough to the other times or to the file's creation.
    // In the last case the record is about 731 days past the others but one day past the creation,
    // so it stays and nothing is logged.
    const std::vector<Case> cases = {
        {"decades ahead of the others and the creation", kStart, k2085, false,
         "the FIT file has a record dated 2085-12-21T10:00:00Z, years after its other times and "
         "its creation: left out as a time the file cannot have"},
        {"decades ahead, the file has no creation time", std::nullopt, k2085, false,
         "the FIT file has a record dated 2085-12-21T10:00:00Z, years after its other times and "
         "its creation: left out as a time the file cannot have"},
        {"a long trip of 300 days", kStart, kStart + 300 * kDay, true, ""},
        {"two years on, but the file says it was made then", kStart + 730 * kDay,
         kStart + 731 * kDay, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitBytes f;
        if (c.created) {
            f.define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}}).data(0, {4}).le32(*c.created);
        } else {
            f.define(0, 0, {{0, 1, 0x00}}).data(0, {4});
        }
        // This must match the layout in withType(), which record() writes for; the helper itself
        // cannot be used because its file message has no creation time.
        f.define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}, {78, 4, 0x86}});
        for (std::uint32_t i = 0; i < 3; ++i) record(f, kStart + i, kLat, kLon + i);
        record(f, c.lastTime, kLat, kLon + 3);
        // Taking the lines here drops what was logged before, so the count below covers this one
        // read.
        log.take();
        auto got = activity(f.file());
        ASSERT_TRUE(got.hasValue() && got.value());
        const Activity& a = *got.value();
        ASSERT_EQ(a.points.size(), 4u) << "the point keeps its place";
        EXPECT_TRUE(a.points[2].time);
        EXPECT_EQ(a.points[3].time.has_value(), c.lastTimed);
        const auto lines = log.take();
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.logged);
        }
    }
}

// Positions and heights are printed from whole numbers; they must be the digits of the correctly
// rounded double the GPX stands for.
TEST(FitActivityGpx, DecimalsAreThoseOfTheCorrectlyRoundedDouble) {
    // The listed values sit at edges: 0, one semicircle either side, 90 and 180 degrees, and
    // neighbours of round numbers. 119304647 is just short of 10 degrees and rounds to 10.0000000,
    // while -119304648 gives -10.0000001.
    std::vector<std::int64_t> semicircles = {0,           1,          -1,          2,
                                             -3,          1073741824, -1073741824, 2147483647,
                                             -2147483647, 2147483648, -2147483648, 119304647,
                                             -119304648,  596523,     -596524,     5965232};
    std::uint64_t lcg = 12345;
    for (int i = 0; i < 2000; ++i) {
        // The unsigned arithmetic wraps by design and gives the same series in each run. The top
        // 31 bits less 2^30 cover -90 to just under 90 degrees.
        lcg = lcg * 6364136223846793005u + 1442695040888963407u;
        semicircles.push_back(static_cast<std::int64_t>(lcg >> 33) - 1073741824);
    }
    const std::vector<std::int64_t> altitudes = {0,    1,    2,    3,     2499, 2500,
                                                 2501, 2502, 2503, 65534, 12345};
    FitBytes f = withType(4);
    // The longitude is a signed 64-bit field because 2147483648, exactly 180 degrees, does not fit
    // in 32 bits. There is no time field, so the points carry a height alone.
    f.define(3, 20, {{0, 4, 0x85}, {1, 8, 0x8E}, {78, 4, 0x86}});
    std::string expected;
    const auto fixed = [](double v, int decimals) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, r.ptr);
    };
    for (std::size_t i = 0; i < semicircles.size(); ++i) {
        const std::int64_t lon = semicircles[i];
        // Halving keeps the latitude within 90 degrees for a longitude of up to 180. It rounds
        // towards zero, so -1 gives latitude 0.
        const std::int64_t lat = lon / 2;
        const std::int64_t altitude = altitudes[i % altitudes.size()];
        f.data(3, {}).le32(static_cast<std::uint32_t>(lat));
        f.le32(static_cast<std::uint32_t>(lon)).le32(static_cast<std::uint32_t>(lon >> 32));
        f.le32(static_cast<std::uint32_t>(altitude));
        // The reader drops the null island, so the expected text must leave it out too.
        if (lat == 0 && lon == 0) continue;
        // This factor and its products with the semicircles are exact in a double, so fixed() does
        // the only rounding of a position.
        const double perSemicircle = 180.0 / 2147483648.0;
        expected += "<trkpt lat=\"" + fixed(static_cast<double>(lat) * perSemicircle, 7) +
                    "\" lon=\"" + fixed(static_cast<double>(lon) * perSemicircle, 7) + "\"><ele>" +
                    fixed(static_cast<double>(altitude) / 5.0 - 500.0, 1) + "</ele></trkpt>\n";
    }
    const std::string gpx = gpxOf(activityGpx(f.file(), ""));
    const auto begin = gpx.find("<trkpt");
    ASSERT_NE(begin, std::string::npos);
    const std::string points = gpx.substr(begin, gpx.find("</trkseg>") - begin);
    ASSERT_EQ(points.size(), expected.size());
    // Going point by point makes a failure show one line instead of the whole track. The equal
    // sizes checked above keep both substr calls in range.
    for (std::size_t at = 0; at < points.size(); at = points.find('\n', at) + 1) {
        const std::size_t end = points.find('\n', at);
        ASSERT_EQ(points.substr(at, end - at), expected.substr(at, end - at));
    }
}

// The writer puts attributes in double quotes, so an apostrophe needs no escape there.
TEST(FitEscape, LeavesTheApostrophe) { EXPECT_EQ(escape("a'b&<>\""), "a'b&amp;&lt;&gt;&quot;"); }

}  // namespace
}  // namespace pathwright::core::fit
