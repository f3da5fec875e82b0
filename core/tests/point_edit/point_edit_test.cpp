// SPDX-License-Identifier: GPL-3.0-or-later
#include "point_edit/point_edit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../track/track_fixture.h"
#include "model/json_text.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::point_edit {
namespace {

// The root tag of the ride read and of the file expected back, so a comparison also covers the
// tag.
const std::string head =
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"t\" version=\"1.1\">";
// The plain case: double quotes, latitude first, a height and a time.
const std::string p0 =
    R"(<trkpt lat="47.0" lon="8.0"><ele>100</ele><time>2024-05-01T08:00:00Z</time></trkpt>)";
// Single quotes, longitude first, a height padded with blanks and an extension whose prefix is
// declared on the track. A move has to leave all of it but the two numbers alone.
const std::string p1 =
    R"(<trkpt lon='8.0' lat='47.001'><ele> 110 </ele><time>2024-05-01T08:10:00Z</time><extensions><y:hr>9</y:hr></extensions></trkpt>)";
// Self-closed, with neither height nor time.
const std::string p2 = R"(<trkpt lat="47.002" lon="8.0"/>)";
// Blanks around the equals sign and a line break inside the tag, a time but no height, and a
// prefix declared on its segment.
const std::string p3 = R"(<trkpt lat = "47.003"
              lon="8.0"><time>2024-05-01T08:30:00Z</time><x:k/></trkpt>)";
// The height is not a readable decimal number: it counts as missing when a neighbour's height is
// wanted, yet it is copied out as it stands.
const std::string p4 = R"(<trkpt lat="47.004" lon="8.0"><ele>0x10</ele></trkpt>)";

// Two segments (the second declares a prefix), an empty one, an unreadable point and a second
// track, none of which but the points and the extras reach the file written.
const std::string ride = "<?xml version=\"1.0\"?>\n" + head + R"(
  <wpt lat="1" lon="1"/>
  <trk xmlns:y="urn:y">
    <name> Loop </name>
    <desc>d</desc>
    <trkseg>
      )" + p0 + "\n      " +
                         p1 +
                         R"(
      <trkpt lat="91" lon="8.0"/>
    </trkseg>
    <trkseg/>
    <trkseg xmlns:x="urn:x">
      )" + p2 + "\n      " +
                         p3 + "\n      " + p4 + R"(
    </trkseg>
  </trk>
  <trk><name>Other</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk>
</gpx>)";

// Builds the text the writer should give for the ride. `first` and `third` are the segments by
// their place in the source; the empty second one has no parameter because it is not written. A
// segment left without points loses its tags as well.
std::string file(const std::string& name, const std::vector<std::string>& first,
                 const std::vector<std::string>& third) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head +
                      "\n    <trk xmlns:y=\"urn:y\">\n        <name>" + name +
                      "</name>\n        <desc>d</desc>";
    if (!first.empty()) {
        out += "\n        <trkseg>";
        for (const auto& p : first) out += "\n            " + p;
        out += "\n        </trkseg>";
    }
    if (!third.empty()) {
        out += "\n        <trkseg xmlns:x=\"urn:x\">";
        for (const auto& p : third) out += "\n            " + p;
        out += "\n        </trkseg>";
    }
    return out + "\n    </trk>\n</gpx>\n";
}

// A document that does not open is reported as a failure, and the ride takes its place so that the
// caller still gets an edit to work on. Were the ride itself unreadable, `std::get` would throw
// and end the test.
PointEdit opened(const std::string& bytes = ride) {
    auto edit = PointEdit::open(bytes);
    if (auto* error = std::get_if<gpx_read::GpxError>(&edit)) {
        ADD_FAILURE() << error->text();
        return std::get<PointEdit>(PointEdit::open(ride));
    }
    return std::move(std::get<PointEdit>(edit));
}

