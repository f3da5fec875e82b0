// SPDX-License-Identifier: GPL-3.0-or-later
#include "track_edit/track_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "export/gpx_export.h"
#include "export/tags.h"
#include "gpx/gpx_read.h"
#include "model/geo.h"
#include "text/counted.h"
#include "text/encoding.h"
#include "text/unicode.h"
#include "text/xml_safe.h"
#include "track/track_text.h"
#include "track_edit/edit_source.h"
#include "xml/coordinate.h"
#include "xml/query.h"

namespace pathwright::core::track_edit {

using gpx_read::GpxError;

// Reads a GPX file for editing and writes new GPX text for a trim, split or join. read gives
// positions, times and running distances, while pieces holds the same points as slices of the
// decoded text, so that they are written out as they stood. Both skip points without a readable
// coordinate, so an index means the same point in each. trim and split check their indexes, select
// with range and hand the result to write; join first combines the files and gathers the segments
// of every track. Errors of the edits come back as Refused texts.
Edited<Source> parseSource(std::string_view bytes) {
    auto decoded = text::decodeXml(bytes);
    if (!decoded) return GpxError::xml(decoded.error);
    // Byte ranges taken from the document count in this decoded text, not in the bytes passed in.
    auto text = std::make_shared<const std::string>(std::move(decoded.decoded->text));
    auto parsed = xml::parse(*text);
    if (!parsed) return GpxError::xml(parsed.error);
    const xml::Node root = parsed.document->root();
    if (!root || root.localName() != "gpx") return GpxError::notGpx();
    // A GPX file all the same: its sentence says what it lacks, not that it is something else.
    if (!xml::child(root, "trk")) return GpxError::io("This GPX file has no track in it.");
    // Moving the shared pointer leaves the characters where they are, so views into them still
    // hold.
    return Source{std::move(text), std::move(*parsed.document)};
}

xml::Node Source::track() const { return xml::child(document.root(), "trk"); }

std::optional<double> pointTime(xml::Node point) {
    const auto written = xml::text(point, "time");
    if (!written) return std::nullopt;
    const auto at = gpx_read::parseDate(*written);
    if (!at) return std::nullopt;
    // Whole milliseconds, the finer rest dropped (nanoseconds are never negative).
    const std::int64_t milliseconds = at->seconds * 1000 + at->nanoseconds / 1'000'000;
    // Also right before 1970: second -1 with 500,000,000 ns is -1000 + 500 = -500 ms, so -0.5.
    return static_cast<double>(milliseconds) / 1000.0;
}

// The close offset is that of the ">", hence the one added; the min keeps the slice inside the
// text.
std::string headOf(std::string_view text, std::size_t begin) {
    const auto tag = export_text::startTag(text, begin);
    const std::size_t end = std::min(tag.close + 1, text.size());
    return std::string(text.substr(begin, end - begin));
}

// Reads only the first track of the file and joins its segments into one list of points.
Edited<Editable> read(std::string_view bytes) {
    auto parsed = parseSource(bytes);
    if (auto* error = std::get_if<GpxError>(&parsed)) return *error;
    const Source& source = std::get<Source>(parsed);
    Editable out;
    out.name = xml::text(source.track(), "name").value_or("");
    // Kept across segments, so the straight line over the gap between two segments counts towards
    // the distance.
    std::optional<model::Coordinate> previous;
    double km = 0;
    for (const xml::Node segment : xml::childElements(source.track())) {
        if (segment.localName() != "trkseg") continue;
        for (const xml::Node point : xml::childElements(segment)) {
            if (point.localName() != "trkpt") continue;
            const auto at = xml::coordinate(point);
            // A skipped point gets no index and leaves previous alone, so the distance runs from
            // the last readable point to the next.
            if (!at) continue;
            if (previous) km += model::geo::distanceKm(*previous, *at);
            previous = at;
            out.points.push_back({at->lat, at->lon, km, pointTime(point)});
        }
    }
    out.km = km;
    return out;
}

void appendPointJson(const EditPoint& point, std::string& out) {
    out += "{\"km\":";
    model::appendJsonNumber(point.km, out);
    out += ",\"lat\":";
    model::appendJsonNumber(point.lat, out);
    out += ",\"lon\":";
    model::appendJsonNumber(point.lon, out);
    out += ",\"time\":";
    if (point.time)
        model::appendJsonNumber(*point.time, out);
    else
        out += "null";
    out += '}';
}

// Writes the text straight into one string, without building a Json tree of the points first.
std::string editableJson(const Editable& track) {
    std::string out = "{\"km\":";
    model::appendJsonNumber(track.km, out);
    out += ",\"name\":";
    model::appendJsonString(track.name, out);
    out += ",\"points\":[";
    // Room for about 80 bytes a point, an estimate only; the string still grows if the points need
    // more.
    out.reserve(out.size() + track.points.size() * 80);
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        if (i > 0) out += ',';
        appendPointJson(track.points[i], out);
    }
    out += "]}";
    return out;
}

