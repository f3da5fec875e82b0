// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/result.h"
#include "support/iso_time.h"
#include "update/release.h"

namespace pathwright::kit {

/// What the build recorded about itself (set by CMake).
class BuildInfo {
  public:
    /// The version, such as "0.1.0"; "dev" when the build recorded none.
    static std::string version();
    /// The build number, when the build recorded one.
    static std::optional<std::string> buildNumber();
    /// When it was built, when the build recorded a readable date.
    static std::optional<SystemTime> builtAt();

    /// The product's web site, a setting of the build.
    static std::string website();
    /// PATHWRIGHT_VERSION_URL when it is set to an address, else the site's /version.json.
    static std::string versionUrl();
    /// The newest Linux release the version file names: with no byte for `timeout`, or the whole
    /// file not in within `deadline`, the fetch fails. Blocks the calling thread (never the
    /// window's); every failure comes back in the result.
    static base::Result<Release, CheckError> fetchNewestRelease(
        std::chrono::milliseconds timeout = std::chrono::seconds(8),
        std::chrono::milliseconds deadline = std::chrono::seconds(20));
};

}  // namespace pathwright::kit
