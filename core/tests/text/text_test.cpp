// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <limits>
#include <string>

namespace pathwright::core::text {
namespace {

// Bytes of UTF-8 text in another encoding, made by the C library's iconv.
std::string iconvBytes(const std::string& utf8Text, const char* encoding) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    // iconv wants a pointer to writable characters, so it works on a copy of the const input.
    std::string in = utf8Text;
    // Four output bytes for one input byte, plus eight, is more than the encodings used here need,
    // so the conversion does not stop for lack of room.
    std::string out(in.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << encoding;
    iconv_close(cd);
    // iconv lowers outLeft as it writes, so the difference is the length produced. For "<a/>" in
    // UTF-16LE the buffer has 24 bytes, 16 are left over and 8 remain.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(DecodeXml, FindsEncodingByMarkAndDeclaration) {
    // The three bodies differ in what their target encoding can hold. This one has a character
    // outside the 16-bit range, so UTF-16 needs a surrogate pair; the Latin-1 body leaves out the
    // euro and the dash, and the Windows-1252 body leaves out the bicycle.
    const std::string body =
        "<gpx><name>Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93 \xF0\x9F\x9A\xB2</name></gpx>";
    const std::string latinBody = "<gpx><name>Caf\xC3\xA9 \xC2\xA9</name></gpx>";
    const std::string cpBody = "<gpx><name>Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93</name></gpx>";
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
        TextEncoding encoding;
    };
    // The text loses the byte order mark but keeps its XML declaration unchanged, even where that
    // names another encoding than the one the mark decided. Inputs with zero bytes are built with
    // an explicit length, because a plain literal would end at the first zero.
    const Case cases[] = {
        {"utf8 plain", body, body, TextEncoding::utf8()},
        {"utf8 bom", "\xEF\xBB\xBF" + body, body, TextEncoding::utf8(true)},
        {"utf16le bom", "\xFF\xFE" + iconvBytes(body, "UTF-16LE"), body,
         TextEncoding::utf16(false)},
        {"utf16be bom", "\xFE\xFF" + iconvBytes(body, "UTF-16BE"), body, TextEncoding::utf16(true)},
        {"latin1",
         iconvBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latinBody, "ISO-8859-1"),
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latinBody, TextEncoding::latin1()},
        {"cp1252", iconvBytes("<?xml version='1.0' encoding='windows-1252'?>" + cpBody, "CP1252"),
         "<?xml version='1.0' encoding='windows-1252'?>" + cpBody, TextEncoding::windows1252()},
        {"latin1 label with blanks", "<?xml encoding = 'latin1'?>\xE9",
         "<?xml encoding = 'latin1'?>\xC3\xA9", TextEncoding::latin1()},
        {"mark wins over declaration", "\xEF\xBB\xBF<?xml encoding=\"windows-1252\"?>\xC3\xA9",
         "<?xml encoding=\"windows-1252\"?>\xC3\xA9", TextEncoding::utf8(true)},
        {"utf16 odd byte dropped", std::string("\xFF\xFE<\0?\0x", 7), "<?",
         TextEncoding::utf16(false)},
        {"bare big-endian mark", "\xFE\xFF", "", TextEncoding::utf16(true)},
        {"latin1 0x80 is a control", "<?xml encoding=\"ISO-8859-1\"?>\x80",
         "<?xml encoding=\"ISO-8859-1\"?>\xC2\x80", TextEncoding::latin1()},
        {"cp1252 0x80 is the euro", "<?xml encoding=\"CP1252\"?>\x80",
         "<?xml encoding=\"CP1252\"?>\xE2\x82\xAC", TextEncoding::windows1252()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = decodeXml(c.bytes);
        // Stops the test here on failure, since the lines below read through decoded.
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.decoded->text, c.text);
        EXPECT_EQ(result.decoded->encoding, c.encoding);
        // Encoding the decoded text again must give back the input byte for byte, mark included,
        // which is why the encoding remembers whether UTF-8 had one. The odd trailing byte is the
        // one exception: seven bytes come in and six go out.
        EXPECT_EQ(encodeXml(result.decoded->text, result.decoded->encoding),
                  c.label == std::string("utf16 odd byte dropped")
                      ? std::string("\xFF\xFE<\0?\0", 6)
                      : c.bytes);
    }
}

