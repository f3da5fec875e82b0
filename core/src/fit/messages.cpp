// g++ 12 sees the vector inside a Value variant as maybe uninitialized when a Field moves;
// it is a false alarm of its flow analysis (the variant holds another alternative then).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "fit/messages.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "fit/crc.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::fit {

namespace {

constexpr std::uint8_t kTimestampField = 253;

// Raised inside one file's decoding; turned into the result by messages().
struct DecodeFailure {
    FitError error;
};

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

// One value of a numeric base type, or nothing when it holds the type's invalid value.
std::optional<Scalar> decodeScalar(const BaseType& t, base::ByteReader& r, bool littleEndian) {
    const std::uint64_t raw = r.unsignedOf(t.size, littleEndian);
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

std::optional<std::int64_t> wholeScalar(const Scalar& s) {
    if (const auto* i = std::get_if<std::int64_t>(&s)) return *i;
    double d = std::trunc(std::get<double>(s));
    // A NaN or a float beyond 64 bits has no whole number; casting it would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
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
    for (std::uint8_t i = 0; i < count; ++i) {
        FieldDef f;
        f.number = r.u8();
        f.size = r.u8();
        f.baseType = r.u8();
        def.fields.push_back(f);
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

void readFile(std::span<const std::uint8_t> file, std::size_t headerSize,
              std::vector<Message>& out) {
    // `file` ends where the records end; reading past it is a file cut short.
    base::ByteReader r(file, headerSize);
    std::array<std::optional<Definition>, 16> defs;
    std::optional<std::int64_t> last;
    auto definitionOf = [&](unsigned local) -> const Definition& {
        if (!defs[local]) {
            throw DecodeFailure{FitError::damaged("message type " + std::to_string(local) +
                                                  " used before it is defined")};
        }
        return *defs[local];
    };
    while (r.left() > 0) {
        const std::uint8_t header = r.u8();
        if (header & 0x80) {
            const unsigned local = (header >> 5) & 3;
            const std::int64_t offset = header & 0x1F;
            Message m = readData(definitionOf(local), r);
            if (last) {
                std::int64_t t = offset | (*last & ~std::int64_t{0x1F});
                if (offset < (*last & 0x1F)) t += 32;
                std::erase_if(m.fields, [](const Field& f) { return f.number == kTimestampField; });
                m.fields.emplace_back(kTimestampField, Value(t));
                last = t;
            }
            out.push_back(std::move(m));
        } else if (header & 0x40) {
            defs[header & 0x0F] = readDefinition(header, r);
        } else {
            Message m = readData(definitionOf(header & 0x0F), r);
            if (auto t = wholeNumber(m, kTimestampField)) last = t;
            out.push_back(std::move(m));
        }
    }
}

bool startsFit(std::span<const std::uint8_t> rest) {
    return rest.size() >= 12 && std::memcmp(rest.data() + 8, ".FIT", 4) == 0;
}

}  // namespace

const Value* Message::field(std::uint8_t number) const {
    for (const Field& f : fields) {
        if (f.number == number) return &f.value;
    }
    return nullptr;
}

std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return wholeScalar(*d);
    if (const auto* list = std::get_if<std::vector<Scalar>>(&value)) {
        if (!list->empty()) return wholeScalar(list->front());
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const Message& message, std::uint8_t number) {
    const Value* v = message.field(number);
    return v ? wholeNumber(*v) : std::nullopt;
}

const Message* firstMessage(const std::vector<Message>& messages, std::uint16_t global) {
    for (const Message& m : messages) {
        if (m.global == global) return &m;
    }
    return nullptr;
}

Message readData(const Definition& definition, base::ByteReader& r) {
    Message m;
    m.global = definition.global;
    m.fields.reserve(definition.fields.size());
    for (const FieldDef& f : definition.fields) {
        auto bytes = r.take(f.size);
        const unsigned b = f.baseType & 0x1F;
        if (b == 7) {
            std::size_t n = 0;
            while (n < bytes.size() && bytes[n] != 0) ++n;
            const std::string decoded =
                text::utf8::lenient({reinterpret_cast<const char*>(bytes.data()), n});
            const std::string_view trimmed = text::trimWhiteSpace(decoded);
            if (!trimmed.empty()) m.fields.emplace_back(f.number, Value(std::string(trimmed)));
            continue;
        }
        if (b >= kBaseTypes.size()) continue;
        const BaseType& t = kBaseTypes[b];
        if (f.size < t.size) continue;
        base::ByteReader piece(bytes);
        if (f.size == t.size) {
            if (auto v = decodeScalar(t, piece, definition.littleEndian)) {
                if (const auto* i = std::get_if<std::int64_t>(&*v)) {
                    m.fields.emplace_back(f.number, Value(*i));
                } else {
                    m.fields.emplace_back(f.number, Value(std::get<double>(*v)));
                }
            }
            continue;
        }
        // An array field; a last piece shorter than the type is left unread.
        std::vector<Scalar> list;
        list.reserve(f.size / t.size);
        while (piece.has(t.size)) {
            if (auto v = decodeScalar(t, piece, definition.littleEndian)) list.push_back(*v);
        }
        if (!list.empty()) m.fields.emplace_back(f.number, Value(std::move(list)));
    }
    r.skip(definition.developerSize);
    return m;
}

Result<std::vector<Message>> messages(std::span<const std::uint8_t> bytes) {
    std::vector<Message> out;
    std::size_t start = 0;
    if (!startsFit(bytes)) return FitError::notFit();
    while (true) {
        auto rest = bytes.subspan(start);
        // 0 header size, 4 data size, 8 ".FIT"
        base::ByteReader head(rest);
        const std::uint8_t headerSize = head.u8();
        if (headerSize < 12) return FitError::notFit();
        head.seek(4);
        const std::uint64_t end = std::uint64_t{headerSize} + head.u32le();
        // The check sum follows the records; both are read through the reader, so a data
        // size from the file can never index past the bytes.
        if (!base::endWithin(end, 2, rest.size())) return FitError::endsEarly();
        head.seek64(end);
        const std::uint16_t stored = head.u16le();
        if (crc16(rest.first(end)) != stored) return FitError::checkSum();
        // A guess from the data size, which is already known to lie within the bytes.
        out.reserve(out.size() + end / 8);
        try {
            readFile(rest.first(end), headerSize, out);
        } catch (const DecodeFailure& failure) {
            return failure.error;
        } catch (const base::OutOfBytes&) {
            return FitError::endsEarly();
        }
        start += end + 2;
        if (!startsFit(bytes.subspan(start))) return out;
    }
}

}  // namespace pathwright::core::fit
