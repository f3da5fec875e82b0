// SPDX-License-Identifier: GPL-3.0-or-later
#include "track_edit/change_words.h"

#include <fmt/format.h>

#include <algorithm>

#include "model/geo.h"
#include "track/track_text.h"

namespace pathwright::core::track_edit {
namespace {

using track_text::oneDecimal;
using track_text::roundToInt;
using track_text::thousands;

// The first and the last timed point of the run i … j; none when no point of it has a time.
struct Timed {
    // Both are indexes into the whole point list, not offsets from i, and they are equal when just
    // one point is timed.
    std::size_t first = 0;
    std::size_t last = 0;
};

// Searches inwards from both ends. Both i and j are included, so j must be a valid index.
std::optional<Timed> timedIn(const std::vector<EditPoint>& points, std::size_t i, std::size_t j) {
    std::size_t a = i;
    while (a <= j && !points[a].time) ++a;
    if (a > j) return std::nullopt;
    // The point at a has a time, so the backward search stops there at the latest.
    std::size_t b = j;
    while (b > a && !points[b].time) --b;
    return Timed{a, b};
}

// Untimed points at either end are passed over, so the span can cover less than the whole run. A
// single timed point gives 0, not none.
std::optional<double> spanOf(const std::vector<EditPoint>& points, std::size_t i, std::size_t j) {
    const auto timed = timedIn(points, i, j);
    if (!timed) return std::nullopt;
    return *points[timed->last].time - *points[timed->first].time;
}

// Hours do not roll over into days: 5400 s gives "1:30" and 90000 s gives "25:00".
std::string hoursFigure(double seconds) {
    const std::int64_t minutes = roundToInt(seconds / 60);
    return fmt::format("{}:{:02}", minutes / 60, minutes % 60);
}

// Folds two cases into none, a point without a time and a time the clock cannot show, so that
// callers have one test to make.
std::optional<std::string> clockOf(const EditPoint& point) {
    if (!point.time) return std::nullopt;
    std::string text = track_text::clock(*point.time);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string atText(const EditPoint& point) {
    if (const auto clock = clockOf(point))
        return fmt::format("{} · km {}", *clock, oneDecimal(point.km));
    return "km " + oneDecimal(point.km);
}

Tag tagAt(const EditPoint& point, std::string title, std::string text) {
    return {std::move(title), std::move(text), point.lat, point.lon};
}

// Builds a text such as "09:05–10:35 · 1 h 30 min". The clock range needs both ends to be
// showable, while the duration needs only a timed point; with no timed point the text is empty.
std::string partText(const std::vector<EditPoint>& points, std::size_t i, std::size_t j) {
    std::vector<std::string> pieces;
    if (const auto timed = timedIn(points, i, j)) {
        const auto from = clockOf(points[timed->first]);
        const auto to = clockOf(points[timed->last]);
        if (from && to) pieces.push_back(*from + "–" + *to);
        pieces.push_back(durationText(*points[timed->last].time - *points[timed->first].time));
    }
    std::string out;
    for (const auto& piece : pieces) {
        if (piece.empty()) continue;
        if (!out.empty()) out += " · ";
        out += piece;
    }
    return out;
}

// None when the seconds are out of range or the C library cannot convert them.
std::optional<track_text::LocalTime> localOf(double seconds) {
    const auto at = track_text::roundedInstant(seconds);
    if (!at) return std::nullopt;
    return track_text::localTime(*at);
}

model::Json figuresJson(const std::vector<Figure>& figures) {
    model::Json list = model::Json::array();
    for (const Figure& f : figures) list.push_back({{"unit", f.unit}, {"value", f.value}});
    return list;
}

}  // namespace

// Rounds to minutes before choosing the form, so 3580 s (59.67 minutes) reads "1 h 00 min" and not
// "60 min".
std::string durationText(double seconds) {
    const std::int64_t minutes = roundToInt(seconds / 60);
    if (minutes < 60) return fmt::format("{} min", minutes);
    return fmt::format("{} h {:02} min", minutes / 60, minutes % 60);
}

model::Json wordsJson(const Words& w) {
    using model::Json;
    Json rows = Json::array();
    for (const Row& r : w.rows) {
        rows.push_back(
            {{"cut", r.cut}, {"km", r.km}, {"tag", r.tag}, {"text", r.text}, {"title", r.title}});
    }
    Json tags = Json::array();
    for (const Tag& t : w.tags)
        tags.push_back({{"lat", t.lat}, {"lon", t.lon}, {"text", t.text}, {"title", t.title}});
    // Every key is written even when its text or list is empty; "problem" is null when there is
    // none, otherwise a list of strings.
    return Json{{"band", w.band},
                {"bandRight", w.bandRight},
                {"rows", std::move(rows)},
                {"breaks", w.breaks},
                {"figures", figuresJson(w.figures)},
                {"strip", w.strip},
                {"stripText", w.stripText},
                {"tags", std::move(tags)},
                {"cardTitle", w.cardTitle},
                {"cardFigures", figuresJson(w.cardFigures)},
                {"cardText", w.cardText},
                {"button", w.button},
                {"beside", w.beside},
                {"problem", w.problem ? Json(*w.problem) : Json(nullptr)}};
}

// Describes the trim as three runs that share the points at START and END. Out-of-range indexes
// are pulled in here, whereas trim itself refuses them.
Words trimWords(const Editable& track, std::uint64_t first, std::uint64_t last) {
    const auto& points = track.points;
    const std::size_t n = points.size();
    Words w;
    // Returns empty words, and also keeps n - 2 below from wrapping round.
    if (n < 2) return w;
    // START stops at the last point but one, so that END always has a point after it. With 10
    // points, first 20 and last 3 become 8 and 9.
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(first, n - 2));
    const std::size_t to = static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(last, n - 1), from + 1));
    // A point's km is the distance from the start of the track, so the length of a part is a
    // difference of two of them.
    const double before = points[from].km;
    const double end = points[to].km;
    const double after = track.km - end;
    const auto beforeSpan = spanOf(points, 0, from);
    const auto keptSpan = spanOf(points, from, to);
    const auto afterSpan = spanOf(points, to, n - 1);

    w.band = "TRIM";
    w.bandRight = fmt::format("KEEPING {} KM", oneDecimal(end - before));
    // With START on the first point nothing is cut, so the text stays empty; a timed first point
    // alone would otherwise give "0 min".
    w.rows.push_back({"CUT", "Before START",
                      from == 0 || !beforeSpan ? std::string() : durationText(*beforeSpan),
                      oneDecimal(before), true});
    w.rows.push_back({"KEEP", "START to END", keptSpan ? durationText(*keptSpan) : std::string(),
                      oneDecimal(end - before), false});
    w.rows.push_back({"CUT", "After END",
                      to == n - 1 || !afterSpan ? std::string() : durationText(*afterSpan),
                      oneDecimal(after), true});
    w.strip = "TRIMMING";
    w.stripText = "drag START and END along the track · the dashed parts are cut";
    w.tags.push_back(tagAt(points[from], "START", atText(points[from])));
    w.tags.push_back(tagAt(points[to], "END", atText(points[to])));

    // One cut tag, on the longer cut part (before START when they are equal).
    std::optional<std::size_t> at;
    double length = 0;
    std::optional<double> span;
    if (before >= after) {
        // Takes the first point at or past half the cut length. With points at 0, 1 and 4 km and
        // START at 4, half is 2, so the tag sits on the point at 4 km. The point at START meets
        // the test at the latest.
        for (std::size_t i = 0; i <= from; ++i) {
            if (points[i].km >= before / 2) {
                at = i;
                break;
            }
        }
        length = before;
        span = beforeSpan;
    } else {
        // Distances still count from the start of the track, so the middle of this part is END's
        // distance plus half the rest.
        for (std::size_t i = to; i < n; ++i) {
            if (points[i].km >= end + after / 2) {
                at = i;
                break;
            }
        }
        length = after;
        span = afterSpan;
    }
    // A cut part shorter than 5 m gets no tag, so an untrimmed track shows only START and END.
    if (at && length >= 0.005) {
        // The span is left out when the cut part has no times; with them the title reads like "CUT
        // · 3.2 KM · 1 H 05 MIN".
        const std::string spanPart =
            span ? " · " + track_text::upperCase(durationText(*span)) : std::string();
        w.tags.push_back(
            tagAt(points[*at], fmt::format("CUT · {} KM{}", oneDecimal(length), spanPart), ""));
    }

    w.cardTitle = "KEEPING";
    w.cardFigures.push_back({oneDecimal(end - before), "KM"});
    // The card has one figure for an untimed track and two for a timed one.
    if (keptSpan) w.cardFigures.push_back({hoursFigure(*keptSpan), "HOURS"});
    const auto whole = spanOf(points, 0, n - 1);
    w.cardText = fmt::format("The track was {} km{}. Cut: {} km before START and {} km after END.",
                             oneDecimal(track.km), whole ? " and " + durationText(*whole) : "",
                             oneDecimal(before), oneDecimal(after));
    w.button = "SAVE THE TRIMMED TRACK";
    w.beside = "The original stays in the history.";
    return w;
}

