// SPDX-License-Identifier: GPL-3.0-or-later
// A trip or the places that cannot be read are told once in the window, naming the file that
// keeps what they held, instead of passing for an empty plan; nothing they held is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "planner_fixture.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "trip/trip_store.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* badTrip = "5d2c8a71-0b7e-4f3a-9c1d-2e4f6a8b0c1e.json";

// A fresh app state per case.
struct World : PlannerTest {
    void TestBody() override {}
    using PlannerTest::model;
};

TEST(DamagedStores, AnUnreadableTripOrPlacesFileIsToldOnceNamingWhatKeepsIt) {
    struct Case {
        const char* name;
        std::optional<std::string> trip;    ///< the second trip file's bytes
        std::optional<std::string> places;  ///< places.json's bytes
        std::vector<std::string> words;     ///< in the notice; none: no notice
        std::size_t trips;                  ///< read into the plan
    };
    const Case cases[] = {
        {"a trip that is no JSON",
         "{\"id\": ",
         std::nullopt,
         {"The trip " + std::string(badTrip) + " in ", "could not be read (",
          "so it is left out of the plan. The file is kept as it is."},
         1},
        {"a trip that is not UTF-8",
         std::string("{\"name\": \"Z\xfcrich\"}"),
         std::nullopt,
         {"could not be read (the file is not UTF-8 text)"},
         1},
        {"places that are no JSON",
         std::nullopt,
         "{\"version\": 1, \"places\": [",
         {"Your places could not be read, so the list starts empty.",
          "/places.json held is kept as places.json.unreadable."},
         1},
        {"both",
         "[]",
         "not json",
         {"Your places could not be read", "The trip " + std::string(badTrip)},
         1},
        {"an empty list of places and sound trips",
         std::nullopt,
         R"({"version":1,"places":[]})",
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        AppModel& model = world.model;
        const fs::path trips = model.planner().state().tripStore->folder();
        const fs::path placesFile = SavedPlaces::placesFolder(model) / "places.json";
        fs::remove_all(trips);
        fs::remove(placesFile);
        model.planner().newTrip("Coast", std::nullopt, 450);
        if (model.planner().state().tripSaving) model.planner().state().tripSaving->finish();
        ASSERT_EQ(kit::TripStore(trips).all()->size(), 1u);
        if (c.trip) put(trips / badTrip, *c.trip);
        if (c.places) put(placesFile, *c.places);
        model.setNotice(std::nullopt);

        model.planner().loadPlan();
        EXPECT_EQ(model.planner().state().trips.size(), c.trips);
        const auto notice = model.notice();
        if (c.words.empty()) {
            EXPECT_FALSE(notice) << notice->text;
        } else {
            ASSERT_TRUE(notice);
            EXPECT_TRUE(notice->isError);
            for (const auto& word : c.words)
                EXPECT_NE(notice->text.find(word), std::string::npos) << notice->text;
        }
        // Nothing the files held is lost: each stays, the places' bytes kept aside too.
        EXPECT_EQ(c.trip ? slurp(trips / badTrip) : "", c.trip.value_or(""));
        EXPECT_EQ(c.places ? slurp(placesFile) : "", c.places.value_or(""));
        const bool placesBad = c.places && c.words.size() && c.words[0].starts_with("Your places");
        EXPECT_EQ(fs::exists(placesFile.string() + ".unreadable"), placesBad);
        EXPECT_EQ(placesBad ? slurp(placesFile.string() + ".unreadable") : "",
                  placesBad ? *c.places : "");

        // Told once: a second load in the same run says nothing more of the trip.
        model.setNotice(std::nullopt);
        model.planner().loadPlan();
        EXPECT_TRUE(!model.notice() || model.notice()->text.find(badTrip) == std::string::npos);
    }
}

}  // namespace
}  // namespace pathwright::app::test
