// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gpx_editor.h"

#include <cmath>

#include "export/tags.h"
#include "gpx/gpx_read.h"
#include "text/encoding.h"
#include "text/unicode.h"
#include "xml/events.h"
#include "xml/query.h"

namespace pathwright::core::gpx_editor {
namespace {

using export_text::openHead;
using export_text::startTag;
using gpx_read::GpxError;

// Edits GPX text by cutting and joining byte ranges of the decoded source, so whatever an edit
// does not touch stays as it was written. rename, remove and tracksAsFiles build a document
// through parse, find nodes in it and use their ranges as offsets into the decoded text. outings
// builds no tree: OutingReader follows the parser's events, collects views of points and passes
// finished files to an OutingSink at the end of each track. Those views and ranges refer to the
// decoded text, which must outlive them. rename and remove encode the result as the input was,
// while the split files declare UTF-8.
struct Parsed {
    text::DecodedText decoded;
    xml::Document document;
};

// The document keeps views into its own strings only, so the text may move with it.
std::variant<Parsed, GpxError> parse(std::string_view bytes) {
    // Node ranges count bytes of this decoded text, not of the input, so later slicing has to use
    // decoded.text.
    auto decoded = text::decodeXml(bytes);
    if (!decoded) return GpxError::xml(decoded.error);
    auto parsed = xml::parse(decoded.decoded->text);
    if (!parsed) return GpxError::xml(parsed.error);
    return Parsed{std::move(*decoded.decoded), std::move(*parsed.document)};
}

// Escapes for element content, not for attribute values: quotes pass through unchanged. "A & B"
// becomes "A &amp; B".
std::string escapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // A bare ">" is mostly legal in content, but the sequence "]]>" is not, so each one is
            // escaped.
            case '>':
                out += "&gt;";
                break;
            case '\r':
                // XML parsers turn a literal carriage return into a line feed; the character
                // reference survives reading.
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// `end` is exclusive and must not lie before `begin`, or the unsigned difference wraps and the
// slice runs to the end of the text.
std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

// The root's start tag closed with ">" and the root's qualified name, for the files we write.
struct Frame {
    std::string head;
    std::string rootName;
};

std::optional<Frame> frame(const xml::Document& document, std::string_view source) {
    const xml::Node root = document.root();
    // The local name is compared, so a prefixed root passes too; its prefix stays in `head` and
    // `rootName`.
    if (!root || root.localName() != "gpx") return std::nullopt;
    const std::size_t begin = root.range().begin;
    // openHead leaves off both ">" and "/>", so adding ">" gives an opening tag even when the root
    // was written self-closing.
    return Frame{std::string(openHead(source, begin)) + ">",
                 std::string(xml::qualifiedName(source, begin))};
}

// The track text goes in unchanged. The closing tag uses the root's qualified name, since it has
// to match the prefix in `head`.
std::string fileText(const Frame& frame, std::string_view track) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += frame.head;
    out += "\n    ";
    out += track;
    out += "\n</";
    out += frame.rootName;
    out += ">\n";
    return out;
}

struct Segment {
    std::string tag;  // qualified name and the namespace declarations of its source segment
    std::string name;
    // Views of whole trkpt elements in the decoded source; nothing is copied until a file is
    // handed out.
    std::vector<std::string_view> points;
};

// What goes into one output file, taken from a single track. closeSegment keeps empty segments
// out.
struct Outing {
    std::vector<Segment> segments;
};

// Tag and name are copied while the points are moved, so after a cut in mid-segment the same
// segment goes on collecting under the same tag.
void closeSegment(Segment& segment, Outing& outing) {
    if (!segment.points.empty())
        outing.segments.push_back({segment.tag, segment.name, std::move(segment.points)});
    // A moved-from vector has an unspecified content; clearing it gives the known empty state the
    // next points rely on.
    segment.points.clear();
}

// An outing without segments is dropped, so a track without points yields no file.
void closeOuting(Outing& outing, std::vector<Outing>& list) {
    if (!outing.segments.empty()) list.push_back(std::move(outing));
    outing = Outing{};
}

// The file of one outing: fileText of its track's text, handed to the sink piece by piece.
void outingFile(const Frame& frame, std::string_view trackTag, std::string_view trackName,
                const std::vector<std::string_view>& kept, const Outing& outing, OutingSink& sink) {
    std::size_t size = frame.head.size() + frame.rootName.size() + trackTag.size() + 128;
    // The constants count the literal pieces written below: 9 for a line break and eight spaces,
    // 13 for a break and twelve spaces, and 24 to cover the 23 bytes around a segment's tag and
    // name. Changing the indentation means changing them too.
    for (const auto child : kept) size += child.size() + 9;
    for (const Segment& segment : outing.segments) {
        size += segment.tag.size() + segment.name.size() + 24;
        for (const auto point : segment.points) size += point.size() + 13;
    }
    sink.fileBegin(size);
    sink.piece("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    sink.piece(frame.head);
    sink.piece("\n    <");
    sink.piece(trackTag);
    sink.piece(">");
    // The track's other children are repeated in each of its files and come before the segments,
    // even if they followed them in the source.
    for (const auto child : kept) {
        sink.piece("\n        ");
        sink.piece(child);
    }
    for (const Segment& segment : outing.segments) {
        sink.piece("\n        <");
        sink.piece(segment.tag);
        sink.piece(">");
        for (const auto point : segment.points) {
            sink.piece("\n            ");
            sink.piece(point);
        }
        sink.piece("\n        </");
        sink.piece(segment.name);
        sink.piece(">");
    }
    sink.piece("\n    </");
    sink.piece(trackName);
    sink.piece(">\n</");
    sink.piece(frame.rootName);
    sink.piece(">\n");
    sink.fileEnd();
}

struct StringFiles final : OutingSink {
    std::vector<std::string> files;
    // Starts the string that `piece` appends to, so it has to come first: back() on an empty
    // vector is undefined.
    void fileBegin(std::size_t size) override { files.emplace_back().reserve(size); }
    void piece(std::string_view text) override { files.back().append(text); }
    void fileEnd() override {}
};

// Later minus earlier in whole milliseconds, cut toward zero.
std::int64_t wholeMilliseconds(const model::Instant& from, const model::Instant& to) {
    const std::int64_t seconds = to.seconds - from.seconds;
    const std::int64_t nanoseconds = static_cast<std::int64_t>(to.nanoseconds) - from.nanoseconds;
    // Beyond about 290 years the nanoseconds no longer fit; whole seconds decide any gap there.
    if (seconds > 9'000'000'000 || seconds < -9'000'000'000) return seconds * 1000;
    // Nanoseconds may be negative here: from 10.9 s to 12.1 s gives 2 seconds and -800,000,000 ns,
    // together 1200 ms. At the limit above, 9e18 ns still fits in 64 bits, which end near 9.22e18.
    return (seconds * 1'000'000'000 + nanoseconds) / 1'000'000;
}

// Cuts the tracks into outings as the parser reports them. A long recording is mostly points, and
// a tree of every point, time and extension would cost several times the parse itself.
class OutingReader final : public xml::Events {
  public:
    // `source` must be the very text being parsed, because the parser's byte positions index into
    // it.
    OutingReader(std::string_view source, double gap, OutingSink& sink)
        : source_(source), gap_(gap), sink_(sink) {}

    bool isGpx() const { return gpx_; }

    // Works by depth: 1 is the root, 2 a track, 3 a segment or another child of the track, 4 a
    // point, 5 its time. The flags say whether the enclosing levels matched, so a trkpt or time
    // elsewhere is ignored.
    void startElement(const char* reported, const char**) override {
        const std::size_t begin = byteIndex();
        open_.push_back({begin, begin + byteCount()});
        const std::size_t depth = open_.size();
        if (depth == 1) {
            // Text is wanted just inside a point's time, so reporting stays off until one opens.
            reportText(false);
            gpx_ = xml::localName(reported) == "gpx";
            if (gpx_)
                frame_ = Frame{std::string(openHead(source_, begin)) + ">",
                               std::string(xml::qualifiedName(source_, begin))};
            return;
        }
        // Under another root the events are ignored but parsing goes on, and `outings` reports the
        // wrong root afterwards.
        if (!gpx_) return;
        const std::string_view local = xml::localName(reported);
        if (depth == 2) {
            inTrack_ = local == "trk";
            if (!inTrack_) return;
            trackName_ = std::string(xml::qualifiedName(source_, begin));
            // Carrying the track's and segments' declarations keeps prefixed extensions bound
            // once the other attributes are left behind.
            trackTag_ = trackName_ + export_text::namespaceAttributes(source_, begin);
            kept_.clear();
            segmentName_ = "trkseg";
            segmentNamed_ = false;
            list_.clear();
            outing_ = Outing{};
            // Gaps are not measured across tracks: the first timed point of a track has nothing to
            // be compared with.
            reference_.reset();
        } else if (!inTrack_) {
            return;
        } else if (depth == 3) {
            inSegment_ = local == "trkseg";
            if (!inSegment_) return;
            if (!segmentNamed_) {
                segmentName_ = std::string(xml::qualifiedName(source_, begin));
                segmentNamed_ = true;
            }
            segment_ = Segment{
                segmentName_ + export_text::namespaceAttributes(source_, begin), segmentName_, {}};
        } else if (!inSegment_) {
            return;
        } else if (depth == 4) {
            inPoint_ = local == "trkpt";
            // Reset for each child of a segment, so a point without a time cannot inherit the one
            // before it.
            timeSeen_ = false;
            timeText_.clear();
        } else if (depth == 5 && inPoint_ && !timeSeen_ && local == "time") {
            // Only a point's first time counts, and all the text below it.
            timeSeen_ = true;
            inTime_ = true;
            reportText(true);
        }
    }

    void endElement() override {
        const Open element = open_.back();
        open_.pop_back();
        const std::size_t length = byteCount();
        // A zero length marks a self-closing element, which has no end tag of its own and ends
        // where its start tag does. A 24-byte self-closing trkpt at offset 100 has contentBegin
        // 124 and so ends at 124.
        const std::size_t end = length == 0 ? element.contentBegin : byteIndex() + length;
        // The element is already popped; adding one gives the same depth startElement saw for it.
        const std::size_t depth = open_.size() + 1;
        if (!gpx_ || depth < 2 || !inTrack_) return;
        if (depth == 2) {
            closeOuting(outing_, list_);
            // Files wait until the track ends because children kept for all of them may still
            // follow the last segment.
            for (const Outing& o : list_)
                outingFile(*frame_, trackTag_, trackName_, kept_, o, sink_);
            inTrack_ = false;
        } else if (depth == 3) {
            if (inSegment_) {
                closeSegment(segment_, outing_);
                inSegment_ = false;
            } else {
                kept_.push_back(slice(source_, element.begin, end));
            }
        } else if (!inSegment_) {
            return;
        } else if (depth == 4) {
            // Children of a segment other than trkpt are not carried into the files.
            if (inPoint_) point(slice(source_, element.begin, end));
            inPoint_ = false;
        } else if (depth == 5 && inTime_) {
            inTime_ = false;
            reportText(false);
        }
    }

    void text(std::string_view piece) override {
        // Appended rather than assigned, as a parser may deliver one text in several pieces.
        if (inTime_) timeText_.append(piece);
    }

  private:
    struct Open {
        std::size_t begin;
        std::size_t contentBegin;
    };

    // Adds a point, first cutting if it comes too late after the last known time. A point with no
    // readable time stays in the current outing and leaves the reference alone.
    void point(std::string_view written) {
        std::optional<model::Instant> time;
        if (timeSeen_) {
            const std::string_view trimmed = text::trimWhiteSpace(timeText_);
            if (!trimmed.empty()) time = gpx_read::parseDate(trimmed);
        }
        // The gap must be exceeded, not just reached: with 3600, points at 10:00:00 and 11:00:00
        // stay together, while 10:00:00 and 11:00:01 are cut. A step back in time is negative and
        // does not cut when the gap is zero or more.
        if (time && reference_ &&
            static_cast<double>(wholeMilliseconds(*reference_, *time)) / 1000.0 > gap_) {
            // The segment has to be closed first, or its points would miss the outing they belong
            // to and land in the next one.
            closeSegment(segment_, outing_);
            closeOuting(outing_, list_);
        }
        if (time) reference_ = time;
        // Added after the cut, so the late point opens the new outing.
        segment_.points.push_back(written);
    }

    std::string_view source_;
    double gap_;
    // The elements open at the moment, outermost first; its size is the depth.
    std::vector<Open> open_;
    bool gpx_ = false;
    std::optional<Frame> frame_;
    bool inTrack_ = false, inSegment_ = false, inPoint_ = false, inTime_ = false;
    bool timeSeen_ = false;
    std::string timeText_;
    std::string trackName_, trackTag_;
    std::vector<std::string_view> kept_;
    std::string segmentName_;
    bool segmentNamed_ = false;
    Segment segment_;
    Outing outing_;
    std::vector<Outing> list_;
    // The last time read in this track. It outlives a segment's end, so a long pause between two
    // segments cuts as well.
    std::optional<model::Instant> reference_;
    OutingSink& sink_;
};

}  // namespace

std::optional<ItemKind> kindNamed(std::string_view text) {
    if (text == "rte" || text == "route") return ItemKind::route;
    if (text == "trk" || text == "track") return ItemKind::track;
    return std::nullopt;
}

Edited<xml::Node> item(const xml::Document& document, ItemKind kind, std::uint64_t index) {
    const xml::Node root = document.root();
    if (!root || root.localName() != "gpx") return GpxError::notGpx();
    const std::string_view name = kind == ItemKind::route ? "rte" : "trk";
    std::uint64_t seen = 0;
    for (const xml::Node child : xml::childElements(root)) {
        if (child.localName() != name) continue;
        // The index counts from zero over matching children in document order. For children trk,
        // rte, trk and track index 1, the rte is skipped and the second trk is returned.
        if (seen++ == index) return child;
    }
    return GpxError::itemNotFound();
}

// Handles an item with a name element, one without, and a self-closing item; text outside the
// spliced place is copied as it stands.
Edited<std::string> rename(std::string_view bytes, ItemKind kind, std::uint64_t index,
                           std::string_view name) {
    auto parsed = parse(bytes);
    if (auto* error = std::get_if<GpxError>(&parsed)) return *error;
    const Parsed& p = std::get<Parsed>(parsed);
    const auto found = item(p.document, kind, index);
    if (auto* error = std::get_if<GpxError>(&found)) return *error;
    const xml::Node node = std::get<xml::Node>(found);
    // A view into `parsed`, which has to live until the output is built.
    const std::string_view source = p.decoded.text;
    const std::string escaped = escapeName(name);
    const xml::ByteRange range = node.range();

    std::string out;
    out.reserve(source.size() + escaped.size() + 32);
    if (const xml::Node nameNode = xml::child(node, "name")) {
        const xml::ByteRange nameRange = nameNode.range();
        const auto tag = startTag(source, nameRange.begin);
        out += slice(source, 0, nameRange.begin);
        // A self-closing name is opened up to take the text; otherwise its start tag is copied
        // whole. Attributes survive either way.
        if (tag.empty) {
            out += openHead(source, nameRange.begin);
            out += '>';
        } else {
            out += slice(source, nameRange.begin, tag.close + 1);
        }
        out += escaped;
        out += "</";
        out += xml::qualifiedName(source, nameRange.begin);
        out += '>';
        out += source.substr(nameRange.end);
    } else {
        // With no name yet, one becomes the item's first child, where the GPX schema expects it.
        const auto tag = startTag(source, range.begin);
        if (!tag.empty) {
            out += slice(source, 0, tag.close + 1);
            out += "<name>" + escaped + "</name>";
            out += source.substr(tag.close + 1);
        } else {
            // A self-closing item needs an end tag of its own once it has content, named just as
            // its start tag was.
            out += slice(source, 0, range.begin);
            out += openHead(source, range.begin);
            out += "><name>" + escaped + "</name></";
            out += xml::qualifiedName(source, range.begin);
            out += '>';
            out += source.substr(range.end);
        }
    }
    return text::encodeXml(out, p.decoded.encoding);
}

// Cuts just the element's own range. The white space on both sides stays, so an item on its own
// line leaves a blank one.
Edited<std::string> remove(std::string_view bytes, ItemKind kind, std::uint64_t index) {
    auto parsed = parse(bytes);
    if (auto* error = std::get_if<GpxError>(&parsed)) return *error;
    const Parsed& p = std::get<Parsed>(parsed);
    const auto found = item(p.document, kind, index);
    if (auto* error = std::get_if<GpxError>(&found)) return *error;
    const xml::ByteRange range = std::get<xml::Node>(found).range();
    const std::string_view source = p.decoded.text;
    std::string out(slice(source, 0, range.begin));
    out += source.substr(range.end);
    return text::encodeXml(out, p.decoded.encoding);
}

// A GPX file without tracks gives an empty list, not an error. Names may repeat, as they are taken
// from the tracks as they are.
Edited<std::vector<TrackFile>> tracksAsFiles(std::string_view bytes) {
    auto parsed = parse(bytes);
    if (auto* error = std::get_if<GpxError>(&parsed)) return *error;
    const Parsed& p = std::get<Parsed>(parsed);
    const std::string_view source = p.decoded.text;
    const auto head = frame(p.document, source);
    if (!head) return GpxError::notGpx();
    std::vector<TrackFile> files;
    for (const xml::Node track : xml::childElements(p.document.root())) {
        if (track.localName() != "trk") continue;
        const xml::ByteRange range = track.range();
        // The track's own text keeps its namespace declarations; nothing between root and track
        // can declare one.
        files.push_back({xml::text(track, "name").value_or("Track"),
                         fileText(*head, slice(source, range.begin, range.end))});
    }
    return files;
}

std::optional<GpxError> outings(std::string_view bytes, double gap, OutingSink& sink) {
    auto decoded = text::decodeXml(bytes);
    if (!decoded) return GpxError::xml(decoded.error);
    const std::string_view source = decoded.decoded->text;
    OutingReader reader(source, gap, sink);
    const std::string error = xml::parseEvents(source, reader);
    // Checked before the root's name, so malformed text is reported as an XML error whatever its
    // root. Tracks that ended before the error have already reached the sink.
    if (!error.empty()) return GpxError::xml(error);
    if (!reader.isGpx()) return GpxError::notGpx();
    return std::nullopt;
}

Edited<std::vector<std::string>> outings(std::string_view bytes, double gap) {
    StringFiles sink;
    if (auto error = outings(bytes, gap, sink)) return *error;
    // A member of a local is not moved implicitly on return; without std::move all the file texts
    // would be copied.
    return std::move(sink.files);
}

}  // namespace pathwright::core::gpx_editor
