// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/gpx_editor.h"

#include <gtest/gtest.h>

#include "peers.h"
#include "text/encoding.h"

namespace pathwright::core::gpx_editor {
namespace {

using export_test::expectReadable;
using gpx_read::GpxError;

// Checks renaming, removing and splitting of GPX items by comparing exact bytes, so a change
// outside the touched item shows up. Tests feed threeTracks or a small inline file to an edit,
// unwrap the result with value, and let expectOnlyChanged compare what surrounds the edit. The
// sample has two routes and three tracks, among them a name with an entity and a comment, a CR LF,
// a track without a name, and a '>' inside an attribute value. Stretches are found by their first
// occurrence, so text added to the sample must not repeat one of them earlier on.
const std::string threeTracks =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- from the unit -->\n"
    "<gpx version=\"1.1\" creator='x' xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <rte><name>Röute &amp; <!-- c --> one</name><rtept lat=\"1\" lon=\"2\"/></rte>\n"
    "  <trk><name>Erste</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>\n"
    "  <trk>\r\n    <name>Zweite</name><trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>\n"
    "  <trk><trkseg><trkpt lat=\"5\" lon=\"6\"/></trkseg></trk>\n"
    "  <rte a=\"x>y\"/>\n"
    "</gpx>\n";

// Swaps the five characters of UTF-8 in the declaration for the new name before encoding, so the
// declaration and the bytes agree. The text must contain "UTF-8", or replace throws.
std::string inEncoding(const std::string& utf8, text::TextEncoding encoding,
                       std::string_view name) {
    std::string declared = utf8;
    declared.replace(declared.find("UTF-8"), 5, name);
    return text::encodeXml(declared, encoding);
}

// Unwraps a successful edit. On an error it first records the error's text as a failure, then
// std::get throws, which ends the test instead of letting it go on with a made-up value.
template <class T>
T value(const Edited<T>& edited) {
    if (const auto* error = std::get_if<GpxError>(&edited)) ADD_FAILURE() << error->text();
    return std::get<T>(edited);
}

// Every byte before and after the changed stretch stays; only the middle may differ.
void expectOnlyChanged(const std::string& before, const std::string& after,
                       const std::string& oldPart, const std::string& newPart) {
    // The first match is taken, so oldPart must not occur earlier in the file than the stretch the
    // edit touches.
    const auto at = before.find(oldPart);
    ASSERT_NE(at, std::string::npos);
    // The length is asserted first because it keeps the substr calls below in range. Replacing
    // "Zweite" by "N", for example, must make the file exactly 5 bytes shorter. A failed ASSERT
    // leaves this helper, not the calling test.
    ASSERT_EQ(after.size(), before.size() - oldPart.size() + newPart.size());
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at, newPart.size()), newPart);
    EXPECT_EQ(after.substr(at + newPart.size()), before.substr(at + oldPart.size()));
}

struct EncodingCase {
    const char* label;
    text::TextEncoding encoding;
    const char* declared;
};

// Both UTF-16 rows declare plain "UTF-16", so the declaration does not tell the byte order. The
// first two rows differ in the byte-order mark alone, which an edit has to keep when it is there
// and not add when it is not.
const EncodingCase encodings[] = {
    {"utf-8", text::TextEncoding::utf8(), "UTF-8"},
    {"utf-8 bom", text::TextEncoding::utf8(true), "UTF-8"},
    {"utf-16le", text::TextEncoding::utf16(false), "UTF-16"},
    {"utf-16be", text::TextEncoding::utf16(true), "UTF-16"},
    {"windows-1252", text::TextEncoding::windows1252(), "windows-1252"},
};

TEST(GpxEditor, renameAndRemoveTouchOnlyTheItemInEveryEncoding) {
    for (const auto& c : encodings) {
        SCOPED_TRACE(c.label);
        const std::string file = inEncoding(threeTracks, c.encoding, c.declared);
        // A piece in the file's encoding, without the byte-order mark the encoder puts on whole
        // files.
        const auto enc = [&](const std::string& piece) {
            // Encoding an empty text yields just the mark, so its length is what has to be cut off
            // the front. Where the encoding has no mark the length is 0 and nothing is cut.
            std::string bytes = text::encodeXml(piece, c.encoding);
            const std::string mark = text::encodeXml("", c.encoding);
            return bytes.substr(mark.size());
        };

        // Index 1 counts tracks from 0 and skips the route before them, so it means "Zweite".
        // Markup characters in the new name must be escaped and the quotes may stay as they are.
        // The carriage return becomes &#13; because an XML parser would turn a literal one into a
        // line feed.
        const std::string renamed = value(rename(file, ItemKind::track, 1, "Neu & <x> \"q\"\r"));
        expectOnlyChanged(file, renamed, enc("Zweite"), enc("Neu &amp; &lt;x&gt; \"q\"&#13;"));
        const auto decoded = text::decodeXml(renamed);
        ASSERT_TRUE(decoded);
        // The edit must not convert the file: decoding the result has to find the encoding it
        // started with.
        EXPECT_TRUE(decoded.decoded->encoding == c.encoding);

        // The stretch leaves out the indentation and the line break around the route, so removal
        // is expected to leave those bytes behind as a blank line.
        const std::string routeLine =
            "<rte><name>Röute &amp; <!-- c --> one</name><rtept lat=\"1\" lon=\"2\"/></rte>";
        const std::string removed = value(remove(file, ItemKind::route, 0));
        expectOnlyChanged(file, removed, enc(routeLine), "");
    }
}

