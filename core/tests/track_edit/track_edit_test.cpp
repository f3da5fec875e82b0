// SPDX-License-Identifier: GPL-3.0-or-later
#include "track_edit/track_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpx/gpx_read.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::track_edit {
namespace {

// Five readable points over two segments; one point without a readable position; a second track.
const std::string ride = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- by hand -->
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1" xmlns:tpx="urn:tpx">
  <metadata><name>m</name></metadata>
  <wpt lat="1" lon="2"><name>W</name></wpt>
  <trk>
    <type>cycling</type>
    <name> Ride </name>
    <trkseg>
      <trkpt lat="47.0" lon="8.0"><ele>400</ele><time>2024-05-01T08:00:00Z</time></trkpt>
      <trkpt lat="47.001" lon="8.0"><time>2024-05-01T08:01:00.1239Z</time><extensions><tpx:hr>120</tpx:hr></extensions></trkpt>
      <trkpt lat="bad" lon="8.0"><time>2024-05-01T08:01:30Z</time></trkpt>
      <trkpt lat="47.002" lon="8.0"><time>2024-05-01T08:02:00Z</time></trkpt>
    </trkseg>
    <trkseg>
      <trkpt lat="47.003" lon="8.0"><ele>403</ele><time>not a time</time></trkpt>
      <trkpt lat="47.004" lon="8.0"/>
    </trkseg>
  </trk>
  <trk><name>Second</name><trkseg><trkpt lat="10" lon="10"/><trkpt lat="10.1" lon="10"/></trkseg></trk>
</gpx>
)";

// Every file made from `ride` starts like this: the declaration and the root's start tag are kept,
// while the comment, the metadata and the waypoint are not carried over.
const std::string head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
    "xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:tpx=\"urn:tpx\">\n";
// p0 to p4 repeat the readable points of `ride` character for character, because the writer must
// copy them and not rebuild them from parsed values. The point with lat "bad" has no constant: it
// is never written.
const std::string p0 =
    R"(<trkpt lat="47.0" lon="8.0"><ele>400</ele><time>2024-05-01T08:00:00Z</time></trkpt>)";
const std::string p1 =
    R"(<trkpt lat="47.001" lon="8.0"><time>2024-05-01T08:01:00.1239Z</time><extensions><tpx:hr>120</tpx:hr></extensions></trkpt>)";
const std::string p2 = R"(<trkpt lat="47.002" lon="8.0"><time>2024-05-01T08:02:00Z</time></trkpt>)";
// The time is unreadable but the position is fine, so this still counts as a point and keeps its
// text as it stands.
const std::string p3 =
    R"(<trkpt lat="47.003" lon="8.0"><ele>403</ele><time>not a time</time></trkpt>)";
const std::string p4 = R"(<trkpt lat="47.004" lon="8.0"/>)";

// Expected output for a track cut out of `ride`. `name` must come already escaped. The name is
// written before the type, although `ride` has them the other way round.
std::string file(const std::string& name, const std::vector<std::vector<std::string>>& segments) {
    std::string out =
        head + "    <trk>\n        <name>" + name + "</name>\n        <type>cycling</type>";
    for (const auto& segment : segments) {
        out += "\n        <trkseg>";
        for (const auto& point : segment) out += "\n            " + point;
        out += "\n        </trkseg>";
    }
    return out + "\n    </trk>\n</gpx>\n";
}

// Unwraps a result for comparison. A refusal is reported as a failure with its sentence, and an
// empty T lets the test run on, where `std::get` alone would throw. T must therefore be default
// constructible.
template <class T>
T made(const Outcome<T>& outcome) {
    if (const auto* refused = std::get_if<Refused>(&outcome)) {
        ADD_FAILURE() << refused->sentence;
        return T{};
    }
    return std::get<T>(outcome);
}

// The counterpart of `made`: a result that should have been refused gives "<made>", so the
// comparison fails with a readable text.
template <class T>
std::string refusal(const Outcome<T>& outcome) {
    const auto* refused = std::get_if<Refused>(&outcome);
    return refused ? refused->sentence : "<made>";
}