// The point at the cut belongs to both parts, so their lengths add up to the track's and no
// stretch is lost between them.
Words splitWords(const Editable& track, std::uint64_t cut, const std::string& firstName,
                 const std::string& secondName) {
    const auto& points = track.points;
    const std::size_t n = points.size();
    Words w;
    if (n < 2) return w;
    // The cut is pulled to between 1 and n - 2, which leaves each part two points: with 10 points
    // a cut at 9 becomes 8. A track of two points has no such place, and the inner max then gives
    // 1, its last point.
    const std::size_t c = cut == 0 ? 1
                                   : static_cast<std::size_t>(std::min<std::uint64_t>(
                                         cut, std::max<std::size_t>(n - 2, 1)));
    const EditPoint& at = points[c];
    w.band = "SPLIT";
    w.bandRight = "INTO 2 TRACKS";
    // Both parts include point c, so its time ends the first text and starts the second when it
    // has one.
    w.rows.push_back({"1", firstName, partText(points, 0, c), oneDecimal(at.km), false});
    w.rows.push_back(
        {"2", secondName, partText(points, c, n - 1), oneDecimal(track.km - at.km), false});
    w.strip = "SPLITTING";
    w.stripText = "click the track where it should be cut";
    const auto clock = clockOf(at);
    w.tags.push_back(tagAt(
        at, "CUT HERE",
        fmt::format("{}{} km from the start", clock ? *clock + " · " : "", oneDecimal(at.km))));
    w.cardTitle = "SPLIT INTO 2";
    w.cardFigures = {{oneDecimal(at.km), "KM"}, {oneDecimal(track.km - at.km), "KM"}};
    w.cardText =
        fmt::format("The track is {} km. The first part ends where the second starts, at the cut.",
                    oneDecimal(track.km));
    w.button = "SPLIT INTO 2 TRACKS";
    w.beside = "Saved as 2 new tracks. The original stays in the history.";
    return w;
}

