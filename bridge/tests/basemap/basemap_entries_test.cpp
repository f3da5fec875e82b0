// SPDX-License-Identifier: GPL-3.0-or-later
// The base-map C entries on a map mkgmap built: every method and every failure text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "../call/held_pause.h"
#include "pathwright.h"
#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// 520 fuel stations named "Spot N" on a grid, and one town among them.
std::string spotsOsm() {
    // Stations stand in rows of 26, 0.002 degrees apart: i = 27 gives 27 / 26 = 1 and 27 % 26 = 1,
    // so Spot 27 lies at 45.002, 7.002. The searches below rely on this grid, and on there being
    // more than 500 stations, so that a capped result can be told from a complete one.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    // The bounds leave a margin around the grid, whose last row is at 45.038 and last column at
    // 7.05.
    out += "<bounds minlat=\"44.99\" minlon=\"6.99\" maxlat=\"45.05\" maxlon=\"7.06\"/>\n";
    for (int i = 0; i < 520; ++i)
        out += fmt::format(
            "<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"><tag k=\"amenity\" "
            "v=\"fuel\"/><tag k=\"name\" v=\"Spot {}\"/></node>\n",
            i + 1, 45.0 + (i / 26) * 0.002, 7.0 + (i % 26) * 0.002, i);
    // Id 999 keeps the town clear of the station ids, which run from 1 to 520.
    out +=
        "<node id=\"999\" version=\"1\" lat=\"45.01\" lon=\"7.01\"><tag k=\"place\" "
        "v=\"town\"/><tag k=\"name\" v=\"Spotton\"/></node>\n</osm>\n";
    return out;
}

// An empty answer means the call returned NULL; an empty error means that no error text was set.
struct Called {
    std::optional<Json> answer;
    std::string error;
};

// Makes one call through the C interface and copies both results into C++ values before freeing
// them, so the tests own nothing from the library. Map, method and arguments go through unchanged,
// NULL included, because the failure cases depend on that.
Called callMap(BMMap* map, const char* method, const char* arguments) {
    char* error = nullptr;
    char* answer = bm_map_call(map, method, arguments, &error);
    Called called;
    if (answer != nullptr) {
        called.answer = Json::parse(answer);
        rd_string_free(answer);
    }
    if (error != nullptr) {
        called.error = error;
        rd_string_free(error);
    }
    return called;
}

// Gives the text of an opening that must fail. The close does nothing for the expected NULL and
// releases the handle if a map opens after all. A NULL error becomes an empty text, which then
// fails the caller's comparison instead of crashing it.
std::string openError(const char* path) {
    char* error = nullptr;
    BMMap* map = bm_map_open(path, &error);
    EXPECT_EQ(map, nullptr);
    bm_map_close(map);
    std::string text = error != nullptr ? error : "";
    rd_string_free(error);
    return text;
}

TEST(BaseMapEntries, OpeningFailsWithItsOwnTexts) {
    const pathwright::testkit::TempFolder folder("bm-empty");
    const fs::path empty = folder.path();
    EXPECT_EQ(openError(nullptr), "no path given");
    // The byte 0xFF cannot occur in UTF-8, so the path is refused for its encoding before it
    // matters whether it exists.
    EXPECT_EQ(openError("/tmp/\xFF"), "the path is not UTF-8");
    EXPECT_EQ(openError(empty.c_str()),
              empty.string() + ": not a Garmin map folder (no Info.xml in it)");
}

