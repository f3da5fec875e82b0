// The maps.* commands through the C interface, on maps built by mkgmap and a temporary XDG home.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../call/call_outcome.h"
#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace peer = pathwright::bridge::testing;
using pathwright::testkit::readFile;
using pathwright::testkit::writeFile;

namespace {

std::string roadsOsm() {
    return pathwright::testkit::gridOsm(
        "A---B\n"
        "|   |\n"
        "C---D\n",
        {{"AB", {{"highway", "primary"}, {"name", "North"}}},
         {"CD", {{"highway", "residential"}, {"name", "South"}}},
         {"AC", {{"highway", "tertiary"}}}});
}

const std::vector<std::string> kOptions = {
    "--gmapi", "--family-id=7010", "--series-name=Planner Roads", "--family-name=Planner Family"};

json answerOf(const peer::Outcome& outcome) {
    EXPECT_TRUE(outcome.answer) << outcome.error.value_or("");
    return outcome.answer ? json::parse(*outcome.answer) : json();
}

class PlanningCommands : public testing::Test {
  protected:
    json call(const char* command, json arguments) {
        arguments["folder"] = folder_.string();
        return answerOf(peer::call(command, arguments.dump()));
    }
    peer::Outcome failing(const char* command, json arguments) {
        arguments["folder"] = folder_.string();
        return peer::call(command, arguments.dump());
    }