namespace {

// The first time in point order, which need not be the earliest when times run backwards.
std::optional<double> firstTime(const Editable& t) {
    for (const EditPoint& p : t.points) {
        if (p.time) return p.time;
    }
    return std::nullopt;
}

// The counterpart of firstTime from the other end. Both look for any timed point, so for one track
// either both give a time or neither does.
std::optional<double> lastTime(const Editable& t) {
    for (auto p = t.points.rbegin(); p != t.points.rend(); ++p) {
        if (p->time) return p->time;
    }
    return std::nullopt;
}

std::string clockText(const std::optional<double>& seconds) {
    return seconds ? track_text::clock(*seconds) : std::string();
}

// Below 1000 m the distance is rounded to the nearest ten: 234 m reads "230 m away".
std::string distanceText(double metres) {
    if (metres < 1000) return fmt::format("{} m away", roundToInt(metres / 10) * 10);
    return fmt::format("{} km away", oneDecimal(metres / 1000));
}

// Gives "09:05", or "Mon 5 Jan 09:05" with the day; empty when the time cannot be converted.
std::string localStamp(double seconds, bool withDay) {
    const auto local = localOf(seconds);
    if (!local) return {};
    const std::string clock = fmt::format("{:02}:{:02}", local->hour, local->minute);
    return withDay ? track_text::dayText(*local) + " " + clock : clock;
}

}  // namespace

