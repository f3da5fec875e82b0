// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/map_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// The real core, each command noted with its arguments; `failing` makes every call fail.
struct NotingCatalogCore {
    // Static because Bridge is handed plain function pointers, which carry no object with them.
    // Both members therefore outlive a test, and SetUp has to reset them.
    static inline std::vector<std::pair<std::string, Json>> calls;
    static inline bool failing = false;
    static char* call(const char* command, const char* arguments, char** error) {
        calls.emplace_back(command, Json::parse(arguments));
        // The call is noted before this line, so a failing one still counts in `calls`. Sending
        // the core a command it does not know lets the core itself write the error, in the form
        // the kit meets in real use.
        if (failing) return pw_call("no.such.command", "{}", error);
        return pw_call(command, arguments, error);
    }
    // Passed through without a note and without regard to `failing`: an empty `calls` says nothing
    // about calls that carry bytes.
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
};

class KitMapCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        NotingCatalogCore::calls.clear();
        NotingCatalogCore::failing = false;
        // useEntries hands back the entries that were in force, and TearDown puts them back.
        // Without that, later tests in the same process would go on calling through this struct.
        saved_ = Bridge::useEntries(
            {&NotingCatalogCore::call, &NotingCatalogCore::callBytes, &rd_string_free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }

    static std::vector<std::string> namesOf(const std::vector<MapCatalog::Map>& maps) {
        std::vector<std::string> names;
        for (const auto& map : maps) names.push_back(map.name);
        return names;
    }

    CoreEntries saved_{};
};

TEST_F(KitMapCatalog, TheCatalogueIsAskedOnceAndKept) {
    const auto& maps = MapCatalog::maps();
    ASSERT_EQ(maps.size(), 10u);
    EXPECT_EQ(maps[0].name, "Duneway");
    EXPECT_EQ(maps[0].regions,
              (std::vector<MapCatalog::Region>{{"Africa", -35.5, 37.6, -18.5, 52.0}}));
    EXPECT_EQ(maps[9].name, "Hema");
    EXPECT_FALSE(maps[9].worksOnDriveSmart);
    // An earlier test in the process may already have filled the catalogue, so whether the first
    // ask reached the core is left open. The notes are dropped here and the second ask alone is
    // judged: the same address, and no command sent.
    NotingCatalogCore::calls.clear();
    EXPECT_EQ(&MapCatalog::maps(), &maps);
    EXPECT_TRUE(NotingCatalogCore::calls.empty());
}

TEST_F(KitMapCatalog, ALineIsSentAsItsFirstMiddleAndLastPoint) {
    // Of these five points, those at index 0, 2 and 4 are to reach the core; the ones at 1 and 3
    // must be left out.
    const std::vector<Coordinate> line = {
        {-23.5, -46.6}, {-20, -50}, {-16.5, -65.0}, {-30, -60}, {-34.6, -58.4}};
    EXPECT_EQ(namesOf(MapCatalog::mapsAlong(line)),
              (std::vector<std::string>{"RutaBo", "Tracksource", "Freizeitkarte", "OpenTopoMap",
                                        "OpenMTBMap", "Velomap", "Proyecto Mapear"}));
    ASSERT_EQ(NotingCatalogCore::calls.size(), 1u);
    EXPECT_EQ(NotingCatalogCore::calls[0].first, "catalog.along");
    EXPECT_EQ(NotingCatalogCore::calls[0].second["line"], (Json{{{"lat", -23.5}, {"lon", -46.6}},
                                                                {{"lat", -16.5}, {"lon", -65.0}},
                                                                {{"lat", -34.6}, {"lon", -58.4}}}));

    NotingCatalogCore::calls.clear();
    // An empty line has no first point to send, so it is answered without asking the core.
    EXPECT_TRUE(MapCatalog::mapsAlong({}).empty());
    EXPECT_TRUE(NotingCatalogCore::calls.empty());
}

TEST_F(KitMapCatalog, APointAndRegionsAndFailuresAnswerEmpty) {
    EXPECT_EQ(namesOf(MapCatalog::mapsFor(Coordinate{51.0, 10.0})),
              (std::vector<std::string>{"Freizeitkarte", "Velomap", "OpenTopoMap", "OpenMTBMap"}));
    // The bounds run south, north, west, east, and the edges belong to the region: latitude 1 with
    // longitude 2 is the north-east corner and inside, while latitude 1.0001 is just outside.
    const MapCatalog::Region box{"box", -1, 1, -2, 2};
    EXPECT_TRUE(box.contains({1, 2}));
    EXPECT_TRUE(box.contains({-1, -2}));
    EXPECT_FALSE(box.contains({1.0001, 0}));

    // The same point gave four maps above, so an empty answer now can come from the failure alone.
    // A caller gets no exception and cannot tell a failed call from a place without maps.
    NotingCatalogCore::failing = true;
    EXPECT_TRUE(MapCatalog::mapsFor(Coordinate{51.0, 10.0}).empty());
    EXPECT_TRUE(MapCatalog::mapsAlong(std::vector<Coordinate>{{51.0, 10.0}}).empty());
}

TEST(KitMapCatalogCodec, EveryKeyIsRequired) {
    const MapCatalog::Map map{"M", {{"r", 1, 2, 3, 4}}, true, "f", "s.org", true, "n"};
    // The whole map must survive the round trip first; only then does a throw below point to the
    // one key taken out.
    EXPECT_EQ(Codec<MapCatalog::Map>::decode(Codec<MapCatalog::Map>::encode(map)), map);
    for (const char* key :
         {"name", "regions", "free", "formats", "site", "worksOnDriveSmart", "note"}) {
        Json encoded = Codec<MapCatalog::Map>::encode(map);
        encoded.erase(key);
        EXPECT_THROW(Codec<MapCatalog::Map>::decode(encoded), DecodingError) << key;
    }
    // The same rule one level down: a region that lacks its name or one bound makes the whole map
    // unreadable, rather than being skipped or filled with zero.
    for (const char* key : {"name", "south", "north", "west", "east"}) {
        Json encoded = Codec<MapCatalog::Map>::encode(map);
        encoded["regions"][0].erase(key);
        EXPECT_THROW(Codec<MapCatalog::Map>::decode(encoded), DecodingError) << key;
    }
}

}  // namespace
}  // namespace pathwright::kit
