// SPDX-License-Identifier: GPL-3.0-or-later
#include "edit_world.h"

#include <fmt/format.h>

#include <sstream>
#include <stdexcept>

#include "history/track_history.h"
#include "state/history/history_keeper.h"
#include "testkit/peers.h"

namespace pathwright::app::test {

// Builds GPX walks and feeds them to a test history, so that editing tests start from tracks with
// known places and times. northGPX writes the text, addWalk stores it and hands back the entry the
// history made of it, and choose and babelRows take such entries to select them or read their
// files. Point i lies i steps of 0.0009 degrees and 30 s from the first: point 4 is 0.0036 degrees
// north and 120 s later.
std::string northGPX(const std::string& name, std::time_t start, int points) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"eTrex 32x\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>" +
        name + "</name><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        const std::time_t at = start + static_cast<std::time_t>(i) * 30;
        std::tm parts{};
        gmtime_r(&at, &parts);
        text += fmt::format(
            "<trkpt lat=\"{:.6f}\" lon=\"25.600000\"><time>{:04}-{:02}-{:02}T{:02}:{:02}:"
            "{:02}Z</time></trkpt>\n",
            -33.9 + 0.0009 * i, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text + "</trkseg></trk></gpx>\n";
}

EditWorld::EditWorld() = default;

kit::HistoryEntry EditWorld::addWalk(const std::string& name, std::time_t start, int points) {
    // The counter keeps the file names apart even when two walks share a name.
    const auto path =
        history_.write(fmt::format("walks/walk{}.gpx", files_++), northGPX(name, start, points));
    history_.add({path});
    // The entry is found by its start time, not its name, so walks in one world need different
    // starts; with equal starts the first match is returned.
    for (const auto& entry : model().historyKeeper().state().history)
        if (entry.start == kit::SystemTime(std::chrono::seconds(start))) return entry;
    throw std::runtime_error("the walk was not kept: " + name);
}

void EditWorld::choose(const std::vector<kit::HistoryEntry>& entries) {
    model().historyKeeper().selectHistory(entries);
}

std::vector<std::string> EditWorld::babelRows(const kit::HistoryEntry& entry) {
    const auto file = model().historyKeeper().trackHistory()->url(entry);
    const auto run =
        testkit::gpsbabel({"-t", "-i", "gpx", "-f", file.string(), "-o", "unicsv", "-F", "-"});
    EXPECT_TRUE(run.ok()) << run.output();
    std::vector<std::string> rows;
    std::istringstream lines(run.out);
    std::string line;
    // The first row is the unicsv header; without it the number of rows is the number of points.
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (!line.empty()) rows.push_back(line);
    return rows;
}

kit::HistoryEntry EditWorld::byId(const std::string& id) {
    for (const auto& entry : model().historyKeeper().state().history)
        if (entry.id == id) return entry;
    throw std::runtime_error("no entry " + id);
}

}  // namespace pathwright::app::test
