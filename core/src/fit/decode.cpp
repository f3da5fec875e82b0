// SPDX-License-Identifier: GPL-3.0-or-later
// g++ 12 sees the vector inside a Value variant as maybe uninitialized when a Field moves;
// it is a false alarm of its flow analysis (the variant holds another alternative then).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "fit/decode.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/byte_reader.h"
#include "fit/crc.h"
#include "logging/logging.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::fit {

namespace {

constexpr std::uint8_t kTimestampField = 253;
constexpr unsigned kStringType = 7;

struct BaseType {
    std::uint8_t size;  // 0: not a numeric type we read
    bool isSigned;
    bool isFloat;
    bool zeroInvalid;  // the "z" types
};

// Indexed by the base type number (low five bits of the base type byte).
constexpr std::array<BaseType, 17> kBaseTypes = {{
    {1, false, false, false},  // 0 enum
    {1, true, false, false},   // 1 sint8
    {1, false, false, false},  // 2 uint8
    {2, true, false, false},   // 3 sint16
    {2, false, false, false},  // 4 uint16
    {4, true, false, false},   // 5 sint32
    {4, false, false, false},  // 6 uint32
    {0, false, false, false},  // 7 string, read apart
    {4, false, true, false},   // 8 float32
    {8, false, true, false},   // 9 float64
    {1, false, false, true},   // 10 uint8z
    {2, false, false, true},   // 11 uint16z
    {4, false, false, true},   // 12 uint32z
    {1, false, false, false},  // 13 byte
    {8, true, false, false},   // 14 sint64
    {8, false, false, false},  // 15 uint64
    {8, false, false, true},   // 16 uint64z
}};

// The numeric base type of a field, or none for strings, unknown types and fields too small to
// hold one value (all of which are not read as numbers).
const BaseType* numericType(const FieldDef& f) {
    const unsigned b = f.baseType & 0x1F;
    if (b >= kBaseTypes.size() || b == kStringType) return nullptr;
    const BaseType& t = kBaseTypes[b];
    return f.size < t.size ? nullptr : &t;
}

// One value of a numeric base type, or nothing when it holds the type's invalid value.
// `p` holds at least t.size bytes.
std::optional<Scalar> decodeScalar(const BaseType& t, const std::uint8_t* p, bool littleEndian) {
    std::uint64_t raw = 0;
    if (littleEndian) {
        for (unsigned i = t.size; i-- > 0;) raw = (raw << 8) | p[i];
    } else {
        for (unsigned i = 0; i < t.size; ++i) raw = (raw << 8) | p[i];
    }
    const unsigned bits = t.size * 8u;
    const std::uint64_t allOnes = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    if (t.zeroInvalid) {
        if (raw == 0) return std::nullopt;
    } else if (t.isSigned) {
        if (raw == (allOnes >> 1)) return std::nullopt;
    } else if (raw == allOnes) {
        return std::nullopt;
    }
    if (t.isFloat) {
        if (t.size == 4)
            return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        return std::bit_cast<double>(raw);
    }
    if (t.isSigned && bits < 64 && (raw >> (bits - 1)) != 0) {
        return static_cast<std::int64_t>(raw | ~allOnes);
    }
    return static_cast<std::int64_t>(raw);
}

std::optional<std::int64_t> wholeOf(const Scalar& s) {
    if (const auto* i = std::get_if<std::int64_t>(&s)) return *i;
    double d = std::trunc(std::get<double>(s));
    // A NaN or a float beyond 64 bits has no whole number; casting it would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// A string field: up to its first zero byte, made valid UTF-8 and trimmed; empty when blank.
std::string textOf(const std::uint8_t* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    const std::string decoded = text::utf8::lenient({reinterpret_cast<const char*>(p), n});
    return std::string(text::trimWhiteSpace(decoded));
}

Definition readDefinition(std::uint8_t header, base::ByteReader& r) {
    // 0 header, 1 reserved, 2 architecture, 3 global number (2), 5 field count, 6 fields (3 each)
    r.need(5);
    Definition def;
    r.skip(1);
    def.littleEndian = r.u8() == 0;
    def.global = static_cast<std::uint16_t>(r.unsignedOf(2, def.littleEndian));
    std::uint8_t count = r.u8();
    r.need(std::size_t{count} * 3);
    def.fields.reserve(count);
    def.offsets.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        FieldDef f;
        f.number = r.u8();
        f.size = r.u8();
        f.baseType = r.u8();
        def.fields.push_back(f);
        def.offsets.push_back(static_cast<std::uint16_t>(def.fieldsSize));
        def.fieldsSize += f.size;
    }
    if (header & 0x20) {
        std::uint8_t devCount = r.u8();
        r.need(std::size_t{devCount} * 3);
        for (std::uint8_t i = 0; i < devCount; ++i) {
            r.skip(1);
            def.developerSize += r.u8();
            r.skip(1);
        }
    }
    return def;
}

class NoVisitor final : public RecordVisitor {
  public:
    void data(const DataRecord&) override {}
};

struct Walk {
    std::optional<FitError> failure;
    std::size_t messages = 0;   // whole data messages handed on
    std::size_t stoppedAt = 0;  // offset of the first record not read whole
};

// Reads the records of one file, from headerSize to the end of `file`.
Walk walkRecords(std::span<const std::uint8_t> file, std::size_t headerSize,
                 RecordVisitor& visitor) {
    base::ByteReader r(file, headerSize);
    std::array<std::optional<Definition>, 16> defs;
    std::optional<std::int64_t> last;
    Walk walk;
    try {
        while (r.left() > 0) {
            walk.stoppedAt = r.pos();
            const std::uint8_t header = r.u8();
            if ((header & 0xC0) == 0x40) {
                defs[header & 0x0F] = readDefinition(header, r);
                continue;
            }
            const bool compressed = (header & 0x80) != 0;
            const unsigned local = compressed ? (header >> 5) & 3 : header & 0x0F;
            if (!defs[local]) {
                walk.failure = FitError::damaged("message type " + std::to_string(local) +
                                                 " used before it is defined");
                return walk;
            }
            const Definition& def = *defs[local];
            // The fields and the developer data after them, in one check.
            const auto bytes = r.take(def.fieldsSize + def.developerSize);
            DataRecord record{def, bytes.data(), std::nullopt};
            if (compressed) {
                if (last) {
                    const std::int64_t offset = header & 0x1F;
                    std::int64_t t = offset | (*last & ~std::int64_t{0x1F});
                    // A last time from the file near the top of 64 bits has no next one.
                    if (offset >= (*last & 0x1F) || !__builtin_add_overflow(t, 32, &t)) {
                        record.time = t;
                        last = t;
                    }
                }
            } else if (auto t = wholeField(record, kTimestampField)) {
                last = t;
            }
            visitor.data(record);
            ++walk.messages;
        }
        walk.stoppedAt = r.pos();
    } catch (const base::OutOfBytes&) {
        walk.failure = FitError::endsEarly();
    }
    return walk;
}

bool startsFit(std::span<const std::uint8_t> rest) {
    return rest.size() >= 12 && std::memcmp(rest.data() + 8, ".FIT", 4) == 0;
}

std::uint16_t storedCrc(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void logLeftOut(const FitError& why) {
    logging::error("a FIT file joined after the first was left out: " + why.text());
}

bool ranOut(const Walk& walk) {
    return walk.failure && walk.failure->kind == FitError::Kind::EndsEarly;
}

// The first file's answer once its whole messages are handed on and the next one was not whole.
Result<Decoded> cutShort(const Walk& walk) {
    if (walk.messages == 0) return walk.failure.value_or(FitError::endsEarly());
    logging::error("the FIT file was cut short: read the " + std::to_string(walk.messages) +
                   " whole messages before byte " + std::to_string(walk.stoppedAt));
    return Decoded{true};
}

// The first file when its records run past its bytes (a unit that lost power while writing):
// the messages that are whole before the cut.
Result<Decoded> readCutFirst(std::span<const std::uint8_t> rest, std::uint8_t headerSize,
                             RecordVisitor& visitor) {
    std::size_t limit = rest.size();
    if (rest.size() >= std::size_t{headerSize} + 2 &&
        crc16(rest.first(rest.size() - 2)) == storedCrc(rest, rest.size() - 2)) {
        // Whole and summed, only the size in the header is wrong: the sum is no record.
        limit = rest.size() - 2;
    }
    return cutShort(walkRecords(rest.first(limit), headerSize, visitor));
}

}  // namespace

std::optional<std::int64_t> wholeField(const DataRecord& record, std::uint8_t number) {
    if (number == kTimestampField && record.time) return record.time;
    const Definition& def = record.definition;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        if (f.number != number) continue;
        const std::uint8_t* p = record.bytes + def.offsets[i];
        if ((f.baseType & 0x1F) == kStringType) {
            // A text is the field's value, and a text is no number; a blank one is no value.
            if (!textOf(p, f.size).empty()) return std::nullopt;
            continue;
        }
        const BaseType* t = numericType(f);
        if (!t) continue;
        for (std::size_t at = 0; at + t->size <= f.size; at += t->size) {
            if (auto v = decodeScalar(*t, p + at, def.littleEndian)) return wholeOf(*v);
        }
    }
    return std::nullopt;
}