// Gives the file text or, when the writer refuses, the sentence it refuses with, so a test
// compares either one with a plain string.
std::string written(const PointEdit& edit, const std::string& name) {
    const auto out = edit.write(name);
    if (const auto* refused = std::get_if<track_edit::Refused>(&out)) return refused->sentence;
    return std::get<std::string>(out);
}

// A change without a detail ends in " | ", which the expected texts below have to include.
std::vector<std::string> lines(const EditView& v) {
    std::vector<std::string> out;
    for (const auto& c : v.changes) out.push_back(c.text + " | " + c.detail);
    return out;
}

using Texts = std::vector<std::string>;

class PointEditTest : public testing::Test {
  protected:
    // Holds the time zone for the length of each test: the words expected below show 08:10Z as
    // 10:10, which the machine's own zone would not guarantee.
    track_fixture::FixedZone zone_;
};

TEST_F(PointEditTest, OpensTheFirstTrack) {
    const PointEdit edit = opened();
    EXPECT_EQ(edit.name(), "Loop");
    // Points are numbered through across the segments: p0 and p1 are 0 and 1, p2 to p4 are 2 to 4.
    // The point at latitude 91 gets no number.
    EXPECT_EQ(edit.pointCount(), 5u);
    const EditView v = edit.view();
    EXPECT_EQ(v.band, "EDITING POINTS");
    EXPECT_EQ(v.bandRight, "5 POINTS");
    EXPECT_FALSE(v.canUndo);
    EXPECT_EQ(v.cardText,
              "Editing. Nothing is saved until you press SAVE AS A NEW TRACK, and the original is "
              "never changed.");
    EXPECT_TRUE(v.changed.empty());
    // 1714550400 is 2024-05-01T08:00:00Z, the time of p0; p1 comes ten minutes later.
    EXPECT_EQ(v.points[1].time, 1714550400 + 600);
    // Five points 0.001 degrees of latitude apart make four gaps of about 111.2 m. The gap between
    // p1 and p2 counts too, although it crosses from one segment to the next.
    EXPECT_NEAR(v.km, 4 * 0.1111950802, 1e-6);
    // Without a step the points come out character for character as they were read, odd quotes and
    // line breaks included.
    EXPECT_EQ(written(edit, "Loop"), file("Loop", {p0, p1}, {p2, p3, p4}));
    for (const std::string bad : {"<kml/>", "<gpx/>", "<gpx>"}) {
        EXPECT_TRUE(std::holds_alternative<gpx_read::GpxError>(PointEdit::open(bad))) << bad;
    }
}

