// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::clitest {

/// The lines of --device output with what a drive cannot pin down replaced by "#": each file
/// line's id (once it is checked to be a number right-aligned in six columns) and each storage's
/// free space (once it is checked to read as a byte count). A line that breaks those rules is
/// kept whole, so the comparison shows it.
std::vector<std::string> maskedDeviceLines(const std::string& out);

/// A file line of --device: the id (absent: "#", as masked), size, name, summary and the
/// storage's name in brackets when the unit has two storages.
std::string fileLine(std::optional<std::uint32_t> id, std::uint64_t size, const std::string& name,
                     const std::string& summary, const std::string& storage = {});

/// A storage line of --device; free space "#" as masked when absent.
std::string storageLine(const std::string& name, bool primary, const std::string& free,
                        const std::string& gpxPath, const std::string& mapPath);

/// "N routes, N tracks, N stops".
std::string summary(int routes, int tracks, int stops);

}  // namespace pathwright::clitest
