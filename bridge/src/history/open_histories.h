// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "call/request.h"
#include "history/track_history.h"

namespace pathwright::bridge::history {

/// The histories open in this process, each under its handle (1, 2, ... never given twice). One
/// lock guards them all and is held for a whole command, file work included. A fault while it is
/// held leaves the table broken for the rest of the process.
class OpenHistories {
  public:
    using Body = std::function<call::Answer(core::history::TrackHistory&)>;

    /// Reads `handle`, takes the lock, finds the history and runs the body on it: failing with the
    /// handle's reading, "the history is broken" or "that history is closed", in that order.
    static call::Answer with(const call::Request& request, const Body& body);

    /// Takes the lock and runs the body with the first of the folders that an open history reads,
    /// or null when none does; the lock stays held, so no history of them opens meanwhile. A
    /// broken table is still looked through: a move must not pass an open history either way.
    static call::Answer withOpenFolder(
        const std::vector<std::filesystem::path>& folders,
        const std::function<call::Answer(const std::filesystem::path* open)>& body);

    /// Stores a newly opened history; none when the table is broken.
    static std::optional<std::uint64_t> add(std::unique_ptr<core::history::TrackHistory> history);

    /// Drops the history under the handle; false when the table is broken.
    static bool close(std::uint64_t handle);

    /// Tests only: called with the command's name inside the lock, before its work, so a test can
    /// throw there.
    static void setFaultForTests(std::function<void(std::string_view command)> fault);
};

}  // namespace pathwright::bridge::history
