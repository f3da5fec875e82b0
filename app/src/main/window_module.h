// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// The library that holds the window and the scripted runs, loaded by the program only when
/// its first argument names no command; it lies beside libpathwright.
inline constexpr const char* windowModuleFile = "libpathwright-window.so";

/// Its one exported entry: the whole program as Main::main runs it.
inline constexpr const char* windowModuleEntry = "pw_window_main";
using WindowModuleMain = int(int argc, char** argv);

/// The library of the commands (Qt Core and the kit), beside it, and its entry: the command
/// table's run of one command.
inline constexpr const char* commandsModuleFile = "libpathwright-commands.so";
inline constexpr const char* commandsModuleEntry = "pw_commands_main";

}  // namespace pathwright::app
