// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "text/utf8.h"

namespace pathwright::core::text {
namespace {

// Trims blanks and cuts text by grapheme clusters; the results are views into the caller's bytes.
// Both trims run trimBy, each with its own test for a blank. The cutting functions first try
// bytesAreClusters, where a byte count serves as a cluster count, and otherwise use the boundary
// list from clusterStarts, which keeps one ICU iterator per thread.
bool isTrimmedBlank(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

template <class Predicate>
std::string_view trimBy(std::string_view text, Predicate blank) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t after = begin;
        if (!blank(utf8::next(text, after))) break;
        begin = after;
    }
    std::size_t end = text.size();
    // Stops at begin, so a text of blanks only ends as an empty view and the two ends never cross.
    while (end > begin) {
        std::size_t before = end;
        if (!blank(utf8::previous(text, before))) break;
        end = before;
    }
    return text.substr(begin, end - begin);
}

// Plain ASCII without carriage returns has one cluster per byte; everything else asks ICU.
bool bytesAreClusters(std::string_view text) {
    // CR LF is one cluster of two bytes, so ASCII text with a carriage return cannot be counted by
    // bytes.
    return utf8::isAscii(text) && text.find('\r') == std::string_view::npos;
}

// Byte offsets where clusters start, followed by the text's length.
std::vector<std::size_t> clusterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    UErrorCode status = U_ZERO_ERROR;
    // Created on the thread's first call and then reused. A failed creation sets status in that
    // call only; later calls notice it by the null iterator.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        if (ut) utext_close(ut);
        // Without ICU each code point counts as a cluster, so callers still get a usable list.
        for (std::size_t pos = 0; pos < text.size(); utf8::next(text, pos)) starts.push_back(pos);
        starts.push_back(text.size());
        return starts;
    }
    // The iterator outlives this call but the text may not, so setText has to run before first()
    // every time.
    iterator->setText(ut, status);
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        starts.push_back(static_cast<std::size_t>(at));
    }
    utext_close(ut);
    // Callers rely on the last entry being the text's length; an empty text gives the single entry
    // 0.
    if (starts.empty() || starts.back() != text.size()) starts.push_back(text.size());
    return starts;
}

}  // namespace

bool isWhiteSpace(char32_t character) {
    if (character < 0x80) {
        return character == ' ' || (character >= 0x09 && character <= 0x0D);
    }
    return u_isUWhiteSpace(static_cast<UChar32>(character)) != 0;
}

std::string_view trimWhiteSpace(std::string_view text) { return trimBy(text, isWhiteSpace); }

std::string_view trimWhitespaces(std::string_view text) { return trimBy(text, isTrimmedBlank); }

std::string_view prefixGraphemes(std::string_view text, std::size_t n) {
    if (n == 0) return text.substr(0, 0);
    if (bytesAreClusters(text)) return text.substr(0, std::min(n, text.size()));
    const auto starts = clusterStarts(text);
    // starts holds clusters + 1 entries (the first is 0, the last the length).
    if (n + 1 >= starts.size()) return text;
    // For "e", a combining acute accent and "x" (1 + 2 + 1 bytes) starts is 0, 3, 4, so n = 1
    // keeps 3 bytes.
    return text.substr(0, starts[n]);
}

std::string_view prefixWithinBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    if (bytesAreClusters(text)) return text.substr(0, maxBytes);
    std::size_t end = 0;
    for (const std::size_t start : clusterStarts(text)) {
        if (start > maxBytes) break;
        end = start;
    }
    // No boundary above 0 fits, so the cut steps back over continuation bytes. With the same four
    // bytes and maxBytes 2, byte 2 is a continuation byte and the cut lands at 1. Reading
    // text[end] is in range because the text is longer than maxBytes.
    if (end == 0) {
        end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    return text.substr(0, end);
}

std::string_view dropLastGraphemes(std::string_view text, std::size_t n) {
    if (n == 0) return text;
    if (bytesAreClusters(text)) return text.substr(0, text.size() - std::min(n, text.size()));
    const auto starts = clusterStarts(text);
    const std::size_t clusters = starts.size() - 1;
    if (clusters <= n) return text.substr(0, 0);
    return text.substr(0, starts[clusters - n]);
}

}  // namespace pathwright::core::text
