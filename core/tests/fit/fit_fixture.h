// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fit/crc.h"
#include "fit/messages.h"

namespace pathwright::core::fit::testing {

/// Hand-made FIT bytes: definitions and data messages written byte by byte, so a test can
/// make what our writer never does (big-endian, developer fields, compressed time stamps).
class FitBytes {
  public:
    struct Field {
        std::uint8_t number, size, baseType;
    };

    FitBytes& define(std::uint8_t local, std::uint16_t global, std::initializer_list<Field> fields,
                     bool bigEndian = false, std::initializer_list<Field> developer = {}) {
        const bool dev = developer.size() > 0;
        raw({static_cast<std::uint8_t>(0x40 | (dev ? 0x20 : 0) | local), 0,
             static_cast<std::uint8_t>(bigEndian ? 1 : 0)});
        if (bigEndian) {
            raw({static_cast<std::uint8_t>(global >> 8), static_cast<std::uint8_t>(global)});
        } else {
            raw({static_cast<std::uint8_t>(global), static_cast<std::uint8_t>(global >> 8)});
        }
        raw({static_cast<std::uint8_t>(fields.size())});
        for (const Field& f : fields) raw({f.number, f.size, f.baseType});
        if (dev) {
            raw({static_cast<std::uint8_t>(developer.size())});
            for (const Field& f : developer) raw({f.number, f.size, f.baseType});
        }
        return *this;
    }
    /// A data message: the record header byte, then the given value bytes.
    FitBytes& data(std::uint8_t header, std::initializer_list<std::uint8_t> values) {
        raw({header});
        return raw(values);
    }
    FitBytes& raw(std::initializer_list<std::uint8_t> bytes) {
        records_.insert(records_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    FitBytes& le32(std::uint32_t v) {
        return raw({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    }
    FitBytes& text(const std::string& s) {
        records_.insert(records_.end(), s.begin(), s.end());
        return *this;
    }

    /// A complete file: 14-byte header, the records, the file CRC.
    std::vector<std::uint8_t> file() const {
        std::vector<std::uint8_t> f = {14, 0x20, 0x5C, 0x08};
        const auto n = static_cast<std::uint32_t>(records_.size());
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        for (char c : std::string(".FIT")) f.push_back(static_cast<std::uint8_t>(c));
        const std::uint16_t hc = crc16({f.data(), 12});
        f.push_back(static_cast<std::uint8_t>(hc));
        f.push_back(static_cast<std::uint8_t>(hc >> 8));
        f.insert(f.end(), records_.begin(), records_.end());
        const std::uint16_t c = crc16(f);
        f.push_back(static_cast<std::uint8_t>(c));
        f.push_back(static_cast<std::uint8_t>(c >> 8));
        return f;
    }

  private:
    std::vector<std::uint8_t> records_;
};

/// The messages of a file that must decode; a failure is reported and gives none.
inline std::vector<Message> decoded(const std::vector<std::uint8_t>& bytes) {
    auto got = messages(bytes);
    EXPECT_TRUE(got.hasValue()) << (got.hasValue() ? "" : got.error().text());
    return got.hasValue() ? got.value() : std::vector<Message>{};
}

}  // namespace pathwright::core::fit::testing
