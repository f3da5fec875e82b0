// SPDX-License-Identifier: GPL-3.0-or-later
#include "point_edit/point_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "export/tags.h"
#include "model/epoch_seconds.h"
#include "model/geo.h"
#include "text/numbers.h"
#include "track/track_text.h"
#include "track_edit/edit_source.h"
#include "xml/coordinate.h"
#include "xml/query.h"

namespace pathwright::core::point_edit {
namespace {

using track_text::oneDecimal;
using track_text::roundToInt;
using track_text::thousands;

// Gives a height only for a finite number in decimal form: a missing ele, 0x10 or inf all count as
// no height, and the point itself is still used.
std::optional<double> elevationOf(xml::Node point) {
    const auto written = xml::text(point, "ele");
    if (!written || written->find_first_of("xX") != std::string::npos) return std::nullopt;
    const auto value = text::parseDouble(*written);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Gives an added point its height and time from its two neighbours: 100 and 110 make 105. With one
// side known that value is taken unchanged, with neither there is none.
std::optional<double> mean(const std::optional<double>& a, const std::optional<double>& b) {
    // Halved first, so two huge heights never sum to infinity (halving is exact).
    if (a && b) return *a / 2 + *b / 2;
    return a ? a : b;
}

// A position our reader takes back: anything else would be written as "nan" or as a point every
// reader, ours included, skips.
bool readable(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

double metresBetween(double lat1, double lon1, double lat2, double lon2) {
    return model::geo::distanceKm({lat1, lon1}, {lat2, lon2}) * 1000;
}

// Builds a new point with no more than is known: a missing height or time leaves its element out,
// and so does a time that roundedInstant cannot turn into an instant. Seven decimals of a degree
// are steps of about a centimetre.
std::string addedText(const Entry& e, const Added& a) {
    std::string out = fmt::format("<trkpt lat=\"{:.7f}\" lon=\"{:.7f}\">", e.lat, e.lon);
    if (a.ele) out += fmt::format("<ele>{:.1f}</ele>", *a.ele);
    if (a.time) {
        if (const auto at = track_text::roundedInstant(*a.time))
            out += "<time>" + model::epoch_seconds::utcText(*at) + "</time>";
    }
    out += "</trkpt>";
    return out;
}

}  // namespace

// Replaces only the bytes between the two offsets of the value, so the other attributes and
// everything inside the element stay as they were. Gives none when the attribute is not found.
std::optional<std::string> moved(std::string_view element, std::string_view attribute,
                                 double value) {
    const auto found = export_text::attributeValue(element, 0, attribute);
    if (!found) return std::nullopt;
    std::string out(element.substr(0, found->first));
    out += fmt::format("{:.7f}", value);
    out += element.substr(found->second);
    return out;
}

// Builds the two lists the edits rest on: sources_ keeps what the file held, and points_ is the
// current order, referring to it by index. A parse error is returned before any of this is built.
track_edit::Edited<PointEdit> PointEdit::open(std::string_view bytes) {
    auto parsed = track_edit::parseSource(bytes);
    if (auto* error = std::get_if<gpx_read::GpxError>(&parsed)) return *error;
    const track_edit::Source& source = std::get<track_edit::Source>(parsed);
    const std::string_view text = *source.text;
    const xml::Node track = source.track();
    const std::size_t rootBegin = source.document.root().range().begin;
    const std::size_t trackBegin = track.range().begin;

    PointEdit edit;
    // The extras and the text of each source are views into this text, so the edit must hold on to
    // it for as long as they are used.
    edit.text_ = source.text;
    edit.head_ = track_edit::headOf(text, rootBegin);
    // Takes the root's name with its prefix, so that the closing tag matches the opening one in
    // head_: gpx gives </gpx>.
    edit.tail_ = "</" + std::string(xml::qualifiedName(text, rootBegin)) + ">";
    // The track's and segments' namespace declarations go with them, so that prefixed
    // extensions of the copied points stay bound.
    edit.trackTag_ = std::string(xml::qualifiedName(text, trackBegin));
    edit.trackDeclarations_ = export_text::namespaceAttributes(text, trackBegin);
    edit.segmentTag_ = "trkseg";
    std::uint32_t segment = 0;
    for (const xml::Node child : xml::childElements(track)) {
        const std::string_view local = child.localName();
        const xml::ByteRange r = child.range();
        // write is handed a name of its own, so the old one is not carried along among the extras.
        if (local == "name") continue;
        if (local != "trkseg") {
            edit.extras_.push_back(text.substr(r.begin, r.end - r.begin));
            continue;
        }
        edit.segmentTag_ = std::string(xml::qualifiedName(text, r.begin));
        edit.segmentTags_.push_back(edit.segmentTag_);
        edit.segmentDeclarations_.push_back(export_text::namespaceAttributes(text, r.begin));
        for (const xml::Node point : xml::childElements(child)) {
            if (point.localName() != "trkpt") continue;
            const auto at = xml::coordinate(point);
            // A point without a readable position gets no entry. Point numbers therefore count
            // usable points: if the second of three has none, the third becomes point 2.
            if (!at) continue;
            const xml::ByteRange p = point.range();
            edit.sources_.push_back({elevationOf(point), track_edit::pointTime(point),
                                     text.substr(p.begin, p.end - p.begin), at->lat, at->lon,
                                     segment});
        }
        // Counted even when the segment gave no point, so that the number stays the index into
        // segmentTags_ and segmentDeclarations_.
        ++segment;
    }
    edit.segmentCount_ = segment;
    edit.name_ = xml::text(track, "name").value_or("");
    edit.points_.reserve(edit.sources_.size());
    // The length as opened, with the gap from one segment to the next included. The edits leave
    // km_ alone, because the card text quotes it as the former length.
    double km = 0;
    for (std::size_t i = 0; i < edit.sources_.size(); ++i) {
        const Source& s = edit.sources_[i];
        if (i > 0) {
            const Source& before = edit.sources_[i - 1];
            km += model::geo::distanceKm({before.lat, before.lon}, {s.lat, s.lon});
        }
        // An entry holds just a position, an index and a flag, so the whole lists copied for undo
        // carry no file text.
        edit.points_.push_back({s.lat, s.lon, static_cast<std::uint32_t>(i), false});
    }
    edit.km_ = km;
    return edit;
}

// The added flag decides which list the index belongs to. Used on the other list, it would give
// another point's values or run past the end.
std::optional<double> PointEdit::eleOf(const Entry& e) const {
    return e.added ? added_[e.index].ele : sources_[e.index].ele;
}

std::optional<double> PointEdit::timeOf(const Entry& e) const {
    return e.added ? added_[e.index].time : sources_[e.index].time;
}

std::uint32_t PointEdit::segmentOf(const Entry& e) const {
    return e.added ? added_[e.index].segment : sources_[e.index].segment;
}

// An added point has no source to compare with. Others are compared exactly, so a point that undo
// puts back counts as unchanged again and is written with its original bytes.
bool PointEdit::changed(const Entry& e) const {
    if (e.added) return true;
    const Source& s = sources_[e.index];
    return e.lat != s.lat || e.lon != s.lon;
}

std::string PointEdit::timeText(const Entry& e) const {
    const auto time = timeOf(e);
    return time ? track_text::clock(*time) : std::string();
}

// Without a start time there is no text at all, even if the end has one. Two times that print
// alike are shown once.
std::string PointEdit::spanText(std::size_t a, std::size_t b) const {
    const std::string from = timeText(points_[a]);
    if (from.empty()) return {};
    const std::string to = timeText(points_[b]);
    if (to.empty() || to == from) return from;
    return from + "–" + to;
}

// Must run before points_ is altered, since it stores the list as it stands. The redo steps go
// because their lists do not contain the change now being made.
void PointEdit::remember(ChangeLine line) {
    undoSteps_.push_back({points_, std::move(line)});
    redoSteps_.clear();
}

bool PointEdit::movePoint(std::size_t index, double lat, double lon) {
    if (index >= points_.size() || !readable(lat, lon)) return false;
    Entry& e = points_[index];
    const double metres = metresBetween(e.lat, e.lon, lat, lon);
    // A move of 0.4 m is refused and leaves no step to undo. The test is written with a "not" so
    // that a distance of NaN is refused as well.
    if (!(metres >= 0.5)) return false;
    remember({fmt::format("Moved point {}", thousands(static_cast<std::int64_t>(index) + 1)),
              fmt::format("{} m", thousands(roundToInt(metres)))});
    points_[index].lat = lat;
    points_[index].lon = lon;
    return true;
}

bool PointEdit::addAfter(std::size_t index, double lat, double lon) {
    // The plain index check comes first, because index + 1 wraps to 0 for the largest size_t. The
    // last point is refused too: a new point needs a neighbour on both sides.
    if (index >= points_.size() || index + 1 >= points_.size() || !readable(lat, lon)) return false;
    const Entry& before = points_[index];
    const Entry& after = points_[index + 1];
    // Height and time lie midway between the neighbours wherever the point is put: times of 100
    // and 200 give 150. Between two segments it joins the earlier one. Undo does not take the
    // entry out of added_, so the indexes held by redo steps stay right.
    added_.push_back({mean(eleOf(before), eleOf(after)), mean(timeOf(before), timeOf(after)),
                      segmentOf(before)});
    remember(
        {fmt::format("Added a point after {}", thousands(static_cast<std::int64_t>(index) + 1)),
         ""});
    // The insertion may move the list in memory, so the references before and after must not be
    // used from here on.
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                   Entry{lat, lon, static_cast<std::uint32_t>(added_.size() - 1), true});
    return true;
}

bool PointEdit::deletePoints(std::size_t first, std::size_t last) {
    const std::size_t lo = std::min(first, last);
    const std::size_t hi = std::max(first, last);
    if (hi >= points_.size()) return false;
    const std::size_t count = hi - lo + 1;
    // At least two points have to remain: of 5 points, 1 to 3 may go, but 0 to 3 may not. As hi is
    // within the list, count is at most its size and the subtraction cannot wrap.
    if (points_.size() - count <= 1) return false;
    // The time span is read before the points go, while lo and hi still refer to them.
    remember({first == last
                  ? fmt::format("Deleted point {}", thousands(static_cast<std::int64_t>(lo) + 1))
                  : fmt::format("Deleted {} points", thousands(static_cast<std::int64_t>(count))),
              spanText(lo, hi)});
    // The end of an erased range is not itself erased, hence the + 1: lo 2 and hi 4 remove three
    // points.
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(lo),
                  points_.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
    return true;
}

// Undo and redo are one exchange with the stacks swapped. A step in undoSteps_ holds the list
// before its change, one in redoSteps_ the list after it, and the line describing the change
// travels along. The current list must be handed over before it is replaced.
bool PointEdit::swapStep(std::vector<Step>& from, std::vector<Step>& to) {
    if (from.empty()) return false;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back({std::move(points_), std::move(step.line)});
    points_ = std::move(step.points);
    return true;
}

bool PointEdit::undo() { return swapStep(undoSteps_, redoSteps_); }

bool PointEdit::redo() { return swapStep(redoSteps_, undoSteps_); }

// The distance is set afresh, but indexes are appended to the changed list, so the caller passes
// an empty one.
std::vector<track_edit::EditPoint> PointEdit::editPoints(double& km,
                                                         std::vector<std::size_t>& changed) const {
    std::vector<track_edit::EditPoint> out;
    out.reserve(points_.size());
    km = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Entry& e = points_[i];
        if (i > 0) km += metresBetween(points_[i - 1].lat, points_[i - 1].lon, e.lat, e.lon) / 1000;
        out.push_back({e.lat, e.lon, km, timeOf(e)});
        // Written with this-> because the parameter of the same name hides the method.
        if (this->changed(e)) changed.push_back(i);
    }
    return out;
}

namespace {

// The figures are those of the track as opened, to compare with the current ones. Undoing every
// step brings back the first text.
std::string cardTextOf(bool stepped, double km, std::size_t sources) {
    if (!stepped)
        return "Editing. Nothing is saved until you press SAVE AS A NEW TRACK, and the original is "
               "never changed.";
    return fmt::format(
        "Was {} km and {} points. Nothing is saved until you press SAVE AS A NEW TRACK.",
        oneDecimal(km), thousands(static_cast<std::int64_t>(sources)));
}

}  // namespace

EditView PointEdit::view() const {
    EditView v;
    v.points = editPoints(v.km, v.changed);
    // Oldest change first. An undone step has left this stack, so its line disappears until it is
    // redone.
    for (const Step& s : undoSteps_) v.changes.push_back(s.line);
    v.canUndo = !undoSteps_.empty();
    v.canRedo = !redoSteps_.empty();
    v.band = "EDITING POINTS";
    v.bandRight = fmt::format("{} POINTS", thousands(static_cast<std::int64_t>(points_.size())));
    v.cardText = cardTextOf(!undoSteps_.empty(), km_, sources_.size());
    return v;
}

// Gives the content of view as JSON. The texts and distances are worked out separately in view,
// here and in printedView, so a change to one of them belongs in all three.
model::Json PointEdit::viewJson() const {
    using model::Json;
    // Printed straight from the list: a view of a long track is answered on every step.
    std::string points = "[";
    // Room for some 80 bytes a point saves repeated growing; it is no limit, as the string still
    // grows when a point takes more.
    points.reserve(points_.size() * 80 + 2);
    Json changedList = Json::array();
    double km = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Entry& e = points_[i];
        if (i > 0) {
            km += metresBetween(points_[i - 1].lat, points_[i - 1].lon, e.lat, e.lon) / 1000;
            points += ',';
        }
        track_edit::appendPointJson({e.lat, e.lon, km, timeOf(e)}, points);
        if (changed(e)) changedList.push_back(i);
    }
    points += ']';
    Json changes = Json::array();
    for (const Step& s : undoSteps_)
        changes.push_back({{"detail", s.line.detail}, {"text", s.line.text}});
    return Json{{"band", "EDITING POINTS"},
                {"bandRight",
                 fmt::format("{} POINTS", thousands(static_cast<std::int64_t>(points_.size())))},
                {"canRedo", !redoSteps_.empty()},
                {"canUndo", !undoSteps_.empty()},
                {"cardText", cardTextOf(!undoSteps_.empty(), km_, sources_.size())},
                {"changed", std::move(changedList)},
                {"changes", std::move(changes)},
                {"km", km},
                {"points", model::preprinted(points)}};
}

