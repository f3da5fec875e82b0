// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/xdg_home.h"

#include <stdlib.h>

#include <cstdlib>

namespace pathwright::testkit {

namespace fs = std::filesystem;

// Changes process-wide environment variables and undoes the changes on destruction, with XdgHome
// using that to point the home variables into a temporary folder. Each put() goes through
// Environment, which notes a variable's old state before changing it; the destructor walks those
// notes.
Environment::~Environment() {
    for (const auto& [name, value] : earlier_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void Environment::put(const std::string& name, const std::optional<std::string>& value) {
    // Only the first put() of a name records it: going from "a" to "b" to "c" must still end at
    // "a".
    if (!earlier_.contains(name)) {
        const char* was = std::getenv(name.c_str());
        earlier_[name] = was ? std::optional<std::string>(was) : std::nullopt;
    }
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

XdgHome::XdgHome() : folder_("pw-home") {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [name, folder] : folders) environment_.put(name, (folder_ / folder).string());
    // The others are left for the code under test to make, as it must on a first run.
    fs::create_directories(folder_ / "home");
    fs::create_directories(folder_ / "runtime");
    // The XDG specification wants the runtime folder open to its owner alone, so the mode is set
    // whatever the umask gave.
    fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

void XdgHome::put(const std::string& name, const std::optional<fs::path>& value) {
    environment_.put(name, value ? std::optional<std::string>(value->string()) : std::nullopt);
}

}  // namespace pathwright::testkit
