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
    enum class Failure { none, open, read, tooBig };
    std::vector<std::uint8_t> bytes;
    Failure failure = Failure::none;
    std::error_code error;  ///< the system's reason, for open and read

    explicit operator bool() const noexcept { return failure == Failure::none; }
    std::string text() const { return {bytes.begin(), bytes.end()}; }
};

/// Reads the whole file. One that holds more than `cap` bytes fails as tooBig, and no more than
/// cap + 1 bytes are ever read or held, whatever the file claims its size is.
FileRead readWholeFile(const std::filesystem::path& path,
                       std::size_t cap = std::numeric_limits<std::size_t>::max() - 1);

}  // namespace pathwright::kit
