// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scripted/scripted_run.h"

namespace pathwright::app {

struct Connection;

/// --selftest: sends, sends again, renames and deletes its own routes, tracks and a map on the
/// plugged-in unit through the app state's actions, checks each step against what the unit then
/// holds, and leaves the unit as it found it.
namespace SelfTest {

/// The run: an optional storage name and an optional IMG map, in any order. Gives the status.
int run(const ScriptedRun::Args& args);

/// What the arguments name: the first that does not end in ".img" (any case) is the storage,
/// the first that does is the map; the others are ignored.
struct Arguments {
    std::optional<std::string> storage;
    std::optional<std::string> map;
};
Arguments arguments(const ScriptedRun::Args& args);

/// The GPX text of one file holding a track of 200 points per name.
std::string tracksText(const std::vector<std::string>& names);
/// The GPX text of one route of `stops` named points.
std::string routeText(const std::string& name, int stops);

/// "Paused", "failed(text)" and the like: the state's case and its values.
std::string connectionText(const Connection& connection);

/// The files of `folder` whose names pass `test` and that were made at `since` or later (by
/// their creation time, else their change time); none when the folder cannot be listed.
std::vector<std::filesystem::path> madeSince(
    const std::filesystem::path& folder, std::chrono::system_clock::time_point since,
    const std::function<bool(const std::string& name)>& test);

}  // namespace SelfTest

}  // namespace pathwright::app