TEST(TrackEdit, ReadKeepsReadablePointsWithDistanceAndMilliseconds) {
    const auto read = track_edit::read(ride);
    ASSERT_TRUE(std::holds_alternative<Editable>(read));
    const Editable& track = std::get<Editable>(read);
    EXPECT_EQ(track.name, "Ride");
    // The first track has six points. The one with lat "bad" is skipped, and the second track is
    // not read.
    ASSERT_EQ(track.points.size(), 5u);
    EXPECT_EQ(track.points[0].km, 0);
    // Four steps of 0.001° of latitude, about 0.1112 km each.
    EXPECT_NEAR(track.points[4].km, 4 * 0.1111950802, 1e-6);  // across the segment boundary
    EXPECT_EQ(track.km, track.points[4].km);
    // 60.123 s after 1714550400. Rounding .1239 to milliseconds would give .124, so this checks
    // that the digits are cut off.
    EXPECT_EQ(track.points[1].time, 1714550460.123);  // the finer rest dropped
    EXPECT_EQ(track.points[3].time, std::nullopt);    // unreadable
    EXPECT_EQ(track.points[4].time, std::nullopt);    // missing
    // The unreadable point leaves no hole: index 2 is already the point after it. The indices
    // given to `trim` and `split` count the same way.
    EXPECT_EQ(track.points[2].lat, 47.002);
}

TEST(TrackEdit, ReadAndTakingApartRefuseWhatIsNoTrack) {
    const struct {
        std::string bytes;
        std::string sentence;
    } cases[] = {
        {"<kml/>", "This file is not a GPX file."},
        {"<gpx><wpt lat='1' lon='1'/></gpx>", "This GPX file has no track in it."},
        {"<gpx><trk>", "The file could not be read as XML: "},
        {"\xff\xfe<", ""},
    };
    // Reading and editing must refuse for the same reason. Only the start of the sentence is
    // compared, since the XML case goes on with details after its colon.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto read = track_edit::read(c.bytes);
        ASSERT_TRUE(std::holds_alternative<gpx_read::GpxError>(read));
        EXPECT_TRUE(std::get<gpx_read::GpxError>(read).text().starts_with(c.sentence));
        EXPECT_TRUE(refusal(trim(c.bytes, 0, 1, "x")).starts_with(c.sentence));
    }
}

TEST(TrackEdit, TrimWritesTheKeptPointsByteForByte) {
    // Both ends of the range are kept, and the segment boundary between p2 and p3 survives. In the
    // name &, < and > are escaped; the quotes can stay because the name is element text, not an
    // attribute.
    EXPECT_EQ(made(trim(ride, 1, 3, "Short & <sweet> \"q\"")),
              file("Short &amp; &lt;sweet&gt; \"q\"", {{p1, p2}, {p3}}));
    EXPECT_EQ(made(trim(ride, 0, 4, "All")), file("All", {{p0, p1, p2}, {p3, p4}}));
    // A range wholly inside the second segment writes that segment alone.
    EXPECT_EQ(made(trim(ride, 3, 4, "End")), file("End", {{p3, p4}}));
}

TEST(TrackEdit, SplitPutsTheCutPointInBothParts) {
    // The cut point p2 is written twice, as the end of the first part and the start of the second.
    // There it forms a segment of its own, because the next point belongs to another segment.
    const auto [first, second] = made(split(ride, 2, "one", "two"));
    EXPECT_EQ(first, file("one", {{p0, p1, p2}}));
    EXPECT_EQ(second, file("two", {{p2}, {p3, p4}}));
    const auto [a, b] = made(split(ride, 1, "a", "b"));
    EXPECT_EQ(a, file("a", {{p0, p1}}));
    EXPECT_EQ(b, file("b", {{p1, p2}, {p3, p4}}));
}

