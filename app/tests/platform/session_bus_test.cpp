// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session_bus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;

// Both variants write the same script and differ only in their execute bits, so the one that must
// not count is refused for its mode, not for being absent. chmod sets that mode outright, whatever
// the umask left.
void makeLauncher(const fs::path& dir, bool executable) {
    fs::create_directories(dir);
    std::ofstream(dir / "dbus-launch") << "#!/bin/sh\n";
    ::chmod((dir / "dbus-launch").c_str(), executable ? 0755 : 0644);
}

TEST(SessionBus, IsFindableByAddressUserBusOrALauncher) {
    testkit::TempFolder folder("pw-session-bus");
    const fs::path root = folder.path();
    // The bus made here is a folder, not a socket: its case expects presence under the runtime
    // folder to be enough.
    fs::create_directories(root / "runtime-with-bus" / "bus");
    fs::create_directories(root / "runtime-without");
    makeLauncher(root / "bin", true);
    makeLauncher(root / "fixed", true);
    makeLauncher(root / "plain", false);
    const std::string bin = (root / "bin").string();
    const std::string plain = (root / "plain").string();
    // Never created, so the cases that name it search a place that does not exist. On the PATH
    // built from it, the search must also get past an empty element before it reaches bin.
    const std::string empty = (root / "empty").string();
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<fs::path> launchDirs;
        bool findable;
    };
    const std::vector<Case> cases{
        {"an address", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"}}, {}, true},
        {"an empty address and nothing else", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, {}, false},
        {"the user's bus", {{"XDG_RUNTIME_DIR", (root / "runtime-with-bus").string()}}, {}, true},
        {"a runtime folder without a bus",
         {{"XDG_RUNTIME_DIR", (root / "runtime-without").string()}},
         {},
         false},
        {"a launcher where libdbus looks first", {}, {root / "fixed"}, true},
        {"a launcher on PATH", {{"PATH", empty + "::" + bin}}, {}, true},
        {"a launcher that does not run", {{"PATH", plain}}, {root / "plain"}, false},
        {"nothing at all", {{"PATH", empty}}, {root / "empty"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unset name gives null and a name set to nothing gives an empty string, so the empty
        // address arrives as a set variable.
        const auto variable = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(SessionBus::findable(variable, c.launchDirs), c.findable);
    }
}

}  // namespace
}  // namespace pathwright::app
