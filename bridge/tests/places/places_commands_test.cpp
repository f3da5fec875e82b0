// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../call/call_outcome.h"
#include "call/base64.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace {

using nlohmann::json;
using pathwright::bridge::testing::answerOf;
using pathwright::bridge::testing::call;
namespace testkit = pathwright::testkit;

// Checks the commands for saved places: making and storing them, their texts and symbols, and
// their export as GPX. A place travels as a plain JSON record, and place() builds a complete one
// with a fixed id and creation time, so a test varies only what it is about. Only the first test
// writes a library, in a temporary folder; the others pass their places along with the call.
json place(const std::string& name, double lat, double lon, const std::string& symbol,
           const std::string& note = "") {
    return {{"id", "5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11"},
            {"name", name},
            {"lat", lat},
            {"lon", lon},
            {"symbol", symbol},
            {"note", note},
            {"created", "2025-05-01T14:03:09Z"}};
}

// Making a place and storing it are separate steps: places.new is given no folder, and the list on
// disk changes with places.save.
TEST(PlacesCommands, SaveAndReadBackInAFolder) {
    testkit::TempFolder folder("pw-places-calls");
    const std::string data = (folder / "Pathwright").string();
    // Nothing has been saved here yet, and that reads as an empty list.
    EXPECT_EQ(answerOf("places.all", {{"folder", data}}), json::array());
    // The longitude is an integer on purpose, since whole numbers must pass as coordinates too. No
    // note is given, so it comes back as empty text.
    const json made =
        answerOf("places.new", {{"name", "Ford"}, {"lat", 51.5}, {"lon", -3}, {"symbol", "river"}});
    EXPECT_EQ(made["name"], "Ford");
    EXPECT_EQ(made["note"], "");
    // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(made["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(answerOf("places.save", {{"places", {made}}, {"folder", data}}),
              json({{"saved", true}}));
    EXPECT_EQ(answerOf("places.all", {{"folder", data}}), json::array({made}));

    // A regular file where a parent folder would have to be, so the folder below it cannot be
    // made. The call itself still succeeds: the failure is told in the answer, with `saved` false
    // and a text that starts with the path.
    testkit::writeFile(folder / "file", "x");
    const json failed = answerOf(
        "places.save", {{"places", json::array()}, {"folder", (folder / "file/sub").string()}});
    EXPECT_EQ(failed["saved"], false);
    EXPECT_TRUE(
        failed["failed"].get<std::string>().starts_with((folder / "file/sub").string() + ": "));
}

TEST(PlacesCommands, TextsSymbolsAndWaypoints) {
    // Degrees and decimal minutes: 0.0883 * 60 = 5.298 gives 05.3, and 0.4711 * 60 = 28.266 gives
    // 28.3. The sign turns into the letter, so -4.4711 is west.
    EXPECT_EQ(answerOf("places.where", {{"place", place("A", 52.0883, -4.4711, "camp")}}),
              "52°05.3' N · 4°28.3' W");
    const json symbols = answerOf("places.symbols", json::object());
    ASSERT_EQ(symbols.size(), 16u);
    // The position is checked along with the content, so a reordered symbol list fails here.
    EXPECT_EQ(symbols[9],
              json({{"key", "border"}, {"name", "Border post"}, {"garmin", "Crossing"}}));
    EXPECT_EQ(answerOf("places.symbolForCategory", {{"category", 3}}), "danger");
    // 255 is the largest category that is accepted; 256 is refused in the last test.
    EXPECT_EQ(answerOf("places.symbolForCategory", {{"category", 255}}), "flag");
    // A note of blanks counts as none and leaves `desc` out, and other notes lose the blanks
    // around them. The symbol key `x` still gets a Garmin symbol, the blue flag.
    const json waypoints =
        answerOf("places.waypoints",
                 {{"places", {place("A", 1, 2, "workshop", "  "), place("B", 3, 4, "x", " n ")}}});
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_FALSE(waypoints[0].contains("desc"));
    EXPECT_EQ(waypoints[0]["sym"], "Car Repair");
    EXPECT_EQ(waypoints[1]["desc"], "n");
    EXPECT_EQ(waypoints[1]["sym"], "Flag, Blue");
}

TEST(PlacesCommands, TheGpxComesAsBase64AndReadsInGpsbabel) {
    const json answer =
        answerOf("places.gpx", {{"places", {place("Camp", -33.5, 151.25, "camp", "quiet")}}});
    // The GPX comes as base64 inside the JSON answer, so it has to be decoded before any look at
    // the XML.
    const auto decoded = pathwright::bridge::call::unbase64(answer["data"].get<std::string>());
    ASSERT_TRUE(decoded.error.empty()) << decoded.error;
    const std::string& text = decoded.bytes;
    EXPECT_NE(text.find("<sym>Campground</sym>"), std::string::npos) << text;
    EXPECT_TRUE(testkit::xmllintText(text).ok());
    // The reading by a second program is an extra that runs only where gpsbabel is installed; the
    // checks above do not depend on it.
    if (testkit::onPath("gpsbabel")) {
        testkit::TempFolder folder("pw-places-babel");
        testkit::writeFile(folder / "p.gpx", text);
        // `-F -` sends the table to standard output, where the next check looks for the position,
        // name, note and symbol in one row.
        const auto csv = testkit::gpsbabel(
            {"-i", "gpx", "-f", (folder / "p.gpx").string(), "-o", "unicsv", "-F", "-"});
        EXPECT_NE(csv.out.find("-33.500000,151.250000,\"Camp\",\"quiet\",\"Campground\""),
                  std::string::npos)
            << csv.output();
    }
    // No places still make a file with content, not an empty text.
    const json empty = answerOf("places.gpx", {{"places", json::array()}});
    EXPECT_FALSE(empty["data"].get<std::string>().empty());
}

TEST(PlacesCommands, BadArgumentsFailWithTheirKey) {
    struct Case {
        const char* command;
        json arguments;
        std::string error;
    };
    // Starts from a complete place, so the erased field is the only thing wrong with it.
    json noCreated = place("A", 1, 2, "camp");
    noCreated.erase("created");
    // Each case leaves out or spoils one argument and keeps the others good. The categories 256
    // and -1 lie just outside what an unsigned byte holds, 0 to 255.
    const std::vector<Case> cases = {
        {"places.all", json::object(), "folder: invalid type: null, expected a string"},
        {"places.save", {{"folder", "/tmp"}}, "places: invalid type: null, expected a sequence"},
        {"places.save",
         {{"places", json::array()}},
         "folder: invalid type: null, expected a string"},
        {"places.new",
         {{"name", "x"}, {"symbol", "camp"}, {"lon", 1}},
         "lat: invalid type: null, expected f64"},
        {"places.where", {{"place", noCreated}}, "place: missing field `created`"},
        {"places.symbolForCategory",
         {{"category", 256}},
         "category: invalid value: integer `256`, expected u8"},
        {"places.symbolForCategory",
         {{"category", -1}},
         "category: invalid value: integer `-1`, expected u8"},
    };
    for (const Case& c : cases) {
        // Some commands occur twice, so the arguments are needed to tell the cases apart.
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments.dump());
        EXPECT_EQ(call(c.command, c.arguments.dump()).error, c.error);
    }
}

}  // namespace
