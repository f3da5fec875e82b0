// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/build_info.h"

#ifndef PW_VERSION
#define PW_VERSION ""
#endif
#ifndef PW_BUILD_NUMBER
#define PW_BUILD_NUMBER ""
#endif
#ifndef PW_BUILD_DATE
#define PW_BUILD_DATE ""
#endif

namespace pathwright::kit {

// Turns macros set at build time into values: an empty version becomes "dev", an empty build
// number becomes none, and the date text goes through parseIso on each call.
std::string BuildInfo::version() {
    std::string version = PW_VERSION;
    return version.empty() ? "dev" : version;
}

std::optional<std::string> BuildInfo::buildNumber() {
    std::string number = PW_BUILD_NUMBER;
    if (number.empty()) return std::nullopt;
    return number;
}

std::optional<SystemTime> BuildInfo::builtAt() { return parseIso(PW_BUILD_DATE); }

}  // namespace pathwright::kit
