// SPDX-License-Identifier: GPL-3.0-or-later
// The maps.* commands through the C interface, on maps built by mkgmap and a temporary XDG home.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../call/call_outcome.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace peer = pathwright::bridge::testing;
using pathwright::testkit::readFile;
using pathwright::testkit::writeFile;

namespace {

// Takes real and mock maps through the library commands as a caller of the bridge would: JSON
// arguments go in as text, and an answer or an error text comes back. The fixture gives a test its
// own temporary home, so the library folder, the trash and the maps on disk can be checked
// afterwards. Tests that need a readable map build this small road grid with mkgmap first. Within
// a test the order of calls counts, since the map record one command answers with is the argument
// of the next.
std::string roadsOsm() {
    return pathwright::testkit::gridOsm(
        "A---B\n"
        "|   |\n"
        "C---D\n",
        {{"AB", {{"highway", "primary"}, {"name", "North"}}},
         {"CD", {{"highway", "residential"}, {"name", "South"}}},
         {"AC", {{"highway", "tertiary"}}}});
}

// The family name becomes the folder `Planner Family.gmap` that the tests copy from. The series
// name is what maps.add must report as the map's name, whatever the folder is called later.
const std::vector<std::string> kOptions = {
    "--gmapi", "--family-id=7010", "--series-name=Planner Roads", "--family-name=Planner Family"};

class PlanningCommands : public testing::Test {
  protected:
    // Arguments are taken by value because the library folder is written into them. A `folder`
    // passed by the caller would be overwritten.
    json call(const char* command, json arguments) {
        arguments["folder"] = folder_.string();
        return answerOf(peer::call(command, arguments.dump()));
    }
    // Keeps the raw outcome, so that a test can check that there is no answer and compare the
    // error text.
    peer::Outcome failing(const char* command, json arguments) {
        arguments["folder"] = folder_.string();
        return peer::call(command, arguments.dump());
    }

