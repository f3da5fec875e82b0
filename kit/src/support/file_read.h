// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace pathwright::kit {

/// A whole file of this computer as read, or why it was not.
struct FileRead {
    /// notAFile: a FIFO, a device or a folder, which a read could wait on forever or never end.
    enum class Failure { none, open, read, tooBig, notAFile };
    std::vector<std::uint8_t> bytes;
    Failure failure = Failure::none;
    std::error_code error;  ///< the system's reason, for open and read

    explicit operator bool() const noexcept { return failure == Failure::none; }
    std::string text() const { return {bytes.begin(), bytes.end()}; }
    /// Why it was not read, as words after "Could not read PATH: ".
    std::string reason() const;
};

/// Reads the whole file, only a regular one (opened without waiting, so a FIFO cannot hang the
/// caller). One that holds more than `cap` bytes fails as tooBig, and no more than
/// cap + 1 bytes are ever read or held, whatever the file claims its size is.
FileRead readWholeFile(const std::filesystem::path& path,
                       std::size_t cap = std::numeric_limits<std::size_t>::max() - 1);

}  // namespace pathwright::kit