namespace {

// The result is a view, valid only as long as the text it was cut from.
std::string_view slice(std::string_view text, const xml::ByteRange& r) {
    return text.substr(r.begin, r.end - r.begin);
}

// Each declaration gets a blank before it, so the result can be appended directly to a tag name.
std::string declarations(const std::vector<export_text::WrittenAttribute>& list) {
    std::string out;
    for (const auto& a : list) {
        out += ' ';
        out += a.written;
    }
    return out;
}

// The track's declarations a segment does not make itself, then the segment's own: so a segment
// copied away from its track keeps every binding its points may use.
std::string segmentDeclarations(std::string_view text, std::size_t trackBegin,
                                std::size_t segmentBegin, bool withTrack) {
    const auto own = export_text::namespaceList(text, segmentBegin);
    if (!withTrack) return declarations(own);
    auto merged = export_text::namespaceList(text, trackBegin);
    // A segment's own declaration wins over the track's of the same name: XML allows an attribute
    // only once in a tag, and the inner binding is the one its points were written under.
    std::erase_if(merged, [&](const export_text::WrittenAttribute& a) {
        return std::any_of(own.begin(), own.end(), [&](const export_text::WrittenAttribute& b) {
            return a.name == b.name;
        });
    });
    merged.insert(merged.end(), own.begin(), own.end());
    return declarations(merged);
}

// Adds to the list without clearing it, so join can call it for one track after another. Segments
// without points are kept here and dropped by range or write.
void collectSegments(std::string_view text, xml::Node track, bool withTrack,
                     std::vector<Segment>& out) {
    for (const xml::Node segment : xml::childElements(track)) {
        if (segment.localName() != "trkseg") continue;
        Segment made{
            std::string(xml::qualifiedName(text, segment.range().begin)),
            segmentDeclarations(text, track.range().begin, segment.range().begin, withTrack),
            {}};
        for (const xml::Node point : xml::childElements(segment)) {
            // Must stay the same test as in read, or the indexes chosen from its list would pick
            // other points here.
            if (point.localName() != "trkpt" || !xml::coordinate(point)) continue;
            made.points.push_back(slice(text, point.range()));
        }
        out.push_back(std::move(made));
    }
}

Pieces piecesOf(const Source& source) {
    const std::string_view text = *source.text;
    const std::size_t rootBegin = source.document.root().range().begin;
    const xml::Node track = source.track();
    const std::size_t trackBegin = track.range().begin;
    Pieces out;
    // Shares ownership of the text, because the extras and points below are views into it and have
    // to outlive the parsed source.
    out.source = source.text;
    out.head = headOf(text, rootBegin);
    // Made from the root's name with any prefix, so that it closes the start tag kept in head.
    out.tail = "</" + std::string(xml::qualifiedName(text, rootBegin)) + ">";
    out.trackTag = std::string(xml::qualifiedName(text, trackBegin));
    out.trackDeclarations = export_text::namespaceAttributes(text, trackBegin);
    // Stands when the track has no segment; otherwise the first segment's name, prefix included,
    // replaces it.
    out.segmentTag = "trkseg";
    bool named = false;
    for (const xml::Node child : xml::childElements(source.track())) {
        const std::string_view local = child.localName();
        if (local == "trkseg") {
            if (!named) out.segmentTag = std::string(xml::qualifiedName(text, child.range().begin));
            named = true;
        } else if (local != "name") {
            // Any other child of the track goes along as written. The name is left out because
            // write puts the new one in its place.
            out.extras.push_back(slice(text, child.range()));
        }
    }
    // Without the track's declarations, as write puts those on the track tag itself.
    collectSegments(text, track, false, out.segments);
    return out;
}

std::size_t pointCount(const std::vector<Segment>& segments) {
    std::size_t n = 0;
    for (const Segment& s : segments) n += s.points.size();
    return n;
}

}  // namespace

