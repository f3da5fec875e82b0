// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::text {
namespace {

// Turns the bytes of an XML file into UTF-8 text and back, keeping note of the encoding so that
// edited text can be written as it was found. sourceOf decides by byte-order mark, then by
// declaration, and falls back to UTF-8; decodeXml and decodeXmlInPlace both build on it, the
// second borrowing the caller's bytes when they are UTF-8 already. encodeXml goes the other way.
// The Windows-1252 functions share one table for both directions, and bad input comes back as an
// empty result, with an error text from the XML decoders.
constexpr char32_t undefinedByte = 0;

// Bytes 0x80 to 0x9F of Windows-1252; 0 marks the five bytes that stand for nothing.
constexpr std::array<char32_t, 32> cp1252High = {
    0x20AC,        undefinedByte, 0x201A, 0x0192, 0x201E, 0x2026,        0x2020, 0x2021,
    0x02C6,        0x2030,        0x0160, 0x2039, 0x0152, undefinedByte, 0x017D, undefinedByte,
    undefinedByte, 0x2018,        0x2019, 0x201C, 0x201D, 0x2022,        0x2013, 0x2014,
    0x02DC,        0x2122,        0x0161, 0x203A, 0x0153, undefinedByte, 0x017E, 0x0178,
};

std::string utf8Fault(const utf8::Fault& fault) {
    // A length of 0 stands for a sequence that breaks off; any other length is the number of bytes
    // at fault.
    if (fault.length == 0) {
        return fmt::format(
            "The file is not valid UTF-8: incomplete utf-8 byte sequence from index {}",
            fault.index);
    }
    return fmt::format(
        "The file is not valid UTF-8: invalid utf-8 sequence of {} bytes from index {}",
        fault.length, fault.index);
}

DecodeResult strictUtf8(std::string_view bytes, bool withBom) {
    if (const auto fault = utf8::firstFault(bytes)) return {std::nullopt, utf8Fault(*fault)};
    return {DecodedText{std::string(bytes), TextEncoding::utf8(withBom)}, {}};
}

DecodeResult fromUtf16(std::string_view bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        // The cast to an unsigned byte comes first, since a signed char of 0x80 or more would
        // spread its sign bit over the whole unit.
        const auto a = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto b = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    std::string out;
    out.reserve(units * 3 / 2);
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by a low surrogate with no high one before it, and by a high one followed by
        // something else or by the end.
        if (u >= 0xD800 && u <= 0xDFFF) {
            return {std::nullopt,
                    "The file is not valid UTF-16: invalid utf-16: lone surrogate found"};
        }
        utf8::append(out, u);
    }
    return {DecodedText{std::move(out), TextEncoding::utf16(bigEndian)}, {}};
}

DecodeResult fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Latin-1 byte values equal their code points, so this decoding has no failure case. Without
    // the cast, bytes from 0x80 could turn negative.
    for (const char c : bytes) utf8::append(out, static_cast<std::uint8_t>(c));
    return {DecodedText{std::move(out), TextEncoding::latin1()}, {}};
}

DecodeResult fromCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        char32_t cp = byte;
        // Outside this range the code page agrees with Latin-1. Byte 0x80 becomes 0x20AC, while
        // 0x81 has no meaning and fails the whole file.
        if (byte >= 0x80 && byte <= 0x9F) {
            cp = cp1252High[byte - 0x80];
            if (cp == undefinedByte)
                return {std::nullopt, "The file has bytes Windows-1252 does not define."};
        }
        utf8::append(out, cp);
    }
    return {DecodedText{std::move(out), TextEncoding::windows1252()}, {}};
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t pos, std::size_t end) {
    while (pos < end) {
        // Reads ahead in a copy, so that pos stays on the first character that is not white space.
        std::size_t after = pos;
        if (!isWhiteSpace(utf8::next(text, after))) break;
        pos = after;
    }
    return pos;
}

