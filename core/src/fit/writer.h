// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_writer.h"

namespace pathwright::core::fit {

/// One field of a definition message: field number, size in bytes, base type byte.
struct FieldDef {
    std::uint8_t number;
    std::uint8_t size;
    std::uint8_t baseType;
};

/// Builds the data records of one little-endian FIT file and wraps them in header and CRC.
class Writer {
  public:
    /// Appends a definition message for `local` (0 to 15) describing global message `global`.
    void define(std::uint8_t local, std::uint16_t global, const std::vector<FieldDef>& fields);
    /// Starts a data message of local type `local`; its values follow through data().
    base::ByteWriter& data(std::uint8_t local);
    base::ByteWriter& data() { return records_; }
    void reserve(std::size_t n) { records_.reserve(n); }
    /// The whole file: 14-byte header with its CRC, the records, and the file CRC.
    std::vector<std::uint8_t> finish() const;

  private:
    base::ByteWriter records_;
};

}  // namespace pathwright::core::fit
