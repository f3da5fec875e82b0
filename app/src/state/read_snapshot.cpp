// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/read_snapshot.h"

#include <span>
#include <utility>

#include "device/device_records.h"
#include "gpx/gpx_editor.h"
#include "lines/line_store.h"
#include "route/route_builder.h"
#include "support/parallel_work.h"

namespace pathwright::app {

ReadSnapshot ReadSnapshot::parse(kit::DeviceSnapshot snapshot) {
    ReadSnapshot read;
    const auto isCurrent = [&](std::size_t i) {
        return kit::DeviceRules::lowerCased(snapshot.files[i].file.name) == "current.gpx";
    };
    std::optional<std::size_t> firstCurrent;
    for (std::size_t i = 0; i < snapshot.files.size() && !firstCurrent; ++i)
        if (isCurrent(i)) firstCurrent = i;
    using Cut = kit::GPXResult<std::vector<std::pair<std::string, kit::GPXEditor::Bytes>>>;
    std::optional<Cut> cut;
    const auto cutCurrent = [&](std::size_t i) {
        cut.emplace(kit::GPXEditor::tracksAsFiles(snapshot.files[i].data));
    };
    // A unit's files are read one to a core, and Current.gpx is cut into its tracks beside its
    // own read: a handheld's 200 route files took most of a second on one core, and a car's
    // Current.gpx is read and cut in about the same time each.
    constexpr std::size_t mostThreads = 4;
    const std::size_t files = snapshot.files.size();
    read.parsed.resize(files);
    kit::parallelWork(
        files + (firstCurrent ? 1 : 0), kit::workThreads(mostThreads), [&](std::size_t task) {
            // The cut, the longest task, is taken first.
            if (firstCurrent && task == 0) return cutCurrent(*firstCurrent);
            const std::size_t i = firstCurrent ? task - 1 : task;
            auto parsed =
                kit::GPXReader::read(std::span<const std::uint8_t>(snapshot.files[i].data));
            if (parsed) read.parsed[i] = std::move(*parsed);
        });
    for (std::size_t i = 0; i < files && !read.current; ++i)
        if (read.parsed[i] && isCurrent(i)) read.current = i;
    if (read.current && !read.parsed[*read.current]->tracks.empty()) {
        // The one cut ahead was of the first Current.gpx; a later one is cut now.
        if (read.current != firstCurrent) cutCurrent(*read.current);
        if (cut && *cut)
            for (auto& [name, bytes] : **cut) read.currentTracks.push_back(std::move(bytes));
    }
    const kit::PlannedLines lines = kit::LineStore::store();
    for (const auto& parsed : read.parsed) {
        if (!parsed) continue;
        for (const auto& route : parsed->routes) {
            const std::string base = kit::RouteNames::split(route.name).base;
            if (!read.strays.contains(base)) read.strays.emplace(base, lines.strays(base));
        }
    }
    read.snapshot = std::move(snapshot);
    return read;
}

}  // namespace pathwright::app
