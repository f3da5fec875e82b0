// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/environment_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pathwright::kit {
namespace {

// Fills an EnvironmentRoots from the process environment. An unset variable and an empty one both
// read as an empty string, so either leaves the default in place. The mount roots have no fixed
// default: they are built from the user's name, looked up in USER first and in the password
// database second.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string userName() {
    std::string user = variable("USER");
    if (!user.empty()) return user;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

}  // namespace

std::vector<std::filesystem::path> EnvironmentRoots::defaultMountRoots() {
    const std::string user = userName();
    // A name holding a slash would lead out of the user's own folder, as "../x" would, so it gives
    // no roots, just as an unknown user does.
    if (user.empty() || user.find('/') != std::string::npos) return {};
    return {std::filesystem::path("/media") / user, std::filesystem::path("/run/media") / user};
}

EnvironmentRoots EnvironmentRoots::fromEnvironment() {
    EnvironmentRoots roots;
    if (auto sysfs = variable("PATHWRIGHT_SYSFS"); !sysfs.empty()) roots.sysfs = sysfs;
    if (auto proc = variable("PATHWRIGHT_PROC"); !proc.empty()) roots.proc = proc;
    if (auto mountInfo = variable("PATHWRIGHT_MOUNTINFO"); !mountInfo.empty())
        roots.mountInfo = mountInfo;
    if (auto dev = variable("PATHWRIGHT_DEV"); !dev.empty()) roots.dev = dev;
    const std::string mountRoots = variable("PATHWRIGHT_MOUNT_ROOTS");
    if (mountRoots.empty()) {
        roots.mountRoots = defaultMountRoots();
    } else {
        std::size_t start = 0;
        // Empty parts are dropped, so "/a::/b" gives /a and /b. A value of colons alone gives no
        // roots, not the defaults.
        while (start <= mountRoots.size()) {
            std::size_t colon = mountRoots.find(':', start);
            if (colon == std::string::npos) colon = mountRoots.size();
            if (colon > start)
                roots.mountRoots.emplace_back(mountRoots.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return roots;
}

}  // namespace pathwright::kit
