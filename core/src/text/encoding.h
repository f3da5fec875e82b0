// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::core::text {

/// How the bytes of a file were written, so edited text goes back the same way.
struct TextEncoding {
    enum class Kind : std::uint8_t { utf8, utf16, latin1, windows1252 };
    Kind kind = Kind::utf8;
    bool withBom = false;    ///< utf8: the bytes began with EF BB BF
    bool bigEndian = false;  ///< utf16: the mark was FE FF

    static TextEncoding utf8(bool withBom = false) { return {Kind::utf8, withBom, false}; }
    static TextEncoding utf16(bool bigEndian) { return {Kind::utf16, false, bigEndian}; }
    static TextEncoding latin1() { return {Kind::latin1, false, false}; }
    static TextEncoding windows1252() { return {Kind::windows1252, false, false}; }
    friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};

/// The text of one file (UTF-8, without a byte-order mark) and the encoding it was found in.
struct DecodedText {
    std::string text;
    TextEncoding encoding;
};

/// Either the decoded text or the one-line reason the bytes are not text.
struct DecodeResult {
    std::optional<DecodedText> decoded;
    std::string error;
    explicit operator bool() const { return decoded.has_value(); }
};

/// Decodes an XML file by its byte-order mark, then by the encoding its declaration names.
DecodeResult decodeXml(std::string_view bytes);

/// The UTF-8 text of an XML file for reading only: UTF-8 bytes are checked and used where they
/// lie (a byte-order mark skipped), other encodings are converted into `owned`.
struct XmlText {
    std::string owned;
    std::string_view borrowed;  ///< into the bytes, when nothing had to be converted
    bool converted = false;
    std::string error;  ///< as decodeXml's; empty when the bytes are text
    bool ok() const { return error.empty(); }
    std::string_view text() const { return converted ? std::string_view(owned) : borrowed; }
};

/// As decodeXml, without copying bytes that are UTF-8 already.
XmlText decodeXmlInPlace(std::string_view bytes);

/// The bytes decodeXmlInPlace reads where they lie, before it checks them: a UTF-8 file's, after
/// its byte-order mark; none for a file of another encoding.
std::optional<std::string_view> utf8Body(std::string_view bytes);

/// Encodes text back into bytes of the encoding; characters it lacks become "&#N;".
std::string encodeXml(std::string_view text, TextEncoding encoding);

/// Windows-1252 bytes as UTF-8; none when a byte is one of the five the code page leaves undefined.
std::optional<std::string> fromWindows1252(std::string_view bytes);

/// The Windows-1252 byte of one character.
std::optional<std::uint8_t> cp1252Byte(char32_t character);

/// The text as Windows-1252 bytes after composing marks, or no bytes when any character has none.
std::string cp1252OrEmpty(std::string_view text);

}  // namespace pathwright::core::text
