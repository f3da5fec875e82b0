// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/bridge.h"

namespace pathwright::kit {
namespace {

// The answer as the tree codecs read it, printed back, so two readings compare as text (a NaN
// never equals itself).
std::string treeReading(const std::string& text) {
    // Both tests come here only after the stream reader has accepted the same text, so the parse
    // is not given broken JSON.
    const Json o = Json::parse(text);
    Json out = Json::object();
    // An absent file leaves its key out altogether, here and in streamReading alike; writing null
    // on one side would make equal readings differ.
    const auto gpxFile = fields::optional<GPXFile>(o, "file");
    if (gpxFile) out["file"] = Codec<GPXFile>::encode(*gpxFile);
    fields::put(out, "failure", fields::optional<std::string>(o, "failure"));
    fields::put(out, "message", fields::optional<std::string>(o, "message"));
    return out.dump();
}

// Builds the same object as treeReading, with the same keys and the same encoder, so that equal
// readings print as equal text. A new field in the answer has to be added to both functions, or
// the comparison will miss it.
std::string streamReading(const GPXReadAnswer& a) {
    Json out = Json::object();
    if (a.file) out["file"] = Codec<GPXFile>::encode(*a.file);
    fields::put(out, "failure", a.failure);
    fields::put(out, "message", a.message);
    return out.dump();
}

// Reads in binary so that the bytes reach the reader exactly as stored. A file that cannot be
// opened comes back as an empty string.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every kind of element the reader answers with: waypoints with and without their texts, routes
// with via and shaping points and calculated lines, tracks with names, times and segments.
const char* const kEveryKind = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="Kinds &amp; more" xmlns="http://www.topografix.com/GPX/1/1"
 xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3"
 xmlns:trp="http://www.garmin.com/xmlschemas/TripExtensions/v1">
 <wpt lat="1.5" lon="-2.25"><name>Hut "A"</name><desc>Line
two</desc><sym>Flag</sym></wpt>
 <wpt lat="0" lon="0"><name></name></wpt>
 <rte><name>Pass</name>
  <rtept lat="46" lon="7"><name>Start</name><extensions><trp:ViaPoint/>
   <gpxx:RoutePointExtension><gpxx:rpt lat="46.1" lon="7.1"/><gpxx:rpt lat="46.2" lon="7.2"/>
   </gpxx:RoutePointExtension></extensions></rtept>
  <rtept lat="46.3" lon="7.3"><extensions><trp:ShapingPoint/></extensions></rtept>
 </rte>
 <trk><name>Walk</name><trkseg>
  <trkpt lat="45" lon="6"><ele>400</ele><time>2024-05-01T07:30:00.250Z</time><name>P</name></trkpt>
  <trkpt lat="45.1" lon="6.1"/>
 </trkseg><trkseg><trkpt lat="45.2" lon="6.2"><time>1969-07-20T20:17:40Z</time></trkpt></trkseg></trk>
 <trk><trkseg/></trk>
</gpx>
)";

TEST(GPXAnswer, ReadsWhatTheTreeReadsOnRealAnswers) {
    // The two texts written out here come first; the .gpx files found under the two source folders
    // are added to them, so a new fixture there is tested without a change to this code.
    std::vector<std::pair<std::string, std::string>> files = {{"every kind", kEveryKind},
                                                              {"no GPX", "<kml/>"}};
    const std::filesystem::path root = PW_SOURCE_DIR;
    for (const auto* folder : {"kit/tests/mtp/fixtures", "fuzz/seeds/fuzz_gpx_read"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() == ".gpx")
                files.emplace_back(entry.path().string(), fileText(entry.path()));
        }
    }
    // Two entries are built in, so more than eight means at least seven files came from the
    // folders. Without this check the test could pass after the fixtures had moved away.
    ASSERT_GT(files.size(), 8u);
    for (const auto& [name, gpx] : files) {
        SCOPED_TRACE(name);
        // The whole path is used: the bridge reads the GPX bytes and answers in JSON, and that
        // text then goes to both readers.
        const std::string answer = Bridge::callText(
            "gpx.read", {},
            std::span(reinterpret_cast<const std::uint8_t*>(gpx.data()), gpx.size()));
        const auto read = readGPXAnswer(answer);
        // The text that is not GPX has to pass here too: its answer must be one the stream reader
        // takes itself, not one it leaves to the tree.
        ASSERT_TRUE(read) << answer;
        EXPECT_EQ(streamReading(*read), treeReading(answer));
    }
}