// Goes through the neighbouring pairs first, for breaks, tags and a possible overlap, then through
// the tracks for the totals, and last picks the wording by whether a problem was found. The tracks
// are taken in the order given and not sorted here; joinOrder works out an order by time.
Words joinWords(const std::vector<const Editable*>& tracks, const std::vector<std::string>& titles,
                const std::vector<std::string>& notes) {
    const std::size_t n = tracks.size();
    // A missing title or note reads as empty, so these lists may be shorter than the list of
    // tracks.
    const auto titleOf = [&](std::size_t i) { return i < titles.size() ? titles[i] : ""; };
    const auto noteOf = [&](std::size_t i) { return i < notes.size() ? notes[i] : ""; };
    Words w;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Editable& a = *tracks[i];
        const Editable& b = *tracks[i + 1];
        const auto e = lastTime(a);
        const auto s = firstTime(b);
        if (!e || !s) {
            // An empty entry keeps breaks in step with the pairs: entry i belongs to tracks i and
            // i + 1. Such a pair gets no map tag and no overlap check.
            w.breaks.emplace_back();
            continue;
        }
        // Only the first overlap found is reported. A track that starts at the very second the one
        // before ends does not overlap it.
        if (*s < *e && !w.problem) {
            const auto start = firstTime(a);
            const auto day = start ? localOf(*start) : std::nullopt;
            // The first string is the heading, the second the explanation.
            w.problem = std::vector<std::string>{
                n == 2 ? "THESE TWO OVERLAP IN TIME" : "TWO OF THESE OVERLAP IN TIME",
                fmt::format("{} runs from {} to {} on {}, and {} from {} to {}. Joined, the line "
                            "would jump back and forth between them. Choose tracks from "
                            "different hours.",
                            titleOf(i), clockText(start), clockText(e),
                            day ? track_text::dayText(*day) : "", titleOf(i + 1), clockText(s),
                            clockText(lastTime(b)))};
        }
        double metres = 0;
        if (!a.points.empty() && !b.points.empty()) {
            // Measured from the last point of one track to the first point of the next, whether or
            // not those points have times.
            metres = model::geo::distanceKm({a.points.back().lat, a.points.back().lon},
                                            {b.points.front().lat, b.points.front().lon}) *
                     1000;
        }
        // Overlapping tracks would give a negative gap, which counts as 0 here.
        const double gap = std::max(*s - *e, 0.0);
        // From 48 hours on the break is told in whole days, so the count is at least 2 and the
        // plural always fits: 216000 s is 2.5 days and reads "3 days", while 47 hours still reads
        // "47 h 00 min".
        const bool days = gap >= 172800;
        const std::int64_t dayCount = roundToInt(gap / 86400);
        w.breaks.push_back(fmt::format("then {} later, {}",
                                       days ? fmt::format("{} days", dayCount) : durationText(gap),
                                       distanceText(metres)));
        std::string title;
        if (days) {
            title = fmt::format("BREAK · {} DAYS", dayCount);
        } else {
            const std::int64_t minutes = roundToInt(gap / 60);
            // Shorter than durationText, with no unit after the minutes: 65 minutes reads "BREAK ·
            // 1 H 05".
            title = minutes < 60 ? fmt::format("BREAK · {} MIN", minutes)
                                 : fmt::format("BREAK · {} H {:02}", minutes / 60, minutes % 60);
        }
        // The tag sits where the line picks up again, at the start of the later track.
        if (!b.points.empty()) w.tags.push_back(tagAt(b.points.front(), title, ""));
    }

    double km = 0;
    double inTracks = 0;
    std::optional<double> earliest;
    std::optional<double> latest;
    for (const Editable* t : tracks) {
        km += t->km;
        const auto s = firstTime(*t);
        const auto e = lastTime(*t);
        if (s && (!earliest || *s < *earliest)) earliest = s;
        if (e && (!latest || *e > *latest)) latest = e;
        // Adds up the time within each track, so the breaks between tracks are not part of the
        // HOURS figure. A track with a first time also has a last one, so e needs no test.
        if (s) inTracks += *e - *s;
    }
    // Stays 1 when the tracks have no times or a date cannot be worked out.
    std::int64_t dayCount = 1;
    std::string timeRange;
    if (earliest && latest && *earliest < *latest) {
        const auto x = localOf(*earliest);
        const auto y = localOf(*latest);
        // Counts local calendar dates, not periods of 24 hours: 23:50 to 00:10 the next day is 2
        // days.
        if (x && y) dayCount = y->days() - x->days() + 1;
        // The day is named only when the join covers more than one date. The blank at the end lets
        // the card's next sentence follow directly.
        timeRange = fmt::format("{} to {}. ", localStamp(*earliest, dayCount > 1),
                                localStamp(*latest, dayCount > 1));
    }

    w.band = "JOIN";
    w.bandRight = "IN TIME ORDER";
    for (std::size_t i = 0; i < n; ++i)
        w.rows.push_back(
            {std::to_string(i + 1), titleOf(i), noteOf(i), oneDecimal(tracks[i]->km), false});
    w.figures = {{oneDecimal(km), "KM"},
                 {thousands(dayCount), dayCount == 1 ? "DAY" : "DAYS"},
                 {hoursFigure(inTracks), "HOURS"}};
    // The rows and figures above are filled in either way; an overlap changes only the strip and
    // the button, besides the problem text itself.
    if (!w.problem) {
        w.strip = "JOINING";
        w.stripText =
            fmt::format("{} tracks, in time order · a break stays a break in the new track",
                        thousands(static_cast<std::int64_t>(n)));
        w.button = "JOIN INTO 1 TRACK";
    } else {
        w.strip = "CANNOT JOIN";
        w.stripText = "two of the tracks cover the same hours";
        w.button = "CANNOT JOIN THESE";
    }
    w.cardTitle = fmt::format("{} TRACKS", thousands(static_cast<std::int64_t>(n)));
    w.cardFigures = {{oneDecimal(km), "KM"}};
    // The test keeps n - 1 from wrapping round when there are no tracks.
    const std::size_t breaks = n > 0 ? n - 1 : 0;
    w.cardText =
        breaks == 1
            ? timeRange + "The break between them stays in the line, as a gap in the new track."
            : fmt::format("{}The {} breaks stay in the line, as gaps in the new track.", timeRange,
                          thousands(static_cast<std::int64_t>(breaks)));
    w.beside = "The originals stay in the history.";
    return w;
}

}  // namespace pathwright::core::track_edit