TEST(DecodeXml, DeclarationsThatDoNotCountFallBackToStrictUtf8) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string error;
    };
    // The text before "encoding" is 19 + 240 = 259 bytes long, so the declaration closes past the
    // 256-byte limit and is ignored. Another 19 bytes follow it, which puts the bad byte at index
    // 278.
    const std::string far =
        "<?xml version=\"1.0\"" + std::string(240, ' ') + "encoding=\"latin1\"?>\xE9";
    // "Incomplete" means the text ended inside a sequence, while "invalid" means a following byte
    // broke it, with the count giving the bytes that fitted until then: E2 82 before "z" gives 2.
    // Indices count from zero in the text after the mark, so "ab" and a cut C3 behind a mark fail
    // at 2, not 5.
    const Case cases[] = {
        {"after a blank line", "\n<?xml encoding=\"latin1\"?><a>\xE9</a>",
         "The file is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 29"},
        {"closing beyond 256 bytes", far,
         "The file is not valid UTF-8: incomplete utf-8 byte sequence from index 278"},
        {"us-ascii is strict utf8", "<?xml encoding=\"us-ascii\"?>\xE9",
         "The file is not valid UTF-8: incomplete utf-8 byte sequence from index 27"},
        {"utf-8 label", "<?xml encoding=\"utf-8\"?>ab\xE9z",
         "The file is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 26"},
        {"index counts after the bom",
         "\xEF\xBB\xBF"
         "ab\xC3",
         "The file is not valid UTF-8: incomplete utf-8 byte sequence from index 2"},
        {"surrogate encoded in utf8", "a\xED\xA0\x80",
         "The file is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"},
        {"cut three-byte sequence", "a\xE2\x82z",
         "The file is not valid UTF-8: invalid utf-8 sequence of 2 bytes from index 1"},
        {"cp1252 undefined byte", "<?xml encoding=\"windows-1252\"?>\x81",
         "The file has bytes Windows-1252 does not define."},
        {"lone surrogate le", std::string("\xFF\xFE\x00\xD8", 4),
         "The file is not valid UTF-16: invalid utf-16: lone surrogate found"},
        {"low surrogate first be", std::string("\xFE\xFF\xDC\x00\x00\x41", 6),
         "The file is not valid UTF-16: invalid utf-16: lone surrogate found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = decodeXml(c.bytes);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, c.error);
    }
    // The five byte values that have no character in Windows-1252, each tried alone. Just the
    // refusal is checked here, not the message.
    for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_FALSE(
            decodeXml("<?xml encoding=\"x-cp1252\"?>" + std::string(1, static_cast<char>(b))));
    }
}