// Writes the whole answer as one text, with the keys of viewJson in the order listed there and
// "done" added before "km". The value of done comes from the caller and changes nothing else.
std::string PointEdit::printedView(bool done) const {
    std::string out;
    out.reserve(points_.size() * 80 + 512);
    out += "{\"band\":\"EDITING POINTS\",\"bandRight\":";
    model::appendJsonString(
        fmt::format("{} POINTS", thousands(static_cast<std::int64_t>(points_.size()))), out);
    out += redoSteps_.empty() ? ",\"canRedo\":false" : ",\"canRedo\":true";
    out += undoSteps_.empty() ? ",\"canUndo\":false" : ",\"canUndo\":true";
    out += ",\"cardText\":";
    model::appendJsonString(cardTextOf(!undoSteps_.empty(), km_, sources_.size()), out);
    out += ",\"changed\":[";
    // The comma depends on this flag and not on i, since the first changed point can be any:
    // changes at 4 and 9 must print as [4,9].
    bool first = true;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (!changed(points_[i])) continue;
        if (!first) out += ',';
        out += std::to_string(i);
        first = false;
    }
    out += "],\"changes\":[";
    for (std::size_t i = 0; i < undoSteps_.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"detail\":";
        model::appendJsonString(undoSteps_[i].line.detail, out);
        out += ",\"text\":";
        model::appendJsonString(undoSteps_[i].line.text, out);
        out += '}';
    }
    // The total stands before the points, so the running distances come first.
    std::vector<double> kms(points_.size());
    double km = 0;
    // Starts at 1, so the first point keeps the distance 0 and an empty list is left alone.
    for (std::size_t i = 1; i < points_.size(); ++i) {
        km +=
            metresBetween(points_[i - 1].lat, points_[i - 1].lon, points_[i].lat, points_[i].lon) /
            1000;
        kms[i] = km;
    }
    out += done ? "],\"done\":true,\"km\":" : "],\"done\":false,\"km\":";
    model::appendJsonNumber(km, out);
    out += ",\"points\":[";
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (i > 0) out += ',';
        const Entry& e = points_[i];
        track_edit::appendPointJson({e.lat, e.lon, kms[i], timeOf(e)}, out);
    }
    out += "]}";
    return out;
}