    pathwright::testkit::XdgHome home_;
    const fs::path folder_ = home_ / "data/Pathwright/Maps";
    const fs::path mine_ = home_ / "home/maps";
};

TEST_F(PlanningCommands, AddListMoveAndRemoveRealMaps) {
    PW_MKGMAP_MAP_OR_SKIP(built, roadsOsm(), kOptions);
    fs::create_directories(mine_);
    fs::copy(built / "Planner Family.gmap", mine_ / "Roads.gmap", fs::copy_options::recursive);
    fs::copy_file(built / "63240001.img", mine_ / "63240001.img");

    EXPECT_EQ(call("maps.all", json::object()), json::array());
    const json bundle = call("maps.add", {{"path", (mine_ / "Roads.gmap").string()}});
    EXPECT_EQ(bundle["name"], "Planner Roads");
    EXPECT_EQ(bundle["path"], (mine_ / "Roads.gmap").string());
    EXPECT_EQ(bundle["bytes"], call("maps.size", {{"path", (mine_ / "Roads.gmap").string()}}));
    EXPECT_GT(bundle["bytes"].get<std::int64_t>(), 0);
    EXPECT_EQ(bundle["inAppFolder"], false);
    EXPECT_EQ(bundle["keepAnswered"], false);
    const json tile = call("maps.add", {{"path", (mine_ / "63240001.img").string()}});
    EXPECT_EQ(tile["name"], "63240001");
    EXPECT_EQ(tile["bytes"], fs::file_size(mine_ / "63240001.img"));
    EXPECT_EQ(call("maps.add", {{"path", (mine_ / "../maps/Roads.gmap").string()}}), bundle);

    EXPECT_EQ(call("maps.all", json::object()),
              (json{{{"map", bundle}, {"present", true}}, {{"map", tile}, {"present", true}}}));
    EXPECT_EQ(call("maps.present", {{"map", tile}}), true);

    const json moved = call("maps.move", {{"map", bundle}});
    EXPECT_EQ(moved["path"], (folder_ / "Roads.gmap").string());
    EXPECT_EQ(moved["inAppFolder"], true);
    EXPECT_EQ(moved["keepAnswered"], true);
    EXPECT_FALSE(fs::exists(mine_ / "Roads.gmap"));
    // The moved map still opens as a road map.
    EXPECT_EQ(call("maps.add", {{"path", (folder_ / "Roads.gmap").string()}}), moved);
    EXPECT_EQ(call("maps.present", {{"map", bundle}}), false);

    EXPECT_EQ(call("maps.leave", {{"map", tile}})["keepAnswered"], true);
    EXPECT_EQ(call("maps.remove", {{"map", tile}}), false);
    EXPECT_TRUE(fs::exists(mine_ / "63240001.img"));
    EXPECT_EQ(call("maps.remove", {{"map", moved}}), true);
    EXPECT_FALSE(fs::exists(folder_ / "Roads.gmap"));
    EXPECT_TRUE(fs::exists(home_ / "data/Trash/files/Roads.gmap/Info.xml"));
    EXPECT_TRUE(fs::exists(home_ / "data/Trash/info/Roads.gmap.trashinfo"));
    EXPECT_EQ(call("maps.all", json::object()), json::array());
    EXPECT_EQ(readFile(folder_ / "maps.json"), "[]");
}

TEST_F(PlanningCommands, AFileThatIsNoMapIsRefusedWithTheReadersText) {
    writeFile(mine_ / "notes.txt", "not a map");
    const peer::Outcome outcome = failing("maps.add", {{"path", (mine_ / "notes.txt").string()}});
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(
        outcome.error.value_or(""),
        (mine_ / "notes.txt").string() + ": not a Garmin map (neither a map folder nor an .img)");
    EXPECT_FALSE(fs::exists(folder_ / "maps.json"));
}

TEST_F(PlanningCommands, InstalledAndUnusableTellNtAndLockedMapsApart) {
    PW_MKGMAP_MAP_OR_SKIP(built, roadsOsm(), kOptions);
    const fs::path garmin = home_ / "data/Garmin/Maps";
    fs::create_directories(garmin);
    fs::copy(built / "Planner Family.gmap", garmin / "Roads.gmap", fs::copy_options::recursive);
    fs::copy_file(built / "63240001.img", garmin / "63240001.img");
    std::string header(32, '\0');
    writeFile(garmin / "City.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "City.gmap/P/00000001/00000001.GMP", header);
    header[0x0D] = '\x80';
    writeFile(garmin / "Topo.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "Topo.gmap/P/00000001/00000001.TRE", header);

    const json installed = answerOf(peer::call(
        "maps.installed", json{{"folders", {garmin.string(), (home_ / "none").string()}}}.dump()));
    EXPECT_EQ(installed, json::array({(garmin / "Roads.gmap").string()}));

    struct Case {
        fs::path path;
        json answer;
    };
    const Case cases[] = {
        {garmin / "Roads.gmap", nullptr},
        {garmin / "63240001.img", nullptr},
        {garmin / "City.gmap", {{"locked", false}, {"nt", true}}},
        {garmin / "Topo.gmap", {{"locked", true}, {"nt", false}}},
        {home_ / "missing.img", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(answerOf(peer::call("maps.unusable", json{{"path", c.path.string()}}.dump())),
                  c.answer);
    }
}

TEST_F(PlanningCommands, BadArgumentsFailWithTheirKey) {
    struct Case {
        const char* command;
        json arguments;
        const char* error;
    };
    const json map = {
        {"id", "A"}, {"name", "n"}, {"path", "/p"}, {"bytes", 1}, {"inAppFolder", false}};
    const Case cases[] = {
        {"maps.all", {{"folder", 3}}, "folder: invalid type: integer `3`, expected a string"},
        {"maps.add", json::object(), "path: invalid type: null, expected a string"},
        {"maps.move", {{"map", map}}, "map: missing field `keepAnswered`"},
        {"maps.remove", json::object(), "map: invalid type: null, expected struct PlanningMap"},
        {"maps.installed",
         {{"folders", "/x"}},
         "folders: invalid type: string \"/x\", expected a sequence"},
        {"maps.size", json::object(), "path: invalid type: null, expected a string"},
        {"maps.unusable", json::object(), "path: invalid type: null, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        json arguments = c.arguments;
        if (!arguments.contains("folder")) arguments["folder"] = folder_.string();
        const peer::Outcome outcome = peer::call(c.command, arguments.dump());
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.error.value_or(""), c.error);
    }
    EXPECT_EQ(answerOf(peer::call("maps.size", json{{"path", "/no/such/map"}}.dump())), 0);
}

}  // namespace
