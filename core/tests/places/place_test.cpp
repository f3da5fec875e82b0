// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/place.h"

#include <gtest/gtest.h>

#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "trip/trip.h"

namespace pathwright::core::places {
namespace {

// Everything the tests don't vary is fixed here: id, name and creation time. 1746108189 seconds is
// 2025-05-01T14:03:09Z, the text the JSON test expects back.
Place at(double lat, double lon, std::string symbol = "camp", std::string note = "") {
    return {"5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11",
            "Here",
            lat,
            lon,
            std::move(symbol),
            std::move(note),
            model::Instant{1746108189, 0}};
}

TEST(Place, WhereTextWritesDegreesAndRoundedMinutes) {
    struct Case {
        double lat, lon;
        const char* text;
    };
    // The sign picks the letter and the fraction times 60 gives the minutes: 52.0883 leaves
    // 0.0883, which is 5.298 minutes, written 05.3 with its leading zero. -0.0 compares equal to
    // zero and so reads E, not W.
    const std::vector<Case> cases = {
        {52.0883, -4.4711, "52°05.3' N · 4°28.3' W"},
        {-33.5, 151.25, "33°30.0' S · 151°15.0' E"},
        {0.0, -0.0, "0°00.0' N · 0°00.0' E"},
        // 59.9994 minutes round up into the next degree, never to 60.0'.
        {52.99999, -4.99999, "53°00.0' N · 5°00.0' W"},
        {-89.99, 179.5, "89°59.4' S · 179°30.0' E"},
        // Beyond every whole-number type: still the degrees, not a wrapped or undefined number.
        {1e19, -1e19, "10000000000000000000°00.0' N · 10000000000000000000°00.0' W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(at(c.lat, c.lon).whereText(), c.text);
    }
}

TEST(Place, SymbolsForTheUnitAndForMapCategories) {
    EXPECT_EQ(symbols().size(), 16u);
    EXPECT_EQ(symbols().front().key, "camp");
    EXPECT_EQ(symbols().back().garmin, "Summit");
    EXPECT_EQ(garminSymbol("workshop"), "Car Repair");
    EXPECT_EQ(garminSymbol("border"), "Crossing");
    // A key that matches no entry falls back to the blue flag instead of failing. The lookup minds
    // case: "Camp" misses although "camp" is the first key.
    for (const char* key : {"flag", "", "Camp", "nothing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(garminSymbol(key), "Flag, Blue");
    }
    // 8 and 255 give the same flag as 0, so a number past the named categories is still usable;
    // 255 is the largest value the 8-bit parameter can hold.
    const std::pair<int, const char*> categories[] = {{0, "flag"},     {1, "camp"},   {3, "danger"},
                                                      {4, "firstaid"}, {7, "summit"}, {8, "flag"},
                                                      {255, "flag"}};
    for (const auto& [category, key] : categories) {
        EXPECT_EQ(symbolForCategory(static_cast<std::uint8_t>(category)), key) << category;
    }
}

TEST(Place, NewPlacesAndTheirWaypoints) {
    const Place made = Place::make("Camp", "nothing", 1.5, 2.5);
    EXPECT_TRUE(trip::isId(made.id));
    EXPECT_EQ(made.symbol, "nothing") << "not checked against the table";
    EXPECT_EQ(made.note, "");
    EXPECT_EQ(made.created.nanoseconds, 0u);

    // The note is trimmed first, and one that trims to nothing gives no description at all instead
    // of an empty one. The symbol goes out under its unit name, not its key.
    const auto blank = at(1, 2, "workshop", "  \t ").waypoint();
    EXPECT_FALSE(blank.desc);
    EXPECT_EQ(blank.sym, "Car Repair");
    EXPECT_EQ(at(1, 2, "fuel", " Diesel only\n").waypoint().desc, "Diesel only");
}

TEST(Place, ReadsItsJsonStrictlyButForTheNote) {
    const model::Json whole = toJson(at(1, 2));
    EXPECT_EQ(model::printJson(whole),
              R"({"created":"2025-05-01T14:03:09Z","id":"5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11",)"
              R"("lat":1.0,"lon":2.0,"name":"Here","note":"","symbol":"camp"})");
    model::Json noNote = whole;
    noNote.erase("note");
    // 16:03:09.75 at two hours ahead of UTC is 14:03:09.75Z, so the offset is applied and the
    // fraction does not round the second up.
    noNote["created"] = "2025-05-01T16:03:09.75+02:00";
    const auto read = readPlace(noNote);
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(read->note, "");
    EXPECT_EQ(read->created.seconds, 1746108189);
    model::Json textLat = whole;
    // A number written as text is refused, not converted.
    textLat["lat"] = "1";
    EXPECT_FALSE(readPlace(textLat));
    model::Json noCreated = whole;
    noCreated.erase("created");
    EXPECT_EQ(readPlace(noCreated).reason(), "missing field `created`");
}

TEST(PlacePeers, GpsbabelReadsThePlacesGpx) {
    PW_NEED_PEER("gpsbabel");
    testkit::TempFolder folder("pw-places-gpx");
    Place shop = at(52.0883, -4.4711, "workshop", "Open & friendly <always>");
    shop.name = "Garage \"Jones\"";
    const std::string text = gpx({shop, at(-33.5, 151.25, "nothing")});
    const auto file = folder / "places.gpx";
    testkit::writeFile(file, text);
    const auto lint = testkit::xmllint(file);
    EXPECT_TRUE(lint.ok()) << lint.output();
    const auto csv =
        testkit::gpsbabel({"-i", "gpx", "-f", file.string(), "-o", "unicsv", "-F", "-"});
    ASSERT_TRUE(csv.ok()) << csv.output();
    // The CSV doubles the quotes inside a quoted field. Finding quotes, ampersand and angle
    // brackets again here proves that the GPX escaped them properly.
    EXPECT_NE(csv.out.find("1,52.088300,-4.471100,\"Garage \"\"Jones\"\"\",\"Open & friendly "
                           "<always>\",\"Car Repair\""),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find("2,-33.500000,151.250000,\"Here\","), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",\"Flag, Blue\""), std::string::npos) << csv.out;
    // Places go out as plain waypoints, so the file must hold neither a route nor a track.
    EXPECT_EQ(text.find("<rte>"), std::string::npos);
    EXPECT_EQ(text.find("<trk>"), std::string::npos);
}

}  // namespace
}  // namespace pathwright::core::places
