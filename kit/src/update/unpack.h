// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace pathwright::kit {

/// What an archive may hold before unpacking it stops.
struct UnpackLimits {
    std::uint64_t totalBytes = std::uint64_t{2} << 30;
};

/// Unpacks a zip or tar archive into `into` (made if missing), refusing what could reach outside
/// it or run with other rights: absolute names, "..", links that leave it or lead through a link,
/// devices, FIFOs, setuid and setgid bits, and more than the limits. The error says which entry.
base::Result<void, std::string> unpackArchive(const std::filesystem::path& archive,
                                              const std::filesystem::path& into,
                                              UnpackLimits limits = {});

}  // namespace pathwright::kit
