// SPDX-License-Identifier: GPL-3.0-or-later
// The text decoder, and encoding its result back: the round trip must give the bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/encoding.h"
#include "text/unicode.h"

// Input the decoder refuses ends the run; otherwise the text goes back through the encoding the
// decoder found, and the grapheme and Windows-1252 helpers run on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace text = pathwright::core::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = text::decodeXml(bytes);
    if (!decoded) return 0;
    const std::string back = text::encodeXml(decoded.decoded->text, decoded.decoded->encoding);
    // UTF-16 units take two bytes, so an odd last byte cannot come back: of 7 bytes, only 6 are
    // compared.
    const bool odd16 =
        decoded.decoded->encoding.kind == text::TextEncoding::Kind::utf16 && size % 2 == 1;
    if (back != (odd16 ? bytes.substr(0, size - 1) : bytes)) std::abort();
    (void)text::prefixGraphemes(decoded.decoded->text, 7);
    (void)text::dropLastGraphemes(decoded.decoded->text, 3);
    (void)text::cp1252OrEmpty(decoded.decoded->text);
    return 0;
}
