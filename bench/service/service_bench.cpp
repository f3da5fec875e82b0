// SPDX-License-Identifier: GPL-3.0-or-later
// A drive unit of 200 GPX files of about 100 KB (routes, tracks and waypoints) and an archive of
// 2,000 recordings, of which 1,900 are known. What --device does: open the session, read the
// snapshot without the archive, and count the routes, tracks and stops of every file, against a
// plain read(2) of the 200 files it reads. The same listing with the archive, as the GPS panel
// reads a unit, against a plain read(2) of the 300 files that snapshot reads, a plain look at the
// 2,200 entries of the folders it lists, and counting from each file's whole records, in the
// same run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../gpx/gpx_sample.h"
#include "device/drive_pairing.h"
#include "drive/drive_session.h"
#include "gpx/gpx_reader.h"
#include "service/device_snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::kit;

// A unit's route file: a track of `points` points, a route and a few waypoints.
std::string routeFile(int points, int number) {
    std::string text = pathwright::bench::sampleGpx(points);
    std::string extra;
    for (int w = 0; w < 5; ++w)
        extra += "<wpt lat=\"47." + std::to_string(w) + "\" lon=\"8.5\"><name>Stop " +
                 std::to_string(w) + "</name></wpt>\n";
    extra += "<rte><name>Route " + std::to_string(number) + "</name>";
    for (int p = 0; p < 50; ++p)
        extra += "<rtept lat=\"47." + std::to_string(p) + "\" lon=\"8." + std::to_string(p) +
                 "\"><name>Via " + std::to_string(p) + "</name></rtept>";
    extra += "</rte>\n";
    text.insert(text.find(" <trk>"), extra);
    return text;
}

struct Fixture {
    fs::path root;
    fs::path scratch;
    std::set<std::string> known;
    std::vector<fs::path> read;

    Fixture() {
        root =
            fs::temp_directory_path() / ("pathwright-bench-service-" + std::to_string(::getpid()));
        scratch = root / "scratch";
        const fs::path unit = root / "unit";
        fs::create_directories(unit / "Garmin/GPX/Archive");
        fs::create_directories(scratch);
        std::ofstream(unit / "Garmin/GarminDevice.xml") << "<Device/>";
        for (int i = 0; i < 200; ++i) {
            const fs::path file = unit / "Garmin/GPX" / ("Route " + std::to_string(i) + ".gpx");
            std::ofstream(file, std::ios::binary) << routeFile(850, i);
            read.push_back(file);
        }
        const std::string track = pathwright::bench::sampleGpx(20);
        for (int i = 0; i < 2000; ++i) {
            const std::string name = std::to_string(i) + ".gpx";
            const fs::path file = unit / "Garmin/GPX/Archive" / name;
            std::ofstream(file, std::ios::binary) << track;
            if (i < 1900)
                known.insert(SnapshotReader::archiveKey(name, track.size()));
            else
                read.push_back(file);
        }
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

std::optional<DeviceSnapshot> snapshot(benchmark::State& state, bool withArchive = true) {
    auto& f = fixture();
    TopicLog log(DeviceLog::silent());
    auto session = DriveSession::open(unitVolume(), {}, DeviceLog::silent());
    SnapshotReader reader(log, f.scratch, {});
    auto read = reader.read(**session, withArchive ? std::optional(f.known) : std::nullopt);
    if (!read || read->files.size() != 200 || read->archive.size() != (withArchive ? 100 : 0)) {
        state.SkipWithError("the snapshot did not read what it should");
        return std::nullopt;
    }
    return std::move(*read);
}

void snapshotOfADriveUnit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(snapshot(state));
}
BENCHMARK(snapshotOfADriveUnit)->Unit(benchmark::kMillisecond);

// The snapshot --device reads, without the archive: what --device adds the counts to.
void snapshotWithoutTheArchive(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(snapshot(state, false));
}
BENCHMARK(snapshotWithoutTheArchive)->Unit(benchmark::kMillisecond);

// The routes, tracks and stops of every file, counted as --device counts them.
std::size_t countedItems(const DeviceSnapshot& unit) {
    std::vector<std::span<const std::uint8_t>> data;
    for (const auto& file : unit.files) data.emplace_back(file.data);
    std::size_t items = 0;
    for (const auto& counts : GPXReader::countsOfEach(data))
        if (counts) items += counts->routes + counts->tracks + counts->waypoints;
    return items;
}

// Each file read once with read(2) into one buffer.
void plainRead(benchmark::State& state, std::span<const fs::path> files) {
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const fs::path& file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("a file could not be opened");
                break;
            }
            for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
                total += static_cast<std::size_t>(got);
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
}