TEST(TrackEdit, RefusalsSayWhy) {
    // Unlike the word functions, which pull indices into range, the edits refuse them. With five
    // points the last index is 4, so equal, reversed and too large ends all get the same sentence.
    EXPECT_EQ(refusal(trim(ride, 2, 2, "x")),
              "the track has 5 points; from 2 to 2 keeps fewer than 2");
    EXPECT_EQ(refusal(trim(ride, 3, 1, "x")),
              "the track has 5 points; from 3 to 1 keeps fewer than 2");
    EXPECT_EQ(refusal(trim(ride, 0, 5, "x")),
              "the track has 5 points; from 0 to 5 keeps fewer than 2");
    // Each part needs two points including the shared one, so only cuts at 1, 2 and 3 are possible
    // here.
    EXPECT_EQ(refusal(split(ride, 0, "a", "b")),
              "the track has 5 points; a cut at 0 leaves a part with fewer than 2");
    EXPECT_EQ(refusal(split(ride, 4, "a", "b")),
              "the track has 5 points; a cut at 4 leaves a part with fewer than 2");
    // The largest index is the hard case: adding 1 to it wraps round to 0, so a range check
    // written that way would let it through.
    EXPECT_EQ(refusal(split(ride, UINT64_MAX, "a", "b")),
              "the track has 5 points; a cut at 18446744073709551615 leaves a part with fewer "
              "than 2");
    // A single point also needs the singular "1 point" in the sentence.
    const std::string onePoint = "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>";
    EXPECT_EQ(refusal(trim(onePoint, 0, 1, "x")),
              "the track has 1 point; from 0 to 1 keeps fewer than 2");
    EXPECT_EQ(refusal(split(onePoint, 0, "a", "b")),
              "the track has 1 point; a cut at 0 leaves a part with fewer than 2");
    EXPECT_EQ(refusal(join({ride}, "x")), "joining takes two tracks or more");
    // A file that cannot be read stops the whole join, and its own sentence is passed on
    // unchanged.
    EXPECT_EQ(refusal(join({ride, "<kml/>"}, "x")), "This file is not a GPX file.");
}

TEST(TrackEdit, TrackAndSegmentDeclarationsTravelWithTheirPoints) {
    // The points use prefixes that are declared on the track and on the segment, not on the root.
    // Without those declarations the copied points would no longer be valid XML with namespaces.
    const std::string source =
        "<gpx xmlns='http://www.topografix.com/GPX/1/1'>"
        "<trk xmlns:a='urn:a' id='7'><name>N</name><extensions><a:x/></extensions>"
        "<trkseg xmlns:b=\"urn:b\" class='s'><trkpt lat='1' lon='2'><b:y/></trkpt>"
        "<trkpt lat='1.1' lon='2'><a:z/></trkpt></trkseg></trk></gpx>";
    // The `xmlns` attributes stay, with the quotes they were written with, while `id` and `class`
    // are dropped. The track's extensions are kept, the name is replaced, and an XML declaration
    // is added although the source has none.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx xmlns='http://www.topografix.com/GPX/1/1'>\n"
        "    <trk xmlns:a='urn:a'>\n"
        "        <name>T</name>\n"
        "        <extensions><a:x/></extensions>\n"
        "        <trkseg xmlns:b=\"urn:b\">\n"
        "            <trkpt lat='1' lon='2'><b:y/></trkpt>\n"
        "            <trkpt lat='1.1' lon='2'><a:z/></trkpt>\n"
        "        </trkseg>\n"
        "    </trk>\n"
        "</gpx>\n";
    EXPECT_EQ(made(trim(source, 0, 1, "T")), expected);

    // Segments written with different prefixes keep their own names.
    const std::string prefixed =
        "<gpx xmlns='urn:g'><trk><g:trkseg xmlns:g='urn:g'><trkpt lat='1' lon='1'/></g:trkseg>"
        "<h:trkseg xmlns:h='urn:g'><trkpt lat='2' lon='1'/></h:trkseg></trk></gpx>";
    // The range covers one point from each segment, so both are written. Each closing tag has to
    // repeat the prefix of its own start tag.
    const std::string both = made(trim(prefixed, 0, 1, "P"));
    EXPECT_NE(both.find("<h:trkseg xmlns:h='urn:g'>\n            <trkpt lat='2' lon='1'/>\n"
                        "        </h:trkseg>"),
              std::string::npos)
        << both;
    // Reading the result back shows that the prefixed segments are still recognised as track
    // segments.
    EXPECT_TRUE(std::holds_alternative<Editable>(track_edit::read(both))) << both;
}

TEST(TrackEdit, NamesLoseWhatXmlCannotHold) {
    // XML 1.0 allows a tab but not the other two control characters, which are removed. The
    // literal is split after \x01 because a hex escape takes in every hex digit that follows, so
    // the b would become part of it.
    EXPECT_EQ(escapedName("a\x01"
                          "b\x1f\tc&"),
              "ab\tc&amp;");
    const std::string written = made(trim(ride, 0, 1, "bell\x07"));
    EXPECT_NE(written.find("<name>bell</name>"), std::string::npos);
}

