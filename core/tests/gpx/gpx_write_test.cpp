// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "gpx/gpx_read.h"

namespace pathwright::core::gpx_write {
namespace {

using model::RoutePointKind;

// Pins down the writer's output to the byte: the rounding of numbers, the escaping of text, one
// whole document compared with a literal, and the file names made from track and route names. A
// route is also written and read back through gpx_read::read to show which kinds, names and
// creator return. The tests share no variables, but the last one changes the TZ variable of the
// process and puts it back before it ends.
TEST(Fixed6, ShortestDigitsRoundedHalfToEven) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Ties are judged on the shortest decimal digits that name the double, not on its exact binary
    // value. So 12.3456785 is a tie and goes down to the even 8, 12.3456795 goes up to 80, and
    // 0.0000005 goes to zero while 0.00000051 is past the half and goes up. The sign stays even
    // when all digits round to zero.
    const Case cases[] = {
        {0, "0.000000"},
        {123, "123.000000"},
        {12.3456785, "12.345678"},
        {12.3456795, "12.345680"},
        {0.0000005, "0.000000"},
        {0.0000015, "0.000002"},
        {0.00000051, "0.000001"},
        {9.9999995, "10.000000"},
        {0.00000001, "0.000000"},
        {-0.0000001, "-0.000000"},
        {-0.0, "-0.000000"},
        {-179.9999996, "-180.000000"},
        {47.123456, "47.123456"},
        {-8.5, "-8.500000"},
        {0.0000095, "0.000010"},
        {1e-300, "0.000000"},
        {1e20, "100000000000000000000.000000"},
        {nan, "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixed6(c.value), c.text);
    }
}

TEST(Escape, EntitiesAndCharactersXmlForbids) {
    EXPECT_EQ(escape("&\"'<>"), "&amp;&quot;&apos;&lt;&gt;");
    // The length of 8 is given because the string holds a NUL, at which a plain literal would end.
    // The control characters vanish, while tab, line feed and carriage return stay.
    EXPECT_EQ(escape(std::string("a\0b\x01\x08\x0B\x0C\x1F", 8) + "\tc\nd\re"), "ab\tc\nd\re");
    // These are U+FFFE and U+FFFF, well-formed UTF-8 but not allowed in XML 1.0, so they are
    // dropped.
    EXPECT_EQ(escape("x\xEF\xBF\xBEy\xEF\xBF\xBFz"), "xyz");
    EXPECT_EQ(escape("Caf\xC3\xA9 \xF0\x9F\x9A\xB2"), "Caf\xC3\xA9 \xF0\x9F\x9A\xB2");
    // A byte that is not UTF-8 becomes U+FFFD instead of vanishing like the characters above.
    EXPECT_EQ(escape("bad \xFF byte"), "bad \xEF\xBF\xBD byte");
}

TEST(GpxWithTracks, ExactTextForGarminUnits) {
    // Covers the optional fields: a missing or empty symbol is written as "Flag, Blue", and a
    // missing or empty description gives no desc element. An empty name still gets its element.
    std::vector<model::Waypoint> waypoints = {
        {{47.5, 8.25}, "Home & \"Garden\"", std::nullopt, std::nullopt},
        {{-1, 2}, "", std::string(""), std::string("Flag, Red")},
        {{3, 4}, "Desc", std::string("Front <door>"), std::string("")},
    };
    // The calculated position {9, 9} of the first point must not show up in the text.
    std::vector<model::Route> routes = {{"Day 1",
                                         {{{1, 2}, "Start", RoutePointKind::via, {{9, 9}}},
                                          {{3, 4}, "Bend", RoutePointKind::shaping, {}}},
                                         true}};
    // Points with a NaN or infinite coordinate are left out, and the time and name of the first
    // point are not written either. A track that loses all its points still gets an empty trkseg.
    std::vector<model::Track> tracks = {
        {"Ride",
         {{{1, 1}, "p", model::Instant{5, 0}}, {{std::nan(""), 2}, {}, {}}, {{2, 2}, {}, {}}}},
        {"Empty", {{{1, std::numeric_limits<double>::infinity()}, {}, {}}}},
    };
    // The 999 in the second member leaves no trace, as the time is written in whole seconds.
    const std::string text =
        gpxWithTracks(routes, waypoints, tracks, model::Instant{1714557600, 999});
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" "
        "xmlns:trp=\"http://www.garmin.com/xmlschemas/TripExtensions/v1\" creator=\"Pathwright\" "
        "version=\"1.1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd "
        "http://www.garmin.com/xmlschemas/GpxExtensions/v3 "
        "http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd "
        "http://www.garmin.com/xmlschemas/TripExtensions/v1 "
        "http://www.garmin.com/xmlschemas/TripExtensionsv1.xsd\">\n"
        "  <metadata>\n"
        "    <link href=\"http://www.garmin.com\">\n"
        "      <text>Garmin International</text>\n"
        "    </link>\n"
        "    <time>2024-05-01T10:00:00Z</time>\n"
        "  </metadata>\n"
        "  <wpt lat=\"47.500000\" lon=\"8.250000\">\n"
        "    <name>Home &amp; &quot;Garden&quot;</name>\n"
        "    <sym>Flag, Blue</sym>\n"
        "  </wpt>\n"
        "  <wpt lat=\"-1.000000\" lon=\"2.000000\">\n"
        "    <name></name>\n"
        "    <sym>Flag, Red</sym>\n"
        "  </wpt>\n"
        "  <wpt lat=\"3.000000\" lon=\"4.000000\">\n"
        "    <name>Desc</name>\n"
        "    <desc>Front &lt;door&gt;</desc>\n"
        "    <sym>Flag, Blue</sym>\n"
        "  </wpt>\n"
        "  <rte>\n"
        "    <name>Day 1</name>\n"
        "    <extensions>\n"
        "      <gpxx:RouteExtension>\n"
        "        <gpxx:IsAutoNamed>false</gpxx:IsAutoNamed>\n"
        "        <gpxx:DisplayColor>Magenta</gpxx:DisplayColor>\n"
        "      </gpxx:RouteExtension>\n"
        "      <trp:Trip>\n"
        "        <trp:TransportationMode>Automotive</trp:TransportationMode>\n"
        "      </trp:Trip>\n"
        "    </extensions>\n"
        "    <rtept lat=\"1.000000\" lon=\"2.000000\">\n"
        "      <name>Start</name>\n"
        "      <sym>Flag, Blue</sym>\n"
        "      <extensions>\n"
        "        <trp:ViaPoint>\n"
        "          <trp:CalculationMode>FasterTime</trp:CalculationMode>\n"
        "          <trp:ElevationMode>Standard</trp:ElevationMode>\n"
        "        </trp:ViaPoint>\n"
        "      </extensions>\n"
        "    </rtept>\n"
        "    <rtept lat=\"3.000000\" lon=\"4.000000\">\n"
        "      <name>Bend</name>\n"
        "      <sym>Flag, Blue</sym>\n"
        "      <extensions>\n"
        "        <trp:ShapingPoint/>\n"
        "      </extensions>\n"
        "    </rtept>\n"
        "  </rte>\n"
        "  <trk>\n"
        "    <name>Ride</name>\n"
        "    <extensions>\n"
        "      <gpxx:TrackExtension>\n"
        "        <gpxx:DisplayColor>Cyan</gpxx:DisplayColor>\n"
        "      </gpxx:TrackExtension>\n"
        "    </extensions>\n"
        "    <trkseg>\n"
        "      <trkpt lat=\"1.000000\" lon=\"1.000000\"></trkpt>\n"
        "      <trkpt lat=\"2.000000\" lon=\"2.000000\"></trkpt>\n"
        "    </trkseg>\n"
        "  </trk>\n"
        "  <trk>\n"
        "    <name>Empty</name>\n"
        "    <extensions>\n"
        "      <gpxx:TrackExtension>\n"
        "        <gpxx:DisplayColor>Cyan</gpxx:DisplayColor>\n"
        "      </gpxx:TrackExtension>\n"
        "    </extensions>\n"
        "    <trkseg>\n"
        "    </trkseg>\n"
        "  </trk>\n"
        "</gpx>\n";
    if (text != expected) {
        // Finds the first differing byte, so a failure shows 60 bytes from there instead of two
        // whole documents. If one text is the start of the other, the loop stops at the shorter
        // size, where substr still gives an empty string.
        std::size_t at = 0;
        while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
        FAIL() << "differs at byte " << at << ": got «" << text.substr(at, 60) << "», expected «"
               << expected.substr(at, 60) << "»";
    }
}

TEST(GpxWithTracks, EmptyListsAndReadingBack) {
    const std::string empty = gpxWithTracks({}, {}, {}, model::Instant{0, 0});
    EXPECT_TRUE(empty.ends_with("  </metadata>\n</gpx>\n"));
    EXPECT_NE(empty.find("<time>1970-01-01T00:00:00Z</time>"), std::string::npos);

    // The explicitKinds flag goes in as false but is expected back as true, because the writer
    // marks each point as via or shaping. The last name holds a control character, which is lost,
    // and three characters that must survive escaping.
    const std::vector<model::Route> routes = {
        {"R",
         {{{1, 2}, "A", RoutePointKind::via, {}},
          {{3, 4}, "B", RoutePointKind::shaping, {}},
          {{5, 6}, std::string("C\x01 <&>", 6), RoutePointKind::via, {}}},
         false}};
    const auto back = gpx_read::read(gpxWithTracks(routes, {}, {}, model::Instant{0, 0}));
    ASSERT_TRUE(back);
    ASSERT_EQ(back.file->routes.size(), 1u);
    const auto& r = back.file->routes[0];
    EXPECT_EQ(back.file->creator, "Pathwright");
    EXPECT_TRUE(r.explicitKinds);
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[1].kind, RoutePointKind::shaping);
    EXPECT_EQ(r.points[2].kind, RoutePointKind::via);
    EXPECT_EQ(r.points[2].name, "C <&>");
}

TEST(FileNames, SafeBases) {
    struct Case {
        std::string name;
        std::string file;
    };
    // Spaces around the name are trimmed, but a tab is replaced by an underscore, which is why a
    // space and a tab give "_.gpx". Invisible characters such as U+200B become underscores too.
    // One .gpx ending is taken off in any case, so "Ride.gpx.gpx" keeps its inner one. In
    // "../../x" the leading dots go, each slash becomes an underscore and the inner dots stay.
    const Case cases[] = {
        {"", "Route.gpx"},
        {"   ", "Route.gpx"},
        {" \t", "_.gpx"},
        {std::string(100, 'a'), std::string(80, 'a') + ".gpx"},
        {"a:b/c", "a_b_c.gpx"},
        {"Ride\t", "Ride_.gpx"},
        {"x\xE2\x80\x8By", "x_y.gpx"},
        {"  Day 1  ", "Day 1.gpx"},
        {"Ride.gpx", "Ride.gpx"},
        {"Ride.GPX", "Ride.gpx"},
        {"Ride.gpx.gpx", "Ride.gpx.gpx"},
        {".gpx", "Route.gpx"},
        {"Ride.fit", "Ride.fit.gpx"},
        {"*?\"<>|\\", "_______.gpx"},
        {"\xC2\x85"
         "a\xC2\xAD",
         "_a_.gpx"},
        {"\xF3\xA0\x80\x81tag", "_tag.gpx"},
        // Leading dots would make hidden files.
        {".", "Route.gpx"},
        {"..", "Route.gpx"},
        {"...", "Route.gpx"},
        {". . Ride", "Ride.gpx"},
        {"../../x", "_.._x.gpx"},
        {".hidden.gpx", "hidden.gpx"},
        {"Ride...", "Ride....gpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileName(c.name), c.file);
    }
    EXPECT_EQ(fileBase("  ", "Track"), "Track");
    // The two code points of the flag count as one character, so 79 letters and the flag fill the
    // 80 exactly and only "zz" is cut.
    const std::string flags = std::string(79, 'b') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" + "zz";
    EXPECT_EQ(fileBase(flags, "x"), std::string(79, 'b') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
}

// Eighty characters can be far more than the 255 bytes a file name may have: long characters
// lose whole characters, and one character of many code points is cut between them, so the name
// and every name made from it can still be written.
TEST(FileNames, LongCharactersStillFitAFileName) {
    std::string wide;
    for (int i = 0; i < 80; ++i) wide += "\xE7\x95\x8C";  // 80 CJK characters, 240 bytes
    std::string marks = "a";
    for (int i = 0; i < 300; ++i) marks += "\xCC\x81";  // one character of 301 code points
    struct Case {
        std::string name;
        std::string base;
    };
    // The base may take 239 bytes: 79 characters of 3 bytes make 237, and a letter with 119 marks
    // of 2 bytes makes 239. The longest ending, such as " 0501-100000.gpx", adds 16, which comes
    // to exactly 255.
    const Case cases[] = {
        {std::string(80, 'x'), std::string(80, 'x')},
        {wide, wide.substr(0, 237)},
        {marks, marks.substr(0, 239)},
    };
    const model::Instant at{1714557600, 0};
    for (const auto& c : cases) {
        EXPECT_EQ(fileBase(c.name, "x"), c.base);
        EXPECT_LE(fileName(c.name).size(), 255u);
        EXPECT_LE(uniqueFileName(c.name, at, 0).size(), 255u);
    }
}

TEST(FileNames, UniqueNameUsesLocalOffsetAtTheInstant) {
    const char* before = std::getenv("TZ");
    // Copied at once, because setenv may invalidate what getenv returned. The pointer itself is
    // kept only to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    const model::Instant summer{1714557600, 0};  // 2024-05-01T10:00:00Z
    const model::Instant winter{1704103200, 0};  // 2024-01-01T10:00:00Z
    EXPECT_EQ(localOffsetSeconds(summer), 7200);
    EXPECT_EQ(localOffsetSeconds(winter), 3600);
    EXPECT_EQ(uniqueFileName("Day 1", summer, localOffsetSeconds(summer)), "Day 1 0501-120000.gpx");
    EXPECT_EQ(uniqueFileName("Day 1", winter, localOffsetSeconds(winter)), "Day 1 0101-110000.gpx");
    // Ten hours back from 10:00 is midnight of the same day, so the date must not slip.
    EXPECT_EQ(uniqueFileName("", summer, -36000), "Route 0501-000000.gpx");
    // One second before the epoch is the last second of December 31st, so negative times must
    // round towards the earlier day.
    EXPECT_EQ(uniqueFileName("Ride.gpx", model::Instant{-1, 0}, 0), "Ride 1231-235959.gpx");
    // An unset TZ is unset again, since an empty one would mean UTC and not the system's zone. The
    // checks above are all EXPECT, so a failed one does not skip this.
    if (before) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

}  // namespace
}  // namespace pathwright::core::gpx_write
