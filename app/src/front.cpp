// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: a command runs here on Qt Core and the kit alone; anything else (the
// window, a scripted run, files to open, the update commands, which need Qt Network) loads the
// window's library and runs there. The loader spent most of a short command's time on libraries
// only the window needs.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "main/start_steps.h"
#include "main/window_module.h"

namespace {

int runWindowModule(int argc, char** argv) {
    using namespace pathwright::app;
    markStartStep("program");
    // Found through the program's RUNPATH, as libpathwright is. Its own scope first: its
    // tens of thousands of references to Qt are found there before the program's libraries.
    void* module = ::dlopen(windowModuleFile, RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!module) {
        CLI::printError(std::string("could not load the window's library: ") + ::dlerror());
        return 1;
    }
    markStartStep("library");
    auto* entry = reinterpret_cast<WindowModuleMain*>(::dlsym(module, windowModuleEntry));
    if (!entry) {
        CLI::printError(std::string("the window's library has no entry: ") + ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace

// The window part joins the system bus (waking from sleep), and libdbus keeps a buffer of its
// own until the process ends; LeakSanitizer is told it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    const pathwright::app::CLI::Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && pathwright::app::CLI::runsWithoutNetwork(args[0]))
        return pathwright::app::CLI::runAsProcess(args);
    return runWindowModule(argc, argv);
}
