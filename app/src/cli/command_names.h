// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the commands that run without the network, Qt-free: the program's entry picks the
// command library or the window's by them. cli.cpp checks them against its table.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace pathwright::app {

inline constexpr std::array<std::string_view, 17> commandsWithoutNetwork{
    "--convert",       "--device",      "--device-pull", "--device-send", "--device-send-course",
    "--device-delete", "--device-tree", "--maps",        "--sendmap",     "--pullmap",
    "--buildmap",      "--imginfo",     "--route",       "--remember",    "--resend-waiting",
    "--help",          "--diagnostics"};

constexpr bool runsWithoutNetwork(std::string_view name) {
    return std::find(commandsWithoutNetwork.begin(), commandsWithoutNetwork.end(), name) !=
           commandsWithoutNetwork.end();
}

}  // namespace pathwright::app
