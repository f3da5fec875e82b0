// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace pathwright::base::utf8 {

// The length follows from how many payload bits each form holds: 7, 11, 16 or 21. The caller must
// pass a Unicode scalar value, since a surrogate would be encoded like any other number.
void append(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // U+20AC gives E2 82 AC: 0x2 from the top four bits, 0x02 from the middle six, 0x2C from
        // the low six.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

namespace {

// Length of the valid sequence at `pos`, or the fault: length of the bad prefix (0 = cut short).
struct Step {
    std::size_t length;
    bool valid;
};

// `pos` must lie inside `bytes`, as the lead byte is read without a check.
Step step(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = at(pos);
    if (lead < 0x80) return {1, true};
    std::size_t need = 0;
    // Only the second byte's range ever narrows. That alone shuts out overlong forms (E0 80 80),
    // surrogates (ED A0 80 would be U+D800) and values past U+10FFFF (F4 90 80 80).
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // Reached only when every byte so far fits: E2 82 at the end is cut short, while E2 41
        // fails below with length 1.
        if (pos + i >= bytes.size()) return {0, false};
        const std::uint8_t b = at(pos + i);
        const std::uint8_t lo = i == 1 ? low : 0x80;
        const std::uint8_t hi = i == 1 ? high : 0xBF;
        // The offending byte is not counted, so it is looked at afresh: in E2 82 41 the fault
        // covers two bytes and the "A" survives.
        if (b < lo || b > hi) return {i, false};
    }
    return {need + 1, true};
}

}  // namespace

bool isAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // Copied because the address need not be aligned; byte order is irrelevant to a mask that
        // is the same for each byte.
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<std::uint8_t>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

std::optional<Fault> firstFault(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Most text is ASCII: a block of 32 bytes with no high bit needs no further look.
        while (bytes.size() - pos >= 32) {
            std::uint64_t words[4];
            std::memcpy(words, bytes.data() + pos, 32);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) break;
            pos += 32;
        }
        // The blocks may have ended exactly at the end of the text, where step() must not be
        // called.
        if (pos >= bytes.size()) break;
        if (pos + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + pos, 8);
            if (!(word & 0x8080808080808080ULL)) {
                // `pos` always stands on a sequence boundary, so skipping eight ASCII bytes cannot
                // split a character.
                pos += 8;
                continue;
            }
        }
        const Step s = step(bytes, pos);
        if (!s.valid) return Fault{pos, s.length};
        pos += s.length;
    }
    return std::nullopt;
}

// Needs `pos` inside the text, and always moves it forward, so a loop over the text ends.
char32_t next(std::string_view text, std::size_t& pos) {
    const Step s = step(text, pos);
    if (!s.valid) {
        // A sequence cut short takes the whole rest of the text as one U+FFFD.
        pos += s.length == 0 ? text.size() - pos : s.length;
        return 0xFFFD;
    }
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
    char32_t cp = 0;
    switch (s.length) {
        case 1:
            cp = at(0);
            break;
        case 2:
            cp = ((at(0) & 0x1Fu) << 6) | (at(1) & 0x3Fu);
            break;
        case 3:
            cp = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
            break;
        default:
            cp = ((at(0) & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) |
                 (at(3) & 0x3Fu);
    }
    pos += s.length;
    return cp;
}

// Needs `pos` above 0. Steps back over continuation bytes, at most four bytes in all, then decodes
// forward from there.
char32_t previous(std::string_view text, std::size_t& pos) {
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t cursor = start;
    const char32_t cp = next(text, cursor);
    // The decoded sequence must end exactly at `pos`. With "A" and a stray 80 before it, decoding
    // stops after the "A", so only the stray byte is stepped over.
    if (cursor != pos) {
        pos -= 1;
        return 0xFFFD;
    }
    pos = start;
    return cp;
}

std::string lenient(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const Step s = step(bytes, pos);
        if (s.valid) {
            out.append(bytes.substr(pos, s.length));
            pos += s.length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Advances as next() does, so both give the same number of replacement characters.
            pos += s.length == 0 ? bytes.size() - pos : s.length;
        }
    }
    return out;
}

}  // namespace pathwright::base::utf8