TEST(BaseMapEntries, EveryMethodAnswers) {
    PW_MKGMAP_MAP_OR_SKIP(folder, spotsOsm(), {"--code-page=1252", "--lower-case"});
    char* error = nullptr;
    BMMap* map = bm_map_open((folder / "63240001.img").c_str(), &error);
    ASSERT_NE(map, nullptr) << error;

    // NULL arguments are accepted here just as the "{}" of the next call is.
    const Called info = callMap(map, "info", nullptr);
    ASSERT_TRUE(info.answer) << info.error;
    EXPECT_EQ((*info.answer)["name"], "63240001");
    EXPECT_EQ((*info.answer)["tiles"], 1);
    EXPECT_EQ((*info.answer)["overview"], false);
    EXPECT_EQ((*info.answer)["unreadable"], 0);
    EXPECT_NEAR((*info.answer)["bounds"][0].get<double>(), 45.0, 0.01);

    const Called categories = callMap(map, "categories", "{}");
    ASSERT_TRUE(categories.answer);
    ASSERT_EQ(categories.answer->size(), 10u);
    // Category 8 is the one expected to start hidden. The loop goes by the id field while the name
    // check after it goes by array position, so reordering the categories can break one without
    // the other.
    for (const Json& category : *categories.answer)
        EXPECT_EQ(category["shown"], category["id"] != 8) << category.dump();
    EXPECT_EQ((*categories.answer)[8]["name"], "Area names");

    // Searching before any step finds nothing and says so.
    const Called early = callMap(map, "search", R"({"query":"spot"})");
    ASSERT_TRUE(early.answer);
    EXPECT_EQ(early.answer->dump(), R"({"places":[],"tilesRead":0,"tilesTotal":1})");
    // The map has one tile, so the first step reads all there is. The second must repeat the same
    // count instead of going past the total.
    for (int i = 0; i < 2; ++i) {
        const Called step = callMap(map, "index.step", R"({"near":[45.0,7.0]})");
        ASSERT_TRUE(step.answer);
        EXPECT_EQ(step.answer->dump(), R"({"read":1,"total":1})");
    }

    struct Limit {
        const char* arguments;
        size_t places;
    };
    // A limit above 500 is cut to 500, a negative or fractional one falls back to 50, and zero is
    // taken literally and gives no places. The 520 stations are enough to fill the largest of
    // these.
    const Limit limits[] = {
        {R"({"query":"spot","limit":1000})", 500}, {R"({"query":"spot","limit":-1})", 50},
        {R"({"query":"spot","limit":2.5})", 50},   {R"({"query":"spot","limit":0})", 0},
        {R"({"query":"spot","limit":3})", 3},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.arguments);
        const Called found = callMap(map, "search", limit.arguments);
        ASSERT_TRUE(found.answer) << found.error;
        EXPECT_EQ((*found.answer)["places"].size(), limit.places);
        EXPECT_EQ((*found.answer)["tilesRead"], 1);
    }

    // One number is no position: no distances.
    const Called nowhere = callMap(map, "search", R"({"query":"spot 1","near":[12.5]})");
    ASSERT_TRUE(nowhere.answer);
    for (const Json& place : (*nowhere.answer)["places"]) EXPECT_TRUE(place["km"].is_null());
    // The position is exactly that of Spot 27. Its neighbours are about 0.16 km away along the row
    // and 0.22 km along the column, so a first result within 0.05 km can be no other station.
    const Called near = callMap(map, "search", R"({"query":"spot 27","near":[45.002,7.002]})");
    ASSERT_TRUE(near.answer);
    const Json& first = (*near.answer)["places"][0];
    EXPECT_EQ(first["name"], "Spot 27");
    EXPECT_LT(first["km"].get<double>(), 0.05);
    EXPECT_EQ(first["nearTown"], "Spotton");
    EXPECT_EQ(first["category"], 2);

    // No name is sent, so the profile takes the default "Route". The count of points is that of
    // the line as given, not of the samples taken along it.
    const Called profile = callMap(map, "profile", R"({"line":[[45.0,7.0],[45.01,7.01]]})");
    ASSERT_TRUE(profile.answer) << profile.error;
    EXPECT_EQ((*profile.answer)["name"], "Route");
    EXPECT_EQ((*profile.answer)["points"], 2);

    // The starting 99 is no result; the call must overwrite it. In the usual web-map grid, tile
    // 15/17021/11787 spans about 44.996 to 45.004 north and 6.998 to 7.009 east, which takes in
    // the first five stations of the two lowest rows.
    uint64_t length = 99;
    uint8_t* bytes = bm_map_tile(map, 15, 17021, 11787, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(length, 16u);  // the stations of the first row are in it
    // Tile bytes go back through their own function together with their length, unlike the
    // strings, which go to rd_string_free.
    bm_bytes_free(bytes, length);
    bm_map_close(map);
}

// Three contour lines running north to south, labelled 1000, 1100 and 1200 feet and of the three
// contour types, one whose label is no number, and a track across them with no contour near its
// ends.
std::string contoursOsm() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    out += "<bounds minlat=\"44.97\" minlon=\"6.95\" maxlat=\"45.03\" maxlon=\"7.09\"/>\n";
    // A track along 45.0 from 6.97 to 7.07 is 0.1 degrees long, so the line at 7.0 is met at 0.03
    // / 0.1 = 0.3 of the way, and those at 7.02 and 7.04 at 0.5 and 0.7. The "ridge" line is met
    // at 0.6, between two numbered ones, and must add no height.
    const struct {
        double lon;
        const char* ele;
        const char* kind;  // minor, medium and major lines are the three contour types
    } lines[] = {{7.0, "1000", "elevation_minor"},
                 {7.02, "1100", "elevation_medium"},
                 {7.04, "1200", "elevation_major"},
                 {7.03, "ridge", "elevation_medium"}};
    int id = 1;
    // Ways are gathered apart from the nodes and joined on at the end, so that all nodes come
    // before the ways that refer to them.
    std::string ways;
    for (const auto& line : lines) {
        out += fmt::format(
            "<node id=\"{}\" version=\"1\" lat=\"44.98\" lon=\"{:.2f}\"/>\n"
            "<node id=\"{}\" version=\"1\" lat=\"45.02\" lon=\"{:.2f}\"/>\n",
            id, line.lon, id + 1, line.lon);
        ways += fmt::format(
            "<way id=\"{}\" version=\"1\"><nd ref=\"{}\"/><nd ref=\"{}\"/>"
            "<tag k=\"contour\" v=\"elevation\"/><tag k=\"contour_ext\" v=\"{}\"/>"
            "<tag k=\"ele\" v=\"{}\"/></way>\n",
            1000 + id, id, id + 1, line.kind, line.ele);
        // Each line uses two node ids, so they run 1 and 2, 3 and 4, and so on; adding 1000 keeps
        // the way ids apart from them.
        id += 2;
    }
    return out + ways + "</osm>\n";
}