TEST(GPXAnswer, OddAnswersReadAsTheTreeDoesOrAreLeftToIt) {
    struct Case {
        const char* what;
        const char* json;
        bool read;  // false: left to the tree
    };
    // Unknown keys are skipped however deeply they nest. Null is accepted where a value may be
    // missing, such as a track point's name or the file of a soft failure, but not for a
    // waypoint's name. Coordinates may come as the texts "inf", "-inf" and "nan", while a time of
    // "noon" is refused. Missing keys, doubled keys, unknown kinds and items of the wrong shape
    // all leave the answer to the tree.
    const Case cases[] = {
        {"unknown keys at every level, nested",
         R"({"x":[1,{"y":[]}],"file":{"v":{"a":[{"b":null}]},"waypoints":[{"coordinate":{"lat":1,)"
         R"("lon":2,"alt":{}},"name":"W","z":true}],"routes":[],"tracks":[{"name":"T","q":"",)"
         R"("points":[{"coordinate":{"lat":-1e300,"lon":18446744073709551615},"time":-5.5,)"
         R"("name":null}]}]}})",
         true},
        {"numbers the encoder writes as texts",
         R"({"file":{"waypoints":[{"coordinate":{"lat":"inf","lon":"nan"},"name":"N"}],)"
         R"("routes":[{"name":"R","explicitKinds":true,"points":[{"coordinate":{"lat":"-inf",)"
         R"("lon":0},"name":"","kind":"shaping","calculated":[{"lat":1,"lon":2}]}]}],"tracks":[]}})",
         true},
        {"a soft failure", R"({"failure":"notGPX","message":"m","file":null})", true},
        {"nothing at all", "{}", true},
        {"a missing required key", R"({"file":{"waypoints":[],"routes":[]}})", false},
        {"a point without its coordinate",
         R"({"file":{"waypoints":[],"routes":[],"tracks":[{"name":"T","points":[{}]}]}})", false},
        {"a waypoint name of null",
         R"({"file":{"waypoints":[{"coordinate":{"lat":1,"lon":2},"name":null}],"routes":[],)"
         R"("tracks":[]}})",
         false},
        {"a time as text",
         R"({"file":{"waypoints":[],"routes":[],"tracks":[{"name":"T","points":[{"coordinate":)"
         R"({"lat":1,"lon":2},"time":"noon"}]}]}})",
         false},
        {"an unknown kind",
         R"({"file":{"waypoints":[],"tracks":[],"routes":[{"name":"R","explicitKinds":false,)"
         R"("points":[{"coordinate":{"lat":1,"lon":2},"name":"","kind":"odd","calculated":[]}]}]}})",
         false},
        {"a key given twice", R"({"file":{"waypoints":[],"routes":[],"tracks":[],"tracks":[]}})",
         false},
        {"a list item that is no record", R"({"file":{"waypoints":[3],"routes":[],"tracks":[]}})",
         false},
        {"a list inside a list", R"({"file":{"waypoints":[[]],"routes":[],"tracks":[]}})", false},
        {"an answer that is a list", "[]", false},
        {"broken JSON", R"({"file":)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = readGPXAnswer(c.json);
        // Whether the text is taken at all is checked first; a refused one is not compared, since
        // the tree's parse would throw on the broken JSON.
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(streamReading(*read), treeReading(c.json));
        }
    }
}