// The snapshot and the counts --device prints for each file.
void listing(benchmark::State& state, bool withArchive) {
    for (auto _ : state) {
        const auto unit = snapshot(state, withArchive);
        if (!unit) break;
        const std::size_t items = countedItems(*unit);
        if (items != 200 * 7) state.SkipWithError("the counts are not those of the files");
        benchmark::DoNotOptimize(items);
    }
}

// What --device does: the snapshot without the archive, and the counts.
void deviceCommand(benchmark::State& state) { listing(state, false); }
BENCHMARK(deviceCommand)->Unit(benchmark::kMillisecond);

// The files --device reads, each read once with read(2) into one buffer.
void plainReadOfTheCommandsFiles(benchmark::State& state) {
    plainRead(state, std::span(fixture().read).first(200));
}
BENCHMARK(plainReadOfTheCommandsFiles)->Unit(benchmark::kMillisecond);

// The snapshot with the archive, as the GPS panel reads a unit, and the counts.
void deviceListing(benchmark::State& state) { listing(state, true); }
BENCHMARK(deviceListing)->Unit(benchmark::kMillisecond);

// The counts alone, of a snapshot read once: what the listing adds to the snapshot.
void countsOfTheFiles(benchmark::State& state) {
    const auto unit = snapshot(state);
    if (!unit) return;
    for (auto _ : state) {
        const std::size_t items = countedItems(*unit);
        if (items != 200 * 7) state.SkipWithError("the counts are not those of the files");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(countsOfTheFiles)->Unit(benchmark::kMillisecond);

// The same listing with each file's counts taken from its whole records, as the counts were
// taken before they had a scan of their own.
void deviceListingFromRecords(benchmark::State& state) {
    for (auto _ : state) {
        const auto unit = snapshot(state);
        if (!unit) break;
        std::size_t items = 0;
        for (const auto& file : unit->files) {
            const auto read = GPXReader::read(file.data);
            if (read) items += read->routes.size() + read->tracks.size() + read->waypoints.size();
        }
        if (items != 200 * 7) state.SkipWithError("the counts are not those of the files");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(deviceListingFromRecords)->Unit(benchmark::kMillisecond);

// Each of the files the snapshot with the archive reads, read once with read(2) into one buffer.
void plainReadOfTheSameFiles(benchmark::State& state) { plainRead(state, fixture().read); }
BENCHMARK(plainReadOfTheSameFiles)->Unit(benchmark::kMillisecond);

// Each entry of the two folders the snapshot lists looked at once with fstatat(2) in its open
// folder: what the listing cannot do without, since an archive recording's key takes its size.
void plainLookAtTheSameFolders(benchmark::State& state) {
    const fs::path gpx = fixture().root / "unit/Garmin/GPX";
    for (auto _ : state) {
        std::size_t files = 0;
        for (const fs::path& folder : {gpx, gpx / "Archive"}) {
            DIR* listing = ::opendir(folder.c_str());
            if (listing == nullptr) {
                state.SkipWithError("a folder could not be listed");
                break;
            }
            while (const dirent* entry = ::readdir(listing)) {
                struct stat info {};
                if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode))
                    ++files;
            }
            ::closedir(listing);
        }
        if (files != 2200) state.SkipWithError("the folders do not hold the unit's files");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(plainLookAtTheSameFolders)->Unit(benchmark::kMillisecond);

}  // namespace

// The unit is made before the first case, so a profile of one case shows only its own work.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
