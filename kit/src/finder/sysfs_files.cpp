#include "finder/sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace pathwright::kit::sysfs_files {

std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t limit,
                                    std::string& reason) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            reason = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (static_cast<std::size_t>(got) > limit - text.size()) {
            reason = "the file is larger than " + std::to_string(limit) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::string> readAttribute(const std::filesystem::path& file) {
    std::string reason;
    auto text = readFile(file, 4096, reason);
    if (!text)
        return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' ||
                              text->back() == ' ' || text->back() == '\t' || text->back() == '\0'))
        text->pop_back();
    return text;
}

std::optional<std::string> readLink(const std::filesystem::path& link) {
    char buffer[4096];
    const ssize_t got = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (got < 0 || static_cast<std::size_t>(got) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

std::optional<std::uint32_t> parseHex(std::string_view text) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.remove_prefix(2);
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseDecimal(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace pathwright::kit::sysfs_files
