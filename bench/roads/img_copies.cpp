// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_copies.h"

#include <algorithm>
#include <fstream>

namespace pathwright::bench {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kSlots = 240;

// Stores the low `width` bytes of `value`, least significant first: 0x1234 with width 2 becomes 34
// 12. It overwrites in place, so `bytes` must already reach past `at + width - 1`.
void put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool writeContainer(const std::filesystem::path& path, const std::vector<std::string>& names,
                    const std::vector<const TileFiles*>& tiles) {
    size_t entries = 0;
    for (const TileFiles* tile : tiles) entries += tile->subfiles.size();
    // Header sector, the directory from sector 1 with one empty entry to end it, then data.
    const size_t firstData = 1 + entries + 1;
    std::vector<uint8_t> head(kBlock * firstData, 0);
    std::copy_n("DSKIMG", 6, head.begin() + 0x10);
    std::copy_n("GARMIN", 6, head.begin() + 0x41);
    head[0x40] = 1;
    head[0x61] = 9;
    std::vector<uint8_t> data;
    size_t entry = 1;
    for (size_t t = 0; t < tiles.size(); ++t)
        for (const auto& [type, bytes] : tiles[t]->subfiles) {
            // Rounds up, so 513 bytes take 2 blocks; an empty subfile takes none and keeps an
            // entry whose slots are all 0xFFFF.
            const size_t blocks = (bytes.size() + kBlock - 1) / kBlock;
            // One entry lists at most 240 blocks, 122,880 bytes. The exact name lengths keep the
            // copies below inside their fixed fields.
            if (blocks > kSlots || names[t].size() != 8 || type.size() != 3) return false;
            const size_t at = entry++ * kBlock;
            head[at] = 1;
            std::copy(names[t].begin(), names[t].end(), head.begin() + at + 1);
            std::copy(type.begin(), type.end(), head.begin() + at + 9);
            put(head, at + 0x0C, bytes.size(), 4);
            // `data` is padded to whole blocks after each subfile, so this division is exact and
            // gives the next free block.
            const size_t first = firstData + data.size() / kBlock;
            for (size_t slot = 0; slot < kSlots; ++slot)
                put(head, at + 0x20 + 2 * slot, slot < blocks ? first + slot : 0xFFFF, 2);
            // 0xFFFF marks an unused slot, so the last block used may be 0xFFFE at most.
            if (first + blocks > 0xFFFF) return false;
            data.insert(data.end(), bytes.begin(), bytes.end());
            data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
        }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Stream errors stick, so this one test also covers a failed open or an earlier failed write.
    return static_cast<bool>(out.flush());
}

}  // namespace pathwright::bench
