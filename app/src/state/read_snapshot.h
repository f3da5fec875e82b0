// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/device_records.h"
#include "gpx/gpx_reader.h"
#include "lines/planned_lines.h"

namespace pathwright::app {

/// A snapshot with its GPX files parsed and Current.gpx's tracks cut into files, made off the
/// main thread so that AppModel::apply() only takes it in.
struct ReadSnapshot {
    kit::DeviceSnapshot snapshot;
    /// One per snapshot file, in order: its contents, or none when it did not parse.
    std::vector<std::optional<kit::GPXFile>> parsed;
    /// The index of the Current.gpx taken (the first that parsed), if any.
    std::optional<std::size_t> current;
    /// That file's tracks, each as a GPX file of its own; empty when cutting failed.
    std::vector<std::vector<std::uint8_t>> currentTracks;
    /// The stray and banned places remembered for each route's base name, read here so that
    /// marking a skipped route's hold pins reads no file on the main thread.
    std::map<std::string, kit::PlannedLines::Strays> strays;

    /// Parses every file and cuts the trip logs of the first Current.gpx that parses.
    static ReadSnapshot parse(kit::DeviceSnapshot snapshot);
};

}  // namespace pathwright::app
