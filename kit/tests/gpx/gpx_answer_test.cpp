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
    const Json o = Json::parse(text);
    Json out = Json::object();
    const auto gpxFile = fields::optional<GPXFile>(o, "file");
    if (gpxFile) out["file"] = Codec<GPXFile>::encode(*gpxFile);
    fields::put(out, "failure", fields::optional<std::string>(o, "failure"));
    fields::put(out, "message", fields::optional<std::string>(o, "message"));
    return out.dump();
}

std::string streamReading(const GPXReadAnswer& a) {
    Json out = Json::object();
    if (a.file) out["file"] = Codec<GPXFile>::encode(*a.file);
    fields::put(out, "failure", a.failure);
    fields::put(out, "message", a.message);
    return out.dump();
}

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
    std::vector<std::pair<std::string, std::string>> files = {{"every kind", kEveryKind},
                                                              {"no GPX", "<kml/>"}};
    const std::filesystem::path root = PW_SOURCE_DIR;
    for (const auto* folder : {"kit/tests/mtp/fixtures", "fuzz/seeds/fuzz_gpx_read"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() == ".gpx")
                files.emplace_back(entry.path().string(), fileText(entry.path()));
        }
    }
    ASSERT_GT(files.size(), 8u);
    for (const auto& [name, gpx] : files) {
        SCOPED_TRACE(name);
        const std::string answer = Bridge::callText(
            "gpx.read", {},
            std::span(reinterpret_cast<const std::uint8_t*>(gpx.data()), gpx.size()));
        const auto read = readGPXAnswer(answer);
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
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(streamReading(*read), treeReading(c.json));
        }
    }
}

}  // namespace
}  // namespace pathwright::kit
