// The snapshot of a drive unit of 200 GPX files of 100 KB and an archive of 2,000 recordings, of
// which 1,900 are known, against `cat` reading the same 300 files the snapshot has to read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "device/drive_pairing.h"
#include "drive/drive_session.h"
#include "service/device_snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::kit;

struct Fixture {
    fs::path root;
    fs::path scratch;
    std::set<std::string> known;
    std::string catCommand;

    Fixture() {
        root =
            fs::temp_directory_path() / ("pathwright-bench-service-" + std::to_string(::getpid()));
        scratch = root / "scratch";
        const fs::path unit = root / "unit";
        fs::create_directories(unit / "Garmin/GPX/Archive");
        fs::create_directories(scratch);
        std::ofstream(unit / "Garmin/GarminDevice.xml") << "<Device/>";
        const std::string body(100 * 1024, 'x');
        std::string files;
        for (int i = 0; i < 200; ++i) {
            const fs::path file = unit / "Garmin/GPX" / ("Route " + std::to_string(i) + ".gpx");
            std::ofstream(file, std::ios::binary) << body;
            files += " '" + file.string() + "'";
        }
        for (int i = 0; i < 2000; ++i) {
            const std::string name = std::to_string(i) + ".gpx";
            const std::string track = "<gpx>track " + std::to_string(i) + "</gpx>";
            std::ofstream(unit / "Garmin/GPX/Archive" / name, std::ios::binary) << track;
            if (i < 1900)
                known.insert(SnapshotReader::archiveKey(name, track.size()));
            else
                files += " '" + (unit / "Garmin/GPX/Archive" / name).string() + "'";
        }
        catCommand = "cat" + files + " > /dev/null";
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

DriveVolume unitVolume() {
    DriveVolume volume;
    volume.url = fixture().root / "unit";
    volume.name = "unit";
    volume.key = "bench";
    volume.hasDeviceXML = true;
    volume.info = GarminDeviceInfo{"eTrex 32x", "006-B1234-00", "730", "3981234567"};
    return volume;
}

void snapshotOfADriveUnit(benchmark::State& state) {
    auto& f = fixture();
    TopicLog log(DeviceLog::silent());
    for (auto _ : state) {
        auto session = DriveSession::open(unitVolume(), {}, DeviceLog::silent());
        SnapshotReader reader(log, f.scratch, {});
        auto snapshot = reader.read(**session, f.known);
        if (!snapshot || snapshot->files.size() != 200 || snapshot->archive.size() != 100)
            state.SkipWithError("the snapshot did not read what it should");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(snapshotOfADriveUnit)->Unit(benchmark::kMillisecond);

void catOfTheSameFiles(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        if (std::system(f.catCommand.c_str()) != 0) state.SkipWithError("cat failed");
    }
}
BENCHMARK(catOfTheSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
