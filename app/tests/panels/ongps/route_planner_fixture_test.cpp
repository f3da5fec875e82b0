// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTest>

#include "../../state/app_harness.h"
#include "gpx/gpx_reader.h"
#include "lines/line_store.h"
#include "panels/ongps/ongps_texts.h"
#include "state/send_list.h"

namespace pathwright::app::test {
namespace {

// Runs the chain from planned lines to panel wording: the lines are remembered in the line store,
// a fake unit from the same fixture folder is loaded and plugged in, and once the model is ready
// each planner route is reduced to its name, tag, note and fix flag. The lines go in before the
// plug, so they are already known when the unit connects.
const fs::path fixture = fs::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures/car-route-planner";

// The fake car unit that scripts/fake-unit lays out, read after its planned lines were learnt as
// --remember learns them: each trip of its Route Planner with the words the ON THE GPS tab shows.
TEST(CarRoutePlannerFixture, OneTripIsCloseWithAFixAndTheOtherOffItsLineAtPinTwo) {
    AppHarness world;
    // The line store is reached through static calls, so lines remembered by an earlier test in
    // the same process could otherwise match here.
    kit::LineStore::resetForTests();
    const auto lines = kit::GPXReader::read(fixture / "planned-lines.gpx");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->tracks.size(), 2u);
    for (const auto& track : lines->tracks) kit::LineStore::remember(track.name, track, {});
    ASSERT_EQ(world.fake().load((fixture / "unit").string()), std::nullopt);
    world.plugUsbOnly();

    AppModel& model = world.model();
    // At most 500 rounds of at least 10 ms each, so about five seconds or more before giving up.
    // Ready ends the wait early, and the assertion below turns a timeout into a failure.
    for (int i = 0; i < 500 && !model.connection().is<Connection::Ready>(); ++i) {
        world.settle();
        QTest::qWait(10);
    }
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    struct Seen {
        std::string name;
        std::optional<std::string> tag;
        std::string note;
        bool canFix;
    };
    std::vector<Seen> seen;
    for (const auto& route : model.plannerRoutes()) {
        const FixState fix = model.sendList().fixState(route);
        seen.push_back({route.route.name, ongps::plannerTag(route),
                        ongps::plannerNote(route, fix, route.detoursAreUnavoidable()),
                        ongps::plannerCanFix(fix)});
    }
    const std::vector<Seen> expected{
        {"Andorra la Vella to Ordino", "CLOSE", "within 0.8 km of your line · planned 11 km", true},
        {"Escaldes to Canillo", "OFF YOUR LINE", "planned 11 km · worst at pin 2", false},
    };
    // Must stop here on a mismatch, because the loop indexes expected by the length of seen. The
    // comparison goes by position, so the order of the routes counts too.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].name);
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(seen[i].tag, expected[i].tag);
        EXPECT_EQ(seen[i].note, expected[i].note);
        EXPECT_EQ(seen[i].canFix, expected[i].canFix);
    }
}

}  // namespace
}  // namespace pathwright::app::test
