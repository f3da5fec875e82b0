// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/writer.h"

#include <span>

#include "fit/crc.h"

namespace pathwright::core::fit {

// The order and sizes given here are the layout that values appended after data(local) have to
// follow.
void Writer::define(std::uint8_t local, std::uint16_t global, const std::vector<FieldDef>& fields) {
    // header 0x40|local, reserved 0, architecture 0 (little-endian), global number, field count,
    // then three bytes per field
    records_.u8(static_cast<std::uint8_t>(0x40 | (local & 0x0F)));
    records_.u8(0);
    records_.u8(0);
    records_.u16(global);
    records_.u8(static_cast<std::uint8_t>(fields.size()));
    for (const FieldDef& f : fields) {
        records_.u8(f.number);
        records_.u8(f.size);
        records_.u8(f.baseType);
    }
}

// Bit 0x40 stays clear, which tells a data message from a definition. Only the header byte is
// written here.
base::ByteWriter& Writer::data(std::uint8_t local) {
    records_.u8(local & 0x0F);
    return records_;
}

std::vector<std::uint8_t> Writer::finish() const {
    const auto& records = records_.bytes();
    std::vector<std::uint8_t> file;
    file.reserve(14 + records.size() + 2);
    base::ByteWriter header;
    // 0 header size, 1 protocol 2.0, 2 profile 21.40, 4 data size, 8 ".FIT", 12 header CRC
    header.u8(14);
    header.u8(0x20);
    header.u16(2140);
    // Counts the records alone: 100 bytes of them give 100 here and a file of 116.
    header.u32(static_cast<std::uint32_t>(records.size()));
    for (char c : {'.', 'F', 'I', 'T'}) header.u8(static_cast<std::uint8_t>(c));
    // The header holds its first 12 bytes at this point, and the CRC covers just those.
    header.u16(crc16(header.bytes()));
    file.insert(file.end(), header.bytes().begin(), header.bytes().end());
    file.insert(file.end(), records.begin(), records.end());
    // Covers header, header CRC and records, so it is taken before its own two bytes are added,
    // low byte first.
    std::uint16_t crc = crc16(file);
    file.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    file.push_back(static_cast<std::uint8_t>(crc >> 8));
    return file;
}

}  // namespace pathwright::core::fit
