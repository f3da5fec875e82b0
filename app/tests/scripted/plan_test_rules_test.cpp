// SPDX-License-Identifier: GPL-3.0-or-later
// The planner test's own rules: when day 1's arrival counts as right, the bound of a split by
// three hours, and what its clean-up may remove.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "scripted/plan_test.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;

// Clock times are minutes after midnight and driving is in seconds. 7200 s is 120 minutes, so the
// due arrival is 450 + 120 + 60 = 630; 628 and 632 still pass, 627 and 633 do not. Leaving out the
// stay gives 570, an hour short.
TEST(PlanTestRules, DayOneArrivesAnHourAndItsDrivingAfterItLeaves) {
    struct Case {
        const char* name;
        std::int64_t arrive;
        double drivingSeconds;
        bool passes;
    };
    // Leaving at 07:30 (450); an hour's stay.
    const Case cases[] = {
        {"exactly, whole minutes", 450 + 120 + 60, 7200, true},
        {"rounded half away from zero", 450 + 121 + 60, 7230, true},
        {"two minutes late", 450 + 122 + 60, 7200, true},
        {"two minutes early", 450 + 118 + 60, 7200, true},
        {"three minutes late", 450 + 123 + 60, 7200, false},
        {"three minutes early", 450 + 117 + 60, 7200, false},
        {"without the stay", 450 + 120, 7200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanTest::dayOneArrives(450, c.arrive, c.drivingSeconds), c.passes);
    }
}

// Both conditions must hold. Three hours and two minutes are 10800 + 120 = 10920 s, the last value
// that passes, and there must be at least three days: two days fail even at 9000 s, while four are
// fine.
TEST(PlanTestRules, ASplitByThreeHoursDrivesAtMostThreeHoursAndTwoMinutesADay) {
    struct Case {
        std::int64_t days;
        double longest;
        bool passes;
    };
    const Case cases[] = {
        {3, 10920, true}, {3, 10921, false}, {4, 9000, true}, {2, 9000, false}, {2, 10920, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.days) + " days, " + std::to_string(c.longest) + " s");
        EXPECT_EQ(PlanTest::splitHolds(c.days, c.longest), c.passes);
    }
}

TEST(PlanTestRules, TheCleanUpRemovesOnlyWhatLiesInsideWithoutALinkOnTheWay) {
    testkit::TempFolder root("pw-plantest-rules");
    const fs::path scratch = root.path() / "scratch";
    const fs::path outside = root.path() / "users-maps";
    fs::create_directories(scratch / "Maps");
    fs::create_directories(outside / "Africa.gmap");
    // Paths through this link are spelled inside the scratch folder but lead to the user's maps,
    // so comparing the text of the paths would not be enough.
    fs::create_directory_symlink(outside, scratch / "Downloads");
    // Here the link is the last part of the path. Removing it leaves its target alone, which is
    // why this case may be removed and the one below Downloads may not.
    fs::create_symlink(outside / "Africa.gmap", scratch / "Maps" / "Africa.gmap");
    struct Case {
        const char* name;
        fs::path path;
        bool removable;
    };
    // x.img is never created: the first case is removable because its parent folder is there,
    // while the last has no folder above it.
    const Case cases[] = {
        {"a file in a folder of the scratch", scratch / "Maps" / "x.img", true},
        {"a link in a folder of the scratch (the link goes, not what it names)",
         scratch / "Maps" / "Africa.gmap", true},
        {"below a link that leaves the scratch", scratch / "Downloads" / "Africa.gmap", false},
        {"the scratch folder itself", scratch, false},
        {"climbing out with ..", scratch / "Maps" / ".." / ".." / "users-maps", false},
        {"somewhere else", outside / "Africa.gmap", false},
        {"below a file", scratch / "Maps" / "x.img" / "y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanTest::removableInside(scratch, c.path), c.removable);
    }
}

}  // namespace
}  // namespace pathwright::app