// The value of the declaration's encoding, when the file starts with one that names it.
std::optional<std::string> declaredEncoding(std::string_view bytes) {
    // The cut at 256 bytes may split a character, and the encoding is not known yet, so a strict
    // UTF-8 check would be out of place here.
    const std::string prefix = utf8::lenient(bytes.substr(0, 256));
    if (!prefix.starts_with("<?xml")) return std::nullopt;
    const std::size_t end = prefix.find("?>");
    if (end == std::string::npos) return std::nullopt;
    // The search is confined to the declaration, so the word "encoding" further down in the file
    // has no effect.
    const std::string_view declaration = std::string_view(prefix).substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string::npos) return std::nullopt;
    // The 8 is the length of "encoding". White space may stand on both sides of the equals sign.
    std::size_t pos = skipWhiteSpace(declaration, key + 8, declaration.size());
    if (pos >= declaration.size() || declaration[pos] != '=') return std::nullopt;
    pos = skipWhiteSpace(declaration, pos + 1, declaration.size());
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
        return std::nullopt;
    }
    // The value ends at the same kind of quote that opened it.
    const std::size_t close = declaration.find(declaration[pos], pos + 1);
    if (close == std::string::npos) return std::nullopt;
    std::string value(declaration.substr(pos + 1, close - pos - 1));
    // The labels in sourceOf are lower case and compared exactly, so "ISO-8859-1" has to become
    // "iso-8859-1" first.
    for (char& c : value) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return value;
}

bool isAnyOf(const std::string& value, std::initializer_list<std::string_view> labels) {
    for (const auto label : labels) {
        if (value == label) return true;
    }
    return false;
}

// Writes a decimal character reference: U+0416 becomes "&#1046;".
void appendReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(cp));
    out += ';';
}

}  // namespace

namespace {

enum class Source { utf8, utf8WithBom, utf16Big, utf16Little, latin1, windows1252 };

Source sourceOf(std::string_view bytes) {
    // Marks are tested before the declaration, so a file with a mark is decoded by it whatever
    // encoding it names.
    if (bytes.starts_with("\xEF\xBB\xBF")) return Source::utf8WithBom;
    if (bytes.starts_with("\xFE\xFF")) return Source::utf16Big;
    if (bytes.starts_with("\xFF\xFE")) return Source::utf16Little;
    if (const auto label = declaredEncoding(bytes)) {
        if (isAnyOf(*label, {"l1", "latin1", "latin-1", "iso8859-1", "iso-8859-1", "iso_8859-1",
                             "iso-ir-100"})) {
            return Source::latin1;
        }
        if (isAnyOf(*label, {"cp1252", "x-cp1252", "windows-1252"})) return Source::windows1252;
    }
    // Also taken for labels outside both lists, such as "utf-16" on a file without a mark; the
    // strict check then decides whether the bytes hold up.
    return Source::utf8;
}

}  // namespace

DecodeResult decodeXml(std::string_view bytes) {
    switch (sourceOf(bytes)) {
        case Source::utf8WithBom:
            // The mark is cut off before the check, so the index in an error message counts from
            // the byte after it.
            return strictUtf8(bytes.substr(3), true);
        case Source::utf16Big:
            return fromUtf16(bytes.substr(2), true);
        case Source::utf16Little:
            return fromUtf16(bytes.substr(2), false);
        case Source::latin1:
            // The declaration stays in the text unchanged, so it still fits when encodeXml writes
            // the file back in the same encoding.
            return fromLatin1(bytes);
        case Source::windows1252:
            return fromCp1252(bytes);
        case Source::utf8:
            break;
    }
    return strictUtf8(bytes, false);
}

std::optional<std::string_view> utf8Body(std::string_view bytes) {
    const Source source = sourceOf(bytes);
    if (source == Source::utf8) return bytes;
    if (source == Source::utf8WithBom) return bytes.substr(3);
    return std::nullopt;
}

XmlText decodeXmlInPlace(std::string_view bytes) {
    // The result points into the caller's bytes, which must outlive it.
    if (const auto text = utf8Body(bytes)) {
        if (const auto fault = utf8::firstFault(*text)) return {{}, {}, false, utf8Fault(*fault)};
        return {{}, *text, false, {}};
    }
    DecodeResult decoded = decodeXml(bytes);
    if (!decoded) return {{}, {}, false, std::move(decoded.error)};
    // Only text() joins owned to a view, at each call, so moving the result leaves no view of the
    // old string behind.
    return {std::move(decoded.decoded->text), {}, true, {}};
}