Edited<Pieces> pieces(std::string_view bytes) {
    auto parsed = parseSource(bytes);
    if (auto* error = std::get_if<GpxError>(&parsed)) return *error;
    return piecesOf(std::get<Source>(parsed));
}

// The index runs on across segments and both ends are included. With segments of 3 and 4 points, 2
// to 4 keeps one point of the first and two of the second. A segment left without points is
// dropped.
std::vector<Segment> range(const std::vector<Segment>& segments, std::uint64_t first,
                           std::uint64_t last) {
    std::vector<Segment> out;
    std::uint64_t index = 0;
    for (const Segment& segment : segments) {
        Segment kept{segment.tag, segment.declarations, {}};
        for (const std::string_view point : segment.points) {
            if (index >= first && index <= last) kept.points.push_back(point);
            ++index;
        }
        if (!kept.points.empty()) out.push_back(std::move(kept));
    }
    return out;
}

// Works byte by byte, which UTF-8 allows: the bytes of a longer character are never equal to one
// of these three signs. Quotes can stay, as the name is written as element text and not in an
// attribute.
std::string escapedName(std::string_view name) {
    const std::string safe = text::xmlSafe(name);
    std::string out;
    out.reserve(safe.size());
    for (const char c : safe) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes the root tag with a single track in it: name, then extras, then segments. The pieces must
// still be alive, since extras and points are views into the text they hold.
std::string write(const Pieces& pieces, std::string_view name,
                  const std::vector<Segment>& segments) {
    // Only a size to reserve. The 9 and 13 are the line break and indentation put before each
    // extra (1 + 8) and each point (1 + 12).
    std::size_t size = pieces.head.size() + name.size() + 256;
    for (const auto extra : pieces.extras) size += extra.size() + 9;
    for (const Segment& s : segments) {
        size += s.declarations.size() + 2 * pieces.segmentTag.size() + 32;
        for (const auto point : s.points) size += point.size() + 13;
    }
    std::string out;
    out.reserve(size);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The root's start tag as written, so prefixes bound there still hold for the slices below.
    out += pieces.head;
    out += "\n    <";
    out += pieces.trackTag;
    out += pieces.trackDeclarations;
    out += ">\n        <name>";
    out += escapedName(name);
    out += "</name>";
    for (const auto extra : pieces.extras) {
        out += "\n        ";
        out += extra;
    }
    for (const Segment& s : segments) {
        // join passes its segments without going through range, so empty ones can still turn up
        // here.
        if (s.points.empty()) continue;
        // Each segment keeps its own name, so a prefix it was written with stays the one its
        // declarations bind.
        const std::string& tag = s.tag.empty() ? pieces.segmentTag : s.tag;
        out += "\n        <";
        out += tag;
        out += s.declarations;
        out += '>';
        for (const auto point : s.points) {
            out += "\n            ";
            out += point;
        }
        out += "\n        </";
        out += tag;
        out += '>';
    }
    out += "\n    </";
    out += pieces.trackTag;
    out += ">\n";
    out += pieces.tail;
    out += '\n';
    return out;
}

// Indexes are refused when out of range, not pulled in as trimWords does.
Outcome<std::string> trim(std::string_view bytes, std::uint64_t first, std::uint64_t last,
                          std::string_view name) {
    auto taken = pieces(bytes);
    if (auto* error = std::get_if<GpxError>(&taken)) return Refused{error->text()};
    const Pieces& p = std::get<Pieces>(taken);
    const std::size_t n = pointCount(p.segments);
    // As both ends are kept, last > first is enough for two points. With 10 points, 2 to 9 passes
    // and 2 to 10 is refused.
    if (last <= first || last >= n)
        return Refused{fmt::format("the track has {}; from {} to {} keeps fewer than 2",
                                   text::counted(n, "point", "points"), first, last)};
    return write(p, name, range(p.segments, first, last));
}

Outcome<std::pair<std::string, std::string>> split(std::string_view bytes, std::uint64_t cut,
                                                   std::string_view firstName,
                                                   std::string_view secondName) {
    auto taken = pieces(bytes);
    if (auto* error = std::get_if<GpxError>(&taken)) return Refused{error->text()};
    const Pieces& p = std::get<Pieces>(taken);
    const std::size_t n = pointCount(p.segments);
    // Allows cuts from 1 to n - 2. The test cut >= n comes before cut + 1, which would wrap to 0
    // for the largest 64-bit value.
    if (cut == 0 || cut >= n || cut + 1 >= n)
        return Refused{fmt::format("the track has {}; a cut at {} leaves a part with fewer than 2",
                                   text::counted(n, "point", "points"), cut)};
    // The point at the cut is written into both tracks: 5 points cut at 3 give 0 to 3 and 3 to 4.
    return std::pair{write(p, firstName, range(p.segments, 0, cut)),
                     write(p, secondName, range(p.segments, cut, n - 1))};
}

Outcome<std::string> join(const std::vector<std::string_view>& files, std::string_view name) {
    if (files.size() < 2) return Refused{"joining takes two tracks or more"};
    // Brings the files into one GPX text, which is then parsed afresh, so that all slices come
    // from a single source.
    auto combined = gpx_export::combine(files);
    if (auto* error = std::get_if<GpxError>(&combined)) return Refused{error->text()};
    auto parsed = parseSource(std::get<std::string>(combined));
    if (auto* error = std::get_if<GpxError>(&parsed)) return Refused{error->text()};
    const Source& source = std::get<Source>(parsed);
    Pieces p = piecesOf(source);
    // piecesOf took the first track's segments only; the loop below gathers those of every track,
    // the first included, so keeping them would write them twice.
    p.segments.clear();
    const xml::Node firstTrack = source.track();
    for (const xml::Node track : xml::childElements(source.document.root())) {
        if (track.localName() != "trk") continue;
        // The first track's declarations stand on the written track tag; a later track's travel
        // with its segments.
        collectSegments(*source.text, track, !(track == firstTrack), p.segments);
    }
    // The track tag and the extras are those of the first track; the later tracks add only their
    // segments.
    return write(p, name, p.segments);
}

// Gives positions in the input, not tracks. Starts of 50, none and 20 give the order 2, 0, 1.
std::vector<std::size_t> joinOrder(const std::vector<const Editable*>& tracks) {
    std::vector<std::pair<std::optional<double>, std::size_t>> keyed;
    keyed.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::optional<double> first;
        for (const EditPoint& p : tracks[i]->points) {
            if (p.time) {
                first = p.time;
                break;
            }
        }
        keyed.emplace_back(first, i);
    }
    // Timed tracks come first, by their first time, and untimed ones last. The sort is stable, so
    // equal starts and untimed tracks keep the order they were given in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) return *a.first < *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

// With a base that is not blank the result is "base · what"; otherwise it is what alone, starting
// with a capital.
std::string defaultName(const std::optional<std::string>& base, std::string_view what) {
    if (base) {
        const std::string_view trimmed = text::trimWhiteSpace(*base);
        if (!trimmed.empty()) return fmt::format("{} · {}", trimmed, what);
    }
    if (what.empty()) return {};
    std::size_t end = 0;
    // Moves end past the first character, which may take several bytes, so that it is upper-cased
    // whole.
    base::utf8::next(what, end);
    return track_text::upperCase(what.substr(0, end)) + std::string(what.substr(end));
}

}  // namespace pathwright::core::track_edit
