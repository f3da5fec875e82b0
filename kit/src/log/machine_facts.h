// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "finder/environment_roots.h"

namespace pathwright::kit {

/// What the diagnostic header says about the computer, as read once.
struct MachineFacts {
    std::optional<std::string> system;     ///< os-release PRETTY_NAME, or NAME and VERSION
    std::optional<std::string> kernel;     ///< uname release
    std::string architecture;              ///< uname machine, such as x86_64
    std::optional<std::string> vendor;     ///< DMI sys_vendor
    std::optional<std::string> model;      ///< DMI product_name
    std::optional<std::string> processor;  ///< the first "model name" of cpuinfo
    std::string locale;                    ///< such as en_GB
    std::vector<std::string> languages;    ///< the user's preferred languages, first first
    std::string timeZone;                  ///< such as Europe/Berlin
    std::string location;                  ///< where this program runs from, home written "~"

    /// Reads the facts: DMI and cpuinfo under the roots, the os-release file (the first of the
    /// given paths that exists), uname, the locale and time zone, the executable's path.
    static MachineFacts read(const EnvironmentRoots& roots,
                             const std::vector<std::filesystem::path>& osRelease = {
                                 "/etc/os-release", "/usr/lib/os-release"});
};

}  // namespace pathwright::kit
