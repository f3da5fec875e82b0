// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_read.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "logging/logging.h"
#include "testkit/log_capture.h"

namespace pathwright::core::gpx_read {
namespace {

using model::RoutePointKind;

// The lines of the core log that contain `part`, among those that arrived since the last look.
std::vector<std::string> logLinesContaining(std::string_view part) {
    std::vector<std::string> found;
    // Taking also removes the lines that do not match, so a second call in the same test cannot
    // find what the first one passed over.
    for (const auto& line : testkit::LogCapture::install(logging::setLog).take()) {
        if (line.text.find(part) != std::string::npos) found.push_back(line.text);
    }
    return found;
}

// The creator goes into the attribute as it stands, so it must hold no quote, ampersand or
// less-than sign. It also turns up in the reader's log line, which lets a test find its own line.
// Only the trp prefix is declared; a body that uses another one must declare it itself.
std::string gpx(const std::string& body, const std::string& creator = "test") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" + creator +
           "\" xmlns=\"http://www.topografix.com/GPX/1/1\""
           " xmlns:trp=\"http://www.garmin.com/xmlschemas/TripExtensions/v1\">" +
           body + "</gpx>";
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller gets an empty file, so it should check the sizes of the lists before it looks inside
// them.
model::GpxFile readOk(const std::string& bytes) {
    auto result = read(bytes);
    EXPECT_TRUE(result) << (result.error ? result.error->text() : "");
    return result ? *result.file : model::GpxFile{};
}

// Fails the test if a character has no place in the target encoding. Names such as UTF-16LE, which
// fix the byte order, make iconv write no byte order mark, so a caller that wants one puts it in
// front.
std::string iconvBytes(const std::string& utf8Text, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    std::string in = utf8Text, out(in.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1))
        << encoding;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Empties the log capture before each test, so lines logged by an earlier test cannot be taken for
// this one's.
class GpxRead : public ::testing::Test {
  protected:
    void SetUp() override { testkit::LogCapture::install(logging::setLog).take(); }
};

TEST_F(GpxRead, RootDecidesWhatTheFileIs) {
    struct Case {
        const char* label;
        std::string bytes;
        // Empty means that the file must be read without error; the message is then not looked at.
        std::optional<GpxError::Kind> error;
        std::string message;
    };
    // The cut at 120 bytes falls inside the root's start tag, before any of the body. In the case
    // that is not UTF-8, index 5 counts from zero and points at the byte right after "<gpx>".
    const Case cases[] = {
        {"empty root", "<gpx/>", std::nullopt, ""},
        {"prefixed root", "<g:gpx xmlns:g=\"urn:other\"><g:wpt lat=\"1\" lon=\"2\"/></g:gpx>",
         std::nullopt, ""},
        {"capital root", "<GPX/>", GpxError::Kind::notGpx, "This file is not a GPX file."},
        {"other root", "<kml/>", GpxError::Kind::notGpx, "This file is not a GPX file."},
        {"empty bytes", "", GpxError::Kind::xml,
         "The file could not be read as XML: no element found at line 1, column 1"},
        {"cut in the middle", gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"2\">").substr(0, 120),
         GpxError::Kind::xml, "The file could not be read as XML: "},
        {"not utf8", "<gpx>\xE9</gpx>", GpxError::Kind::xml,
         "The file could not be read as XML: The file is not valid UTF-8: invalid utf-8 sequence "
         "of 1 bytes from index 5"},
        {"utf16 without mark", iconvBytes("<gpx/>", "UTF-16LE"), GpxError::Kind::xml,
         "The file could not be read as XML: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = read(c.bytes);
        if (!c.error) {
            // The error is looked at only if the expectation fails, so a result without one does
            // no harm here.
            EXPECT_TRUE(result) << result.error->text();
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error->kind, *c.error);
        // Only the beginning is compared, so a case can leave open the parser's own words after
        // the colon.
        EXPECT_TRUE(result.error->text().starts_with(c.message)) << result.error->text();
    }
    // A file without a creator must give no value, which is not the same as an empty string.
    const auto empty = readOk("<gpx/>");
    EXPECT_FALSE(empty.creator);
    EXPECT_TRUE(empty.waypoints.empty() && empty.routes.empty() && empty.tracks.empty());
}

// Four waypoints go in and two come out: latitude 91 is out of range, and the one in the metadata
// is not a child of the root. Blanks around a name are cut off, while the creator keeps its own.
TEST_F(GpxRead, Waypoints) {
    const auto file =
        readOk(gpx("<wpt lat=\"47.5\" lon=\"8.25\"><name> Home </name><desc>Front "
                   "door</desc><sym>Flag, Red</sym></wpt>"
                   "<wpt lat=\"1\" lon=\"2\"><desc>   </desc></wpt>"
                   "<wpt lat=\"91\" lon=\"2\"><name>Too far north</name></wpt>"
                   "<metadata><wpt lat=\"3\" lon=\"4\"><name>Nested</name></wpt></metadata>",
                   "  Spaced creator "));
    EXPECT_EQ(file.creator, "  Spaced creator ");
    ASSERT_EQ(file.waypoints.size(), 2u);
    EXPECT_EQ(file.waypoints[0].name, "Home");
    EXPECT_EQ(file.waypoints[0].desc, "Front door");
    // The file has a symbol, but the reader leaves this value empty.
    EXPECT_EQ(file.waypoints[0].sym, std::nullopt);
    EXPECT_EQ(file.waypoints[0].coordinate.lat, 47.5);
    EXPECT_EQ(file.waypoints[0].coordinate.lon, 8.25);
    // A missing name becomes an empty string, whereas a description of blanks alone becomes no
    // value.
    EXPECT_EQ(file.waypoints[1].name, "");
    EXPECT_EQ(file.waypoints[1].desc, std::nullopt);
}

// Without marks, the first and last points are via and those between are shaping. A single mark
// anywhere turns this off for the whole route: points without one are then shaping, even at the
// ends. The cases are followed by a route with a calculated line.
TEST_F(GpxRead, RouteMarksAndCalculatedLines) {
    const std::string via = "<extensions><trp:ViaPoint/></extensions>";
    const std::string shaping = "<extensions><trp:ShapingPoint/></extensions>";
    // Makes a point with its number as latitude and in its name, so pt(2) is P2 at 2, 0; the
    // extensions go in after the name.
    const auto pt = [](int i, const std::string& inner = "") {
        return "<rtept lat=\"" + std::to_string(i) + "\" lon=\"0\"><name>P" + std::to_string(i) +
               "</name>" + inner + "</rtept>";
    };
    struct Case {
        const char* label;
        std::string body;
        std::vector<RoutePointKind> kinds;
        bool explicitKinds;
    };
    const auto V = RoutePointKind::via, S = RoutePointKind::shaping;
    // Where one point has both marks, the later one decides. In the last case the point that
    // cannot be read is gone before the kinds are given out, so two points remain and both are
    // ends.
    const Case cases[] = {
        {"unmarked", pt(1) + pt(2) + pt(3), {V, S, V}, false},
        {"one unmarked point", pt(1), {V}, false},
        {"no points", "", {}, false},
        {"only third via", pt(1) + pt(2) + pt(3, via) + pt(4), {S, S, V, S}, true},
        {"via then shaping",
         pt(1, "<extensions><trp:ViaPoint/><trp:ShapingPoint/></extensions>"),
         {S},
         true},
        {"shaping then via",
         pt(1, "<extensions><trp:ShapingPoint/><trp:ViaPoint/></extensions>"),
         {V},
         true},
        {"marks in two points", pt(1, via) + pt(2, shaping) + pt(3, via), {V, S, V}, true},
        {"bad position dropped", pt(1) + "<rtept lat=\"x\" lon=\"0\"/>" + pt(2), {V, V}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // No case names its route, so each one also checks that the name falls back to "Route".
        const auto file = readOk(gpx("<rte>" + c.body + "</rte>", std::string("marks ") + c.label));
        ASSERT_EQ(file.routes.size(), 1u);
        const auto& route = file.routes[0];
        EXPECT_EQ(route.name, "Route");
        EXPECT_EQ(route.explicitKinds, c.explicitKinds);
        std::vector<RoutePointKind> kinds;
        for (const auto& p : route.points) kinds.push_back(p.kind);
        EXPECT_EQ(kinds, c.kinds);
    }

    // The point has two extensions with calculated positions, and only those of the second are
    // kept: 9, 9 from the first does not appear. Of the second's three, the one with latitude
    // "abc" is dropped, which leaves 1.1 and 1.2.
    const auto file =
        readOk(gpx("<rte><name>Alps</name><rtept lat=\"1\" lon=\"1\"><name>A</name><extensions>"
                   "<gpxx:RoutePointExtension "
                   "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">"
                   "<gpxx:rpt lat=\"9\" lon=\"9\"/></gpxx:RoutePointExtension>"
                   "<gpxx:RoutePointExtension "
                   "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">"
                   "<gpxx:rpt lat=\"1.1\" lon=\"1\"/><gpxx:rpt lat=\"abc\" lon=\"1\"/><gpxx:rpt "
                   "lat=\"1.2\" lon=\"1\"/>"
                   "</gpxx:RoutePointExtension></extensions></rtept></rte>",
                   "calculated"));
    ASSERT_EQ(file.routes.at(0).points.size(), 1u);
    const auto& point = file.routes[0].points[0];
    EXPECT_EQ(file.routes[0].name, "Alps");
    ASSERT_EQ(point.calculated.size(), 2u);
    EXPECT_EQ(point.calculated[0].lat, 1.1);
    EXPECT_EQ(point.calculated[1].lat, 1.2);
    // The calculated position that could not be read counts as a point left out, though the route
    // point holding it is kept.
    EXPECT_EQ(logLinesContaining("(made by calculated)"),
              std::vector<std::string>{
                  "gpx: a file (made by calculated): 1 points left out (no position that can be "
                  "read), 0 times that cannot be read left out"});
}

// A bad position costs the whole point, a bad time only the time. The first track's segments, one
// of them empty, become a single list of points, and a track with no segments is still kept.
TEST_F(GpxRead, TracksJoinSegmentsAndKeepPointsWithBadTimes) {
    const auto file = readOk(
        gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>2024-05-01T10:00:00Z</time></trkpt>"
            "<trkpt lat=\"2\" "
            "lon=\"2\"><name>Two</name><time>2024-05-01T10:00:00 local</time></trkpt></trkseg>"
            "<trkseg/>"
            "<trkseg><trkpt lat=\"3\" lon=\"3\"/><trkpt lat=\"4\" lon=\"200\"/><trkpt lat=\"5\" "
            "lon=\"5\"><time> </time></trkpt>"
            "<trkpt lat=\"6\" lon=\"6\"/></trkseg></trk>"
            "<trk><name>Second</name></trk>",
            "X"));
    ASSERT_EQ(file.tracks.size(), 2u);
    const auto& t = file.tracks[0];
    EXPECT_EQ(t.name, "Track");
    // Six points go in, and the one with longitude 200 is dropped; so index 3 is the point at
    // latitude 5 and index 4 the one at 6.
    ASSERT_EQ(t.points.size(), 5u);
    EXPECT_EQ(t.points[0].time, (model::Instant{1714557600, 0}));
    EXPECT_EQ(t.points[1].name, "Two");
    EXPECT_EQ(t.points[1].time, std::nullopt);
    EXPECT_EQ(t.points[3].coordinate.lat, 5);
    EXPECT_EQ(t.points[3].time, std::nullopt);
    EXPECT_EQ(t.points[4].coordinate.lat, 6);
    EXPECT_EQ(file.tracks[1].name, "Second");
    EXPECT_TRUE(file.tracks[1].points.empty());
    // Only the time ending in "local" is counted. The time made of a blank is treated as missing,
    // not as one that cannot be read.
    EXPECT_EQ(logLinesContaining("(made by X)"),
              std::vector<std::string>{
                  "gpx: a file (made by X): 1 points left out (no position that can be read), "
                  "1 times that cannot be read left out"});
}

TEST_F(GpxRead, TimesWithoutAZoneAreUtc) {
    // As some programs write them: every time of the track has no zone.
    const auto file =
        readOk(gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>2002-05-25T17:06:21.250000</time>"
                   "</trkpt><trkpt lat=\"2\" lon=\"2\"><time>2002-05-25T17:06:22</time></trkpt>"
                   "</trkseg></trk>",
                   "zoneless"));
    const auto& points = file.tracks.at(0).points;
    ASSERT_EQ(points.size(), 2u);
    // The fraction is kept as nanoseconds: .250000 of a second is 250000000.
    EXPECT_EQ(points[0].time, (model::Instant{1022346381, 250000000}));
    EXPECT_EQ(points[1].time, (model::Instant{1022346382, 0}));
    // Nothing was left out, so the reader must not log a line for this file.
    EXPECT_TRUE(logLinesContaining("(made by zoneless)").empty());
}

// Of the four waypoints only the one with longitude 1e1, which is 10, can be read. The others have
// no longitude, a longitude that is not a number, and no attributes at all. With no creator, the
// words in brackets are missing from the line, so the search goes by its beginning.
TEST_F(GpxRead, LogLineWithoutCreator) {
    readOk(
        "<gpx><wpt lat=\"1\"/><wpt lat=\"1\" lon=\"1e1\"/><wpt lat=\"1\" "
        "lon=\"NaN\"/><wpt/></gpx>");
    EXPECT_EQ(
        logLinesContaining("gpx: a file: 3 points"),
        std::vector<std::string>{"gpx: a file: 3 points left out (no position that can be read), "
                                 "0 times that cannot be read left out"});
}

TEST_F(GpxRead, CoordinateAttributes) {
    struct Case {
        const char* lat;
        const char* lon;
        // Empty means that the waypoint must be dropped.
        std::optional<std::pair<double, double>> position;
    };
    // The limits themselves are allowed, and so are an exponent and a plus sign. Blanks,
    // hexadecimal numbers, infinity and a decimal comma are refused. The C library's strtod would
    // take the hexadecimal forms, infinity and a leading blank, so a reader that relied on it
    // alone would fail here.
    const Case cases[] = {
        {"90", "-180", std::pair(90.0, -180.0)},
        {"1e1", "0", std::pair(10.0, 0.0)},
        {"+45", "0", std::pair(45.0, 0.0)},
        {"90.0000001", "0", std::nullopt},
        {"0", "180.5", std::nullopt},
        {"NaN", "0", std::nullopt},
        {"inf", "0", std::nullopt},
        {" 45", "0", std::nullopt},
        {"45 ", "0", std::nullopt},
        {"0x1p5", "0", std::nullopt},
        {"0", "0X10", std::nullopt},
        {"1,5", "0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
        const auto file =
            readOk(gpx(std::string("<wpt lat=\"") + c.lat + "\" lon=\"" + c.lon + "\"/>",
                       std::string("coordinates ") + c.lat + c.lon));
        ASSERT_EQ(file.waypoints.size(), c.position ? 1u : 0u);
        if (c.position) {
            EXPECT_EQ(file.waypoints[0].coordinate.lat, c.position->first);
            EXPECT_EQ(file.waypoints[0].coordinate.lon, c.position->second);
        }
    }
    // Three ways of having no usable latitude or longitude: one is absent, one is written in
    // capitals, and one belongs to another namespace. Attribute names must match exactly and have
    // no namespace.
    const auto missingLon = readOk(gpx(
        "<wpt lat=\"1\"/><wpt LAT=\"1\" lon=\"1\"/>"
        "<wpt xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:lat=\"1\" lon=\"1\"/>",
        "missing"));
    EXPECT_TRUE(missingLon.waypoints.empty());
}

// Each case holds the same kind of text in other bytes, and the name must come out as the same
// UTF-8.
TEST_F(GpxRead, EncodingsOfRealFiles) {
    const std::string body =
        "<wpt lat=\"46.5\" lon=\"7.5\"><name>Caf\xC3\xA9 M\xC3\xBCnster \xE2\x80\x93 \xE2\x82\xAC"
        "5</name></wpt>";
    // Names no encoding, so in the two UTF-16 cases the declaration does not contradict the byte
    // order mark put in front.
    const std::string utf8 = "<?xml version=\"1.0\"?><gpx>" + body + "</gpx>";
    // Split before the 5, which would otherwise be read as one more digit of the escape \xAC.
    const std::string name =
        "Caf\xC3\xA9 M\xC3\xBCnster \xE2\x80\x93 \xE2\x82\xAC"
        "5";
    struct Case {
        const char* label;
        std::string bytes;
        std::string name;
    };
    // The Latin-1 case has a shorter name because that encoding has neither the dash nor the euro
    // sign, while Windows-1252 has both.
    const Case cases[] = {
        {"utf16le", "\xFF\xFE" + iconvBytes(utf8, "UTF-16LE"), name},
        {"utf16be", "\xFE\xFF" + iconvBytes(utf8, "UTF-16BE"), name},
        {"windows-1252",
         iconvBytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx>" + body + "</gpx>",
                    "CP1252"),
         name},
        {"latin1",
         iconvBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" "
                    "lon=\"1\"><name>Caf\xC3\xA9"
                    "</name></wpt></gpx>",
                    "ISO-8859-1"),
         "Caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = readOk(c.bytes);
        ASSERT_EQ(file.waypoints.size(), 1u);
        EXPECT_EQ(file.waypoints[0].name, c.name);
    }
    // A byte without a meaning in the declared encoding must fail the whole file, not turn into a
    // substitute character.
    const auto undefined = read(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx><wpt lat=\"1\" lon=\"1\">"
        "<name>\x81</name></wpt></gpx>");
    ASSERT_FALSE(undefined);
    EXPECT_EQ(
        undefined.error->text(),
        "The file could not be read as XML: The file has bytes Windows-1252 does not define.");
}

// Puts together what device files tend to carry: a document type, metadata with its own name and
// time, a track type, and extensions on both the track and its points. None of this may disturb
// the values that are read.
TEST_F(GpxRead, RealWorldShapes) {
    const auto file = readOk(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE gpx [<!ENTITY place \"Lake &#38;#38; Hill\">]>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Edge 530\" version=\"1.1\"\n"
        " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"\n"
        " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" "
        "xmlns:ns3=\"urn:power\">\n"
        " <metadata><name>Ride</name><time>2024-05-01T10:00:00Z</time></metadata>\n"
        " <trk><name>&place;</name><type>cycling</type>\n"
        "  "
        "<extensions><gpxx:TrackExtension><gpxx:DisplayColor>Red</gpxx:DisplayColor></"
        "gpxx:TrackExtension></extensions>\n"
        "  <trkseg>\n"
        "   <trkpt lat=\"47.1\" lon=\"8.1\"><ele>400.2</ele><time>2024-05-01T10:00:00.500Z</time>\n"
        "    "
        "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr></"
        "gpxtpx:TrackPointExtension>"
        "<ns3:power>210</ns3:power></extensions></trkpt>\n"
        "   <trkpt lat=\"47.2\" "
        "lon=\"8.2\"><ele>401</ele><time>2024-05-01T10:00:01Z</time></trkpt>\n"
        "  </trkseg>\n"
        " </trk>\n"
        "</gpx>\n");
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.creator, "Edge 530");
    // The entity is decoded twice. When it is declared, &#38; becomes an ampersand and leaves
    // "Lake &#38; Hill"; where it is used, that reference is decoded in turn.
    EXPECT_EQ(file.tracks[0].name, "Lake & Hill");
    ASSERT_EQ(file.tracks[0].points.size(), 2u);
    EXPECT_EQ(file.tracks[0].points[0].time, (model::Instant{1714557600, 500000000}));
}

// The grammar is loose about digits, blanks and text after the Z, but strict about the T and the
// ranges.
TEST(ParseDate, LenientGrammar) {
    const std::int64_t may1 = 1714521600;  // 2024-05-01T00:00:00Z
    struct Case {
        const char* text;
        std::optional<model::Instant> instant;
    };
    // An offset is taken away to reach UTC: 12:00 at +02:00 and 08:30 at -01:30 are both 10:00.
    // Fractions are cut to milliseconds, so .123456 gives 123000000 nanoseconds. A day past the
    // end of its month rolls on, while month 13, day 0, hour 24 and second 60 are refused. An
    // offset needs two digits in each part: +02 will do, +2:00 and +02:0 will not.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T12:00:00+02:00", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T12:00:00+0200", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T12:00:00+02", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T08:30:00-01:30", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T10:00:00.123456Z", model::Instant{may1 + 36000, 123000000}},
        {"2024-05-01T10:00:00.5Z", model::Instant{may1 + 36000, 500000000}},
        {"2024-05-01T10:00:00.12Z", model::Instant{may1 + 36000, 120000000}},
        {"2024-5-1T9:5:7Z", model::Instant{may1 + 9 * 3600 + 5 * 60 + 7, 0}},
        {"2024-05-01T10:00:00 Z", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T10:00:00Zulu time", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T10:00:00UTC", model::Instant{may1 + 36000, 0}},
        {"2024-05-01T10:00:00 GMT", model::Instant{may1 + 36000, 0}},
        {" \n2024-05-01T10:00:00Z", model::Instant{may1 + 36000, 0}},
        {"2024-02-30T00:00:00Z", model::Instant{1709251200, 0}},  // rolls on to 1 March
        {"1969-12-31T23:59:59Z", model::Instant{-1, 0}},
        {"0001-01-01T00:00:00Z", model::Instant{-62135596800, 0}},
        {"2024-05-01T10:00:00", model::Instant{may1 + 36000, 0}},  // no zone: UTC
        {"2024-05-01T10:00:00  ", model::Instant{may1 + 36000, 0}},
        {"2002-05-25T17:06:21.250000", model::Instant{1022346381, 250000000}},
        {"2024-05-01T10:00:00 local", std::nullopt},
        {"2024-05-01 10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:00:60Z", std::nullopt},
        {"2024-13-01T10:00:00Z", std::nullopt},
        {"2024-00-01T10:00:00Z", std::nullopt},
        {"2024-05-00T10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T10:00:00+2:00", std::nullopt},
        {"2024-05-01T10:00:00+02:0", std::nullopt},
        {"2024-05-01T10:00:00EST", std::nullopt},
        {"123456789-01-01T00:00:00Z", std::nullopt},
        {"1234567890-01-01T00:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An expectation, not an assertion, so one failing text does not hide the results of those
        // after it.
        EXPECT_EQ(parseDate(c.text), c.instant);
    }
}

}  // namespace
}  // namespace pathwright::core::gpx_read