TEST(TrackEdit, EncodingsOtherThanUtf8AreWrittenAsUtf8) {
    // \xfc is ü as a single byte in ISO-8859-1. It stands in the root's attribute as well as in
    // the name, so both places must be converted.
    const std::string latin =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<gpx creator=\"M\xfcller\"><trk><name>Z\xfcrich</name><trkseg>"
        "<trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1.1\" lon=\"2\"/>"
        "</trkseg></trk></gpx>";
    const auto read = track_edit::read(latin);
    ASSERT_TRUE(std::holds_alternative<Editable>(read));
    EXPECT_EQ(std::get<Editable>(read).name, "Z\u00fcrich");
    const std::string written = made(trim(latin, 0, 1, "Z\u00fcrich"));
    // The declaration has to change along with the bytes: under the old label the two bytes of ü
    // in UTF-8 would be read as two characters.
    EXPECT_TRUE(
        written.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<gpx creator=\"M\u00fcller\">\n"));
}

// Two files whose roots bind the same prefix to different namespaces and whose second track
// declares its own.
const std::string east =
    R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:x="urn:east" creator="E">
<trk><name>East</name><trkseg><trkpt lat="1" lon="1"><x:a/><time>2024-05-02T08:00:00Z</time></trkpt><trkpt lat="1" lon="1.1"><time>2024-05-02T08:01:00Z</time></trkpt></trkseg></trk>
</gpx>)";
// Prefix x clashes with the other file, w is declared only here, and t only on the first track.
// The second track has no name, a single point and an empty segment.
const std::string west =
    R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:x="urn:west" xmlns:w="urn:w">
<trk xmlns:t="urn:t"><name>West</name><type>walk</type><trkseg><trkpt lat="2" lon="2"><x:b/><w:c/><t:d/><time>2024-05-02T09:00:00Z</time></trkpt><trkpt lat="2" lon="2.1"><time>2024-05-02T09:01:00Z</time></trkpt></trkseg></trk>
<trk><trkseg><trkpt lat="3" lon="3"><time>2024-05-02T10:00:00Z</time></trkpt></trkseg><trkseg/></trk>
</gpx>)";

TEST(TrackEdit, JoinKeepsEveryTrackAndSegmentInTheOrderGiven) {
    // The first file supplies the root. The free prefix w is added to it, but x already means
    // urn:east there, so each segment from `west` declares x again. The declaration of t moves
    // from its track to that track's segment, since all the segments now share one track. The type
    // and the empty segment are left out.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:x=\"urn:east\" creator=\"E\" "
        "xmlns:w=\"urn:w\">\n"
        "    <trk>\n"
        "        <name>Both</name>\n"
        "        <trkseg>\n"
        "            <trkpt lat=\"1\" lon=\"1\"><x:a/><time>2024-05-02T08:00:00Z</time></trkpt>\n"
        "            <trkpt lat=\"1\" lon=\"1.1\"><time>2024-05-02T08:01:00Z</time></trkpt>\n"
        "        </trkseg>\n"
        "        <trkseg xmlns:x=\"urn:west\" xmlns:t=\"urn:t\">\n"
        "            <trkpt lat=\"2\" lon=\"2\"><x:b/><w:c/><t:d/><time>2024-05-02T09:00:00Z</time>"
        "</trkpt>\n"
        "            <trkpt lat=\"2\" lon=\"2.1\"><time>2024-05-02T09:01:00Z</time></trkpt>\n"
        "        </trkseg>\n"
        "        <trkseg xmlns:x=\"urn:west\">\n"
        "            <trkpt lat=\"3\" lon=\"3\"><time>2024-05-02T10:00:00Z</time></trkpt>\n"
        "        </trkseg>\n"
        "    </trk>\n"
        "</gpx>\n";
    // `join` takes every track of each file, where `trim` and `split` work on the first alone, and
    // it does not sort: the order is the caller's.
    const std::string joined = made(join({east, west}, "Both"));
    EXPECT_EQ(joined, expected);
    EXPECT_TRUE(std::holds_alternative<Editable>(track_edit::read(joined)));
}