    // Must stay the first member: members are initialised in order of declaration, and both paths
    // below are built from it.
    pathwright::testkit::XdgHome home_;
    // The library: maps.json and the maps moved into the app lie here.
    const fs::path folder_ = home_ / "data/Pathwright/Maps";
    // Stands for a folder of the user's own outside the library, so maps added from here start
    // with `inAppFolder` false.
    const fs::path mine_ = home_ / "home/maps";
};

// Follows two maps through their life: a bundle, which is a folder, gets moved into the library,
// and a single .img tile stays where it is. The two must then be removed differently.
TEST_F(PlanningCommands, AddListMoveAndRemoveRealMaps) {
    PW_MKGMAP_MAP_OR_SKIP(built, roadsOsm(), kOptions);
    // The parent has to exist before the copy, which creates only the last folder of its target. A
    // .gmap is a folder with subfolders, hence the recursive option.
    fs::create_directories(mine_);
    fs::copy(built / "Planner Family.gmap", mine_ / "Roads.gmap", fs::copy_options::recursive);
    fs::copy_file(built / "63240001.img", mine_ / "63240001.img");

    EXPECT_EQ(call("maps.all", json::object()), json::array());
    const json bundle = call("maps.add", {{"path", (mine_ / "Roads.gmap").string()}});
    EXPECT_EQ(bundle["name"], "Planner Roads");
    EXPECT_EQ(bundle["path"], (mine_ / "Roads.gmap").string());
    // The size in the record has to agree with what maps.size answers for the same folder; for the
    // tile below it is checked against the file itself.
    EXPECT_EQ(bundle["bytes"], call("maps.size", {{"path", (mine_ / "Roads.gmap").string()}}));
    EXPECT_GT(bundle["bytes"].get<std::int64_t>(), 0);
    EXPECT_EQ(bundle["inAppFolder"], false);
    EXPECT_EQ(bundle["keepAnswered"], false);
    const json tile = call("maps.add", {{"path", (mine_ / "63240001.img").string()}});
    EXPECT_EQ(tile["name"], "63240001");
    EXPECT_EQ(tile["bytes"], fs::file_size(mine_ / "63240001.img"));
    // The same folder spelled with a detour through `..` is the same map: the whole record comes
    // back unchanged, and the list below still has two entries.
    EXPECT_EQ(call("maps.add", {{"path", (mine_ / "../maps/Roads.gmap").string()}}), bundle);

    // The list keeps the order in which the maps were added.
    EXPECT_EQ(call("maps.all", json::object()),
              (json{{{"map", bundle}, {"present", true}}, {{"map", tile}, {"present", true}}}));
    EXPECT_EQ(call("maps.present", {{"map", tile}}), true);

    // Moving also settles the question whether to keep the map in place, so `keepAnswered` turns
    // true together with `inAppFolder`.
    const json moved = call("maps.move", {{"map", bundle}});
    EXPECT_EQ(moved["path"], (folder_ / "Roads.gmap").string());
    EXPECT_EQ(moved["inAppFolder"], true);
    EXPECT_EQ(moved["keepAnswered"], true);
    EXPECT_FALSE(fs::exists(mine_ / "Roads.gmap"));
    // The moved map still opens as a road map.
    EXPECT_EQ(call("maps.add", {{"path", (folder_ / "Roads.gmap").string()}}), moved);
    // The old record still names the path the map was moved away from, where nothing is left.
    EXPECT_EQ(call("maps.present", {{"map", bundle}}), false);

    // Leaving is the other way to settle the question: the file stays put and only `keepAnswered`
    // changes.
    EXPECT_EQ(call("maps.leave", {{"map", tile}})["keepAnswered"], true);
    // The answer tells whether the map's files went too. A map outside the library is only struck
    // off the list (false), while one inside goes to the trash (true).
    EXPECT_EQ(call("maps.remove", {{"map", tile}}), false);
    EXPECT_TRUE(fs::exists(mine_ / "63240001.img"));
    EXPECT_EQ(call("maps.remove", {{"map", moved}}), true);
    EXPECT_FALSE(fs::exists(folder_ / "Roads.gmap"));
    // The trash of the XDG data home keeps the content under `files` and a matching record under
    // `info`; both have to be there.
    EXPECT_TRUE(fs::exists(home_ / "data/Trash/files/Roads.gmap/Info.xml"));
    EXPECT_TRUE(fs::exists(home_ / "data/Trash/info/Roads.gmap.trashinfo"));
    EXPECT_EQ(call("maps.all", json::object()), json::array());
    // After the last removal the list file stays, holding an empty array.
    EXPECT_EQ(readFile(folder_ / "maps.json"), "[]");
}

// The C callback has no state of its own, so the vector travels through the opaque pointer that
// withProgress hands over. It must outlive the call.
void recordStep(void* steps, double fraction) {
    static_cast<std::vector<double>*>(steps)->push_back(fraction);
}

// The call through pw_call_progress; no steps taken when `steps` is null.
peer::Outcome withProgress(const char* command, const json& arguments, std::vector<double>* steps) {
    char* error = nullptr;
    // The dumped text is a temporary that lives until the end of this statement, which is long
    // enough for the call but no longer.
    char* answer = pw_call_progress(command, arguments.dump().c_str(),
                                    steps != nullptr ? &recordStep : nullptr, steps, &error);
    return peer::take(answer, error);
}

// A zipped bundle added to the library, or inspected for a build, reports its unpacking through
// the entry with progress: fractions that rise to 1, then the answer. An entry of the download
// that no map reader reads is not unpacked.
TEST_F(PlanningCommands, AZippedBundleReportsItsUnpackingThroughTheProgressEntry) {
    PW_MKGMAP_MAP_OR_SKIP(built, roadsOsm(), kOptions);
    const fs::path zip = mine_ / "Planner.zip";
    fs::create_directories(mine_);
    // The bundle sits two folders deep in the archive. Beside it goes an entry of 256 KiB of
    // random bytes, which hardly compress, so the entry left out takes up real room in the zip.
    const auto made = pathwright::testkit::runPeer(
        "python3", {"-c", R"(
import os, sys, zipfile
folder, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            z.write(path, 'Planner.gmapi/Planner.gmap/' + os.path.relpath(path, folder))
    z.writestr('Planner.gmapi/Setup.exe', os.urandom(256 << 10))
)",
                    (built / "Planner Family.gmap").string(), zip.string()});
    ASSERT_TRUE(made.ok()) << made.output();

