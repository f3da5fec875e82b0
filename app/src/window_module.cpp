// SPDX-License-Identifier: GPL-3.0-or-later
// The window's library: the whole program behind one C entry, so the command line's process
// loads Qt Gui, Widgets and their libraries only when it opens a window or runs a scripted run.
#include "main/window_module.h"

#include <type_traits>

#include "main/main.h"

extern "C" __attribute__((visibility("default"))) int pw_window_main(int argc, char** argv) {
    return pathwright::app::Main::main(argc, argv);
}

static_assert(std::is_same_v<decltype(pw_window_main), pathwright::app::WindowModuleMain>);
