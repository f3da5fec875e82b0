// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "graph_reads.h"
#include "state/graph/graph_sources.h"
#include "state/read_snapshot.h"

namespace pathwright::app::test {
namespace {

// The core's profiles of GPX tracks as the graph reads a GPS track item: the file's bytes, the
// profile at the item's index.
TEST(GraphProfiles, AreTheCoresForEachKindOfTrack) {
    struct Case {
        const char* name;
        std::string gpx;
        std::int64_t index;
        std::string profile;
        bool heights, times;
        std::size_t stops;
    };
    // In the pause case point 14 is at 08:14 and point 15 at 09:15, and that gap must come out as
    // one stop. The last case asks for index 1 in a file of two tracks, so a read that ignores the
    // index would return \"Out\".
    const std::vector<Case> cases{
        {"heights and times", graphTrackGPX({"Hill"}, 30), 0, "Hill", true, true, 0},
        {"no heights", graphTrackGPX({"Flat"}, 30, false), 0, "Flat", false, true, 0},
        {"a pause of an hour", graphTrackGPX({"Lunch"}, 30, true, 15), 0, "Lunch", true, true, 1},
        {"the second of two tracks", graphTrackGPX({"Out", "Back"}, 20), 1, "Back", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        AppModel& model = world.model(false);
        model.apply(ReadSnapshot::parse(graphUnit({{"Walk.gpx", c.gpx}})));
        std::vector<DeviceItem> items = model.items();
        // Matched by kind and index, since the unit also holds Current.gpx and the position in the
        // list proves nothing.
        auto track = std::find_if(items.begin(), items.end(), [&](const DeviceItem& i) {
            return i.kind == DeviceItem::Kind::track && i.index == c.index;
        });
        ASSERT_NE(track, items.end());
        model.setTab(Tab::onGPS);
        model.select(Selection::item(track->id));
        const auto sources = graphSources(model);
        ASSERT_EQ(sources.size(), 1u);
        // This only prepares the read, and run() does the work. The test calls it directly,
        // without a runner.
        const GraphReadWork work = sources[0].read(model);
        EXPECT_FALSE(work.onMain);
        const GraphRead read = work.run();
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(read->has_value());
        // Two layers are unwrapped: the read may have failed, and a successful read may hold no
        // profile. Both are asserted first.
        const auto& profile = **read;
        EXPECT_EQ(profile.name, c.profile);
        EXPECT_EQ(profile.heights, c.heights);
        EXPECT_EQ(profile.times, c.times);
        EXPECT_EQ(profile.stops.size(), c.stops);
        EXPECT_GE(profile.samples.size(), 2u);
        // The shortest track has 20 points about 100 m apart, some 1.9 km, so each case passes 1
        // km.
        EXPECT_GT(profile.km, 1.0);
    }
}

}  // namespace
}  // namespace pathwright::app::test