TEST(TrackEdit, JoinOrderPutsTimedTracksFirstByTheirStart) {
    // The time sits on the second point, so a track's start must be its first timed point and not
    // simply its first point.
    const auto at = [](std::optional<double> time) {
        Editable t;
        t.points = {{0, 0, 0, std::nullopt}, {0, 0, 0, time}};
        return t;
    };
    const Editable later = at(200), untimed = at(std::nullopt), earlier = at(100),
                   alsoEarlier = at(100);
    // The result holds indices into the input. 100 comes before 200, the two equal starts keep
    // their order as 2 and 3, and the untimed track goes last.
    EXPECT_EQ(joinOrder({&later, &untimed, &earlier, &alsoEarlier}),
              (std::vector<std::size_t>{2, 3, 0, 1}));
    EXPECT_EQ(joinOrder({&untimed, &untimed}), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(joinOrder({}).empty());
}

TEST(TrackEdit, DefaultNames) {
    // Blanks around the base are removed, including the no-break space and U+2003, and a base of
    // nothing but blanks counts as none. Only then does the second text stand alone with its first
    // letter in upper case, which for ß takes two letters. After a base it stays as it is.
    const struct {
        std::optional<std::string> base;
        std::string what;
        std::string name;
    } cases[] = {
        {"  Ride\u00a0", "part 1", "Ride · part 1"},
        {std::nullopt, "part 1", "Part 1"},
        {" \u2003 ", "trimmed", "Trimmed"},
        {"", "\u00dfend", "SSend"},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(defaultName(c.base, c.what), c.name);
    }
}

// Position, height and time of each point as gpsbabel lists them.
std::vector<std::string> babelRows(const std::string& text) {
    // The folder lives until the function returns, so the file is still there while both programs
    // read it.
    const testkit::TempFolder folder("pw-track-edit");
    const auto path = folder / "t.gpx";
    testkit::writeFile(path, text);
    EXPECT_TRUE(testkit::xmllint(path).ok()) << text;
    // Tracks only, with times in UTC and the list written to standard output, so the rows do not
    // depend on the machine's time zone.
    const auto run = testkit::gpsbabel(
        {"-t", "-i", "gpx", "-f", path.string(), "-o", "unicsv,utc=0", "-F", "-"});
    EXPECT_TRUE(run.ok()) << run.output();
    std::vector<std::string> rows;
    std::size_t at = run.out.find('\n');  // the heading
    // `at` is the line break before the next row; the loop ends when nothing follows it. If the
    // last row has no line break, `end` is npos: `substr` then takes the rest, and the loop stops.
    while (at != std::string::npos && at + 1 < run.out.size()) {
        const std::size_t end = run.out.find('\n', at + 1);
        const std::string line = run.out.substr(at + 1, end - at - 1);
        // Rows from separate files are compared with rows from one joined file, where the running
        // numbers would differ.
        rows.push_back(line.substr(line.find(',') + 1));  // without the running number
        at = end;
    }
    return rows;
}

TEST(TrackEdit, PeersReadExactlyTheKeptPoints) {
    PW_NEED_PEER("xmllint");
    PW_NEED_PEER("gpsbabel");
    std::string clean = ride;
    // Takes out the whole line of the unreadable point, so that row numbers match the indices used
    // by `trim` and `split`. The length comes from a copy of that line with its line break, which
    // must stay identical to the one in `ride`.
    clean.erase(
        clean.find("      <trkpt lat=\"bad\""),
        std::string(R"(      <trkpt lat="bad" lon="8.0"><time>2024-05-01T08:01:30Z</time></trkpt>
)")
            .size());
    const auto source = babelRows(clean);
    ASSERT_EQ(source.size(), 7u);  // five points and the second track's two
    // Includes row b, as `trim` does with its last index; hence the + 1.
    const auto slice = [&](std::size_t a, std::size_t b) {
        return std::vector<std::string>(source.begin() + static_cast<std::ptrdiff_t>(a),
                                        source.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    };
    EXPECT_EQ(babelRows(made(trim(clean, 1, 3, "t"))), slice(1, 3));
    const auto [first, second] = made(split(clean, 2, "a", "b"));
    EXPECT_EQ(babelRows(first), slice(0, 2));
    // Starts at row 2 again, because the cut point is in both parts.
    EXPECT_EQ(babelRows(second), slice(2, 4));
    // A join must add, lose and reorder nothing: its rows are those of the first file followed by
    // those of the second.
    auto both = babelRows(east);
    for (const auto& row : babelRows(west)) both.push_back(row);
    EXPECT_EQ(babelRows(made(join({east, west}, "j"))), both);
}

}  // namespace
}  // namespace pathwright::core::track_edit
