// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// Dotted version texts ("2.10.1", "v3.0", "1.2.3-beta") as whole numbers, compared part by part;
/// a missing part counts as 0, so "1.2" and "1.2.0" are one version.
class VersionNumber {
  public:
    VersionNumber() = delete;

    /// The leading numeric parts; empty for a text without any ("dev").
    static std::vector<std::int64_t> parts(std::string_view text);
    /// -1 when `a` is older than `b`, 0 when they are the same, 1 when `a` is newer.
    static int compare(std::string_view a, std::string_view b);
    /// True exactly when compare gives 1.
    static bool isNewer(std::string_view a, std::string_view than);
};

}  // namespace pathwright::kit
