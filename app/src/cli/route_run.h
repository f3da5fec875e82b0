// SPDX-License-Identifier: GPL-3.0-or-later
// --route on the router's C interface and the kit's Qt-free pieces alone: the route program runs it
// without Qt, and the command table runs the same code.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/route_points.h"
#include "gpx/track_model.h"

namespace pathwright::app::route_run {

/// A leg's driving time as the window's planner shows it ("0 h 39"), from the core's words.
std::string drivingTime(double seconds);

/// Opens the map and prints its line and one line per leg, each as soon as it is worked out.
/// A failure (the map, a leg) is thrown as std::runtime_error with its sentence.
void print(const std::string& map, const std::vector<kit::Coordinate>& points, std::ostream& out);

/// The text with each byte of ill-formed UTF-8 (a file name's stray byte) as one U+FFFD and no
/// byte-order mark at the start: the core's log lines as the kit's log receiver
/// (QString::fromUtf8) writes them.
std::string wellFormedUtf8(std::string_view text);

/// The whole run in the route program, without Qt: the crash handler, the core's log lines into
/// the app's log, "error: " lines and the status as the command table gives them.
int runAsProcess(const std::string& map, const std::vector<kit::Coordinate>& points);

}  // namespace pathwright::app::route_run
