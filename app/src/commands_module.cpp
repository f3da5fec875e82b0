// SPDX-License-Identifier: GPL-3.0-or-later
// The command library: the command table on Qt Core and the kit behind one C entry, loaded by the
// program's entry for every command but a --route it runs itself.
#include <type_traits>

#include "cli/cli.h"
#include "main/window_module.h"

extern "C" __attribute__((visibility("default"))) int pw_commands_main(int argc, char** argv) {
    const pathwright::app::CLI::Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return pathwright::app::CLI::runAsProcess(args);
}

static_assert(std::is_same_v<decltype(pw_commands_main), pathwright::app::WindowModuleMain>);
