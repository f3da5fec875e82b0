#pragma once

#include <optional>
#include <string>

#include "support/iso_time.h"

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
};

}  // namespace pathwright::kit