    struct Case {
        const char* command;
        json arguments;
        const char* key;  // of the answer that names the map
    };
    // withProgress adds no folder, so maps.add brings its own. The second case reads the same zip
    // again, which therefore has to survive the first.
    const Case cases[] = {
        {"maps.add", {{"folder", folder_.string()}, {"path", zip.string()}}, "name"},
        {"img.inspect", {{"path", zip.string()}}, "bundle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<double> steps;
        const json answer = answerOf(withProgress(c.command, c.arguments, &steps));
        ASSERT_TRUE(answer.contains(c.key)) << answer;
        ASSERT_FALSE(steps.empty());
        // Equal neighbours pass, but a step back does not. The first report must already be above
        // 0 and the last exactly 1.
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_GT(steps.front(), 0.0);
        EXPECT_EQ(steps.back(), 1.0);
    }
    EXPECT_TRUE(fs::exists(folder_ / "Planner.gmapi/Planner.gmap/Info.xml"));
    EXPECT_FALSE(fs::exists(folder_ / "Planner.gmapi/Setup.exe"));
    // One map, not two: inspecting the zip adds nothing to the library.
    EXPECT_EQ(call("maps.all", json::object()).size(), 1u);

    // Without a progress function, and for a command with nothing long to do, it is pw_call.
    EXPECT_EQ(answerOf(withProgress("maps.all", {{"folder", folder_.string()}}, nullptr)).size(),
              1u);
    std::vector<double> none;
    EXPECT_EQ(withProgress("maps.nothing", json::object(), &none).error.value_or(""),
              "no such call: maps.nothing");
    EXPECT_TRUE(none.empty());
}

// The refusal has to come before anything is saved, so not even an empty maps.json may appear.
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
    // One buffer serves two mock maps, so the order matters: City gets it while it is all zeros,
    // then byte 0x0D is set for Topo. Set earlier, the byte would end up in both.
    std::string header(32, '\0');
    writeFile(garmin / "City.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "City.gmap/P/00000001/00000001.GMP", header);
    header[0x0D] = '\x80';
    writeFile(garmin / "Topo.gmap/Info.xml", "<MapProduct/>");
    writeFile(garmin / "Topo.gmap/P/00000001/00000001.TRE", header);

    // The second folder does not exist and is passed over without an error. Of the four maps in
    // the first, only the readable bundle is listed.
    const json installed = answerOf(peer::call(
        "maps.installed", json{{"folders", {garmin.string(), (home_ / "none").string()}}}.dump()));
    EXPECT_EQ(installed, json::array({(garmin / "Roads.gmap").string()}));

    struct Case {
        fs::path path;
        json answer;
    };
    // Null means there is nothing to report against the path. That holds for readable maps and
    // also for a path with no file, so null does not prove that a map is there.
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
    // Complete except for `keepAnswered`, so that maps.move has exactly one field to complain
    // about.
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
        // Filled in only where the case has none, which keeps the bad folder of the first case.
        // This is also why the fixture's helpers are not used here: they would overwrite it.
        if (!arguments.contains("folder")) arguments["folder"] = folder_.string();
        const peer::Outcome outcome = peer::call(c.command, arguments.dump());
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.error.value_or(""), c.error);
    }
    // A path with nothing behind it has size 0 and is no error.
    EXPECT_EQ(answerOf(peer::call("maps.size", json{{"path", "/no/such/map"}}.dump())), 0);
}

}  // namespace
