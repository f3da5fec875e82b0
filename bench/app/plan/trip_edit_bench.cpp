// SPDX-License-Identifier: GPL-3.0-or-later
// One edit of a 10-day, 60-stop trip with 100,000 leg points as the kit sends it to the core:
// the four calls of the old edit path against the one call that settles it, the save the app now
// writes off the main thread, and the open day from a warm day memo, all days copied or one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "support/uuid.h"
#include "ten_day_trip.h"
#include "trip/day_cache.h"
#include "trip/trip_edit.h"
#include "trip/trip_store.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright;
using kit::Trip;

const Trip& bigTrip() {
    static const Trip trip = benchplan::tenDayTrip(60, 100000);
    return trip;
}

std::size_t movedStop(std::int64_t round) { return 1 + static_cast<std::size_t>(round % 57); }

struct Folder {
    fs::path path =
        fs::temp_directory_path() / ("pw-bench-trip-edit-" + kit::Uuid::random().text());
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The old path's kit calls: drop stale legs, the days, save, the missing legs.
void fourCallsOfTheOldPath(benchmark::State& state) {
    Folder folder;
    const kit::TripStore store(folder.path / "Trips");
    std::int64_t round = 0;
    for (auto _ : state) {
        Trip changed = bigTrip();
        const std::size_t k = movedStop(round++);
        std::swap(changed.stops[k], changed.stops[k + 1]);
        changed.touch();
        changed.dropStaleLegs();
        benchmark::DoNotOptimize(changed.days());
        (void)store.save(changed);
        benchmark::DoNotOptimize(changed.missingLegs());
    }
}
BENCHMARK(fourCallsOfTheOldPath)->Unit(benchmark::kMillisecond)->Iterations(20);

// The one call, the days of the trip before known, as the views have asked for them.
void oneEditCall(benchmark::State& state) {
    (void)bigTrip().sharedDays();
    std::int64_t round = 0;
    for (auto _ : state) {
        Trip changed = bigTrip();
        const std::size_t k = movedStop(round++);
        std::swap(changed.stops[k], changed.stops[k + 1]);
        changed.touch();
        benchmark::DoNotOptimize(kit::TripEdit::settle(bigTrip(), changed));
    }
}
BENCHMARK(oneEditCall)->Unit(benchmark::kMillisecond)->Iterations(20);

// The write the app hands to its writer thread: print, write, sync, rename.
void saveOffTheMainThread(benchmark::State& state) {
    Folder folder;
    const kit::TripStore store(folder.path / "Trips");
    for (auto _ : state) benchmark::DoNotOptimize(store.save(bigTrip()));
}
BENCHMARK(saveOffTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(20);

// The open day from a warm memo: the memo's list shared and one day copied (openDay now),
// against every day copied out of the memo.
void openDayFromTheSharedDays(benchmark::State& state) {
    (void)bigTrip().sharedDays();
    for (auto _ : state) {
        const auto days = bigTrip().sharedDays();
        kit::TripDay day = (*days)[3];
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(openDayFromTheSharedDays)->Unit(benchmark::kMicrosecond);

void everyDayCopied(benchmark::State& state) {
    (void)bigTrip().sharedDays();
    for (auto _ : state) benchmark::DoNotOptimize(bigTrip().days());
}
BENCHMARK(everyDayCopied)->Unit(benchmark::kMicrosecond);

void memoKeyAlone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kit::DayCache::key(bigTrip()));
}
BENCHMARK(memoKeyAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