// People count from 1, so index 0 reads "POINT 1". An index past the end gives two empty texts.
WordPair PointEdit::pointWords(std::size_t index) const {
    if (index >= points_.size()) return {};
    const Entry& e = points_[index];
    std::string detail;
    // Puts the separator before every piece but the first, so an unknown time or height leaves no
    // stray dot behind.
    const auto add = [&](const std::string& piece) {
        if (!detail.empty()) detail += " · ";
        detail += piece;
    };
    if (const std::string time = timeText(e); !time.empty()) add(time);
    if (const auto ele = eleOf(e)) add(fmt::format("{} m", thousands(roundToInt(*ele))));
    add("drag to move it");
    return {fmt::format("POINT {}", thousands(static_cast<std::int64_t>(index) + 1)), detail};
}

std::optional<WordPair> PointEdit::chosenWords(std::size_t first, std::size_t last) const {
    // Needed before size() - 1 below, which would wrap for an empty list.
    if (points_.empty()) return std::nullopt;
    const std::size_t lo = std::min(first, last);
    // Only the upper end is cut back to the last point: with 10 points, 7 and 20 choose 7 to 9,
    // while 12 and 20 leave lo above hi and give none.
    const std::size_t hi = std::min(std::max(first, last), points_.size() - 1);
    if (lo > hi) return std::nullopt;
    double km = 0;
    // Adds up the legs between the chosen points, one fewer than there are points, so a single
    // point has 0 m of line.
    for (std::size_t i = lo + 1; i <= hi; ++i)
        km += model::geo::distanceKm({points_[i - 1].lat, points_[i - 1].lon},
                                     {points_[i].lat, points_[i].lon});
    const double metres = km * 1000;
    std::string detail = metres >= 1000
                             ? fmt::format("{} km of line", oneDecimal(km))
                             : fmt::format("{} m of line", thousands(roundToInt(metres)));
    if (const std::string span = spanText(lo, hi); !span.empty()) detail += " · " + span;
    return WordPair{lo == hi ? "1 POINT CHOSEN"
                             : fmt::format("{} POINTS CHOSEN",
                                           thousands(static_cast<std::int64_t>(hi - lo + 1))),
                    detail};
}