// The style keeps the contour lines and names each by its ele tag as written, in feet.
std::vector<std::string> contourOptions() {
    return {"--style-file=" PW_SOURCE_DIR "/bridge/tests/basemap/contour-style"};
}

// Follows heights from the contour labels through the profile to the band that shows them, first
// on a track that crosses the contours, then on one that meets none.
TEST(BaseMapEntries, ProfileTakesHeightsFromTheContours) {
    PW_MKGMAP_MAP_OR_SKIP(folder, contoursOsm(), contourOptions());
    char* error = nullptr;
    BMMap* map = bm_map_open((folder / "63240001.img").c_str(), &error);
    ASSERT_NE(map, nullptr) << error;

    const Called called =
        callMap(map, "profile", R"({"name":"Pass","line":[[45.0,6.97],[45.0,7.07]]})");
    ASSERT_TRUE(called.answer) << called.error;
    const Json& profile = *called.answer;
    EXPECT_EQ(profile["name"], "Pass");
    EXPECT_EQ(profile["points"], 2);
    EXPECT_EQ(profile["heights"], true);
    EXPECT_EQ(profile["approximate"], true);
    // The default lets the key be absent; the check fails only if noMap is there and true.
    EXPECT_FALSE(profile.value("noMap", false));
    // The profile's own length is the scale for the crossings, so the test needs no distance
    // formula of its own.
    const double km = profile["km"].get<double>();
    const Json& samples = profile["samples"];
    ASSERT_EQ(samples.size(), 400u);

    // The crossings lie where the track meets each line: 3/10, 5/10 and 7/10 of the way.
    const struct {
        double share;
        double metres;  // round(feet × 0.3048)
    } crossings[] = {{0.3, 305}, {0.5, 335}, {0.7, 366}};
    // The nearest sample is at most half a spacing, 1/798 of the way, from the crossing. At 31 m
    // per fifth, or 155 m over the whole way, that is about 0.2 m of height, which the tolerance
    // of 0.5 covers.
    for (const auto& crossing : crossings) {
        SCOPED_TRACE(crossing.metres);
        const Json* nearest = nullptr;
        for (const Json& sample : samples) {
            if (nearest == nullptr ||
                std::abs(sample["km"].get<double>() - crossing.share * km) <
                    std::abs((*nearest)["km"].get<double>() - crossing.share * km))
                nearest = &sample;
        }
        ASSERT_NE(nearest, nullptr);
        // Samples lie 1/399 of the way apart; the line climbs 31 m per fifth of it.
        EXPECT_NEAR((*nearest)["ele"].get<double>(), crossing.metres, 0.5);
    }
    // Before the first crossing and after the last the height stays at its contour's.
    EXPECT_EQ(samples[0]["ele"], 305.0);
    // The text rounds to tens where the number keeps whole metres: 305 becomes 310 and 366 becomes
    // 370.
    EXPECT_EQ(samples[0]["heightText"], "about 310 m");
    EXPECT_EQ(samples[399]["ele"], 366.0);
    EXPECT_EQ(samples[399]["heightText"], "about 370 m");
    // The heights rise from 305 to 366 without a dip, so the ascent is 366 - 305 = 61 and the
    // descent is zero. A height of 0 read from the "ridge" label would spoil both, and the lowest
    // height too.
    EXPECT_EQ(profile["ascentM"], 61.0);
    EXPECT_EQ(profile["descentM"], 0.0);
    EXPECT_EQ(profile["highestM"], 366.0);
    EXPECT_EQ(profile["lowestM"], 305.0);

    char* bandError = nullptr;
    // The profile goes on unchanged as the map call answered it, so this also checks that the two
    // commands agree on its keys. The profile and its name are each the one element of their list.
    const Json bandArguments = {{"profiles", {profile}}, {"names", {"Pass"}}, {"speed", false}};
    char* band = pw_call("track.band", bandArguments.dump().c_str(), &bandError);
    ASSERT_NE(band, nullptr) << bandError;
    EXPECT_EQ(Json::parse(band)["note"], "FROM THE MAP'S CONTOURS · ROUGH");
    rd_string_free(band);

    // North of the lines the track meets none: no heights, and the band says why.
    const Called off = callMap(map, "profile", R"({"line":[[45.2,6.97],[45.2,7.07]]})");
    ASSERT_TRUE(off.answer) << off.error;
    EXPECT_EQ((*off.answer)["heights"], false);
    EXPECT_EQ((*off.answer)["samples"].size(), 400u);
    EXPECT_TRUE((*off.answer)["samples"][0]["ele"].is_null());
    const Json offArguments = {{"profiles", {*off.answer}}, {"names", {"Route"}}, {"speed", false}};
    band = pw_call("track.band", offArguments.dump().c_str(), &bandError);
    ASSERT_NE(band, nullptr) << bandError;
    EXPECT_EQ(Json::parse(band)["empty"]["title"], "THE MAP HAS NO HEIGHTS HERE");
    rd_string_free(band);
    bm_map_close(map);
}

