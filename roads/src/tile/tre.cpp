// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/tre.h"

#include <algorithm>

namespace pathwright::roads {

// TRE header, after the common header (offsets from the start of the subfile):
//   0x15 i24 north   0x18 i24 east   0x1B i24 south   0x1E i24 west
//   0x21 u32 levels offset   0x25 u32 levels size   0x29 u32 subdivisions offset
// Level entry, 4 bytes: zoom (low 4 bits), bits, u16 number of subdivisions.
// Subdivision, 16 bytes (14 on the last level): u32 rgn offset (28 bits) with the content flags
// in bits 28-31, i24 centre lon, i24 centre lat, u16 width (15 bits), u16 height, [u16 unused].
RoadResult<Tre> readTre(const Bytes& bytes) {
    return guarded([&] {
        bytes.checkSignature("TRE");
        Tre tre;
        tre.bounds = {bytes.i24(0x15), bytes.i24(0x18), bytes.i24(0x1B), bytes.i24(0x1E)};
        const uint64_t levelsAt = bytes.u32(0x21);
        const uint64_t levelsSize = bytes.u32(0x25);
        const uint64_t subdivisionsAt = bytes.u32(0x29);
        if (levelsSize <= 3) return tre;

        const uint64_t levelCount = levelsSize / 4;
        // Counts come from the file: a reservation never exceeds what the bytes can hold.
        tre.levels.reserve(static_cast<size_t>(std::min(levelCount, bytes.size() / 4)));
        uint64_t records = 0;
        for (uint64_t i = 0; i < levelCount; ++i) {
            const uint64_t at = levelsAt + i * 4;
            TreLevel level{static_cast<uint8_t>(bytes.u8(at) & 0x0F), bytes.u8(at + 1),
                           bytes.u16(at + 2)};
            records += level.subdivisions;
            tre.levels.push_back(level);
        }
        tre.subdivisions.reserve(static_cast<size_t>(std::min(records, bytes.size() / 14)));

        uint64_t at = subdivisionsAt;
        uint32_t number = 0;
        for (size_t index = 0; index < tre.levels.size(); ++index) {
            const uint64_t recordSize = index + 1 == tre.levels.size() ? 14 : 16;
            for (uint32_t k = 0; k < tre.levels[index].subdivisions; ++k) {
                const uint32_t word = bytes.u32(at);
                TreSubdivision subdivision;
                subdivision.level = index;
                subdivision.rgnOffset = word & 0x0FFFFFFF;
                subdivision.content = static_cast<uint8_t>((word >> 24) & 0xF0);
                subdivision.lon = bytes.i24(at + 4);
                subdivision.lat = bytes.i24(at + 7);
                subdivision.width = bytes.u16(at + 10) & 0x7FFF;
                subdivision.height = bytes.u16(at + 12);
                // Record numbers are 16-bit in NET; a tile cannot name more.
                subdivision.number = static_cast<uint16_t>(++number);
                tre.subdivisions.push_back(subdivision);
                at = addOffsets(at, recordSize);
            }
        }
        return tre;
    });
}

unsigned shiftOf(const TreLevel& level) { return level.bits <= 24 ? 24u - level.bits : 0u; }

}  // namespace pathwright::roads
