// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/index_files.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/encoding.h"

namespace pathwright::core::img_build {
namespace {

// Parses two kinds of map index from bytes already in memory: readTdb walks length-prefixed
// records for descriptions, and readMdx walks fixed-size records for one family's tile numbers.
// Both read numbers least significant byte first through helpers that check no bounds, so the
// callers first make sure enough bytes remain.
uint32_t u32At(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

uint16_t u16At(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// A description holding one of the code page's undefined bytes reads as empty.
std::string tdbDescription(std::span<const uint8_t> payload) {
    // Needs at least 24 bytes, which readTdb checks. The text runs to the first zero byte, or to
    // the payload's end without one.
    auto text = payload.subspan(24);
    const auto zero = std::find(text.begin(), text.end(), uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(text.data()),
                                 static_cast<size_t>(zero - text.begin()));
    return text::fromWindows1252(bytes).value_or("");
}

}  // namespace

TdbDescriptions readTdb(std::span<const uint8_t> bytes) {
    TdbDescriptions found;
    size_t pos = 0;
    // Every record needs its 3-byte head; one cut short by the end of the data is still read.
    while (bytes.size() - pos >= 3) {
        const uint8_t type = bytes[pos];
        const size_t length = u16At(bytes, pos + 1);
        const size_t start = pos + 3;
        // A length of 50 with only 10 bytes left gives a payload of 10.
        const size_t end = start + std::min(length, bytes.size() - start);
        const auto payload = bytes.subspan(start, end - start);
        if ((type == 'L' || type == 'B') && payload.size() > 24) {
            if (type == 'B')
                found.overview = tdbDescription(payload);
            else
                found.tiles[u32At(payload, 0)] = tdbDescription(payload);
        }
        // end lies past the 3-byte head and within the data, so the walk always advances and the
        // loop's subtraction cannot wrap.
        pos = end;
    }
    return found;
}

std::optional<std::set<uint32_t>> readMdx(std::span<const uint8_t> bytes, uint32_t family) {
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "Midx", 4) != 0) return std::nullopt;
    const uint64_t recordSize = u32At(bytes, 6);
    const uint64_t count = u32At(bytes, 10);
    // The tile number ends at byte 12 of a record. This also rules out a size of 0, which would
    // never move the offset.
    if (recordSize < 12) return std::nullopt;
    std::set<uint32_t> tiles;
    // Records follow the 14-byte head. With 38 bytes of data and 12-byte records, two are read
    // even if the count says 1000.
    uint64_t offset = 14;
    // The count is the file's word; the data's own length bounds the walk.
    for (uint64_t read = 0; read < count && offset <= bytes.size() && bytes.size() - offset >= 12;
         ++read, offset += recordSize) {
        // The record holds 16 bits of the family, so one above 65535 matches nothing.
        if (u16At(bytes, static_cast<size_t>(offset) + 6) == family)
            tiles.insert(u32At(bytes, static_cast<size_t>(offset) + 8));
    }
    if (tiles.empty()) return std::nullopt;
    return tiles;
}

}  // namespace pathwright::core::img_build
