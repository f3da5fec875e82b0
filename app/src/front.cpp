// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry, on libpathwright and none of Qt: a --route runs here on the router's C
// interface; another command loads the command library (Qt Core and the kit) and runs there;
// anything else (the window, a scripted run, files to open, the update commands, which need Qt
// Network) loads the window's library. The loader spent most of a short command's time on
// libraries the command did not need.
#include <dlfcn.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_names.h"
#include "cli/earlier_name.h"
#include "cli/route_run.h"
#include "log/start_steps.h"
#include "main/window_module.h"

namespace {

void printError(const std::string& text) {
    const std::string line = "error: " + text + '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// `marked`: the start-up bench's steps, for the window's start only (a command's output stays its
// own).
int runModule(const char* file, const char* entryName, const std::string& what, bool marked,
              int argc, char** argv) {
    using namespace pathwright::app;
    if (marked) markStartStep("program");
    // Found through the program's RUNPATH, as libpathwright is. Its own scope first: its
    // tens of thousands of references to Qt are found there before the program's libraries.
    void* module = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!module) {
        printError(std::string("could not load ") + what + ": " + ::dlerror());
        return 1;
    }
    if (marked) markStartStep("library");
    auto* entry = reinterpret_cast<WindowModuleMain*>(::dlsym(module, entryName));
    if (!entry) {
        printError(std::string(what) + " has no entry: " + ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}

// --route without Qt, when the command table would do nothing more: no earlier name's folders to
// move, and points it takes (a refusal prints the usage, which the table words).
std::optional<int> routeWithoutQt(const std::vector<std::string>& args) {
    namespace app = pathwright::app;
    if (args.empty() || args[0] != "--route" || app::earlier_name::anythingLeft())
        return std::nullopt;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    std::vector<pathwright::kit::Coordinate> points;
    try {
        points = app::route_run::points(rest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return app::route_run::runAsProcess(rest[0], points);
}

}  // namespace

// The window part joins the system bus (waking from sleep), and libdbus keeps a buffer of its
// own until the process ends; LeakSanitizer is told it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    using namespace pathwright::app;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto status = routeWithoutQt(args)) return *status;
    if (!args.empty() && runsWithoutNetwork(args[0]))
        return runModule(commandsModuleFile, commandsModuleEntry, "the command library", false,
                         argc, argv);
    return runModule(windowModuleFile, windowModuleEntry, "the window's library", true, argc, argv);
}
