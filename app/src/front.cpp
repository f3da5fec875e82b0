// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry, on the C library alone: a --route becomes the route program, linked
// statically with the router; another command loads the command library (Qt Core and the kit) and
// runs there; anything else (the window, a scripted run, files to open, the update commands,
// which need Qt Network) loads the window's library. The loader spent most of a short command's
// time on libraries the command did not need, and a route's memory on their pages.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_names.h"
#include "cli/earlier_name.h"
#include "cli/route_points.h"
#include "log/start_steps.h"
#include "main/route_program.h"
#include "main/window_module.h"

namespace {

void printError(const std::string& text) {
    const std::string line = "error: " + text + '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The file of that name in the program's library folder: the package's lib/pathwright, or the lib/
// beside bin/ of an app folder or the build tree; nothing when neither holds it. Found by path, not
// through a RUNPATH, so the C library, the program's one other need, is found without a search.
std::string besideLibraries(const char* name) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof self) return {};
    // The folder above the program's own.
    std::string above(self, static_cast<size_t>(length));
    for (int i = 0; i < 2 && above.find('/') != std::string::npos; ++i)
        above.erase(above.rfind('/'));
    for (const char* under : {"/lib/pathwright/", "/lib/"}) {
        std::string path = above + under + name;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

// `marked`: the start-up bench's steps, for the window's start only (a command's output stays its
// own).
int runModule(const char* file, const char* entryName, const std::string& what, bool marked,
              int argc, char** argv) {
    using namespace pathwright::app;
    if (marked) markStartStep("program");
    // Its own scope first: its tens of thousands of references to Qt are found there before the
    // program's libraries.
    const std::string path = besideLibraries(file);
    void* module =
        path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!module) {
        if (path.empty()) {
            printError(std::string("could not load ") + what + ": no " + file +
                       " beside the program");
            return 1;
        }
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

// --route in the route program, when the command table would do nothing more: no earlier name's
// folders to move, and points it takes (a refusal prints the usage, which the table words).
// Returns only when there is no route program to run; the command table then routes.
void routeWithoutQt(char** argv, const std::vector<std::string>& args) {
    namespace app = pathwright::app;
    if (args.empty() || args[0] != "--route" || app::earlier_name::anythingLeft()) return;
    // Without HOME the folders come from the user database, which a static program can only read
    // through the C library's shared modules of the very version it was linked with.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return;
    try {
        app::route_run::points({args.begin() + 1, args.end()});
    } catch (const std::exception&) {
        return;
    }
    const std::string program = besideLibraries(app::routeProgramFile);
    if (!program.empty()) ::execv(program.c_str(), argv);
}

}  // namespace

// The window part joins the system bus (waking from sleep), and libdbus keeps a buffer of its
// own until the process ends; LeakSanitizer is told it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    using namespace pathwright::app;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (argc > 0) routeWithoutQt(argv, args);
    if (!args.empty() && runsWithoutNetwork(args[0]))
        return runModule(commandsModuleFile, commandsModuleEntry, "the command library", false,
                         argc, argv);
    return runModule(windowModuleFile, windowModuleEntry, "the window's library", true, argc, argv);
}
