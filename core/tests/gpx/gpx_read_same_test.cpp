// SPDX-License-Identifier: GPL-3.0-or-later
// The reader that works from the parser's events gives, byte for byte, the answers of the reader
// that built a whole tree first, on every GPX file of the repository and on files made here to
// hold every kind of element, encoding and fault the reader meets.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gpx/gpx_counts.h"
#include "gpx/gpx_read.h"
#include "gpx_read_tree.h"
#include "model/json_text.h"
#include "model/model_json.h"

namespace pathwright::core::gpx_read {
namespace {

// Runs the same bytes through several ways to one answer and demands that they agree: read against
// tree::read, counts against the sizes of the lists that read returns, and appendJson against
// printing the JSON tree. The samples come from repositoryFiles, which walks the source folders,
// and from madeFiles, which builds documents in memory. Errors are compared by their text, so a
// sample that cannot be read tests as much as one that can. A last test feeds the two JSON
// printers a record built by hand.
struct Sample {
    std::string label;
    std::string bytes;
};

// Turns success and failure alike into one string, so that two results compare with a single
// equality and a mismatch prints both in full.
std::string answerOf(const ReadResult& result) {
    if (!result) return "error " + result.error->text();
    return model::printJson(model::toJson(*result.file));
}

// Works on a copy because iconv wants a pointer it may write through. Four output bytes for each
// input byte, plus eight for a byte order mark, are more than UTF-16 needs; outLeft then tells how
// much of the room was not used and is cut off.
std::string recoded(const std::string& utf8Text, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    std::string in = utf8Text, out(in.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Labels each file with its path relative to the source folder, so a failure names the file. A
// folder that does not exist is passed over, which is why the caller checks how many files came
// back.
std::vector<Sample> repositoryFiles() {
    std::vector<Sample> found;
    const std::filesystem::path source(PW_SOURCE_DIR);
    for (const char* folder : {"kit/tests", "fuzz/seeds", "tests", "core/tests"}) {
        const auto root = source / folder;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".gpx") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            found.push_back({entry.path().lexically_relative(source).string(),
                             std::string(std::istreambuf_iterator<char>(in), {})});
        }
    }
    return found;
}

// everyKind below is built from this string while the program starts, and objects of one source
// file are initialised from top to bottom, so this must stay above it.
const std::string head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Maker &amp; Co\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:trp=\"http://www.garmin.com/xmlschemas/TripExtensions/v1\""
    " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n";

// Puts the body inside the shared root, whose namespace declarations let it use the prefixes gpxx,
// trp and gpxtpx without declaring them.
std::string sameGpx(const std::string& body) { return head + body + "\n</gpx>\n"; }

// Every kind of element the reader looks at, and the ones around them it must pass over.
const std::string everyKind = sameGpx(R"(
 <metadata><name>Meta</name><wpt lat="3" lon="4"><name>Nested, not read</name></wpt></metadata>
 <wpt lat="47.5" lon="8.25"><ele>400</ele><name> Home <!-- c --> sweet</name><desc>Front &lt;door&gt;</desc>
  <sym>Flag</sym><name>Second name</name></wpt>
 <wpt lat="1e1" lon="+2"><desc>   </desc><desc>later desc</desc></wpt>
 <wpt lat="91" lon="0"><name>Too far north</name></wpt>
 <wpt lat="0x10" lon="0"/><wpt lat="45" lon=" 8"/><wpt lon="8"/>
 <wpt lat="-90" lon="-180"><name><![CDATA[ <raw> ]]></name><desc><b>bold</b> text</desc></wpt>
 <rte><rtept lat="1" lon="1"/><rtept lat="2" lon="2"><name>Mid</name></rtept><rtept lat="3" lon="3"/></rte>
 <rte><name>Marked</name><rtept lat="1" lon="1"><extensions><trp:ShapingPoint/></extensions></rtept>
  <rtept lat="2" lon="2"><extensions><trp:ViaPoint/><trp:ShapingPoint/><trp:ViaPoint/></extensions>
   <extensions><trp:ShapingPoint/></extensions></rtept>
  <rtept lat="nan" lon="2"/>
  <rtept lat="4" lon="4"><name>Line</name><extensions>
   <gpxx:RoutePointExtension><gpxx:Subclass>x</gpxx:Subclass><gpxx:rpt lat="4.1" lon="4"/></gpxx:RoutePointExtension>
   <gpxx:RoutePointExtension><gpxx:rpt lat="4.2" lon="4"/><gpxx:rpt lat="abc" lon="4"/>
    <gpxx:rpt lat="4.3" lon="4.0000001"/></gpxx:RoutePointExtension></extensions></rtept>
  <name>Second route name</name></rte>
 <rte><rtept lat="5" lon="5"/></rte>
 <rte/>
 <trk><trkseg><trkpt lat="1" lon="1"><ele>1</ele><time>2024-05-01T10:00:00Z</time>
   <extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
  <trkpt lat="2" lon="2"><name>Two</name><time>2024-05-01T12:00:00.123456+02:00</time></trkpt>
  <trkpt lat="3" lon="3"><time> </time><time>2024-05-01T10:00:00Z</time></trkpt>
  <trkpt lat="4" lon="4"><time>yesterday</time></trkpt>
  <trkpt lat="5" lon="500"><time>2024-05-01T10:00:00Z</time></trkpt>
  <trkpt lat="6" lon="6"><time>2024-5-1T9:5:7 Z</time><name>  </name></trkpt></trkseg>
  <trkseg/><trkseg><trkpt lat="7" lon="7"><time>2024-05-01T10:00:0<!-- x -->7Z</time></trkpt></trkseg>
  <name>Late name</name><name>Ignored</name></trk>
 <trk><name></name><trkseg><trkpt lat="8" lon="8"/></trkseg></trk>
 <gpx><trk><name>Inner gpx</name></trk></gpx>
 <?pi data?><!-- comment -->)");

std::vector<Sample> madeFiles() {
    std::vector<Sample> made = {
        {"every kind", everyKind},
        {"bom", "\xEF\xBB\xBF" + everyKind},
        {"utf16 little", recoded(everyKind, "UTF-16")},
        {"utf16 big", "\xFE\xFF" + recoded(everyKind, "UTF-16BE")},
        {"latin1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx creator=\"caf\xE9\"><wpt lat=\"1\" "
         "lon=\"1\"><name>Z\xFCrich</name></wpt></gpx>"},
        {"windows1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx><wpt lat=\"1\" "
         "lon=\"1\"><name>\x80 5</name></wpt></gpx>"},
        {"prefixed root", "<g:gpx xmlns:g=\"urn:other\"><g:wpt lat=\"1\" lon=\"2\"/></g:gpx>"},
        {"no creator, namespaced creator",
         "<gpx xmlns:o=\"urn:o\" o:creator=\"other\"><trk/></gpx>"},
        {"empty root", "<gpx/>"},
        {"capital root", "<GPX><wpt lat=\"1\" lon=\"1\"/></GPX>"},
        {"other root broken later", "<kml><a></kml>"},
        {"doctype and entity",
         "<!DOCTYPE gpx [<!ENTITY place \"Bern\">]><gpx><wpt lat=\"1\" "
         "lon=\"1\"><name>&place;</name></wpt></gpx>"},
        {"cut short", everyKind.substr(0, everyKind.size() / 2)},
        {"empty", ""},
        {"nul", "<gpx>\0</gpx>"},
        {"not utf8", "<gpx><wpt lat=\"1\" lon=\"1\"><name>\xE9</name></wpt></gpx>"},
        {"unbound prefix", "<gpx><x:a/></gpx>"},
        {"only bad points",
         "<gpx><wpt lat=\"a\" lon=\"1\"/><rte><rtept/></rte><trk><trkseg><trkpt lat=\"1\"/>"
         "</trkseg></trk></gpx>"},
        {"deep nesting", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\">" +
                             std::string(200, '\0').replace(0, 200, 200, ' ') + "<name>" +
                             [] {
                                 // Opens 300 elements inside each other, each with its number as
                                 // text, then closes them all: <a>0<a>1 and so on, up to 299.
                                 std::string s;
                                 for (int i = 0; i < 300; ++i) s += "<a>" + std::to_string(i);
                                 for (int i = 0; i < 300; ++i) s += "</a>";
                                 return s;
                             }() +
                             "</name></trkpt></trkseg></trk></gpx>"},
    };
    // In the list above this sample's literal ends at its zero byte, leaving just "<gpx>". Giving
    // the length keeps all 12 bytes: 5 for the opening tag, 1 zero, 6 for the closing tag. The
    // index 14 counts from the top of the list, so a sample put in before "nul" must move it.
    made[14].bytes = std::string("<gpx>\0</gpx>", 12);
    // Tracks long enough for the points' room to grow, each followed by text of another kind
    // that the growth must not be misled by.
    for (const int points : {1500, 20000}) {
        std::string text = "<gpx><trk><trkseg>";
        for (int i = 0; i < points; ++i) {
            text += "<trkpt lat=\"" + std::to_string(i % 90) + "\" lon=\"0\"";
            // Each seventh point, starting with the first, has no time, so points with and without
            // one are mixed.
            text += i % 7 == 0 ? "/>" : "><time>2024-05-01T10:00:00Z</time></trkpt>";
        }
        text += "</trkseg></trk>";
        for (int i = 0; i < points / 2; ++i)
            text += "<wpt lat=\"1\" lon=\"1\"><name>w</name></wpt>";
        made.push_back({"long track, " + std::to_string(points), text + "</gpx>"});
    }
    // Wanted elements and their text lying across the megabyte pieces the parser is fed in: the
    // name's text starts `shift` bytes from the first cut.
    for (const int shift : {-30, -7, 0}) {
        const std::string item = "--><wpt lat=\"1\" lon=\"1\"><name>";
        std::string text = "<gpx><!--";
        // Fills a comment with x until the name's text starts at 1048576 + shift. For shift 0 that
        // takes 1048537 of them, since the opening is 9 bytes and item 30. At -7 the cut falls
        // just after "across ", and at -30 it falls inside the closing </gpx>. A negative shift
        // wraps when it becomes unsigned, but the sum wraps back to the right value.
        text.append((std::size_t{1} << 20) + shift - item.size() - text.size(), 'x');
        text += item + "across the cut</name></wpt></gpx>";
        made.push_back({"name across a piece, " + std::to_string(shift), text});
    }
    // A name whose many-byte characters, references and CDATA section are each cut between the
    // two pieces at some shift.
    const std::string mixed =
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 &amp;&#x20AC;&#128512;<![CDATA[ <c> ]]>x";
    // The text is 50 bytes long, so this makes 51 samples, with the cut moving from just behind
    // the final x to just before the first character. At -1, for instance, it splits the two bytes
    // of the first character. The size is cast before it is negated because an unsigned value has
    // no negative.
    for (int shift = -static_cast<int>(mixed.size()); shift <= 0; ++shift) {
        const std::string item = "--><wpt lat=\"1\" lon=\"1\"><name>";
        std::string text = "<gpx><!--";
        text.append((std::size_t{1} << 20) + shift - item.size() - text.size(), 'x');
        text += item + mixed + "</name></wpt></gpx>";
        made.push_back({"mixed name across a piece, " + std::to_string(shift), text});
        // One shift is enough for UTF-16. The name then lies near the second megabyte of the raw
        // bytes, but still near the first once the text is UTF-8.
        if (shift == -20) made.push_back({"utf16 across a piece", recoded(text, "UTF-16")});
    }
    return made;
}

TEST(GpxReadFromEvents, AnswersAsTheTreeReaderDid) {
    std::vector<Sample> samples = repositoryFiles();
    // Without a lower bound, a wrong source folder would leave only the made files and the test
    // would still pass.
    ASSERT_GE(samples.size(), 5u) << "the repository's GPX files were not found";
    for (auto& made : madeFiles()) samples.push_back(std::move(made));
    for (const auto& s : samples) {
        SCOPED_TRACE(s.label);
        const ReadResult now = read(s.bytes);
        const ReadResult before = tree::read(s.bytes);
        const std::string answer = answerOf(now);
        EXPECT_EQ(answer, answerOf(before));
        // A file that was read is printed a second time by appendJson, which must give the same
        // bytes as the way through the JSON tree that answerOf takes.
        if (now) {
            std::string printed;
            model::appendJson(*now.file, printed);
            EXPECT_EQ(printed, answer);
        }
    }
}

// The counts of a file without its records: the same as the records' on every sample, and taken
// by the scan itself on the repository's plain files, so the quick path is the one tested.
TEST(GpxReadFromEvents, CountsAsTheRecordsDo) {
    std::vector<Sample> samples = repositoryFiles();
    std::size_t scanned = 0;
    // Counted before the made files are added, so the share below is of the repository's files
    // alone.
    for (const auto& s : samples) scanned += scanCounts(s.bytes).has_value() ? 1 : 0;
    // At least half must be scanned: of 9 files, 5 will do (10 against 9) and 4 will not.
    EXPECT_GE(scanned * 2, samples.size()) << "the scan vouches for too few plain files";
    for (auto& made : madeFiles()) samples.push_back(std::move(made));
    for (const auto& s : samples) {
        SCOPED_TRACE(s.label);
        const ReadResult records = read(s.bytes);
        const CountsResult counted = counts(s.bytes);
        // Must stop the test on a mismatch, because the lines below read the error or the value of
        // both results on the strength of this one check.
        ASSERT_EQ(bool(counted), bool(records));
        if (!records) {
            EXPECT_EQ(counted.error->text(), records.error->text());
            continue;
        }
        EXPECT_EQ(*counted.counts, (Counts{records.file->routes.size(), records.file->tracks.size(),
                                           records.file->waypoints.size()}));
    }
}

// Builds the record by hand because it needs values that a file could not bring through the
// reader, such as a position that is not a number or is infinite.
TEST(GpxReadFromEvents, PrintsEveryValueAsTheJsonTreeDoes) {
    model::GpxFile file;
    // Holds what a JSON string has to treat specially: a quote, a backslash, a control character
    // and a byte that is not valid UTF-8.
    file.creator = "quote \" backslash \\ control \x01 bad \xFF";
    file.waypoints.push_back({{0.1, -0.0}, "", std::string("tab\t"), std::string("sym")});
    file.waypoints.push_back({{1e-7, 180}, "w", std::nullopt, std::nullopt});
    model::RoutePoint point{{std::nan(""), INFINITY}, "r", model::RoutePointKind::via, {{1, 2}}};
    file.routes.push_back({"route", {point}, true});
    // The first time lies half a second before the epoch: -1 second plus 500000000 nanoseconds.
    // The second point has neither name nor time, so the absent values are printed too.
    file.tracks.push_back(
        {"t", {{{1.5, 2}, std::string("n"), model::Instant{-1, 500000000}}, {{3, 4}, {}, {}}}});
    std::string printed;
    model::appendJson(file, printed);
    EXPECT_EQ(printed, model::printJson(model::toJson(file)));
}

}  // namespace
}  // namespace pathwright::core::gpx_read