std::optional<std::string> fromWindows1252(std::string_view bytes) {
    DecodeResult decoded = fromCp1252(bytes);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded->text);
}

std::optional<std::uint8_t> cp1252Byte(char32_t character) {
    // Here the byte equals the code point. The gap from 0x80 to 0x9F is left to the table, because
    // those code points are not what the bytes stand for.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<std::uint8_t>(character);
    }
    if (character == undefinedByte) return std::nullopt;
    // The position gives the byte: U+0178 sits at 31 and yields 0x9F. A character found nowhere,
    // such as U+0081, has no byte.
    for (std::size_t i = 0; i < cp1252High.size(); ++i) {
        if (cp1252High[i] == character) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::string encodeXml(std::string_view text, TextEncoding encoding) {
    std::string out;
    switch (encoding.kind) {
        case TextEncoding::Kind::utf8:
            if (encoding.withBom) out = "\xEF\xBB\xBF";
            out.append(text);
            return out;
        case TextEncoding::Kind::utf16: {
            // Two bytes for the mark and two per UTF-8 byte are enough: ASCII doubles, while
            // longer sequences need no more than their own length.
            out.reserve(2 + text.size() * 2);
            const auto put = [&](char32_t u) {
                const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
                out.push_back(encoding.bigEndian ? high : low);
                out.push_back(encoding.bigEndian ? low : high);
            };
            // The mark is written without asking, since sourceOf recognises UTF-16 by nothing
            // else.
            put(0xFEFF);
            for (std::size_t pos = 0; pos < text.size();) {
                const char32_t cp = utf8::next(text, pos);
                // Reverses the joining in fromUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper
                // bits give D83D and lower ten bits DE00.
                if (cp >= 0x10000) {
                    put(0xD800 + ((cp - 0x10000) >> 10));
                    put(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    put(cp);
                }
            }
            return out;
        }
        case TextEncoding::Kind::latin1:
        case TextEncoding::Kind::windows1252: {
            out.reserve(text.size());
            const bool latin1 = encoding.kind == TextEncoding::Kind::latin1;
            for (std::size_t pos = 0; pos < text.size();) {
                const char32_t cp = utf8::next(text, pos);
                // Latin-1 accepts code points up to 0xFF directly. The euro sign therefore becomes
                // byte 0x80 in Windows-1252 but "&#8364;" in Latin-1.
                const std::optional<std::uint8_t> byte =
                    latin1
                        ? (cp <= 0xFF ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cp))
                                      : std::nullopt)
                        : cp1252Byte(cp);
                if (byte) {
                    out.push_back(static_cast<char>(*byte));
                } else {
                    appendReference(out, cp);
                }
            }
            return out;
        }
    }
    return out;
}

std::string cp1252OrEmpty(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The status is looked at only once a combining mark turns up, so text without marks does not
    // depend on the normalizer.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t cp = utf8::next(text, pos);
        std::size_t end = pos;
        // Gathers the marks that follow a character. The position moves on only after a mark is
        // confirmed, leaving the next base character for the outer loop.
        while (end < text.size()) {
            std::size_t after = end;
            if ((U_GET_GC_MASK(utf8::next(text, after)) & U_GC_M_MASK) == 0) break;
            end = after;
        }
        if (end != pos) {
            if (U_FAILURE(status)) return {};
            const auto piece = icu::UnicodeString::fromUTF8(
                icu::StringPiece(text.data() + start, static_cast<std::int32_t>(end - start)));
            icu::UnicodeString composed;
            nfc->normalize(piece, composed, status);
            // The group must shrink to one character: "e" with U+0301 composes to U+00E9, but "x"
            // with it stays two and rejects the whole text.
            if (U_FAILURE(status) || composed.countChar32() != 1) return {};
            cp = static_cast<char32_t>(composed.char32At(0));
            pos = end;
        }
        const auto byte = cp1252Byte(cp);
        // One character without a byte discards what was gathered so far. Empty input gives the
        // same empty result, so callers cannot tell the two apart by it.
        if (!byte) return {};
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

}  // namespace pathwright::core::text
