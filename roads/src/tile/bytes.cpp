// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/bytes.h"

#include <cstdio>
#include <cstring>

#include "img/map_refusal.h"

namespace pathwright::roads {

void decoderFault(const char* what) { throw DecoderFault(what); }

void offsetOverflow() { throw ReadFailure(RoadError::message("offset overflow")); }

std::string hex(uint64_t value) {
    // "0x", at most 16 digits and the terminator take 19 of the 24 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Reached once an inline check has failed, to work out which message fits. Overflow is tested
// first, then an offset before base_; what remains ran past the end.
void Bytes::failAt(uint64_t offset, uint64_t width) const {
    if (!base::addOffsets(offset, width)) throw ReadFailure(RoadError::message("offset overflow"));
    if (offset < base_)
        throw ReadFailure(
            RoadError::message(type_ + ": read before the bytes read at " + hex(offset)));
    pastTheEnd(offset);
}

void Bytes::pastTheEnd(uint64_t offset) const {
    throw ReadFailure(RoadError::message(type_ + ": read past the end at " + hex(offset)));
}

void Bytes::checkSignature(const std::string& type) const {
    // The fixed indices below hold only when bytes_ starts at the subfile's offset 0.
    if (base_ != 0) decoderFault("the signature of a subfile read from its middle");
    if (bytes_.size() < 12) pastTheEnd(0x2);
    const std::string expected = "GARMIN " + type;
    // The length test comes first, as memcmp reads 10 bytes of expected; only a three-letter type
    // passes it.
    if (expected.size() != 10 || std::memcmp(bytes_.data() + 2, expected.data(), 10) != 0)
        throw ReadFailure(RoadError::message(type_ + ": not a GARMIN " + type + " file"));
    if (bytes_.size() < 14) pastTheEnd(0xd);
    if (core::img::lockedHeader(bytes_))
        throw ReadFailure(RoadError::message(type_ + ": the map is locked"));
}

RoadResult<std::array<std::optional<ByteRange>, 4>> chunkRanges(const Bytes& bytes, uint64_t first,
                                                                uint64_t end, uint8_t content) {
    return guarded([&] {
        std::array<std::optional<ByteRange>, 4> ranges;
        int present[4];
        int count = 0;
        for (int kind = 0; kind < 4; ++kind)
            if (content & (0x10 << kind)) present[count++] = kind;
        // With no kinds, count - 1 below would wrap.
        if (count == 0) return ranges;
        uint64_t starts[4];
        // The first kind present has no stored pointer: its data follows the u16 pointers of the
        // others. For content 0x50, kinds 0 and 2 are present, so kind 0 starts at first + 2 and
        // kind 2 at first + u16(first).
        starts[0] = addOffsets(first, 2 * static_cast<uint64_t>(count - 1));
        for (int i = 1; i < count; ++i)
            starts[i] = addOffsets(first, bytes.u16(addOffsets(first, 2 * (i - 1))));
        for (int i = 0; i < count; ++i) {
            const uint64_t stop = i + 1 < count ? starts[i + 1] : end;
            // A stop before its start gives an empty range, so end is never below start.
            ranges[present[i]] = ByteRange{starts[i], stop < starts[i] ? starts[i] : stop};
        }
        return ranges;
    });
}

}  // namespace pathwright::roads
