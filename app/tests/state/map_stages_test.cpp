// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QObject>
#include <fstream>
#include <iterator>

#include "app_harness.h"
#include "state/send_list.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"
#include "testkit/unit_builders.h"
#include "testkit/zip_writer.h"

namespace pathwright::app::test {
namespace {

// Opens zip archives, map bundles and plain IMG files through the send list and checks what is
// staged, said and left on disk. Opening only starts a job, so the tests look at the busy text or
// the queue first, then settle and look at the result. MapWorld gives each test its own model and
// folder, and notes the busy texts as they change. Unpacked maps lie in scratch folders, which
// must go when their stage goes.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path gridImg() { return fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img"; }

struct MapWorld {
    AppHarness world;
    testkit::TempFolder files{"pw-maps"};
    std::vector<std::string> busy;  // every busy text, in order
    AppModel& model() {
        AppModel& m = world.model(false);
        // Tests may call model() repeatedly; a second connection would record each busy text
        // twice.
        if (!watching) {
            watching = true;
            // The end of the work has no text and is noted as "-", so the order of the list shows
            // when the model became idle.
            QObject::connect(&m, &AppModel::workingChanged,
                             [this, &m] { busy.push_back(m.working().value_or("-")); });
        }
        return m;
    }
    fs::path copyOfGrid(const std::string& name) {
        fs::copy_file(gridImg(), files / name, fs::copy_options::overwrite_existing);
        return files / name;
    }
    std::vector<fs::path> scratchFolders() {
        std::vector<fs::path> found;
        const fs::path root = world.backups().parent_path() / "scratch";
        // Iterating over a folder that does not exist would throw, and before the first unpacking
        // there may be none.
        if (fs::exists(root))
            for (const auto& e : fs::directory_iterator(root)) found.push_back(e.path());
        return found;
    }
    bool watching = false;
};

TEST(MapStagesZip, TheFirstVectorImgIsStagedOrTheRightSentenceShown) {
    const std::string grid = bytesOf(gridImg());
    const std::string gpxText = gpxDocument("Test", {});
    const struct {
        std::string what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string staged;  // the staged file name, or empty
        // Only the start of the sentence is compared. For the IMG that is no map this is empty, so
        // that case asks just for an error that begins with "Z.zip: ".
        std::string notice;  // the error notice after "Z.zip: ", when none is staged
    } cases[] = {
        {"a name unzip would take as a pattern",
         {{"deep/er/map[1].img", grid}, {"map1.img", grid}},
         "map[1].img",
         ""},
        {"an asterisk", {{"x/*.img", grid}}, "*.img", ""},
        {"resource forks skipped",
         {{"__MACOSX/maps/._a.img", "junk"}, {"maps/", ""}, {"maps/a.img", grid}},
         "a.img",
         ""},
        {"a picture map beside an IMG", {{"sheet.jnx", "x"}, {"b.img", grid}}, "b.img", ""},
        {"a picture map only",
         {{"sheet.jnx", "x"}},
         "",
         "sheet.jnx is a picture map (scanned sheets or photos"},
        {"GPX only", {{"a.gpx", gpxText}}, "", "There is no .img map file inside Z.zip."},
        {"an IMG that is no map", {{"fake.img", std::string(2048, 'x')}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapWorld w;
        AppModel& model = w.model();
        testkit::writeZip(w.files / "Z.zip", c.entries);
        model.sendList().open({w.files / "Z.zip"});
        // Set by the time open returns, before any of the work has been settled.
        EXPECT_EQ(model.working(), "Unpacking the map");
        w.world.settle();
        EXPECT_EQ(model.working(), std::nullopt);
        if (!c.staged.empty()) {
            ASSERT_EQ(model.sendList().mapStages().size(), 1u);
            const auto& stage = model.sendList().mapStages()[0];
            EXPECT_EQ(stage.image.fileName, c.staged);
            EXPECT_EQ(stage.source, "Z.zip");
            ASSERT_TRUE(stage.scratch);
            // The staged file lies directly in the scratch folder: deep/er/map[1].img becomes
            // map[1].img there, without the folders of the archive.
            EXPECT_EQ(stage.url, *stage.scratch / c.staged);
            // Comparing all bytes shows that the right entry was taken, since a name such as
            // map[1].img used as a pattern would match map1.img instead.
            EXPECT_EQ(bytesOf(stage.url), grid);
            EXPECT_EQ(model.tab(), Tab::toSend);
            // Removing the stage has to delete its scratch folder, which the check after both
            // branches relies on.
            model.sendList().removeMapStage(stage.id);
        } else {
            EXPECT_TRUE(model.sendList().mapStages().empty());
            ASSERT_TRUE(model.notice());
            EXPECT_TRUE(model.notice()->isError);
            EXPECT_TRUE(model.notice()->text.starts_with("Z.zip: " + c.notice))
                << model.notice()->text;
        }
        // Holds for the refused archives too: a failed unpacking leaves no folder behind.
        EXPECT_TRUE(w.scratchFolders().empty());
    }
}

TEST(MapStagesZip, AnEntryBiggerThanTheFreeSpaceIsNotUnpacked) {
    MapWorld w;
    AppModel& model = w.model();
    const std::string grid = bytesOf(gridImg());
    testkit::writeZip(w.files / "Z.zip", {{"a.img", grid}});
    // Exactly the entry and the 64 MiB margin: not enough, the margin must stay free.
    model.sendList().setFreeSpace([&](const fs::path&) { return grid.size() + 64 * 1024 * 1024; });
    model.sendList().open({w.files / "Z.zip"});
    w.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->text.starts_with(
        "Z.zip: Not enough free space on this computer to unpack the map ("))
        << model.notice()->text;
    EXPECT_TRUE(model.sendList().mapStages().empty());
    EXPECT_TRUE(w.scratchFolders().empty());
    // One byte more is enough. For an entry of 1,000 bytes, 67,109,864 free bytes are refused and
    // 67,109,865 accepted.
    model.sendList().setFreeSpace(
        [&](const fs::path&) { return grid.size() + 64 * 1024 * 1024 + 1; });
    // The same archive again in the same model, so the earlier refusal must not have left anything
    // that blocks a second try.
    model.sendList().open({w.files / "Z.zip"});
    w.world.settle();
    EXPECT_EQ(model.sendList().mapStages().size(), 1u);
}

TEST(MapStagesZip, AnMkgmapImageComesOutAsUnzipGivesIt) {
    PW_NEED_PEER("unzip");
    PW_MKGMAP_MAP_OR_SKIP(map, testkit::gridOsm("A-B", {{"AB", {{"highway", "residential"}}}}),
                          {"--gmapsupp"});
    MapWorld w;
    AppModel& model = w.model();
    testkit::writeZipOfFile(w.files / "Map.zip", "OSM/gmapsupp.img", map / "gmapsupp.img");
    model.sendList().open({w.files / "Map.zip"});
    w.world.settle();
    ASSERT_EQ(model.sendList().mapStages().size(), 1u)
        << (model.notice() ? model.notice()->text : "");
    // With -p unzip writes the entry to its standard output and nothing else, so the output can be
    // compared byte for byte with the staged file.
    const auto unzipped =
        testkit::runPeer("unzip", {"-p", (w.files / "Map.zip").string(), "OSM/gmapsupp.img"});
    ASSERT_TRUE(unzipped.ok());
    EXPECT_EQ(bytesOf(model.sendList().mapStages()[0].url), unzipped.out);
    // The folder OSM inside the archive plays no part in the name the map is sent under.
    EXPECT_EQ(model.sendList().mapStages()[0].sendName(), "gmapsupp.img");
}

TEST(MapStagesPack, ABundleIsPackedWithItsBusyTextsInOrder) {
    const auto town = testkit::town::townMap();
    if (!town) GTEST_SKIP() << "mkgmap or java is not installed";
    MapWorld w;
    AppModel& model = w.model();
    const fs::path bundle = *town / "OSM map.gmap";
    ASSERT_TRUE(fs::is_directory(bundle));
    model.sendList().open({bundle});
    EXPECT_EQ(model.working(), "Reading the map bundle");
    // Emptying while it packs: the packed map still arrives.
    model.sendList().clearOutbox();
    w.world.settle();
    ASSERT_EQ(model.sendList().mapStages().size(), 1u)
        << (model.notice() ? model.notice()->text : "");
    const auto& stage = model.sendList().mapStages()[0];
    EXPECT_GT(stage.tiles, 0);
    EXPECT_EQ(stage.source, "OSM map.gmap");
    ASSERT_TRUE(stage.scratch);
    EXPECT_TRUE(fs::exists(stage.url));
    // With fewer texts the loop below would have nothing to check and the test would pass without
    // any packing step.
    ASSERT_GE(w.busy.size(), 3u);  // reading, at least one packing step, done
    EXPECT_EQ(w.busy.front(), "Reading the map bundle");
    EXPECT_EQ(w.busy.back(), "-");
    // Leaves out the first and the last text, which are checked above: of four texts it looks at
    // numbers 1 and 2, counted from 0.
    for (std::size_t i = 1; i + 1 < w.busy.size(); ++i)
        EXPECT_TRUE(w.busy[i].starts_with("Packing the map \u00b7 ")) << w.busy[i];
    model.sendList().removeScratch();
    EXPECT_FALSE(fs::exists(*stage.scratch));
    // Removing the scratch files must never touch the bundle that was opened.
    EXPECT_TRUE(fs::exists(bundle));
}

TEST(MapStagesQueue, MapsWaitTheirTurnOnceEach) {
    MapWorld w;
    AppModel& model = w.model();
    const auto a = w.copyOfGrid("a.img");
    const auto b = w.copyOfGrid("b.img");
    // The first map starts at once and b.img has to wait. It is given twice but must be queued and
    // staged once.
    model.sendList().open({a, b, b});
    EXPECT_EQ(model.working(), "Unpacking the map");
    // GPX does not wait for the map job.
    std::ofstream(w.files / "Walk.gpx") << gpxDocument("Test", {testkit::gpx::route("Walk", 3)});
    model.sendList().open({w.files / "Walk.gpx"});
    // The walk is already being opened while the map job still runs, and it does not show up in
    // the map queue.
    EXPECT_EQ(model.sendList().filesOpening(), 1u);
    EXPECT_EQ(model.sendList().queuedMaps(), std::vector<fs::path>{b});
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "b.img is next, once unpacking the map is done.");
    w.world.settle();
    EXPECT_EQ(model.sendList().stages().size(), 1u);
    ASSERT_EQ(model.sendList().mapStages().size(), 2u);
    // The maps arrive in the order they were given, although the second only started after the
    // first was done.
    EXPECT_EQ(model.sendList().mapStages()[0].image.fileName, "a.img");
    EXPECT_EQ(model.sendList().mapStages()[1].image.fileName, "b.img");
    EXPECT_FALSE(model.sendList().mapStages()[0].scratch);  // a plain IMG is sent from where it is
    EXPECT_TRUE(model.sendList().queuedMaps().empty());
    EXPECT_EQ(model.working(), std::nullopt);
}

TEST(MapStagesQueue, ABackupCopyReplacesTheStageOfTheSameMap) {
    MapWorld w;
    AppModel& model = w.model();
    testkit::writeZip(w.files / "Z.zip", {{"gmapsupp.img", bytesOf(gridImg())}});
    model.sendList().open({w.files / "Z.zip"});
    w.world.settle();
    ASSERT_EQ(model.sendList().mapStages().size(), 1u);
    // A copy of the path, since the stage that holds it is replaced in the loop.
    const auto firstScratch = *model.sendList().mapStages()[0].scratch;
    // Both names come down to the same map once the time stamp, and in the second case the number
    // after it, is left out. Capitals do not matter for this: GMAPSUPP.img replaces gmapsupp.img.
    for (const char* copy : {"20260101-101010 gmapsupp.img", "20260101-101010 2 GMAPSUPP.img"}) {
        model.sendList().open({w.copyOfGrid(copy)});
        w.world.settle();
        ASSERT_EQ(model.sendList().mapStages().size(), 1u) << copy;
        // The stage keeps the full name of the file on disk; only sendName drops the prefix.
        EXPECT_EQ(model.sendList().mapStages()[0].image.fileName, copy);
    }
    EXPECT_EQ(model.sendList().mapStages()[0].sendName(), "GMAPSUPP.img");
    // Replacing a stage has to clean up like removing it does, or the unpacked archive would stay
    // on the disk.
    EXPECT_FALSE(fs::exists(firstScratch));
}

TEST(MapStagesProgress, StepsApplyOnlyWhileTheirJobRunsAndAreThinned) {
    MapWorld w;
    AppModel& model = w.model();
    model.sendList().open({w.copyOfGrid("a.img")});
    ASSERT_TRUE(model.sendList().currentJob());
    // Copied while the job runs, because it is needed again after the end, when there is no
    // current job.
    const auto job = *model.sendList().currentJob();
    // Percentages are cut, not rounded: 0.999 shows as 99%, so 100% does not appear before the
    // work is complete.
    model.sendList().reportProgress(job, "Packing the map", 0.999);
    EXPECT_EQ(model.working(), "Packing the map \u00b7 99%");
    // Within a tenth of a second the newest step waits; then it shows.
    model.sendList().reportProgress(job, "Packing the map", 0.2);
    // Takes the place of the waiting 0.2, which is never shown: after 100 ms the text goes from
    // 99% straight to 50%.
    model.sendList().reportProgress(job, "Packing the map", 0.5);
    EXPECT_EQ(model.working(), "Packing the map \u00b7 99%");
    w.world.timers().advance(std::chrono::milliseconds(100));
    EXPECT_EQ(model.working(), "Packing the map \u00b7 50%");
    model.sendList().reportProgress(job + 1, "Packing the map", 0.7);  // not this job
    EXPECT_EQ(model.working(), "Packing the map \u00b7 50%");
    w.world.settle();
    EXPECT_EQ(model.working(), std::nullopt);
    // A step that arrives after its job ended must not leave the model busy for good.
    w.world.timers().advance(std::chrono::seconds(1));
    model.sendList().reportProgress(job, "Packing the map", 0.8);
    w.world.timers().advance(std::chrono::seconds(1));
    EXPECT_EQ(model.working(), std::nullopt);
}

}  // namespace
}  // namespace pathwright::app::test
