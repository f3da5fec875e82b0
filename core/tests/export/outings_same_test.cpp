// SPDX-License-Identifier: GPL-3.0-or-later
// The outings cut while parsing against the same cut made over the parsed tree, which is how they
// were first written: the files must be the same bytes, and a refusal the same error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/gpx_editor.h"
#include "export/tags.h"
#include "gpx/gpx_read.h"
#include "text/encoding.h"
#include "xml/query.h"

namespace pathwright::core::gpx_editor {
namespace {

using gpx_read::GpxError;

namespace tree {

// Holds a plain reference version of outings in namespace tree, and tests that run it beside the
// real one on the same input. The reference decodes and parses the text, collects each track's
// points into segments and outings, and lets file write every outing out. Points and kept children
// are views into the decoded text, so that text has to live until file has copied them. expectSame
// runs both versions, over handmade cases and then over the GPX files found in the source folders.
struct Segment {
    std::string tag;
    std::string name;
    std::vector<std::string_view> points;
};

using Outing = std::vector<Segment>;

// Takes a half-open range: the byte at end is not included.
std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

// Gives the time between two instants in milliseconds, with any smaller rest cut off toward zero.
// From 08:00:00 to 11:00:00.001 it is 10800 s and 1000000 ns, hence 10800001. A gap that passes
// the limit by less than a millisecond therefore does not count as longer.
std::int64_t wholeMilliseconds(const model::Instant& from, const model::Instant& to) {
    const std::int64_t seconds = to.seconds - from.seconds;
    const std::int64_t nanoseconds = static_cast<std::int64_t>(to.nanoseconds) - from.nanoseconds;
    // Up to 9000000000 seconds the product with a billion is at most 9.0e18 and still fits 64
    // bits, whose limit is about 9.22e18. Beyond that the nanoseconds are given up, which does not
    // matter for gaps of centuries.
    if (seconds > 9'000'000'000 || seconds < -9'000'000'000) return seconds * 1000;
    return (seconds * 1'000'000'000 + nanoseconds) / 1'000'000;
}

// Start tags use the tag strings, which include namespace declarations, while end tags use the
// bare names, since an end tag cannot carry attributes. The line breaks and the indents of 4, 8
// and 12 blanks are part of what is compared.
std::string file(const std::string& head, const std::string& rootName, const std::string& trackTag,
                 const std::string& trackName, const std::vector<std::string_view>& kept,
                 const Outing& outing) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head + "\n    <" + trackTag + ">";
    for (const auto child : kept) out += "\n        " + std::string(child);
    for (const Segment& segment : outing) {
        out += "\n        <" + segment.tag + ">";
        for (const auto point : segment.points) out += "\n            " + std::string(point);
        out += "\n        </" + segment.name + ">";
    }
    return out + "\n    </" + trackName + ">\n</" + rootName + ">\n";
}

Edited<std::vector<std::string>> outings(std::string_view bytes, double gap) {
    // Must stay alive for the whole function: source and every slice taken below point into its
    // text.
    auto decoded = text::decodeXml(bytes);
    // The order of the checks decides which error is reported: first the encoding, then the XML,
    // then the root's name. A broken file with the wrong root is thus an XML error.
    if (!decoded) return GpxError::xml(decoded.error);
    const std::string_view source = decoded.decoded->text;
    auto parsed = xml::parse(source);
    if (!parsed) return GpxError::xml(parsed.error);
    const xml::Node root = parsed.document->root();
    if (!root || root.localName() != "gpx") return GpxError::notGpx();
    const std::string head = std::string(export_text::openHead(source, root.range().begin)) + ">";
    const std::string rootName(xml::qualifiedName(source, root.range().begin));

    std::vector<std::string> files;
    for (const xml::Node track : xml::childElements(root)) {
        // Looks at direct children of the root and at local names, so g:trk counts and a trk
        // inside extensions does not.
        if (track.localName() != "trk") continue;
        const std::size_t trackBegin = track.range().begin;
        const std::string trackName(xml::qualifiedName(source, trackBegin));
        const std::string trackTag =
            trackName + export_text::namespaceAttributes(source, trackBegin);
        // A first pass over the track, needed because a kept child may stand after the segments
        // and still has to come before them in every file.
        std::vector<std::string_view> kept;
        // All of a track's segments are written under the name of its first one. With g:trkseg
        // first, a later a:trkseg comes out as g:trkseg.
        std::string segmentName = "trkseg";
        bool named = false;
        for (const xml::Node child : xml::childElements(track)) {
            const xml::ByteRange r = child.range();
            if (child.localName() != "trkseg") {
                kept.push_back(slice(source, r.begin, r.end));
            } else if (!named) {
                segmentName = std::string(xml::qualifiedName(source, r.begin));
                named = true;
            }
        }
        std::vector<Outing> list;
        Outing outing;
        // Starts empty for each track, so no gap is ever measured from one track to the next.
        std::optional<model::Instant> reference;
        // Clears the points but keeps tag and name, so when a segment is cut in the middle, the
        // rest continues under the same start tag. A segment without points is dropped.
        const auto closeSegment = [&](Segment& segment) {
            if (!segment.points.empty()) outing.push_back(segment);
            segment.points.clear();
        };
        // Skips an outing without segments, so a cut before any point was collected, or a track
        // without points, makes no file.
        const auto closeOuting = [&] {
            if (!outing.empty()) list.push_back(outing);
            outing.clear();
        };
        for (const xml::Node trkseg : xml::childElements(track)) {
            if (trkseg.localName() != "trkseg") continue;
            // The name is shared across the track, but the namespace declarations are the
            // segment's own, since its points may use prefixes bound there.
            Segment segment{
                segmentName + export_text::namespaceAttributes(source, trkseg.range().begin),
                segmentName,
                {}};
            for (const xml::Node point : xml::childElements(trkseg)) {
                if (point.localName() != "trkpt") continue;
                std::optional<model::Instant> time;
                if (const auto written = xml::text(point, "time"))
                    time = gpx_read::parseDate(*written);
                // The first timed point has nothing to be measured against and cannot cut. The
                // comparison is strict: a step of exactly the limit stays in the outing, and time
                // running backwards gives a negative value. The cut comes before the point is
                // added, so the point after the gap opens the new outing.
                if (time && reference &&
                    static_cast<double>(wholeMilliseconds(*reference, *time)) / 1000.0 > gap) {
                    closeSegment(segment);
                    closeOuting();
                }
                // Moves to each timed point, even an earlier one, so the next gap is measured from
                // the point just before it and not from the latest time seen. Points without a
                // time leave it alone.
                if (time) reference = time;
                segment.points.push_back(slice(source, point.range().begin, point.range().end));
            }
            // Ends the segment but not the outing, so segments less than a gap apart stay together
            // in one file.
            closeSegment(segment);
        }
        closeOuting();
        for (const Outing& o : list)
            files.push_back(file(head, rootName, trackTag, trackName, kept, o));
    }
    return files;
}

}  // namespace tree

void expectSame(std::string_view bytes, double gap) {
    const auto fast = outings(bytes, gap);
    const auto slow = tree::outings(bytes, gap);
    // Asserted because the std::get calls below rely on both results holding the same alternative.
    // Errors are then compared by their text and file lists by content.
    ASSERT_EQ(fast.index(), slow.index());
    if (const auto* error = std::get_if<GpxError>(&slow)) {
        EXPECT_EQ(std::get<GpxError>(fast).text(), error->text());
        return;
    }
    const auto& a = std::get<std::vector<std::string>>(fast);
    const auto& b = std::get<std::vector<std::string>>(slow);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "file " << i;
}

std::string pt(const std::string& inside) {
    return "<trkpt lat=\"1\" lon=\"2\">" + inside + "</trkpt>";
}
std::string at(const char* time) { return pt(std::string("<time>") + time + "</time>"); }

TEST(OutingsSame, markupAroundTracksPointsAndTimes) {
    const std::string open = "<gpx version=\"1.1\" creator=\"t\">";
    // Covers accepted and refused input alike, since the two versions have to agree on both. The
    // later rows are a wrong root, an unclosed root, a second root and an empty text. The last
    // string is built with its length, 5 + 1 + 6 = 12, because a plain literal would end at the
    // zero byte.
    const std::string cases[] = {
        open + "<trk><trkseg>" + at("2024-05-01T08:00:00Z") + at("2024-05-01T12:00:00Z") +
            "</trkseg></trk></gpx>",
        // the time's text in pieces: comments, CDATA, references, blanks, an element inside
        open + "<trk><trkseg>" + at("2024-05-01T08:00:00Z") +
            pt("<time> 2024-05-01T<!-- c -->12:00:00Z\n</time>") +
            pt("<time><![CDATA[2024-05-01T16:00]]>:00Z</time>") +
            pt("<time>2024-05-01T&#50;0:00:00Z</time>") +
            pt("<time><b>2024-05-02T</b>08:00:00Z</time>") + "</trkseg></trk></gpx>",
        // only a point's first time counts; an empty one is no time; a prefixed one is a time
        "<gpx xmlns:x=\"urn:x\"><trk><trkseg>" + at("2024-05-01T08:00:00Z") +
            pt("<time> </time><time>2024-05-01T12:00:00Z</time>") +
            pt("<extensions><time>2024-05-01T16:00:00Z</time></extensions>") +
            pt("<x:time>2024-05-01T20:00:00Z</x:time><time>2024-05-01T08:00:00Z</time>") +
            pt("<time>not a date</time>") + "<trkpt lat=\"1\" lon=\"2\"/>" +
            "</trkseg></trk></gpx>",
        // children kept around the segments, segments named and declared apart, things skipped
        "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" xmlns:a='urn:a'>\n"
        "<g:trk xmlns:b='urn:b' id=\"1\"><g:name>A</g:name><g:trkseg xmlns:c=\"urn:c\">" +
            at("2024-05-01T08:00:00Z") + "<g:extensions/></g:trkseg><a:trkseg>" +
            at("2024-05-01T12:00:00Z") + "</a:trkseg><trkseg/><g:trkseg></g:trkseg>" +
            "<a:kind>walk</a:kind><g:trkseg>" + at("2024-05-01T12:00:01Z") +
            "</g:trkseg></g:trk><g:rte><g:trkseg>" + at("2024-05-01T08:00:00Z") +
            "</g:trkseg></g:rte><g:trk/><g:trk><g:trkseg>" + at("2024-05-01T08:00:00Z") +
            "</g:trkseg></g:trk>\n</g:gpx>",
        // a track below the root's children is no track
        open + "<extensions><trk><trkseg>" + at("2024-05-01T08:00:00Z") +
            "</trkseg></trk></extensions></gpx>",
        "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY p '<trkpt lat=\"1\" lon=\"2\"><time>"
        "2024-05-01T12:00:00Z</time></trkpt>'>]><gpx><trk><trkseg>" +
            at("2024-05-01T08:00:00Z") + "&p;&p;</trkseg></trk></gpx>",
        "<gpx/>",
        "<gpx><trk/></gpx>",
        "<kml><trk><trkseg>" + at("2024-05-01T08:00:00Z") + "</trkseg></trk></kml>",
        open + "<trk><trkseg>" + at("2024-05-01T08:00:00Z") + "</trkseg></trk>",
        open + "<trk><trkseg>" + at("2024-05-01T08:00:00Z") + "</trkseg></trk></gpx><gpx/>",
        "",
        std::string("<gpx>\0</gpx>", 12),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // With -1 even two points at the same time are cut apart, since 0 is greater than -1, and
        // with 0 any step forward of a millisecond or more cuts. The larger limits leave some of
        // the same tracks whole.
        for (const double gap : {-1.0, 0.0, 3600.0, 10800.0}) expectSame(cases[i], gap);
        // In UTF-16 the byte positions differ from those in the decoded text, so a slice taken by
        // the wrong offsets would show up here.
        expectSame(text::encodeXml(cases[i], text::TextEncoding::utf16(false)), 3600.0);
    }
}

// Adds real files to the handmade cases, so a GPX sample put into one of these folders is compared
// without further work. Folders that do not exist are skipped.
TEST(OutingsSame, everyGpxFileOfTheRepository) {
    const std::filesystem::path source(PW_SOURCE_DIR);
    std::size_t files = 0;
    for (const char* folder : {"kit/tests", "fuzz/seeds", "tests", "core/tests", "bridge/tests"}) {
        const auto root = source / folder;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".gpx") continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            for (const double gap : {0.0, 60.0, 10800.0}) expectSame(bytes, gap);
            ++files;
        }
    }
    // Without this the test would pass without comparing anything if the source path were wrong.
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace pathwright::core::gpx_editor
