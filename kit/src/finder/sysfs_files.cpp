// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/sysfs_files.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "support/file_read.h"

namespace pathwright::kit::sysfs_files {

// Reads small system files, links and numbers into optionals, so that a missing or odd entry is an
// empty result for the caller to handle. Attributes go through the same whole-file read with a
// small limit and lose the reason for a failure. The number parsers accept a text only when the
// number fills it.
std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t limit,
                                    std::string& reason) {
    const FileRead read = readWholeFile(file, limit);
    if (read.failure == FileRead::Failure::tooBig) {
        reason = "the file is larger than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    if (!read) {
        reason = read.error.message();
        return std::nullopt;
    }
    return read.text();
}

std::optional<std::string> readAttribute(const std::filesystem::path& file) {
    std::string reason;
    auto text = readFile(file, 4096, reason);
    if (!text) return std::nullopt;
    // The kernel ends most attributes with a newline, and the parsers would refuse "091e" with one
    // still attached.
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' ' ||
                              text->back() == '\t' || text->back() == '\0'))
        text->pop_back();
    return text;
}

std::optional<std::string> readLink(const std::filesystem::path& link) {
    char buffer[4096];
    // readlink adds no closing NUL, so the length comes from its result. A result that fills the
    // buffer may have been cut short and is refused.
    const ssize_t got = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (got < 0 || static_cast<std::size_t>(got) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

std::optional<std::uint32_t> parseHex(std::string_view text) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.remove_prefix(2);
    // Eight hex digits are 32 bits. A lone "0x" is empty by now and is refused too.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 32 bits, such as 4294967296, is an error here and does not wrap to 0.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace pathwright::kit::sysfs_files
