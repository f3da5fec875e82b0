// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_map_menu.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <filesystem>
#include <fstream>

#include "../../state/planner/planner_fixture.h"
#include "maps/planning_maps.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using Kind = PlanMapMenu::Item::Kind;

// Checks the menu that offers another map to plan on. Each test puts map records into the
// planner's state, names one as the map in use, and reads the menu either as plain items or as the
// actions filled into a QMenu. The items carry a kind, a text and whether they can be chosen, so
// most of the wording is tested without opening a menu.
class PlanMapMenuTest : public PlannerTest {
  protected:
    // A map record over a file that exists (or not); the answers about it are set beforehand,
    // as the app state remembers them, so no file is read.
    kit::PlanningMap menuMap(const std::string& name, bool present,
                             std::optional<kit::PlanningMaps::Unusable> why = std::nullopt) {
        kit::PlanningMap map;
        map.id = Uuid::random();
        map.name = name;
        map.path = (kit::AppFolders::home() / "maps" / (name + ".img")).string();
        if (present) {
            fs::create_directories(fs::path(map.path).parent_path());
            // The content is no real map, which does not matter while the answers below are
            // already known.
            std::ofstream(map.path) << "img";
        }
        model.planner().edit([&](PlanState& s) {
            s.planMaps.push_back(map);
            // An entry holding no value says the map can be used; it is an answer, unlike having
            // no entry for the path.
            s.unusableMaps[map.path] = why;
            s.presentMaps[map.path] = present;
        });
        return map;
    }
    static std::vector<std::pair<Kind, QString>> shown(
        const std::vector<PlanMapMenu::Item>& items) {
        // Leaves out `enabled`, which the tests check by index on the items themselves.
        std::vector<std::pair<Kind, QString>> lines;
        for (const auto& item : items) lines.emplace_back(item.kind, item.text);
        return lines;
    }
};

TEST_F(PlanMapMenuTest, WithOnlyTheMapInUseItOffersOnlyAFile) {
    const auto inUse = menuMap("Town", true);
    model.planner().setPlanMapID(inUse.id);
    const auto items = PlanMapMenu::items(model);
    // The map in use is not offered again, and with no other map known the heading goes too.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, Kind::separator);
    EXPECT_EQ(items[1].kind, Kind::chooseFile);
    EXPECT_EQ(items[1].text, "Choose a File\u2026");
}

TEST_F(PlanMapMenuTest, KnownMapsSayWhyTheyCannotBeChosen) {
    const auto inUse = menuMap("Town", true);
    model.planner().setPlanMapID(inUse.id);
    // One map for each case: usable, file missing, newer format, locked. They are expected in the
    // order they are added, with the reason in brackets after the name.
    menuMap("Good", true);
    menuMap("Gone", false);
    menuMap("Newer", true, kit::PlanningMaps::Unusable::newerFormat);
    menuMap("Locked", true, kit::PlanningMaps::Unusable::locked);
    const auto items = PlanMapMenu::items(model);
    const std::vector<std::pair<Kind, QString>> expected{
        {Kind::heading, "Maps the planner knows"},
        {Kind::known, "Good"},
        {Kind::known, "Gone (its file is missing)"},
        {Kind::known, "Newer (Garmin's NT format)"},
        {Kind::known, "Locked (the planner cannot read it)"},
        {Kind::separator, ""},
        {Kind::chooseFile, "Choose a File\u2026"},
    };
    EXPECT_EQ(shown(items), expected);
    EXPECT_TRUE(items[1].enabled);
    // Index 0 is the heading and 1 the usable map, so 2 to 4 are the maps that cannot be chosen.
    // They stay listed, greyed, to show why.
    for (std::size_t i = 2; i <= 4; ++i) EXPECT_FALSE(items[i].enabled) << i;
}

TEST_F(PlanMapMenuTest, ChoosingAKnownMapPlansOnIt) {
    const auto inUse = menuMap("Town", true);
    model.planner().setPlanMapID(inUse.id);
    const auto other = menuMap("Other & Co", true);
    PlanMapMenu face(model, "ANOTHER MAP\u2026", false);
    // Filled directly and never popped up, so the test does not wait in a menu's own loop.
    QMenu menu;
    face.fill(menu);
    QAction* choose = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == "Other && Co") choose = action;
    ASSERT_TRUE(choose) << "an & in a name is shown, not taken as a shortcut";
    // Runs the action as a click would; the planner must then hold the other map's id.
    choose->trigger();
    EXPECT_EQ(model.planner().state().planMapID, other.id);
}

TEST(PlanMapMenuNames, AnInstalledBundleIsNamedByItsFileWithBlanks) {
    struct Case {
        const char* path;
        QString name;
    } cases[] = {
        {"/home/u/.local/share/Garmin/Maps/DNW_Roamveld_8020.gmapi", "DNW Roamveld 8020"},
        {"/x/Topo_Active.gmap/", "Topo Active"},
        {"/x/Plain.gmapi", "Plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PlanMapMenu::installedName(c.path), c.name);
    }
}

}  // namespace
}  // namespace pathwright::app::test
