// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../call/call_outcome.h"
#include "call/base64.h"
#include "export/gpx_editor.h"
#include "testkit/temp_folder.h"

namespace {

using nlohmann::json;

using namespace pathwright::bridge::testing;

// Tests the commands that edit GPX files and save them, from the arguments they refuse to the
// bytes they answer. A GPX file goes in as raw bytes beside the JSON arguments, while edited files
// come back inside the JSON as base64, so the helpers here convert between the two. Most tests
// share one small file and decode the answer to compare it with the expected text or with what the
// core function gives for the same input.
std::string unbase64(const json& value) {
    return pathwright::bridge::call::unbase64(value.get<std::string>()).bytes;
}

std::string base64(const std::string& bytes) {
    return pathwright::bridge::call::base64(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// One route named R without points, and one track named T whose two points share a place but lie
// two hours apart. The index 1 is therefore past the end for both kinds, and any gap under 7200
// seconds cuts the track in two.
const std::string file =
    "<gpx version=\"1.1\" creator=\"t\">\n  <rte><name>R</name></rte>\n  "
    "<trk><name>T</name><trkseg>"
    "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk>\n</gpx>\n";

TEST(EditorCommands, argumentsAndFailures) {
    struct Case {
        const char* command;
        bool withFile;
        const char* arguments;
        const char* error;
        const char* answer;
    };
    // A case with an error text must fail with just that text, and one with an answer must give
    // just that answer. With neither, the call must fail but the wording is left open. An item
    // that is not in the file is no error: the command answers with a failure field. Both "rte"
    // and "route" name the route kind, but "Route" does not, as the match heeds case.
    const Case cases[] = {
        {"editor.rename", false, R"({"kind":"rte","index":0,"name":"x"})", "no file given",
         nullptr},
        {"editor.outings", false, R"({})", "no file given", nullptr},
        {"editor.rename", true, R"({"kind":"Route","index":0,"name":"x"})", "kind: Route", nullptr},
        {"editor.remove", true, R"({"kind":"rte","index":-1})", nullptr, nullptr},
        {"editor.rename", true, R"({"kind":"rte","index":0})",
         "name: invalid type: null, expected a string", nullptr},
        {"editor.rename", true, R"({"kind":"route","index":1,"name":"x"})", nullptr,
         R"({"failure":"itemNotFound"})"},
        {"editor.remove", true, R"({"kind":"track","index":1})", nullptr,
         R"({"failure":"itemNotFound"})"},
        {"gpx.saveWords", false, R"({"what":"Tracks","count":1,"oneFile":true})",
         "no such thing to save: Tracks", nullptr},
        {"gpx.saveWords", false, R"({"what":"tracks","count":2,"oneFile":false})", nullptr,
         R"({"each":"A FILE EACH","note":"2 files, each named after its track","title":"SAVE 2 TRACKS AS GPX"})"},
        {"gpx.save", false, R"({"what":"places","items":[{"name":"a","data":"!!"}]})", nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        // Without a file the plain call is used, which is what brings out "no file given"; passing
        // empty bytes would be a different case.
        const auto out =
            c.withFile ? callBytes(c.command, file, c.arguments) : call(c.command, c.arguments);
        if (c.error) {
            EXPECT_EQ(out.error, c.error);
        } else if (c.answer) {
            EXPECT_EQ(out.answer, c.answer);
        } else {
            EXPECT_TRUE(out.error.has_value());
        }
    }
    EXPECT_EQ(callBytes("editor.tracksAsFiles", "<kml/>", "{}").answer, R"({"failure":"notGPX"})");
    const auto unreadable =
        json::parse(*callBytes("editor.outings", "<gpx>", R"({"gap":1})").answer);
    // Only the failure field is compared, so whatever else the answer carries does not matter
    // here.
    EXPECT_EQ(unreadable["failure"], "unreadable");
}

TEST(EditorCommands, answersCarryTheEditedFiles) {
    auto out = json::parse(
        *callBytes("editor.rename", file, R"({"kind":"rte","index":0,"name":"Neu"})").answer);
    std::string expected = file;
    // Replaces the 8 characters of the route's name element and its closing bracket, and nothing
    // else. Comparing the whole file then shows that the rename leaves every other byte as it was.
    expected.replace(expected.find("<name>R<"), 8, "<name>Neu<");
    EXPECT_EQ(unbase64(out["data"]), expected);

    out = json::parse(*callBytes("editor.remove", file, R"({"kind":"trk","index":0})").answer);
    EXPECT_EQ(unbase64(out["data"]).find("<trk>"), std::string::npos);

    out = json::parse(*callBytes("editor.tracksAsFiles", file, "{}").answer);
    ASSERT_EQ(out["files"].size(), 1u);
    EXPECT_EQ(out["files"][0]["name"], "T");

    // The two points are 7200 seconds apart, more than the gap of 3600, so each lands in a file of
    // its own. The second file has an empty name and must hold the later time.
    out = json::parse(*callBytes("editor.outings", file, R"({"gap":3600})").answer);
    ASSERT_EQ(out["files"].size(), 2u);
    EXPECT_EQ(out["files"][1]["name"], "");
    EXPECT_NE(unbase64(out["files"][1]["data"]).find("10:00:00Z"), std::string::npos);
    // The answer carries each file exactly as the core cuts it.
    const auto cut =
        std::get<std::vector<std::string>>(pathwright::core::gpx_editor::outings(file, 3600));
    // Stops the test before the loop if the core cuts differently, since the loop uses one index
    // for both lists.
    ASSERT_EQ(cut.size(), 2u);
    for (std::size_t i = 0; i < cut.size(); ++i)
        EXPECT_EQ(unbase64(out["files"][i]["data"]), cut[i]);
}

TEST(EditorCommands, saveWritesAndAnswersTheConfirmation) {
    const pathwright::testkit::TempFolder temp("pw-save");
    const std::string folder = temp.string();
    // Both items have the same name on purpose: the second must become "Ride 2.gpx" and not
    // replace the first. With oneFile false the target is a folder; with true, as in the second
    // save below, it is the path of the file.
    const json arguments = {
        {"what", "tracks"},
        {"items",
         {{{"name", "Ride"}, {"data", base64(file)}}, {{"name", "Ride"}, {"data", base64(file)}}}},
        {"oneFile", false},
        {"folderLabel", "Downloads"},
        {"target", folder}};
    const auto out = call("gpx.save", arguments.dump());
    ASSERT_TRUE(out.answer) << out.error.value_or("");
    // The answer is compared as text. That works because dump writes object keys in sorted order
    // and without spaces, so equal content gives equal strings.
    EXPECT_EQ(*out.answer, json({{"files", {folder + "/Ride.gpx", folder + "/Ride 2.gpx"}},
                                 {"text", "In Downloads, each named after its track."},
                                 {"title", "SAVED 2 GPX FILES"}})
                               .dump());
    // An empty list is not an error of the call: the command answers, and the answer holds the
    // message under "failed".
    const auto missing = call("gpx.save", json({{"what", "tracks"},
                                                {"items", json::array()},
                                                {"oneFile", true},
                                                {"folderLabel", "x"},
                                                {"target", folder + "/n.gpx"}})
                                              .dump());
    EXPECT_EQ(
        missing.answer,
        R"({"failed":"There was nothing to save. Nothing was saved, and your tracks are untouched."})");
}

}  // namespace