Message message(const DataRecord& record) {
    const Definition& def = record.definition;
    Message m;
    m.global = def.global;
    m.fields.reserve(def.fields.size() + (record.time ? 1 : 0));
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        if (record.time && f.number == kTimestampField) continue;
        const std::uint8_t* p = record.bytes + def.offsets[i];
        if ((f.baseType & 0x1F) == kStringType) {
            std::string text = textOf(p, f.size);
            if (!text.empty()) m.fields.emplace_back(f.number, Value(std::move(text)));
            continue;
        }
        const BaseType* t = numericType(f);
        if (!t) continue;
        if (f.size == t->size) {
            if (auto v = decodeScalar(*t, p, def.littleEndian)) {
                if (const auto* n = std::get_if<std::int64_t>(&*v)) {
                    m.fields.emplace_back(f.number, Value(*n));
                } else {
                    m.fields.emplace_back(f.number, Value(std::get<double>(*v)));
                }
            }
            continue;
        }
        // An array field; a last piece shorter than the type is left unread.
        std::vector<Scalar> list;
        list.reserve(f.size / t->size);
        for (std::size_t at = 0; at + t->size <= f.size; at += t->size) {
            if (auto v = decodeScalar(*t, p + at, def.littleEndian)) list.push_back(*v);
        }
        if (!list.empty()) m.fields.emplace_back(f.number, Value(std::move(list)));
    }
    if (record.time) m.fields.emplace_back(kTimestampField, Value(*record.time));
    return m;
}

