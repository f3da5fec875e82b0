/*
 * Tests bytes for well-formed UTF-8 and repairs text that is not. Both public functions walk the
 * bytes from the start and share one sequence check, so they agree on what is well formed. The
 * check gives either the length to step over or the number of bytes to replace. isUtf8 stops at
 * the first fault, while utf8Lossy writes a replacement and goes on.
 */
#include "model/utf8.h"

#include <cstdint>

namespace pathwright::core::model {

namespace {

/// Length of the well-formed sequence starting at `at`, or 0 with `bad` set to the length of the
/// maximal subpart that has to be replaced (at least 1).
std::size_t sequenceAt(std::string_view bytes, std::size_t at, std::size_t& bad) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    // Limits for the second byte only: E0 and F0 raise the floor against overlong forms, ED lowers
    // the ceiling to shut out surrogates, F4 to end at U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            bad = i;
            return 0;
        }
        const std::uint8_t next = byte(at + i);
        const std::uint8_t from = i == 1 ? low : 0x80;
        const std::uint8_t to = i == 1 ? high : 0xBF;
        if (next < from || next > to) {
            // The byte that broke the sequence is not counted and is read again as a lead: E2 82
            // 41 gives one U+FFFD, then A.
            bad = i;
            return 0;
        }
    }
    return length;
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t length = sequenceAt(bytes, at, bad);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t length = sequenceAt(bytes, at, bad);
        if (length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text.append("\xEF\xBF\xBD");
            at += bad;
        }
    }
    return text;
}

}  // namespace pathwright::core::model
