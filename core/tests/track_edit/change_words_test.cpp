// SPDX-License-Identifier: GPL-3.0-or-later
#include "track_edit/change_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../track/track_fixture.h"
#include "model/geo.h"

namespace pathwright::core::track_edit {
namespace {

using track_fixture::eastOf;

// Unix seconds. Test tracks give their times as minutes after this, so minute 25 reads 10:25 in
// the expected texts, and local midnight falls at minute 14 * 60.
constexpr double eight = 1714550400;  // Wed 1 May 2024 08:00 UTC, 10:00 in the fixed zone

// One point of a test track. Leaving `minutes` empty makes a point without a time.
struct At {
    double metres;                  // east of 0° on the equator
    std::optional<double> minutes;  // after eight
};

// Turns the short list into an Editable with running distances, as the word functions expect.
// Points belong in travel order: a step back to the west would still add its length to the km.
Editable track(const std::vector<At>& points) {
    Editable t;
    for (const At& p : points) {
        EditPoint e{0, eastOf(p.metres), 0, std::nullopt};
        // Minutes may be fractional: 59.5 becomes 3570 s, which the rounding tests rely on.
        if (p.minutes) e.time = eight + *p.minutes * 60;
        // The distance is taken before the push, while `back()` is still the previous point. The
        // first point has no previous one and keeps km 0.
        if (!t.points.empty())
            e.km =
                t.points.back().km + model::geo::distanceKm({0, t.points.back().lon}, {0, e.lon});
        t.points.push_back(e);
    }
    // The last running distance is the total. An empty track needs its own branch, because
    // `back()` on an empty vector is undefined.
    t.km = t.points.empty() ? 0 : t.points.back().km;
    return t;
}

// Flattens the tags so that one comparison checks their number, order and wording. Positions are
// left out, so a test that cares about `lon` checks it separately. A tag without text ends in " |
// ".
std::vector<std::string> tagTitles(const Words& w) {
    std::vector<std::string> out;
    for (const Tag& t : w.tags) out.push_back(t.title + " | " + t.text);
    return out;
}

// An empty field still leaves its separators, so an untimed row shows two spaces between bars. The
// "cut" suffix appears only where the flag is set.
std::vector<std::string> rowTexts(const Words& w) {
    std::vector<std::string> out;
    for (const Row& r : w.rows)
        out.push_back(r.tag + " | " + r.title + " | " + r.text + " | " + r.km +
                      (r.cut ? " | cut" : ""));
    return out;
}

std::vector<std::string> figureTexts(const std::vector<Figure>& figures) {
    std::vector<std::string> out;
    for (const Figure& f : figures) out.push_back(f.value + " " + f.unit);
    return out;
}

using Texts = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so the zone object lives exactly as long as one
// test body. The expected clock times are two hours ahead of UTC.
class ChangeWords : public testing::Test {
  protected:
    track_fixture::FixedZone zone_;
};

TEST_F(ChangeWords, TrimOfATimedTrack) {
    // 0, 1, 2, 3, 4, 6 km at minutes 0, 10, 20, 30, 40, 60.
    const Editable t = track({{0, 0}, {1000, 10}, {2000, 20}, {3000, 30}, {4000, 40}, {6000, 60}});
    // Both indices belong to the kept part. Points 1 to 3 span km 1 to 3 and minutes 10 to 30,
    // which leaves 1.0 km and 10 min cut before, 3.0 km and 30 min cut after.
    const Words w = trimWords(t, 1, 3);
    EXPECT_EQ(w.band, "TRIM");
    EXPECT_EQ(w.bandRight, "KEEPING 2.0 KM");
    EXPECT_EQ(rowTexts(w), (Texts{"CUT | Before START | 10 min | 1.0 | cut",
                                  "KEEP | START to END | 20 min | 2.0",
                                  "CUT | After END | 30 min | 3.0 | cut"}));
    // The cut after END is longer: its tag stands at the first point past half of it (4.5 km).
    EXPECT_EQ(tagTitles(w), (Texts{"START | 10:10 · km 1.0", "END | 10:30 · km 3.0",
                                   "CUT · 3.0 KM · 30 MIN | "}));
    // The point at 4 km falls short of 4.5 km, so the tag lands on the last point. Exact equality
    // works because both sides come from `eastOf` with the same argument.
    EXPECT_EQ(w.tags[2].lon, eastOf(6000));
    EXPECT_EQ(w.cardTitle, "KEEPING");
    // The card writes the same 20 minutes as h:mm, where the row says "20 min".
    EXPECT_EQ(figureTexts(w.cardFigures), (Texts{"2.0 KM", "0:20 HOURS"}));
    EXPECT_EQ(
        w.cardText,
        "The track was 6.0 km and 1 h 00 min. Cut: 1.0 km before START and 3.0 km after END.");
    EXPECT_EQ(w.strip, "TRIMMING");
    EXPECT_EQ(w.stripText, "drag START and END along the track · the dashed parts are cut");
    EXPECT_EQ(w.button, "SAVE THE TRIMMED TRACK");
    EXPECT_EQ(w.beside, "The original stays in the history.");
    // A trim fills rows, tags and card; the break lines and the separate figures list stay empty.
    EXPECT_TRUE(w.breaks.empty());
    EXPECT_TRUE(w.figures.empty());
    EXPECT_FALSE(w.problem);
}

TEST_F(ChangeWords, TrimPullsIndicesIntoRangeAndPlacesOneCutTag) {
    const Editable untimed = track({{0, {}}, {1000, {}}, {2000, {}}, {3000, {}}});
    const struct {
        // The indices as asked for, which may be out of range, and the words expected once they
        // are pulled in. With four points the highest usable pair is 2 and 3, so 9 and 2 become 2
        // and 3.
        std::uint64_t first, last;
        Texts rows;
        Texts tags;
    } cases[] = {
        // Everything kept: nothing cut, no cut tag.
        {0,
         3,
         {"CUT | Before START |  | 0.0 | cut", "KEEP | START to END |  | 3.0",
          "CUT | After END |  | 0.0 | cut"},
         {"START | km 0.0", "END | km 3.0"}},
        // first ≥ last: last becomes first + 1; equal cut lengths put the tag before START.
        {1,
         1,
         {"CUT | Before START |  | 1.0 | cut", "KEEP | START to END |  | 1.0",
          "CUT | After END |  | 1.0 | cut"},
         {"START | km 1.0", "END | km 2.0", "CUT · 1.0 KM | "}},
        // first beyond the track: the last two points.
        {9,
         2,
         {"CUT | Before START |  | 2.0 | cut", "KEEP | START to END |  | 1.0",
          "CUT | After END |  | 0.0 | cut"},
         {"START | km 2.0", "END | km 3.0", "CUT · 2.0 KM | "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Words w = trimWords(untimed, c.first, c.last);
        EXPECT_EQ(rowTexts(w), c.rows);
        EXPECT_EQ(tagTitles(w), c.tags);
        // Without times the card holds only the distance; the hours figure is left out, not shown
        // as zero.
        EXPECT_EQ(figureTexts(w.cardFigures).size(), 1u);
    }
    // The sentence names both cut lengths even when they are zero, just as both CUT rows stay in
    // the list.
    EXPECT_EQ(trimWords(untimed, 0, 3).cardText,
              "The track was 3.0 km. Cut: 0.0 km before START and 0.0 km after END.");
    // A cut part shorter than 5 m gets no tag.
    EXPECT_EQ(tagTitles(trimWords(track({{0, {}}, {4, {}}, {1000, {}}}), 1, 2)).size(), 2u);
}

TEST_F(ChangeWords, DurationsRoundToWholeMinutes) {
    // Seconds are rounded to whole minutes first, half a minute upwards, and only then divided
    // into hours. So 3570 s becomes 60 min and reads "1 h 00 min", never "60 min".
    const struct {
        double seconds;
        std::string text;
    } cases[] = {{59.4 * 60, "59 min"},
                 {59.5 * 60, "1 h 00 min"},
                 {125 * 60, "2 h 05 min"},
                 {29, "0 min"},
                 {30, "1 min"}};
    for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
    // The h:mm figure on the card must round the same way: a kept part of 59.5 min gives 1:00, one
    // of 59.4 min gives 0:59.
    const Editable t = track({{0, 0}, {1000, 59.5}, {2000, 60}});
    EXPECT_EQ(figureTexts(trimWords(t, 0, 1).cardFigures), (Texts{"1.0 KM", "1:00 HOURS"}));
    const Editable u = track({{0, 0}, {1000, 59.4}, {2000, 60}});
    EXPECT_EQ(figureTexts(trimWords(u, 0, 1).cardFigures), (Texts{"1.0 KM", "0:59 HOURS"}));
}

TEST_F(ChangeWords, Split) {
    const Editable t = track({{0, 0}, {1000, {}}, {2500, 25}, {4000, {}}, {5000, {}}});
    // Point 2, at 2.5 km and minute 25, ends the first part and starts the second, so the two
    // lengths add up to the full 5.0 km.
    const Words w = splitWords(t, 2, "Morning", "Noon");
    EXPECT_EQ(w.band, "SPLIT");
    EXPECT_EQ(w.bandRight, "INTO 2 TRACKS");
    // The second part has one timed point: its clock on both sides, then 0 min.
    EXPECT_EQ(rowTexts(w), (Texts{"1 | Morning | 10:00–10:25 · 25 min | 2.5",
                                  "2 | Noon | 10:25–10:25 · 0 min | 2.5"}));
    EXPECT_EQ(tagTitles(w), (Texts{"CUT HERE | 10:25 · 2.5 km from the start"}));
    EXPECT_EQ(figureTexts(w.cardFigures), (Texts{"2.5 KM", "2.5 KM"}));
    EXPECT_EQ(w.cardText,
              "The track is 5.0 km. The first part ends where the second starts, at the cut.");
    EXPECT_EQ(w.button, "SPLIT INTO 2 TRACKS");
    EXPECT_EQ(w.beside, "Saved as 2 new tracks. The original stays in the history.");
    EXPECT_EQ(w.strip, "SPLITTING");
    EXPECT_EQ(w.stripText, "click the track where it should be cut");

    // A cut needs a point on either side, so with five points 0 is pulled up to 1 and 99 down to
    // 3. Both of those points are untimed, so the tag leaves out the clock.
    EXPECT_EQ(tagTitles(splitWords(t, 0, "a", "b")), (Texts{"CUT HERE | 1.0 km from the start"}));
    EXPECT_EQ(tagTitles(splitWords(t, 99, "a", "b")), (Texts{"CUT HERE | 4.0 km from the start"}));
    // Points 3 and 4 have no time, so the second row has an empty text but still its length.
    EXPECT_EQ(rowTexts(splitWords(t, 3, "a", "b"))[1], "2 | b |  | 1.0");
}

// Two tracks: the first from 10:00 to 11:00, the second starting `gap` minutes after and
// `metres` away.
Words pair(double gapMinutes, double metres, bool secondTimed = true) {
    // Ends at 1000 m and minute 60; the gap and the distance of the second track are measured from
    // there.
    const Editable a = track({{0, 0}, {1000, 60}});
    Editable b =
        track({{1000 + metres, secondTimed ? std::optional(60 + gapMinutes) : std::nullopt},
               {3000 + metres, secondTimed ? std::optional(90 + gapMinutes) : std::nullopt}});
    // Only one name and no notes are passed. The second title and both notes must come out empty,
    // not be read past the end of the lists.
    return joinWords({&a, &b}, {"Out"}, {});
}

TEST_F(ChangeWords, JoinBreaks) {
    // Metres round to tens, but the unit is chosen before rounding: 995.1 m gives "1000 m", while
    // 1000.1 m gives "1.0 km". A wait of 47 h is still told in hours; 51 h becomes 2 whole days. A
    // negative gap counts as 0 min.
    const struct {
        double gapMinutes, metres;
        std::string line, tag;
    } cases[] = {
        {59, 994, "then 59 min later, 990 m away", "BREAK · 59 MIN"},
        {47 * 60, 995.1, "then 47 h 00 min later, 1000 m away", "BREAK · 47 H 00"},
        {51 * 60, 1000.1, "then 2 days later, 1.0 km away", "BREAK · 2 DAYS"},
        {-30, 10, "then 0 min later, 10 m away", "BREAK · 0 MIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Words w = pair(c.gapMinutes, c.metres);
        EXPECT_EQ(w.breaks, Texts{c.line});
        ASSERT_EQ(w.tags.size(), 1u);
        EXPECT_EQ(w.tags[0].title, c.tag);
        // The break tag stands where the second track starts, not where the first one ends.
        EXPECT_EQ(w.tags[0].lon, eastOf(1000 + c.metres));
    }
}

TEST_F(ChangeWords, JoinOfTwoOnOneDay) {
    const Words w = pair(30, 0);
    EXPECT_EQ(w.band, "JOIN");
    EXPECT_EQ(w.bandRight, "IN TIME ORDER");
    EXPECT_EQ(rowTexts(w), (Texts{"1 | Out |  | 1.0", "2 |  |  | 2.0"}));
    // The hours add up the tracks alone: 60 + 30 min gives 1:30, although 10:00 to 12:00 is two
    // hours. The 30 min break is not counted.
    EXPECT_EQ(figureTexts(w.figures), (Texts{"3.0 KM", "1 DAY", "1:30 HOURS"}));
    EXPECT_EQ(w.strip, "JOINING");
    EXPECT_EQ(w.stripText, "2 tracks, in time order · a break stays a break in the new track");
    EXPECT_EQ(w.cardTitle, "2 TRACKS");
    EXPECT_EQ(figureTexts(w.cardFigures), (Texts{"3.0 KM"}));
    // Start and end fall on the same local day, so the sentence gives clock times without dates.
    EXPECT_EQ(w.cardText,
              "10:00 to 12:00. The break between them stays in the line, as a gap in "
              "the new track.");
    EXPECT_EQ(w.button, "JOIN INTO 1 TRACK");
    EXPECT_EQ(w.beside, "The originals stay in the history.");
    EXPECT_FALSE(w.problem);
}

TEST_F(ChangeWords, JoinAcrossLocalMidnightCountsDays) {
    // 21:30 UTC is 23:30 local; the second track starts an hour later, on Thu 2 May.
    const Editable a = track({{0, 13 * 60 + 30}, {1000, 13 * 60 + 40}});
    const Editable b = track({{1000, 14 * 60 + 40}, {2000, 14 * 60 + 50}});
    const Words w = joinWords({&a, &b}, {"A", "B"}, {"n1", "n2"});
    // In UTC both tracks lie on 1 May, from 21:30 to 22:50, so 2 DAYS can only come from counting
    // local dates. The hours are 10 + 10 min.
    EXPECT_EQ(figureTexts(w.figures), (Texts{"2.0 KM", "2 DAYS", "0:20 HOURS"}));
    // Compares the first sentence only. It names the dates because start and end fall on different
    // days.
    EXPECT_EQ(w.cardText.substr(0, w.cardText.find('.') + 1),
              "Wed 1 May 23:30 to Thu 2 May 00:50.");
    EXPECT_EQ(rowTexts(w), (Texts{"1 | A | n1 | 1.0", "2 | B | n2 | 1.0"}));
}

TEST_F(ChangeWords, OverlappingTracksCannotBeJoined) {
    // The second track runs from minute 30 to 60, wholly inside the first. It has no name, which
    // leaves two spaces after "and" in the sentence below.
    const Words w = pair(-30, 0);
    ASSERT_TRUE(w.problem);
    EXPECT_EQ(*w.problem,
              (Texts{"THESE TWO OVERLAP IN TIME",
                     "Out runs from 10:00 to 11:00 on Wed 1 May, and  from 10:30 to 11:00. Joined, "
                     "the line would jump back and forth between them. Choose tracks from "
                     "different hours."}));
    EXPECT_EQ(w.strip, "CANNOT JOIN");
    EXPECT_EQ(w.stripText, "two of the tracks cover the same hours");
    EXPECT_EQ(w.button, "CANNOT JOIN THESE");

    // Three tracks: the plural title, found once, at the first overlapping pair.
    const Editable a = track({{0, 0}, {1000, 60}});
    // Starts at minute 50, before A ends at 60. C starts at 65, before B ends at 70, so there are
    // two overlaps to choose from.
    const Editable b = track({{1000, 50}, {2000, 70}});
    const Editable c = track({{2000, 65}, {3000, 80}});
    const Words three = joinWords({&a, &b, &c}, {"A", "B", "C"}, {});
    ASSERT_TRUE(three.problem);
    EXPECT_EQ((*three.problem)[0], "TWO OF THESE OVERLAP IN TIME");
    EXPECT_TRUE((*three.problem)[1].starts_with("A runs from 10:00 to 11:00"))
        << (*three.problem)[1];
    // The break lines and the card text are still written when the join is refused: three tracks
    // have two breaks.
    EXPECT_EQ(three.breaks.size(), 2u);
    EXPECT_EQ(three.cardText,
              "10:00 to 11:20. The 2 breaks stay in the line, as gaps in the new "
              "track.");
}

TEST_F(ChangeWords, JoinWithAnUntimedTrack) {
    const Words w = pair(0, 0, false);
    // The break keeps its place in the list as an empty line, though nothing can be said about it,
    // and gets no tag. The hours come from the timed track alone, and no overlap is reported.
    EXPECT_EQ(w.breaks, Texts{""});
    EXPECT_TRUE(w.tags.empty());
    EXPECT_EQ(figureTexts(w.figures), (Texts{"3.0 KM", "1 DAY", "1:00 HOURS"}));
    EXPECT_FALSE(w.problem);
}

TEST_F(ChangeWords, JsonHoldsEveryKey) {
    const auto json = wordsJson(trimWords(track({{0, {}}, {1000, {}}, {2000, {}}}), 0, 1));
    for (const char* key :
         {"band", "bandRight", "rows", "breaks", "figures", "strip", "stripText", "tags",
          "cardTitle", "cardFigures", "cardText", "button", "beside", "problem"})
        EXPECT_TRUE(json.contains(key)) << key;
    // Without a problem the key is still there, holding null, so a reader can look it up without
    // testing for it.
    EXPECT_TRUE(json["problem"].is_null());
    // Keys are dumped in alphabetical order, which makes an exact text comparison possible.
    // Lengths are finished strings, not numbers, and the row counts as cut even at 0.0 km.
    EXPECT_EQ(json["rows"][0].dump(),
              R"({"cut":true,"km":"0.0","tag":"CUT","text":"","title":"Before START"})");
    EXPECT_EQ(json["cardFigures"][0].dump(), R"({"unit":"KM","value":"1.0"})");
}

}  // namespace
}  // namespace pathwright::core::track_edit