TEST(GpxEditor, renameReplacesAWholeNameOrAddsOne) {
    struct Case {
        const char* label;
        ItemKind kind;
        std::uint64_t index;
        const char* oldPart;
        const char* newPart;
    };
    // Each row is a different way to get a name in: replacing all that stands between the name
    // tags, comment included; inserting a new element right after the start tag; or opening a
    // self-closed element. In the last row the '>' inside the quoted value must not be taken for
    // the end of the tag.
    const Case cases[] = {
        {"name with entity and comment", ItemKind::route, 0, "Röute &amp; <!-- c --> one", "N"},
        {"no name: inserted after the start tag", ItemKind::track, 2, "<trk><trkseg>",
         "<trk><name>N</name><trkseg>"},
        {"empty element: opened and closed", ItemKind::route, 1, "<rte a=\"x>y\"/>",
         "<rte a=\"x>y\"><name>N</name></rte>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string renamed = value(rename(threeTracks, c.kind, c.index, "N"));
        expectOnlyChanged(threeTracks, renamed, c.oldPart, c.newPart);
        expectReadable(renamed);
    }
    // An empty name element is opened too.
    const std::string emptyName = "<gpx><trk><g:name xmlns:g=\"u\" /></trk></gpx>";
    // The name element is matched by its local name, so a prefix does not hide it. Its closing tag
    // has to repeat the prefix, and the blank before "/>" goes away with the slash.
    EXPECT_EQ(value(rename(emptyName, ItemKind::track, 0, "A")),
              "<gpx><trk><g:name xmlns:g=\"u\">A</g:name></trk></gpx>");
}

// Both the GPX element name and the plain word name a kind, and case matters. The failures further
// down must come out the same from rename and remove.
TEST(GpxEditor, kindsAndFailures) {
    EXPECT_EQ(kindNamed("rte"), ItemKind::route);
    EXPECT_EQ(kindNamed("route"), ItemKind::route);
    EXPECT_EQ(kindNamed("trk"), ItemKind::track);
    EXPECT_EQ(kindNamed("track"), ItemKind::track);
    EXPECT_EQ(kindNamed("Track"), std::nullopt);

    struct Case {
        const char* label;
        std::string bytes;
        std::uint64_t index;
        GpxError::Kind kind;
    };
    // The sample's routes have indexes 0 and 1, so 2 is the first one past the end. The kml row
    // does hold a route, which shows that the root element decides. The last row has a route at
    // index 0 too, but an unclosed document must be refused as XML rather than edited.
    const Case cases[] = {
        {"past the last route", threeTracks, 2, GpxError::Kind::itemNotFound},
        {"root without children", "<gpx/>", 0, GpxError::Kind::itemNotFound},
        {"not gpx", "<kml><rte/></kml>", 0, GpxError::Kind::notGpx},
        {"not xml", "<gpx><rte>", 0, GpxError::Kind::xml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto renamed = rename(c.bytes, ItemKind::route, c.index, "x");
        ASSERT_TRUE(std::holds_alternative<GpxError>(renamed));
        EXPECT_EQ(std::get<GpxError>(renamed).kind, c.kind);
        const auto removed = remove(c.bytes, ItemKind::route, c.index);
        ASSERT_TRUE(std::holds_alternative<GpxError>(removed));
        EXPECT_EQ(std::get<GpxError>(removed).kind, c.kind);
    }
}

// Starts from UTF-16 and expects UTF-8 text with a matching declaration, so the tracks have to be
// decoded before they are copied. A track without a name is called "Track".
TEST(GpxEditor, tracksAsFilesGivesEachTrackItsOwnFile) {
    const std::string utf16 = inEncoding(threeTracks, text::TextEncoding::utf16(false), "UTF-16");
    const auto files = value(tracksAsFiles(utf16));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "Erste");
    EXPECT_EQ(files[1].name, "Zweite");
    EXPECT_EQ(files[2].name, "Track");
    // The root's start tag is copied as written, down to the single quotes round the creator,
    // while the leading comment and the routes are left out.
    EXPECT_EQ(files[0].data,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator='x' xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
              "    <trk><name>Erste</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>\n"
              "</gpx>\n");
    for (const auto& f : files) expectReadable(f.data);
    // A readable file without tracks is no error: both ways of splitting give an empty list.
    EXPECT_TRUE(value(tracksAsFiles("<gpx><rte/></gpx>")).empty());
    EXPECT_TRUE(value(outings("<gpx><rte/></gpx>", 60)).empty());
}

// A null time gives a point with no time element at all, which is not the same input as an empty
// one.
std::string point(const char* time) {
    return std::string("<trkpt lat=\"1\" lon=\"2\">") +
           (time ? std::string("<time>") + time + "</time>" : "") + "</trkpt>";
}

TEST(GpxEditor, outingsSplitOnlyAfterALongerGap) {
    struct Case {
        const char* label;
        std::string tracks;
        std::size_t outings;
    };
    // The limit is 10800 seconds, and a gap has to be longer than that to split. 08:00 to 11:00 is
    // exactly 10800 and stays whole, while one millisecond more splits. With an untimed point
    // between 08:00 and 12:00 the gap still counts as 14400, since it is measured from the last
    // point that had a time.
    const Case cases[] = {
        {"three hours exactly",
         "<trk><trkseg>" + point("2024-05-01T08:00:00Z") + point("2024-05-01T11:00:00Z") +
             "</trkseg></trk>",
         1},
        {"three hours and a millisecond",
         "<trk><trkseg>" + point("2024-05-01T08:00:00Z") + point("2024-05-01T11:00:00.001Z") +
             "</trkseg></trk>",
         2},
        {"no times",
         "<trk><trkseg>" + point(nullptr) + "</trkseg><trkseg>" + point(nullptr) +
             "</trkseg></trk>",
         1},
        {"time running backwards",
         "<trk><trkseg>" + point("2024-05-01T11:00:00Z") + point("2024-05-01T01:00:00Z") +
             "</trkseg></trk>",
         1},
        {"an untimed point keeps the reference",
         "<trk><trkseg>" + point("2024-05-01T08:00:00Z") + point(nullptr) +
             point("2024-05-01T12:00:00Z") + "</trkseg></trk>",
         2},
        {"two tracks never join",
         "<trk><trkseg>" + point("2024-05-01T08:00:00Z") + "</trkseg></trk><trk><trkseg>" +
             point("2024-05-01T08:00:01Z") + "</trkseg></trk>",
         2},
        {"empty segments vanish", "<trk><trkseg/><trkseg></trkseg></trk>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto files =
            value(outings("<gpx version=\"1.1\" creator=\"t\">" + c.tracks + "</gpx>", 10800));
        EXPECT_EQ(files.size(), c.outings);
        for (const auto& f : files) expectReadable(f);
    }
}

// The gap of four hours falls between two segments, so the second file must start with the later
// segment and hold no empty one before it. The track's name is repeated in it, while the track's
// id and the segment's extensions are dropped.
TEST(GpxEditor, outingsWriteTheLayoutAndStartTheLaterSegment) {
    const std::string file =
        "<gpx version=\"1.1\" creator=\"t\"><trk id=\"7\"><name>Day</name><trkseg>" +
        point("2024-05-01T08:00:00Z") + "</trkseg><trkseg>" + point("2024-05-01T12:00:00Z") +
        "<extensions/></trkseg></trk></gpx>";
    const auto files = value(outings(file, 3600));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\">\n   "
              " <trk>\n"
              "        <name>Day</name>\n        <trkseg>\n            " +
                  point("2024-05-01T12:00:00Z") + "\n        </trkseg>\n    </trk>\n</gpx>\n");
}

// The file is rebuilt from copied pieces, so a prefix declared on the track or segment has to be
// declared again there, or b:hr and a:kind would be unbound in the new files.
TEST(GpxEditor, outingsKeepPrefixesDeclaredOnTrackAndSegmentBound) {
    const std::string file =
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<trk xmlns:a=\"urn:a\" id='1'><a:kind>walk</a:kind><trkseg xmlns:b='urn:b'>"
        "<trkpt lat=\"1\" "
        "lon=\"2\"><time>2024-05-01T08:00:00Z</time><extensions><b:hr>90</b:hr><a:x/>"
        "</extensions></trkpt><trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T12:00:00Z</time></trkpt>"
        "</trkseg></trk></gpx>";
    const auto files = value(outings(file, 60));
    ASSERT_EQ(files.size(), 2u);
    // The '>' directly after the declaration also proves that id was not carried over.
    EXPECT_NE(files[0].find("<trk xmlns:a=\"urn:a\">"), std::string::npos) << files[0];
    EXPECT_NE(files[0].find("<trkseg xmlns:b='urn:b'>"), std::string::npos) << files[0];
    for (const auto& f : files) expectReadable(f);
}

}  // namespace
}  // namespace pathwright::core::gpx_editor