std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return wholeOf(*d);
    if (const auto* list = std::get_if<std::vector<Scalar>>(&value)) {
        if (!list->empty()) return wholeOf(list->front());
    }
    return std::nullopt;
}

Result<Decoded> decode(std::span<const std::uint8_t> bytes, RecordVisitor& visitor) {
    if (!startsFit(bytes)) return FitError::notFit();
    Decoded decoded;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const auto rest = bytes.subspan(start);
        // 0 header size, 4 data size, 8 ".FIT"
        base::ByteReader head(rest);
        const std::uint8_t headerSize = head.u8();
        head.seek(4);
        const std::uint64_t end = std::uint64_t{headerSize} + head.u32le();
        if (headerSize < 12) {
            if (first) return FitError::notFit();
            logLeftOut(FitError::notFit());
            return decoded;
        }
        // The data size comes from the file: every use of `end` below is checked first.
        const bool whole = base::endWithin(end, 2, rest.size()).has_value();
        const bool summed = whole && crc16(rest.first(end)) == storedCrc(rest, end);
        if (first && !whole) return readCutFirst(rest, headerSize, visitor);
        const auto records = rest.first(end);
        if (first && !summed) {
            // A last record that runs past the data, after whole ones, is a file cut short whose
            // header was still finished: its "sum" is the record's own bytes. Any other whole file
            // with a wrong sum may be damaged anywhere: refused, never guessed at.
            NoVisitor none;
            const Walk look = walkRecords(records, headerSize, none);
            if (!ranOut(look) || look.messages == 0) return FitError::checkSum();
            return cutShort(walkRecords(records, headerSize, visitor));
        }
        if (!summed) {
            logLeftOut(whole ? FitError::checkSum() : FitError::endsEarly());
            return decoded;
        }
        if (!first) {
            // A later file is taken whole or not at all, so look before handing anything on.
            NoVisitor none;
            if (auto failure = walkRecords(records, headerSize, none).failure) {
                logLeftOut(*failure);
                return decoded;
            }
        }
        const Walk walk = walkRecords(records, headerSize, visitor);
        if (first && ranOut(walk)) return cutShort(walk);
        if (walk.failure) return *walk.failure;
        start += end + 2;
        if (!startsFit(bytes.subspan(start))) return decoded;
    }
}

}  // namespace pathwright::core::fit
