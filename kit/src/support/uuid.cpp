// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/uuid.h"

#include <random>

namespace pathwright::kit {

// Makes, reads and writes UUIDs as 16 bytes in the order of their printed digits. Random ids are
// filled from four 32-bit words and then marked as version 4. Parsing and printing put the hyphens
// in the same places, seen as character positions in the one and as byte indexes in the other.
Uuid Uuid::random() {
    // random_device reads the kernel's random source on Linux.
    static thread_local std::random_device source;
    Uuid id;
    for (std::size_t i = 0; i < id.bytes_.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) id.bytes_[i + k] = (word >> (8 * k)) & 0xFF;
    }
    // The marks must follow the fill, which would overwrite them: 0xFF becomes 0x4F here and 0xBF
    // in byte 8.
    id.bytes_[6] = (id.bytes_[6] & 0x0F) | 0x40;
    id.bytes_[8] = (id.bytes_[8] & 0x3F) | 0x80;
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid id;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        // Reading one past `at` stays inside the text: with the four hyphens skipped, the last
        // pair starts at 34 of 36.
        const int high = digit(text[at]);
        const int low = digit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes_[i] = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    return id;
}

std::string Uuid::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes_[i] >> 4]);
        out.push_back(hex[bytes_[i] & 0x0F]);
    }
    return out;
}

}  // namespace pathwright::kit