// Sorts the current points into their segments and hands these on with the saved pieces of the
// file. The edit itself is not altered, so it can go on after a save or a refusal.
track_edit::Outcome<std::string> PointEdit::write(std::string_view name) const {
    // The file's layout is the trim's and split's: the same pieces, one segment per source
    // segment that still holds a point.
    track_edit::Pieces pieces;
    pieces.head = head_;
    pieces.tail = tail_;
    pieces.trackTag = trackTag_;
    pieces.trackDeclarations = trackDeclarations_;
    pieces.segmentTag = segmentTag_;
    pieces.extras = extras_;
    // Holds at least one segment, so that segments.size() - 1 below cannot wrap when the track had
    // none.
    std::vector<track_edit::Segment> segments(std::max<std::size_t>(segmentCount_, 1));
    for (std::size_t b = 0; b < segmentTags_.size() && b < segments.size(); ++b) {
        segments[b].tag = segmentTags_[b];
        segments[b].declarations = segmentDeclarations_[b];
    }
    // Moved and added points are new texts; a deque keeps each where its view points.
    std::deque<std::string> made;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Entry& e = points_[i];
        // Points are added in list order, so each segment keeps the order of the edited track.
        auto& bucket = segments[std::min<std::size_t>(segmentOf(e), segments.size() - 1)].points;
        if (e.added) {
            bucket.push_back(made.emplace_back(addedText(e, added_[e.index])));
            continue;
        }
        const Source& s = sources_[e.index];
        // An untouched point is copied as the file had it, with its extensions and its own way of
        // writing numbers.
        if (!changed(e)) {
            bucket.push_back(s.text);
            continue;
        }
        // The longitude is looked up in the text that already has the new latitude: a latitude of
        // another length shifts everything after it, so offsets from the source text would no
        // longer fit.
        auto withLat = moved(s.text, "lat", e.lat);
        auto withBoth = withLat ? moved(*withLat, "lon", e.lon) : std::nullopt;
        // Never report a save that would keep the old position.
        if (!withBoth)
            return track_edit::Refused{
                fmt::format("point {} was moved, but its position is not written in its start tag",
                            thousands(static_cast<std::int64_t>(i) + 1))};
        bucket.push_back(made.emplace_back(std::move(*withBoth)));
    }
    // The segments hold views into made and the opened text, so both must last until this call has
    // put the file together.
    return track_edit::write(pieces, name, segments);
}

}  // namespace pathwright::core::point_edit
