// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/line_store.h"

#include <fmt/format.h>

#include "log/app_log.h"
#include "route/route_builder.h"
#include "support/app_folders.h"
#include "support/settings.h"

namespace pathwright::kit {

namespace {

namespace fs = std::filesystem;

// Guards the cache, the moved flag and the override; never held while the core is called.
std::mutex& lock() {
    static std::mutex held;
    return held;
}

struct State {
    std::optional<fs::path> directoryOverride;
    std::map<std::string, Track> tracks;
    // Counts the drops, so a read that raced with a remember is not cached over the new line.
    std::uint64_t drops = 0;
    bool moved = false;
};

State& state() {
    static State held;
    return held;
}

constexpr const char* kFixCountsKey = "fixCounts";

// The settings' fix counts when they are a map of names to whole numbers.
std::optional<std::map<std::string, std::int64_t>> settingsCounts() {
    const auto raw = Settings::shared().raw(kFixCountsKey);
    if (!raw || !raw->is_object()) return std::nullopt;
    std::map<std::string, std::int64_t> counts;
    for (const auto& [name, count] : raw->items()) {
        if (!count.is_number_integer()) return std::nullopt;
        if (count.is_number_unsigned() && count.get<std::uint64_t>() > INT64_MAX)
            return std::nullopt;
        counts.emplace(name, count.get<std::int64_t>());
    }
    return counts;
}

}  // namespace

void LineStore::setDirectoryOverride(std::optional<fs::path> folder) {
    std::lock_guard held(lock());
    state().directoryOverride = std::move(folder);
}

fs::path LineStore::directory() {
    {
        std::lock_guard held(lock());
        if (state().directoryOverride) return *state().directoryOverride;
    }
    return AppFolders::lines();
}

PlannedLines LineStore::store() {
    const fs::path folder = directory();
    PlannedLines lines{folder, folder.parent_path() / "fixCounts.json"};
    moveFixCounts(lines);
    return lines;
}

void LineStore::moveFixCounts(const PlannedLines& store) {
    {
        std::lock_guard held(lock());
        if (std::exchange(state().moved, true)) return;
        if (state().directoryOverride) return;
    }
    const auto counts = settingsCounts();
    if (!counts) return;
    for (const auto& [name, count] : *counts) {
        if (store.fixCount(name) < count) store.countFix(name, count);
    }
    std::size_t missing = 0;
    for (const auto& [name, count] : *counts) {
        if (store.fixCount(name) < count) ++missing;
    }
    const std::string file = store.fixCounts.filename().string();
    if (missing > 0) {
        AppLog::error(
            fmt::format("lines: {} of {} fix counts did not go into {}; kept in the "
                        "settings, tried again next launch",
                        missing, counts->size(), file));
        return;
    }
    Settings::shared().remove(kFixCountsKey);
    AppLog::note(
        fmt::format("lines: moved {} fix counts from the settings to {}", counts->size(), file));
}

std::optional<Track> LineStore::track(const std::string& name) {
    std::uint64_t drops = 0;
    {
        std::lock_guard held(lock());
        if (auto found = state().tracks.find(name); found != state().tracks.end())
            return found->second;
        drops = state().drops;
    }
    auto line = store().track(name);
    if (line) {
        std::lock_guard held(lock());
        if (state().drops == drops) state().tracks.insert_or_assign(name, *line);
    }
    return line;
}

void LineStore::remember(const std::string& name, const Track& track,
                         const std::vector<Waypoint>& waypoints) {
    if (track.points.size() < 2) return;
    // The ends are named on a track of those two points alone.
    const Track ends = RouteBuilder::namingEnds(
        Track{track.name, {track.points.front(), track.points.back()}}, waypoints);
    // A failure is logged; the cache goes either way.
    if (ends.points.front().name == track.points.front().name &&
        ends.points.back().name == track.points.back().name) {
        (void)store().remember(name, track);
    } else {
        Track named = track;
        named.points.front().name = ends.points.front().name;
        named.points.back().name = ends.points.back().name;
        (void)store().remember(name, named);
    }
    dropCached(name);
}

void LineStore::remember(const std::string& name, const Track& track,
                         const std::vector<Waypoint>& waypoints, KeptTrack&& kept) {
    KeptTrack owned = std::move(kept);  // let go of here, whatever happens
    if (track.points.size() < 2) return;
    if (!rememberKept(name, std::move(owned), waypoints)) remember(name, track, waypoints);
}

bool LineStore::rememberKept(const std::string& name, KeptTrack&& kept,
                             const std::vector<Waypoint>& waypoints) {
    // Only a copy the core no longer holds sends the points; a line it refused stays refused.
    const auto stored = store().remember(name, std::move(kept), waypoints);
    if (!stored && stored.error().starts_with("kept: ")) return false;
    dropCached(name);
    return true;
}

void LineStore::dropCached(const std::string& name) {
    std::lock_guard held(lock());
    state().tracks.erase(name);
    ++state().drops;
}

void LineStore::resetForTests() {
    std::lock_guard held(lock());
    state().tracks.clear();
    state().moved = false;
}

}  // namespace pathwright::kit
