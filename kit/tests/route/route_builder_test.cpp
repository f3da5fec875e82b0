// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/route_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// The real core, with every command and its arguments noted; `failing` makes one command fail.
struct NotingCore {
    static inline std::vector<std::pair<std::string, std::string>> calls;
    static inline std::string failing;
    static char* call(const char* command, const char* arguments, char** error) {
        calls.emplace_back(command, arguments);
        if (failing == command) return pw_call("no.such.command", "{}", error);
        return pw_call(command, arguments, error);
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        calls.emplace_back(command, arguments);
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
};

class RouteKit : public ::testing::Test {
  protected:
    void SetUp() override {
        NotingCore::calls.clear();
        NotingCore::failing.clear();
        saved_ = Bridge::useEntries({&NotingCore::call, &NotingCore::callBytes, &rd_string_free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }

    static Track eastward(int points) {
        Track track{"Ride", {}};
        for (int i = 0; i < points; ++i) track.points.push_back({{0, i * 0.01}, {}, {}});
        return track;
    }

    CoreEntries saved_{};
};

TEST_F(RouteKit, OptionsSpacingAndJson) {
    EXPECT_EQ((RouteOptions{30, 50, true}.effectiveSpacingKm()), 250);
    EXPECT_EQ((RouteOptions{400, 50, true}.effectiveSpacingKm()), 400);
    EXPECT_EQ((RouteOptions{30, 50, false}.effectiveSpacingKm()), 30);
    EXPECT_EQ(RouteOptions::handheldTrackMaxPoints(), 9000);
    EXPECT_EQ(RouteBuilder::holdReachKm(), 0.3);
    const RouteOptions options{12.5, 80, true};
    EXPECT_EQ(Codec<RouteOptions>::decode(Codec<RouteOptions>::encode(options)), options);
    for (const char* key : {"spacingKm", "maxPoints", "handheld"}) {
        Json json = Codec<RouteOptions>::encode(options);
        json.erase(key);
        EXPECT_THROW(Codec<RouteOptions>::decode(json), DecodingError) << key;
    }
    EXPECT_THROW(Codec<RouteOptions>::decode(Json::array({12.5, 80, true})), DecodingError);
}

TEST_F(RouteKit, NamesAreSentOnlyWhenGiven) {
    const auto unnamed = RouteBuilder::route(eastward(20), std::nullopt, {}, {30, 50, false}, {});
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "Ride");
    EXPECT_FALSE(Json::parse(NotingCore::calls.back().second).contains("name"));
    const auto empty = RouteBuilder::route(eastward(20), std::string(), {}, {30, 50, false}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "");
    EXPECT_FALSE(RouteBuilder::route(eastward(1), std::nullopt, {}, {30, 50, false}, {}));
}

TEST_F(RouteKit, FailedCallsFallBackSafely) {
    const Route route{"Coast",
                      {{{0, 0}, "A", RoutePointKind::via, {}},
                       {{0, 1}, "B", RoutePointKind::via, {}},
                       {{0, 2}, "C", RoutePointKind::via, {}}},
                      true};
    NotingCore::failing = "route.parts";
    EXPECT_EQ(RouteBuilder::parts(route, {30, 2, true}), std::vector<Route>{route});
    NotingCore::failing = "route.pointName";
    EXPECT_EQ(RouteBuilder::pointName("Ride", 7, 120, true), "Ride 7");
    NotingCore::failing = "names.split";
    EXPECT_EQ(RouteNames::version("Coast v3"), 1);
    NotingCore::failing = "names.isLaterVersion";
    EXPECT_FALSE(RouteNames::isLaterVersion("Coast v3", "Coast"));
    NotingCore::failing.clear();
    EXPECT_EQ(RouteBuilder::parts(route, {30, 2, true}).size(), 2u);
    EXPECT_EQ(RouteBuilder::pointName("Ride", 7, 120, true), "Ride 007");
    EXPECT_EQ(RouteNames::version("Coast v3"), 3);
    EXPECT_TRUE(RouteNames::isLaterVersion("Coast v3", "Coast"));
    EXPECT_EQ(RouteNames::next("Coast", {"Coast", "Coast v2"}), "Coast v3");
    EXPECT_EQ(RouteNames::whole(RouteNames::part(1, 2, "Coast v2")), "Coast v2");
}

TEST_F(RouteKit, NoPlacesAskNothing) {
    EXPECT_TRUE(RouteBuilder::places({}, {{0, 0}}).empty());
    EXPECT_TRUE(NotingCore::calls.empty());
    EXPECT_TRUE(RouteBuilder::places({{0, 0}}, {}).empty());
    EXPECT_EQ(NotingCore::calls.size(), 1u);
    EXPECT_EQ(RouteBuilder::places({{0, 0.001}}, {{0, 0}}).size(), 1u);
    EXPECT_EQ(RouteBuilder::nearestIndex({0, 0.011}, {{0, 0}, {0, 0.01}}, 1), 1);
}

}  // namespace
}  // namespace pathwright::kit
