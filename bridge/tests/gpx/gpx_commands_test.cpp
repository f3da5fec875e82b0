// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "../call/call_outcome.h"

namespace {

using namespace pathwright::bridge::testing;

// Checks the gpx.* commands by the exact JSON text they answer, so the order of keys and the form
// of numbers count as well. Two kinds of failure are kept apart throughout: a file that cannot be
// read gives a normal answer with a "failure" key, while missing or wrong arguments give an error
// and no answer. The tests go from reading and counting to writing, then feed a written file back
// into gpx.read, and end with file names, which depend on the time zone.
TEST(GpxCommands, EveryNameIsAnsweredByTheRouteGroup) {
    for (const char* name : {"gpx.read", "gpx.write", "gpx.fileName", "gpx.uniqueFileName",
                             "gpx.constants", "gpx.counts", "gpx.release"}) {
        SCOPED_TRACE(name);
        const auto out = call(name, "{}");
        // An error about arguments is fine here, since "{}" lacks what several of these commands
        // need; only an unknown name fails. The message reads the error only when the check has
        // failed, and then there is one.
        EXPECT_FALSE(out.error && out.error->starts_with("no such call")) << *out.error;
    }
}

TEST(GpxCommands, ReadAnswersTheFileOrASoftFailure) {
    // Without a file the call is an error. The empty buffer further down is a file of no bytes,
    // and gets an answer that carries a failure.
    EXPECT_EQ(call("gpx.read", "{}").error, "no file given");

    const auto ok =
        callBytes("gpx.read",
                  "<gpx creator=\"me\"><wpt lat=\"1.5\" lon=\"-2\"><name>A</name></wpt>"
                  "<rte><rtept lat=\"1\" lon=\"2\"/></rte>"
                  "<trk><trkseg><trkpt lat=\"3\" lon=\"4\"><time>1970-01-02T00:00:00.25Z</time>"
                  "</trkpt></trkseg></trk></gpx>");
    // The route and the track have no name in the file and are answered as "Route" and "Track".
    // The time is in seconds with its fraction kept: one day and a quarter second after the start
    // of 1970 is 86400.25.
    EXPECT_EQ(ok.answer,
              "{\"file\":{\"creator\":\"me\",\"routes\":[{\"explicitKinds\":false,\"name\":"
              "\"Route\",\"points\":"
              "[{\"calculated\":[],\"coordinate\":{\"lat\":1.0,\"lon\":2.0},\"kind\":\"via\","
              "\"name\":\"\"}]}],"
              "\"tracks\":[{\"name\":\"Track\",\"points\":[{\"coordinate\":{\"lat\":3.0,\"lon\":4."
              "0},\"time\":86400.25}]}],"
              "\"waypoints\":[{\"coordinate\":{\"lat\":1.5,\"lon\":-2.0},\"name\":\"A\"}]}}");

    struct Case {
        const char* label;
        std::string bytes;
        std::string answer;
    };
    // In the last case "<gpx>" fills indexes 0 to 4, so the bad byte is reported at index 5.
    const Case cases[] = {
        {"not gpx", "<kml/>", "{\"failure\":\"notGPX\"}"},
        {"empty buffer", "",
         "{\"failure\":\"unreadable\",\"message\":\"The file could not be read as XML: no element "
         "found at line 1, "
         "column 1\"}"},
        {"not text", "<gpx>\xFF</gpx>",
         "{\"failure\":\"unreadable\",\"message\":\"The file could not be read as XML: The file is "
         "not valid UTF-8: "
         "invalid utf-8 sequence of 1 bytes from index 5\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = callBytes("gpx.read", c.bytes);
        EXPECT_EQ(out.answer, c.answer);
        EXPECT_FALSE(out.error);
    }
}

// The counts are those of gpx.read's answer, and a file it cannot read fails the same way.
TEST(GpxCommands, CountsAreThoseOfTheReadFile) {
    EXPECT_EQ(call("gpx.counts", "{}").error, "no file given");
    struct Case {
        const char* label;
        std::string bytes;
        std::string answer;
    };
    // The second track is an empty element without points, and it still counts.
    const Case cases[] = {
        {"one of each and a second track",
         "<gpx><wpt lat=\"1\" lon=\"2\"/><rte><rtept lat=\"1\" lon=\"2\"/></rte>"
         "<trk><trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk><trk/></gpx>",
         "{\"file\":{\"routes\":1,\"tracks\":2,\"waypoints\":1}}"},
        {"empty gpx", "<gpx/>", "{\"file\":{\"routes\":0,\"tracks\":0,\"waypoints\":0}}"},
        {"not gpx", "<kml/>", "{\"failure\":\"notGPX\"}"},
        {"empty buffer", "",
         "{\"failure\":\"unreadable\",\"message\":\"The file could not be read as XML: no element "
         "found at line 1, column 1\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = callBytes("gpx.counts", c.bytes);
        EXPECT_EQ(out.answer, c.answer);
        EXPECT_FALSE(out.error);
        // For the failing cases gpx.read must give the very same text, so a caller can handle both
        // commands alike.
        if (!c.answer.starts_with("{\"file\"")) {
            EXPECT_EQ(callBytes("gpx.read", c.bytes).answer, c.answer);
        }
    }
}

TEST(GpxCommands, WriteReadsItsArgumentsInOrder) {
    struct Case {
        const char* arguments;
        const char* error;
    };
    // Several cases are wrong in two places, and the error shows which is read first: with routes
    // 5 and time "x" it names the routes, and waypoints are refused although the time is missing
    // too. "nan" and "-inf" are accepted as numbers in a coordinate and then refused as not
    // finite, while a time of "nan" is already the wrong type. Points and routes are counted from
    // 1 in these texts.
    const Case cases[] = {
        {"{}", "time: invalid type: null, expected f64"},
        {"{\"time\": 1e300}", "time: not a time"},
        {"{\"time\": \"nan\"}", "time: invalid type: string \"nan\", expected f64"},
        {"{\"routes\": 5, \"time\": \"x\"}",
         "routes: invalid type: integer `5`, expected a sequence"},
        {"{\"waypoints\": [{\"name\": \"A\"}]}", "waypoints: missing field `coordinate`"},
        {"{\"tracks\": [{\"name\": \"A\", \"points\": [{}]}], \"time\": 0}",
         "tracks: missing field `coordinate`"},
        {"{\"waypoints\": [{\"coordinate\": {\"lat\": \"nan\", \"lon\": 1}, \"name\": \"Pump\"}], "
         "\"time\": 0}",
         "waypoints: waypoint 1 (\"Pump\") has a position that is not a finite number"},
        {"{\"routes\": [{\"name\": \"R\", \"points\": [{\"coordinate\": {\"lat\": 1, \"lon\": 1}, "
         "\"name\": \"a\", "
         "\"kind\": \"via\"}, {\"coordinate\": {\"lat\": 1, \"lon\": \"-inf\"}, \"name\": \"b\", "
         "\"kind\": "
         "\"shaping\"}]}], \"time\": 0}",
         "routes: point 2 of route 1 (\"R\") has a position that is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto out = call("gpx.write", c.arguments);
        EXPECT_FALSE(out.answer);
        EXPECT_EQ(out.error, c.error);
    }
}

TEST(GpxCommands, WrittenFileReadsBack) {
    // Null routes are taken as none. The track's second point has no finite latitude, which in a
    // waypoint or route point would fail the whole call, but here the write must succeed.
    const auto written = call(
        "gpx.write",
        "{\"routes\": null, \"time\": 1714557600.9, \"tracks\": [{\"name\": \"T\", \"points\": ["
        "{\"coordinate\": {\"lat\": 1, \"lon\": 2}}, {\"coordinate\": {\"lat\": \"nan\", \"lon\": "
        "2}}]}],"
        " \"waypoints\": [{\"coordinate\": {\"lat\": 47.5, \"lon\": 8}, \"name\": \"W\", \"sym\": "
        "\"Flag, Red\"}]}");
    ASSERT_TRUE(written.answer) << written.error.value_or("");
    ASSERT_TRUE(written.answer->starts_with("\"<?xml"));
    // The time has a fraction of 0.9 and is cut down to the full second: 1714557600 is 10:00:00,
    // not 10:00:01.
    EXPECT_NE(written.answer->find("<time>2024-05-01T10:00:00Z</time>"), std::string::npos);

    // The answer is a JSON string; its text is the file.
    const auto unquoted = call("gpx.fileName", ("{\"name\": " + *written.answer + "}").c_str());
    // The quoted answer was put unchanged into another call's arguments, so success shows that it
    // is a valid JSON string. The file name itself does not matter.
    ASSERT_TRUE(unquoted.answer);
    std::string text = *written.answer;
    std::string file;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            file.push_back(text[i] == 'n' ? '\n' : text[i]);
        } else {
            file.push_back(text[i]);
        }
    }
    const auto back = callBytes("gpx.read", file);
    ASSERT_TRUE(back.answer);
    EXPECT_NE(back.answer->find("\"name\":\"W\""), std::string::npos);
    // The closing bracket right after this point shows that it is the track's last, so the one
    // without a latitude is gone. There is also no "time" key, as none was given.
    EXPECT_NE(back.answer->find("{\"coordinate\":{\"lat\":1.0,\"lon\":2.0}}]"), std::string::npos);
}

TEST(GpxCommands, NamesAndConstants) {
    struct Case {
        const char* command;
        const char* arguments;
        std::optional<std::string> answer;
        std::optional<std::string> error;
    };
    // Unique names carry local time, so the zone is fixed. Both times are 10:00 UTC, which Berlin
    // shows as 12:00 in May and 11:00 in January.
    setenv("TZ", "Europe/Berlin", 1);
    // A name that already ends in .gpx gets no second ending, and an empty one becomes "Route".
    // For unique names the time is read before the name, as the case with both wrong shows.
    const Case cases[] = {
        {"gpx.fileName", "{\"name\": \"Ride.gpx\"}", "\"Ride.gpx\"", std::nullopt},
        {"gpx.fileName", "{\"name\": \"a/b:c\"}", "\"a_b_c.gpx\"", std::nullopt},
        {"gpx.fileName", "{\"name\": \"\"}", "\"Route.gpx\"", std::nullopt},
        {"gpx.fileName", "{}", std::nullopt, "name: invalid type: null, expected a string"},
        {"gpx.uniqueFileName", "{\"at\": 1714557600, \"name\": \"Day 1\"}",
         "\"Day 1 0501-120000.gpx\"", std::nullopt},
        {"gpx.uniqueFileName", "{\"at\": 1704103200, \"name\": \"Day 1\"}",
         "\"Day 1 0101-110000.gpx\"", std::nullopt},
        {"gpx.uniqueFileName", "{\"name\": 5, \"at\": -1e300}", std::nullopt, "at: not a time"},
        {"gpx.uniqueFileName", "{\"at\": 0}", std::nullopt,
         "name: invalid type: null, expected a string"},
        {"gpx.constants", nullptr,
         "{\"creator\":\"Pathwright\",\"handheldMinSpacingKm\":250.0,\"handheldTrackMaxPoints\":"
         "9000,"
         "\"holdReachKm\":0.3,\"ownCreators\":[\"Pathwright\",\"Trailhand\"],\"trackColor\":"
         "\"Cyan\"}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The constants are asked for with a null pointer, which must not be turned into a
        // std::string, so the trace writes a word in its place.
        SCOPED_TRACE(std::string(c.command) + " " + (c.arguments ? c.arguments : "NULL"));
        const auto out = call(c.command, c.arguments);
        EXPECT_EQ(out.answer, c.answer);
        EXPECT_EQ(out.error, c.error);
    }
    // The variable holds for the whole process. The loop only uses EXPECT checks, which do not
    // leave the test, so this line is reached even after a failed case.
    unsetenv("TZ");
}

}  // namespace