TEST(BaseMapEntries, CallsFailWithTheirOwnTexts) {
    PW_MKGMAP_MAP_OR_SKIP(folder, spotsOsm(), {"--code-page=1252", "--lower-case"});
    BMMap* map = bm_map_open((folder / "63240001.img").c_str(), nullptr);
    ASSERT_NE(map, nullptr);
    struct Case {
        BMMap* map;
        const char* method;
        const char* arguments;
        std::string error;
    };
    // The texts are compared as beginnings, since the JSON and "line: " failures go on with
    // details. An invalid byte in a method name comes back as the replacement character U+FFFD,
    // which keeps the error text itself valid UTF-8.
    const Case cases[] = {
        {nullptr, "info", nullptr, "no map"},
        {map, nullptr, nullptr, "no method given"},
        {map, "info", "{", "the arguments are not JSON: "},
        {map, "draw\xFF", nullptr, "no such map call: draw\uFFFD"},
        {map, "search", R"({"query":5})", "search needs a query"},
        {map, "search", nullptr, "search needs a query"},
        {map, "profile", R"({"line":[[1]]})", "line: "},
        {map, "profile", nullptr, "line: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Called called = callMap(c.map, c.method, c.arguments);
        EXPECT_FALSE(called.answer);
        // An error shorter than the expected text fails as well, because substr then gives the
        // whole shorter string.
        EXPECT_EQ(called.error.substr(0, c.error.size()), c.error);
    }
    // A nonzero start shows that a failed tile call writes 0 rather than leaving the old length
    // for a caller to trust.
    uint64_t length = 7;
    EXPECT_EQ(bm_map_tile(nullptr, 1, 0, 0, &length), nullptr);
    EXPECT_EQ(length, 0u);
    // Freeing NULL bytes and closing a NULL map must do nothing, so callers can clean up after a
    // failure without checking.
    bm_bytes_free(nullptr, 0);
    bm_map_close(nullptr);
    bm_map_close(map);
}

// A window closes its map while a tile of it is drawn on a worker: the tile is drawn from the map
// it started with, and later calls find the handle closed.
TEST(BaseMapEntries, ACloseWhileATileIsDrawnTakesEffectWhenTheTileIsDone) {
    PW_MKGMAP_MAP_OR_SKIP(folder, spotsOsm(), {"--code-page=1252", "--lower-case"});
    BMMap* map = bm_map_open((folder / "63240001.img").c_str(), nullptr);
    ASSERT_NE(map, nullptr);
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    {
        // The pause has to exist before the thread starts, or the drawing could finish before the
        // close.
        pathwright::bridge::call::HeldPause pause;
        std::thread draw([&] { bytes = bm_map_tile(map, 15, 17021, 11787, &length); });
        pause.waitUntilHeld();
        // The close must return while the drawing is still held. If it waited for the tile, letGo
        // would never be reached and the test would hang.
        bm_map_close(map);
        pause.letGo();
        // The thread writes bytes and length, so they may be read only after the join.
        draw.join();
    }
    EXPECT_NE(bytes, nullptr);
    EXPECT_GT(length, 0u);
    // The tile belongs to the caller and is still good after its map was closed.
    bm_bytes_free(bytes, length);

    length = 7;
    EXPECT_EQ(bm_map_tile(map, 15, 17021, 11787, &length), nullptr);
    EXPECT_EQ(length, 0u);
    // A closed handle gives a text of its own, different from the "no map" for NULL, and the
    // second close below must be harmless.
    const Called info = callMap(map, "info", nullptr);
    EXPECT_FALSE(info.answer);
    EXPECT_EQ(info.error, "the map is not open");
    bm_map_close(map);
}

}  // namespace