// The answer's own lexer against nlohmann's, which it stands in for: the same answer, or none,
// for every text, the lexical corners most of all.
TEST(GPXAnswer, TheLexerReadsAsNlohmannsDoes) {
    // The name goes in as raw JSON, so each case brings its own quotes and can leave one out, as
    // the unclosed name does. Around it the answer is complete and valid, which leaves the name as
    // the one thing that can be refused.
    const auto withName = [](const std::string& name) {
        return R"({"file":{"waypoints":[{"coordinate":{"lat":1,"lon":2},"name":)" + name +
               R"(}],"routes":[],"tracks":[]}})";
    };
    // The same text is used as a latitude and as a time, so each number is tried in both kinds of
    // field. It is not quoted, which lets malformed numbers such as "01" or "1." reach the lexer
    // as they are.
    const auto withNumber = [](const std::string& number) {
        return R"({"file":{"waypoints":[],"routes":[],"tracks":[{"name":"T","points":[{)"
               R"("coordinate":{"lat":)" +
               number + R"(,"lon":2},"time":)" + number + R"(}]}]}})";
    };
    // Three hundred lists inside each other, used below as the value of an unknown key, so the
    // reader has to get past a value it does not want at that depth.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // No outcome is listed, because the nlohmann reading sets it; a new case needs just a label
    // and a text. The integers lie on both sides of the 64-bit limits: 18446744073709551615 is the
    // largest unsigned value and the next one no longer fits. Among the byte cases, C0 80 is a
    // two-byte zero, ED A0 80 is U+D800, and F5 80 80 80 would be U+140000. In a new case no hex
    // digit may directly follow a \x escape, since C++ would read it as part of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name", withName(R"("Hut")")},
        {"every short escape", withName(R"("a\"b\\c\/d\be\ff\ng\rh\ti")")},
        {"a Unicode escape", withName(R"("caf\u00e9 \ud83d\ude00")")},
        {"a lone surrogate escape", withName(R"("\ud800")")},
        {"a bad escape", withName(R"("\x")")},
        {"UTF-8 names", withName("\"Z\xC3\xBCrich \xE6\x97\xA5 \xF0\x9F\x98\x80\"")},
        {"an overlong sequence", withName("\"\xC0\x80\"")},
        {"a lone continuation byte", withName("\"a\x80\"")},
        {"an encoded surrogate", withName("\"\xED\xA0\x80\"")},
        {"a byte past U+10FFFF", withName("\"\xF5\x80\x80\x80\"")},
        {"a cut sequence", withName("\"\xE6\x97\"")},
        {"a control byte", withName("\"a\x01\"")},
        {"DEL", withName("\"a\x7F\"")},
        {"an unclosed name", withName(R"("Hut)")},
        {"minus zero", withNumber("-0")},
        {"zero point zero", withNumber("-0.0")},
        {"an exponent", withNumber("1.5E+3")},
        {"a small exponent", withNumber("25e-1")},
        {"the largest integer", withNumber("18446744073709551615")},
        {"past the largest integer", withNumber("18446744073709551616")},
        {"the least integer", withNumber("-9223372036854775808")},
        {"past the least integer", withNumber("-9223372036854775809")},
        {"many digits", withNumber("3.14159265358979323846264338327950288")},
        {"an overflow", withNumber("1e400")},
        {"an underflow", withNumber("1e-400")},
        {"the least denormal", withNumber("4.9e-324")},
        {"a leading zero", withNumber("01")},
        {"a point without digits", withNumber("1.")},
        {"a point first", withNumber(".5")},
        {"a lone minus", withNumber("-")},
        {"an exponent without digits", withNumber("1e")},
        {"a plus sign", withNumber("+1")},
        {"white space of every kind", " \t\r\n{ \"file\" :\n null , \"failure\":\"notGPX\" }\n"},
        {"a byte order mark", "\xEF\xBB\xBF{}"},
        {"trailing text", "{} x"},
        {"two values", "{}{}"},
        {"nothing", ""},
        {"a true too short", R"({"file":{"waypoints":[],"routes":[{"name":"R","points":[],)"
                             R"("explicitKinds":tru}],"tracks":[]}})"},
        {"a missing comma", R"({"failure":"a" "message":"b"})"},
        {"a trailing comma", R"({"failure":"a",})"},
        {"a key without a value", R"({"failure"})"},
        {"a deep unknown value", R"({"x":)" + deep + "}"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const auto fast = readGPXAnswer(text);
        const auto slow = readGPXAnswerByNlohmann(text);
        // Refusing together counts as agreement. When both accept, the printed readings are
        // compared, so a difference in value or sign shows up in the text.
        ASSERT_EQ(fast.has_value(), slow.has_value());
        if (fast) {
            EXPECT_EQ(streamReading(*fast), streamReading(*slow));
        }
    }
}

}  // namespace
}  // namespace pathwright::kit