TEST(DecodeXml, Utf16WithoutMarkIsReadAsUtf8) {
    // Zero bytes are valid UTF-8, so the text decodes without an error, and each letter is
    // followed by a zero character: eight characters instead of four.
    const auto result = decodeXml(iconvBytes("<a/>", "UTF-16LE"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.decoded->text, std::string("<\0a\0/\0>\0", 8));
    EXPECT_EQ(result.decoded->encoding, TextEncoding::utf8());
}

TEST(EncodeXml, CharactersWithoutAByteBecomeReferences) {
    struct Case {
        std::string text;
        TextEncoding encoding;
        std::string bytes;
    };
    // The number in a reference is the decimal code point: U+20AC gives 8364, and U+1F6B2 gives
    // 128690 as one reference, not one for each surrogate. U+0080 needs a reference in
    // Windows-1252 because byte 0x80 is taken by the euro there. An empty text still gets its
    // mark.
    const Case cases[] = {
        {"\xCE\xA9", TextEncoding::windows1252(), "&#937;"},
        {"\xC3\xA9", TextEncoding::windows1252(), "\xE9"},
        {"\xE2\x82\xAC", TextEncoding::latin1(), "&#8364;"},
        {"\xE2\x82\xAC", TextEncoding::windows1252(), "\x80"},
        {"\xC2\x80", TextEncoding::windows1252(), "&#128;"},
        {"\xF0\x9F\x9A\xB2", TextEncoding::latin1(), "&#128690;"},
        {"\xF0\x9F\x9A\xB2", TextEncoding::utf16(true), "\xFE\xFF\xD8\x3D\xDE\xB2"},
        {"A", TextEncoding::utf16(false), std::string("\xFF\xFE\x41\x00", 4)},
        {"", TextEncoding::utf8(true), "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(encodeXml(c.text, c.encoding), c.bytes);
    }
}

TEST(Cp1252, TableAndComposedText) {
    EXPECT_EQ(cp1252Byte(U'\u20AC'), 0x80);
    EXPECT_EQ(cp1252Byte(U'\u2019'), 0x92);
    EXPECT_EQ(cp1252Byte(U'\u2013'), 0x96);
    EXPECT_EQ(cp1252Byte(U'\u0178'), 0x9F);
    EXPECT_EQ(cp1252Byte(U'\u00FF'), 0xFF);
    EXPECT_EQ(cp1252Byte(U'\0'), 0x00);
    // Control characters U+0080 and U+0081 must not fall through to the byte of the same value, as
    // U+00FF does. For 0x80 that would read back as a euro sign.
    EXPECT_EQ(cp1252Byte(U'\u0081'), std::nullopt);
    EXPECT_EQ(cp1252Byte(U'\u0080'), std::nullopt);
    EXPECT_EQ(cp1252Byte(U'\u03A9'), std::nullopt);

    EXPECT_EQ(cp1252OrEmpty("Caf\xC3\xA9"), "Caf\xE9");
    // An "e" followed by a combining acute is composed first, so it finds the single byte E9. The
    // "q" further down has no composed form, which leaves the accent without a byte.
    EXPECT_EQ(cp1252OrEmpty("Cafe\xCC\x81"), "Caf\xE9");
    EXPECT_EQ(cp1252OrEmpty("\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xAE"), "");
    // A single character without a byte empties the whole result instead of being skipped or
    // replaced. An empty answer therefore means either that or an empty input.
    EXPECT_EQ(cp1252OrEmpty("Ok \xCE\xA9"), "");
    EXPECT_EQ(cp1252OrEmpty("q\xCC\x81"), "");
    EXPECT_EQ(cp1252OrEmpty(""), "");
}

TEST(Paths, Components) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    };
    // Trailing slashes are ignored, and a path of nothing but slashes gives one slash. Just the
    // part after the last dot is an extension, and a dot at the very start or end of the name does
    // not begin one. The form without extension also drops the folders, so "/maps/Alps.img"
    // becomes "Alps".
    const Case cases[] = {
        {"a/b/", "b", "", "b"},
        {"///", "/", "", "/"},
        {"", "", "", ""},
        {"Track.GPX", "Track.GPX", "GPX", "Track"},
        {"/x/.gpx", ".gpx", "", ".gpx"},
        {"/maps/Alps.img", "Alps.img", "img", "Alps"},
        {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
        {".profile", ".profile", "", ".profile"},
        {"name.", "name.", "", "name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(deletingPathExtension(c.path), c.withoutExtension);
    }
}

TEST(Paths, FileNameOf) {
    struct Case {
        std::string path;
        std::string name;
    };
    // A final "." is skipped in favour of the folder before it, but a path ending in ".." comes
    // back whole, as does a lone ".". A byte that is not valid UTF-8 is replaced by U+FFFD, so the
    // name is always valid text.
    const Case cases[] = {
        {"/media/unit/GPX/Day 1.gpx", "Day 1.gpx"},
        {"a/b/.", "b"},
        {"a/b//", "b"},
        {"/", "/"},
        {"", ""},
        {".", "."},
        {"a/..", "a/.."},
        {"x/\xFF.gpx", "\xEF\xBF\xBD.gpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileNameOf(c.path), c.name);
    }
}

TEST(Graphemes, CutsKeepClustersWhole) {
    // Two code points and eight bytes that count as one grapheme, so a cut by bytes or code points
    // would split it.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D E
    const std::string text = "ab" + flag + "c";
    EXPECT_EQ(prefixGraphemes(text, 3), "ab" + flag);
    EXPECT_EQ(prefixGraphemes(text, 2), "ab");
    EXPECT_EQ(prefixGraphemes(text, 0), "");
    // Counts beyond the length are allowed: a prefix then returns the whole text, and a drop
    // returns an empty one.
    EXPECT_EQ(prefixGraphemes(text, 9), text);
    EXPECT_EQ(dropLastGraphemes(text, 2), "ab");
    EXPECT_EQ(dropLastGraphemes("abc", 5), "");
    EXPECT_EQ(dropLastGraphemes("abc", 0), "abc");
    EXPECT_EQ(dropLastGraphemes("abc", 3), "");
    // A combining mark stays with its letter, and a carriage return with its line feed counts as
    // one.
    EXPECT_EQ(prefixGraphemes("e\xCC\x81x", 1), "e\xCC\x81");
    EXPECT_EQ(prefixGraphemes("a\r\nb", 2), "a\r\n");
    EXPECT_EQ(dropLastGraphemes("Ride.gpx", 4), "Ride");
}

TEST(Trim, BlanksAndWhiteSpace) {
    EXPECT_EQ(trimWhitespaces("\xC2\xA0Name\t"), "Name");
    // The two functions differ by just one capital letter in their names. This one strips blanks
    // and tabs, including the no-break and ideographic spaces, but leaves line breaks. The other
    // also strips line breaks, U+2028, vertical tab and form feed. Blanks inside the text stay in
    // both.
    EXPECT_EQ(trimWhitespaces("Name\n"), "Name\n");
    EXPECT_EQ(trimWhitespaces("\xE3\x80\x80 x \xE2\x80\xAF"), "x");
    EXPECT_EQ(trimWhitespaces(" \t "), "");
    EXPECT_EQ(trimWhiteSpace("\n\r A B\xE2\x80\xA8"), "A B");
    EXPECT_EQ(trimWhiteSpace("\x0B\x0C"), "");
}

TEST(ParseDouble, StrictGrammar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // An empty value means the text must be refused. Numbers out of range are not refused: 1e400
    // becomes infinity and 1e-400 becomes zero. Hexadecimal works with or without an exponent,
    // which is a power of two, so 0x1.8p1 is 1.5 times 2, or 3. An exponent letter needs digits
    // after it, a lone dot is no number, and surrounding blanks, a decimal comma or digit
    // separators make the whole text fail.
    const Case cases[] = {
        {"12.5", 12.5},
        {"-0", -0.0},
        {"+7", 7.0},
        {"1E3", 1000.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"NaN", nan},
        {"-Infinity", -inf},
        {"iNf", inf},
        {"0x1.8p1", 3.0},
        {"0x10", 16.0},
        {"-0x1p-1", -0.5},
        {"0X.8", 0.5},
        {"0x1p+2", 4.0},
        {"0x1p99999999999", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0.1e-320", 1e-321},
        {"4.9e-324", 4.9e-324},
        {"00012.5e0", 12.5},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"--7", {}},
        {"+-7", {}},
        {" 7", {}},
        {"7 ", {}},
        {"7,5", {}},
        {"1e", {}},
        {"", {}},
        {".", {}},
        {"0x", {}},
        {"0xp1", {}},
        {"0x1p", {}},
        {"0x1.2.3", {}},
        {"0x1g", {}},
        {"1_000", {}},
        {"nan(1)", {}},
        {"infinit", {}},
        {"1e+", {}},
        {"+", {}},
        {"0x1p+-1", {}},
        {"\xC2\xA0"
         "1",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parseDouble(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (!got) continue;
        // NaN is unequal to itself, so it has to be tested by kind. The sign of a NaN is not
        // compared.
        if (std::isnan(*c.value)) {
            EXPECT_TRUE(std::isnan(*got));
        } else {
            EXPECT_EQ(*got, *c.value);
            // Zero and minus zero compare equal, so without this check "-0" could lose its sign
            // unnoticed.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value));
        }
    }
}

}  // namespace
}  // namespace pathwright::core::text
