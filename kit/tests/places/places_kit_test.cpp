// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "pathwright.h"
#include "places/places.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

// The real core; `failing` makes one command fail, `answering` gives one command that answer.
struct SteeredCore {
    // Static because the bridge takes plain function pointers, which carry no object. The state
    // therefore outlives each test, and SetUp has to clear it.
    static inline std::vector<std::string> calls;
    static inline std::string failing;
    static inline std::string answering;
    static inline std::string answer;
    static char* call(const char* command, const char* arguments, char** error) {
        // Noted before any steering, so failed and canned calls are counted too.
        calls.emplace_back(command);
        // Asking the real core for a command it does not know yields a genuine error, with text
        // allocated the way the bridge expects to free it. This is tested before the canned
        // answer, so a command named in both fails.
        if (failing == command) return pw_call("no.such.command", "{}", error);
        if (answering == command) return copy(answer);
        return pw_call(command, arguments, error);
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        // Calls with bytes go straight through: they are neither noted nor steered.
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
    // Freed by rd_string_free, which is free().
    static char* copy(const std::string& text) {
        // One byte more than the text, for the closing zero that the copy below takes along from
        // c_str.
        char* out = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(out, text.c_str(), text.size() + 1);
        return out;
    }
};

class PlacesKit : public ::testing::Test {
  protected:
    void SetUp() override {
        SteeredCore::calls.clear();
        SteeredCore::failing.clear();
        SteeredCore::answering.clear();
        // The entries in force before are kept and put back in TearDown, so tests outside this
        // fixture do not run on the steered core.
        saved_ = Bridge::useEntries({&SteeredCore::call, &SteeredCore::callBytes, &rd_string_free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }

    static UserPlace fuel(const std::string& note = "") {
        // Id and time are fixed, so two calls with the same note give equal places that can be
        // compared after a round trip.
        UserPlace place{
            "5C1B0E4E-6C31-4F7A-9D0B-3C0A6B1F2E11", "Fuel", 52.0883, -4.4711, "fuel", note,
            *parseIso("2025-05-01T14:03:09Z")};
        return place;
    }

    CoreEntries saved_{};
};

TEST_F(PlacesKit, SavedPlacesGoThroughTheCoreFile) {
    testkit::TempFolder folder("pw-kit-places");
    // A folder where nothing was saved yet is a success with an empty list, unlike the unreadable
    // lists of the next test.
    EXPECT_TRUE(Places::all(folder.path())->empty());
    const auto made = Places::make("Ford", {51.5, -3}, "river");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->coordinate(), (Coordinate{51.5, -3}));
    // save returns the sentence of a failure, so no value means it was written.
    EXPECT_EQ(Places::save({*made, fuel()}, folder.path()), std::nullopt);
    EXPECT_EQ(Places::all(folder.path()).value(), (std::vector<UserPlace>{*made, fuel()}));
    // Degrees become minutes with one decimal: 0.0883 × 60 = 5.298 gives 05.3, and 0.4711 × 60 =
    // 28.266 gives 28.3. The negative longitude turns into W.
    EXPECT_EQ(Places::whereText(fuel()), "52°05.3' N · 4°28.3' W");
    EXPECT_EQ(Places::symbolForCategory(2), "fuel");
}

TEST_F(PlacesKit, AListThatCannotBeReadIsAFailureNotAnEmptyList) {
    const struct {
        std::string name;
        std::string failing;  // the command that fails
        std::string answer;   // or the answer of places.all
        std::string sentence;
    } cases[] = {
        {"the call fails", "places.all", "", "no such call: no.such.command"},
        {"a place without its id", "", R"([{"name":"Fuel","lat":1,"lon":2}])",
         "the answer did not fit: "},
        {"no list", "", R"({"places":[]})", "the answer did not fit: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SteeredCore::failing = c.failing;
        // A case with an answer steers places.all to it; one without relies on the failing
        // command. Both are set on every pass, so nothing carries over from the case before.
        SteeredCore::answering = c.answer.empty() ? "" : "places.all";
        SteeredCore::answer = c.answer;
        const auto listed = Places::all("/nonexistent/pathwright");
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().command, "places.all");
        // Only the start is compared, because the rest of a decoding sentence gives the detail of
        // what did not fit.
        EXPECT_TRUE(listed.error().sentence().starts_with(c.sentence)) << listed.error().sentence();
    }
}

TEST_F(PlacesKit, TheSymbolTableNamesKeys) {
    EXPECT_EQ(Places::symbols().size(), 16u);
    EXPECT_EQ(Places::symbolName("border"), "Border post");
    // A key that is not in the table gets the name of the flag symbol.
    EXPECT_EQ(Places::symbolName("nothing"), "Flag");
    // Counted after the table has been used, so its first loading, whether here or in an earlier
    // test, does not matter.
    const auto asked = SteeredCore::calls.size();
    Places::symbols();
    EXPECT_EQ(SteeredCore::calls.size(), asked) << "asked once per run";
}

TEST_F(PlacesKit, FailuresFallBackToSafeValues) {
    SteeredCore::failing = "places.where";
    // Without the core the place is written as plain decimals with five places and a sign, instead
    // of degrees and minutes.
    EXPECT_EQ(Places::whereText(fuel()), "52.08830, -4.47110");
    SteeredCore::failing = "places.waypoints";
    // The fallback keeps position and name but drops note and symbol; the note is given here to
    // show that it goes.
    EXPECT_EQ(Places::waypoints({fuel("a note")}),
              (std::vector<Waypoint>{{{52.0883, -4.4711}, "Fuel", {}, {}}}));
    SteeredCore::failing = "places.symbolForCategory";
    EXPECT_EQ(Places::symbolForCategory(2), "flag");
    SteeredCore::failing = "places.save";
    EXPECT_EQ(Places::save({}, "/tmp"), "no such call: no.such.command");
    // Needed before the canned answers: a failing command wins over an answer for the same
    // command.
    SteeredCore::failing.clear();

    SteeredCore::answering = "places.save";
    SteeredCore::answer = R"({"saved":false})";
    // An answer that says no without a reason gets a standard sentence; with a reason, that reason
    // is passed on.
    EXPECT_EQ(Places::save({}, "/tmp"), "it was not written");
    SteeredCore::answer = R"({"saved":false,"failed":"the disk is full"})";
    EXPECT_EQ(Places::save({}, "/tmp"), "the disk is full");
    SteeredCore::answering = "places.gpx";
    SteeredCore::answer = R"({"data":"not base64!"})";
    // Data that cannot be decoded gives no file at all, rather than a damaged one.
    EXPECT_EQ(Places::gpx({fuel()}), std::nullopt);
}

TEST_F(PlacesKit, WaypointsAndGpxForTheUnit) {
    const auto points = Places::waypoints({fuel("   ")});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FALSE(points[0].desc) << "a note of blanks is no description";
    EXPECT_EQ(points[0].sym, "Gas Station");
    // An empty list still makes a GPX document, only without waypoints, so it is told apart from a
    // failure.
    const auto empty = Places::gpx({});
    ASSERT_TRUE(empty);
    const std::string text(empty->begin(), empty->end());
    EXPECT_NE(text.find("<gpx"), std::string::npos);
    EXPECT_EQ(text.find("<wpt"), std::string::npos);
    EXPECT_EQ(SteeredCore::calls.back(), "places.gpx");
}

}  // namespace
}  // namespace pathwright::kit
