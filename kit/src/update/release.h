// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pathwright::kit {

/// The newest Linux release as the version file states it.
struct Release {
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> url;

    friend bool operator==(const Release&, const Release&) = default;
};

/// Why the version file gave no release; description() is the sentence for the log.
struct CheckError {
    enum class Kind { transfer, status, unreadable, noLinuxVersion, tooLong };
    Kind kind = Kind::transfer;
    std::string address;  ///< the version file's address
    int status = 0;       ///< the HTTP status, 0 when no HTTP answer came
    std::string text;     ///< the transfer's error, the start of an unreadable body, or the
                          ///< field too long and its length

    std::string description() const;
};

/// The most a version file holds: a few lines are all it needs, and nothing larger is read.
inline constexpr std::size_t versionFileBytes = 64 << 10;
/// The longest version, date and link taken from it; a longer one is refused, not shown.
inline constexpr std::size_t versionTextBytes = 64;
inline constexpr std::size_t releaseLinkBytes = 4096;

/// The Linux release of a version file's body fetched from `address`; other platforms' records
/// and unknown keys are ignored.
base::Result<Release, CheckError> decodeVersionFile(std::string_view body,
                                                    const std::string& address);

}  // namespace pathwright::kit