TEST_F(PointEditTest, MoveAddDeleteWriteAndUndoBackToTheSource) {
    PointEdit edit = opened();
    const std::string source = written(edit, "N");
    // One degree of latitude is 111195.08 m here, so this shift is 0.4 m, too short to count as a
    // move. It is refused and leaves no step to undo.
    EXPECT_FALSE(edit.movePoint(1, 47.001 + 0.4 / 111195.08, 8.0));  // 0.4 m
    // The last index is 4, so 5 names no point.
    EXPECT_FALSE(edit.movePoint(5, 1, 1));
    // 0.0005 degrees north is 55.6 m and 0.0001 degrees east at this latitude about 7.6 m,
    // together the 56 m listed below.
    EXPECT_TRUE(edit.movePoint(1, 47.0015, 8.0001));
    // The new point takes index 1 and pushes the moved one to 2, so the calls below use the
    // shifted numbers. Its latitude is written with seven decimals, 47.1234568.
    EXPECT_TRUE(edit.addAfter(0, 47.12345678, 8));
    EXPECT_FALSE(edit.addAfter(5, 1, 1));  // after the last point
    // The two ends may come in either order, and both are deleted. Indices 4 and 5 are now p3 and
    // p4; the 10:30 in the list is p3's time, as p4 has none.
    EXPECT_TRUE(edit.deletePoints(5, 4));
    const EditView v = edit.view();
    // The words count points from one and keep the numbers of the moment the step was made: the
    // moved point stays "point 2" although it now sits at index 2, the third place.
    EXPECT_EQ(lines(v), (Texts{"Moved point 2 | 56 m", "Added a point after 1 | ",
                               "Deleted 2 points | 10:30"}));
    // These are indices in the current list, counted from zero: the added point and the moved one.
    // Deleted points have none.
    EXPECT_EQ(v.changed, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(v.bandRight, "4 POINTS");
    EXPECT_EQ(v.cardText,
              "Was 0.4 km and 5 points. Nothing is saved until you press SAVE AS A NEW TRACK.");
    // The added point takes the neighbours' mean height and time; the moved one keeps its quotes,
    // its order and everything else it held.
    EXPECT_EQ(
        written(edit, "A & B <1>"),
        file(
            "A &amp; B &lt;1&gt;",
            {p0,
             R"(<trkpt lat="47.1234568" lon="8.0000000"><ele>105.0</ele><time>2024-05-01T08:05:00Z</time></trkpt>)",
             R"(<trkpt lon='8.0001000' lat='47.0015000'><ele> 110 </ele><time>2024-05-01T08:10:00Z</time><extensions><y:hr>9</y:hr></extensions></trkpt>)"},
            {p2}));
    EXPECT_TRUE(edit.undo());
    EXPECT_TRUE(edit.undo());
    EXPECT_TRUE(edit.undo());
    EXPECT_FALSE(edit.undo());
    // Undoing must restore the source text itself and not just equal positions, hence the
    // comparison of whole files.
    EXPECT_EQ(written(edit, "N"), source);
    EXPECT_EQ(edit.view().cardText.substr(0, 8), "Editing.");
    EXPECT_TRUE(edit.redo());
    EXPECT_TRUE(edit.redo());
    EXPECT_TRUE(edit.view().canRedo);
    // A new step empties the redo list; a refused one does not.
    EXPECT_FALSE(edit.movePoint(0, 47.0, 8.0));
    EXPECT_TRUE(edit.view().canRedo);
    // Two redone steps leave six points, so index 3 is p2. It has no time, which is why the detail
    // is empty.
    EXPECT_TRUE(edit.deletePoints(3, 3));
    EXPECT_FALSE(edit.view().canRedo);
    EXPECT_EQ(lines(edit.view()).back(), "Deleted point 4 | ");
}

TEST_F(PointEditTest, MovingBackOntoTheSourceIsAStepButNoChange) {
    PointEdit edit = opened();
    EXPECT_TRUE(edit.movePoint(2, 47.01, 8.0));
    EXPECT_TRUE(edit.movePoint(2, 47.02, 8.0));
    EXPECT_TRUE(edit.undo());
    // One undo goes back one move, to 47.01, and not to the position in the source.
    EXPECT_EQ(edit.view().points[2].lat, 47.01);
    EXPECT_TRUE(edit.movePoint(2, 47.002, 8.0));
    // Whether a point is changed depends on where it lies compared with the source, not on the
    // steps taken. Back at 47.002 it is unchanged, though both moves can still be undone.
    EXPECT_TRUE(edit.view().changed.empty());
    // Each length runs from where the point lay before that step: 47.002 to 47.01 is 0.008
    // degrees, or 890 m, and the way back is as long.
    EXPECT_EQ(lines(edit.view()), (Texts{"Moved point 3 | 890 m", "Moved point 3 | 890 m"}));
    // The returned point is written as its source text again, not as 47.0020000.
    EXPECT_EQ(written(edit, "Loop"), file("Loop", {p0, p1}, {p2, p3, p4}));
}

TEST_F(PointEditTest, DeletesKeepTwoPointsAndEmptySegmentsVanish) {
    PointEdit edit = opened();
    // Indices 0 to 3 are four of the five points; at least two have to remain.
    EXPECT_FALSE(edit.deletePoints(0, 3));  // would leave one
    // An end past the last point refuses the whole deletion. It is not cut down to the list as
    // `chosenWords` does below.
    EXPECT_FALSE(edit.deletePoints(1, 5));
    // This takes p0, p1 and p2. The first segment is left empty and vanishes from the file, while
    // the third keeps p3 and p4. The detail shows the time of p0, the first one deleted.
    EXPECT_TRUE(edit.deletePoints(0, 2));
    EXPECT_EQ(written(edit, "x"), file("x", {}, {p3, p4}));
    EXPECT_EQ(lines(edit.view()), (Texts{"Deleted 3 points | 10:00"}));
}

TEST_F(PointEditTest, AddedPointsBetweenPartialNeighbours) {
    PointEdit edit = opened();
    // With p1 before it and the bare p2 after it, there is no mean to take, so p1's 110 and 08:10
    // are used as they are.
    EXPECT_TRUE(edit.addAfter(1, 47.0015, 8.0));  // 110 and none; a time and none
    // The first addition moved p3 and p4 to 4 and 5, so this one falls between them. It gets p3's
    // time and no height element, since neither neighbour has a height that can be read.
    EXPECT_TRUE(edit.addAfter(4, 47.0035, 8.0));  // two points without a readable height
    const auto text = written(edit, "x");
    EXPECT_NE(
        text.find(
            R"(<trkpt lat="47.0015000" lon="8.0000000"><ele>110.0</ele><time>2024-05-01T08:10:00Z</time></trkpt>)"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            R"(<trkpt lat="47.0035000" lon="8.0000000"><time>2024-05-01T08:30:00Z</time></trkpt>)"),
        std::string::npos)
        << text;
}

TEST_F(PointEditTest, PositionsNoReaderTakesBackAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One coordinate is bad in each case. A NaN compares false with any bound, so checks such as
    // "greater than 90" alone would let it through.
    const struct {
        double lat, lon;
    } cases[] = {{nan, 8}, {47, nan},   {inf, 8},   {47, -inf}, {90.5, 8},
                 {-91, 8}, {47, 180.5}, {47, -200}, {1e300, 8}};
    for (const auto& c : cases) {
        // A fresh edit for each case keeps a step wrongly accepted in one from showing up in the
        // next.
        PointEdit edit = opened();
        const std::string source = written(edit, "N");
        EXPECT_FALSE(edit.movePoint(1, c.lat, c.lon)) << c.lat << " " << c.lon;
        EXPECT_FALSE(edit.addAfter(1, c.lat, c.lon)) << c.lat << " " << c.lon;
        EXPECT_FALSE(edit.view().canUndo);
        EXPECT_EQ(written(edit, "N"), source);
    }
    // The edges themselves are positions.
    PointEdit edit = opened();
    EXPECT_TRUE(edit.movePoint(1, 90, 180));
    EXPECT_TRUE(edit.addAfter(1, -90, -180));
}

TEST_F(PointEditTest, AnAddedPointBetweenHugeHeightsKeepsAFiniteOne) {
    const std::string two =
        head + R"(<trk><trkseg><trkpt lat="1" lon="1"><ele>1.7e308</ele></trkpt>)" +
        R"(<trkpt lat="1" lon="1.01"><ele>1.7e308</ele></trkpt><trkpt lat="1" lon="1.02"/>)" +
        "</trkseg></trk></gpx>";
    // Adding the two heights before halving would give 3.4e308, past the largest double of about
    // 1.8e308, and the mean would be infinite.
    PointEdit edit = opened(two);
    ASSERT_TRUE(edit.addAfter(0, 1, 1.005));
    const std::string text = written(edit, "x");
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    // Written out in full, the double nearest to 1.7e308 begins with 16999, not with 17.
    EXPECT_NE(text.find("<ele>16999"), std::string::npos) << text;
}

TEST_F(PointEditTest, Words) {
    PointEdit edit = opened();
    // The parts a point lacks are left out together with their separators, as p2 shows in the next
    // check.
    EXPECT_EQ(edit.pointWords(1), (WordPair{"POINT 2", "10:10 · 110 m · drag to move it"}));
    EXPECT_EQ(edit.pointWords(2), (WordPair{"POINT 3", "drag to move it"}));
    // An index past the last point gives two empty texts, not a failure.
    EXPECT_EQ(edit.pointWords(5), WordPair{});
    EXPECT_EQ(edit.chosenWords(1, 1), (WordPair{"1 POINT CHOSEN", "0 m of line · 10:10"}));
    // The ends may be swapped. Points 0 to 3 span three gaps of 111.2 m, which makes 334 m.
    EXPECT_EQ(edit.chosenWords(3, 0), (WordPair{"4 POINTS CHOSEN", "334 m of line · 10:00–10:30"}));
    // 99 is cut down to the last index, 4. The times shown are those of the two end points: p2 and
    // p4 have none, so no time appears although p3 between them has one.
    EXPECT_EQ(edit.chosenWords(2, 99), (WordPair{"3 POINTS CHOSEN", "222 m of line"}));
    // With both ends past the last point nothing is chosen.
    EXPECT_EQ(edit.chosenWords(5, 7), std::nullopt);

    // 999.6 m rounds to 1 000 m and stays in metres; 1.26 km reads 1.3 km.
    const auto line = [](double metres) {
        // Two points the given distance apart on the equator, with a third further on. Twelve
        // decimals of a degree keep the distance to well under a millimetre, so the rounding
        // checked below is that of the words.
        return "<gpx><trk><trkseg><trkpt lat='0' lon='0'/><trkpt lat='0' lon='" +
               fmt::format("{:.12f}", track_fixture::eastOf(metres)) +
               "'/><trkpt lat='0' lon='1'/></trkseg></trk></gpx>";
    };
    EXPECT_EQ(opened(line(999.6)).chosenWords(0, 1)->second, "1 000 m of line");
    EXPECT_EQ(opened(line(1260)).chosenWords(0, 1)->second, "1.3 km of line");
}

TEST_F(PointEditTest, AMovedPointWithoutItsPositionInTheTagIsNotWritten) {
    // The new value goes into the start tag alone; the same characters in the point's name stay as
    // they are.
    EXPECT_EQ(moved(R"(<trkpt lat="1" lon="2"><name>lat="3"</name></trkpt>)", "lat", 5),
              R"(<trkpt lat="5.0000000" lon="2"><name>lat="3"</name></trkpt>)");
    // An attribute whose name merely ends in "lat" does not match, and the blank and the single
    // quotes around the value are kept.
    EXPECT_EQ(moved(R"(<trkpt xlat="1" lat ='2'/>)", "lat", 5),
              R"(<trkpt xlat="1" lat ='5.0000000'/>)");
    EXPECT_EQ(moved(R"(<trkpt lon="1"/>)", "lat", 5), std::nullopt);
    // The position comes from the document's declared default, not from the tag.
    const std::string defaulted =
        "<!DOCTYPE gpx [<!ATTLIST trkpt lat CDATA \"1\">]>"
        "<gpx><trk><trkseg><trkpt lon='1'/><trkpt lon='2'/><trkpt lon='3'/></trkseg></trk></gpx>";
    auto open = PointEdit::open(defaulted);
    ASSERT_TRUE(std::holds_alternative<PointEdit>(open));
    PointEdit& edit = std::get<PointEdit>(open);
    ASSERT_EQ(edit.pointCount(), 3u);
    // The move itself succeeds. It is the writer that refuses, because the start tag has no
    // latitude whose value could be replaced.
    EXPECT_TRUE(edit.movePoint(1, 2, 2));
    EXPECT_EQ(written(edit, "x"),
              "point 2 was moved, but its position is not written in its start tag");
}

TEST_F(PointEditTest, SegmentsKeepTheirOwnPrefixes) {
    // Both prefixes and the default stand for the same namespace, so all three forms of name
    // belong to one kind of element. Each segment has to be closed with the prefix it was opened
    // with.
    PointEdit edit = opened(
        "<gpx xmlns='urn:g'><trk><g:trkseg xmlns:g='urn:g'><trkpt lat='1' lon='1'/></g:trkseg>"
        "<h:trkseg xmlns:h='urn:g'><trkpt lat='2' lon='1'/><trkpt lat='3' lon='1'/></h:trkseg>"
        "</trk></gpx>");
    // Index 2 is the second point of the second segment, so the first segment must come out
    // untouched.
    EXPECT_TRUE(edit.movePoint(2, 3.5, 1));
    const std::string text = written(edit, "P");
    EXPECT_NE(text.find("<g:trkseg xmlns:g='urn:g'>\n            <trkpt lat='1' lon='1'/>\n"
                        "        </g:trkseg>"),
              std::string::npos)
        << text;
    // Reading the result back shows that each prefix in it is still declared and each tag closed.
    EXPECT_TRUE(std::holds_alternative<PointEdit>(PointEdit::open(text))) << text;
}

TEST_F(PointEditTest, ViewJsonHasTheViewsKeys) {
    PointEdit edit = opened();
    edit.movePoint(1, 47.0015, 8.0001);
    const std::string printed = model::printJson(edit.viewJson());
    // The compared text stops at "km" so that the test does not depend on the digits of the
    // length.
    EXPECT_TRUE(printed.starts_with(
        R"({"band":"EDITING POINTS","bandRight":"5 POINTS","canRedo":false,"canUndo":true,)"
        R"("cardText":"Was 0.4 km and 5 points. Nothing is saved until you press SAVE AS A NEW )"
        R"(TRACK.","changed":[1],"changes":[{"detail":"56 m","text":"Moved point 2"}],"km":)"))
        << printed;
    EXPECT_NE(printed.find(R"("points":[{"km":0.0,"lat":47.0,"lon":8.0,"time":1714550400.0},)"),
              std::string::npos)
        << printed;
    // The steps' answer is the same object with `done`, printed without a tree.
    auto withDone = edit.viewJson();
    withDone["done"] = true;
    // The two printings must agree character for character, including where `done` falls among the
    // other keys.
    EXPECT_EQ(edit.printedView(true), model::printJson(withDone));
}

TEST_F(PointEditTest, PeersReadTheWrittenFile) {
    PW_NEED_PEER("xmllint");
    PW_NEED_PEER("gpsbabel");
    PointEdit edit = opened();
    // The steps leave p1 moved, p2, the added point, p3 and p4. The added one stands between the
    // bare p2 and p3, so it has 08:30 for a time and no height, as the third row shows.
    edit.movePoint(1, 47.0015, 8.0001);
    edit.addAfter(2, 47.0025, 8.0);
    edit.deletePoints(0, 0);
    const testkit::TempFolder folder("pw-point-edit");
    const auto path = folder / "e.gpx";
    testkit::writeFile(path, written(edit, "Edited"));
    EXPECT_TRUE(testkit::xmllint(path).ok());
    // Asking for times in UTC keeps the expected rows free of the machine's time zone.
    const auto run = testkit::gpsbabel(
        {"-t", "-i", "gpx", "-f", path.string(), "-o", "unicsv,utc=0", "-F", "-"});
    ASSERT_TRUE(run.ok()) << run.output();
    EXPECT_EQ(run.out,
              "No,Latitude,Longitude,Altitude,Date,Time\r\n"
              "1,47.001500,8.000100,110.0,2024/05/01,08:10:00\r\n"
              "2,47.002000,8.000000,,,\r\n"
              "3,47.002500,8.000000,,2024/05/01,08:30:00\r\n"
              "4,47.003000,8.000000,,2024/05/01,08:30:00\r\n"
              "5,47.004000,8.000000,0.0,,\r\n");  // its height copied as written, which gpsbabel
                                                  // reads as 0
}

}  // namespace
}  // namespace pathwright::core::point_edit
