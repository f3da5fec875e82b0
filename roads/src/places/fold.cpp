// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/fold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "base/utf8.h"

namespace pathwright::roads {
namespace {

// The base letter of an accented lower-case Latin letter, or 0 when it has none here.
char baseLetter(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
        char base;
    };
    // Single letters and runs of Latin-1 and Latin Extended-A, in code point order.
    static const Range table[] = {
        {224, 229, 'a'}, {231, 231, 'c'}, {232, 235, 'e'}, {236, 239, 'i'}, {241, 241, 'n'},
        {242, 246, 'o'}, {248, 248, 'o'}, {249, 252, 'u'}, {253, 253, 'y'}, {255, 255, 'y'},
        {257, 257, 'a'}, {259, 259, 'a'}, {261, 261, 'a'}, {263, 263, 'c'}, {265, 265, 'c'},
        {267, 267, 'c'}, {269, 269, 'c'}, {271, 271, 'd'}, {273, 273, 'd'}, {275, 275, 'e'},
        {277, 277, 'e'}, {279, 279, 'e'}, {281, 281, 'e'}, {283, 283, 'e'}, {285, 285, 'g'},
        {287, 287, 'g'}, {289, 289, 'g'}, {291, 291, 'g'}, {297, 297, 'i'}, {299, 299, 'i'},
        {301, 301, 'i'}, {303, 303, 'i'}, {305, 305, 'i'}, {322, 322, 'l'}, {324, 324, 'n'},
        {326, 326, 'n'}, {328, 328, 'n'}, {333, 333, 'o'}, {335, 335, 'o'}, {337, 337, 'o'},
        {341, 341, 'r'}, {345, 345, 'r'}, {347, 347, 's'}, {349, 349, 's'}, {351, 351, 's'},
        {353, 353, 's'}, {355, 355, 't'}, {357, 357, 't'}, {361, 361, 'u'}, {363, 363, 'u'},
        {365, 365, 'u'}, {367, 367, 'u'}, {369, 369, 'u'}, {371, 371, 'u'}, {378, 378, 'z'},
        {380, 380, 'z'}, {382, 382, 'z'},
    };
    if (c < 224 || c > 382) return 0;
    for (const Range& range : table)
        if (c >= range.first && c <= range.last) return range.base;
    return 0;
}

// Full lower case of the whole text (root locale), so a letter may become several.
std::u16string lowerCase(std::string_view text) {
    std::vector<UChar> source;
    size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::next(text, at);
        if (c <= 0xFFFF) {
            source.push_back(static_cast<UChar>(c));
        } else {
            source.push_back(static_cast<UChar>(0xD7C0 + (c >> 10)));
            source.push_back(static_cast<UChar>(0xDC00 | (c & 0x3FF)));
        }
    }
    std::u16string lowered(source.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(lowered.data()),
                                            static_cast<int32_t>(lowered.size()), source.data(),
                                            static_cast<int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lowered.assign(static_cast<size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        lowered.resize(static_cast<size_t>(length));
        return lowered;
    }
    return std::u16string(source.begin(), source.end());
}

// Names join their words with hyphens, apostrophes and stops as often as with spaces
// ("MONTE-CARLO", "St. Jean"), so all of them stand for the one space between words.
bool isBetweenWords(char32_t c) {
    const auto point = static_cast<UChar32>(c);
    return u_ispunct(point) || u_isUWhiteSpace(point);
}

}  // namespace

std::string fold(std::string_view text) {
    const std::u16string lowered = lowerCase(base::utf8::lenient(text));
    std::string out;
    out.reserve(lowered.size());
    bool spaceDue = false;
    for (size_t i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < lowered.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
            ++i;
        }
        if (isBetweenWords(c)) {
            spaceDue = !out.empty();
            continue;
        }
        if (spaceDue) out.push_back(' ');
        spaceDue = false;
        if (c == 0xDF) {
            out += "ss";
        } else if (const char plain = baseLetter(c)) {
            out.push_back(plain);
        } else {
            base::utf8::append(out, c);
        }
    }
    return out;
}

}  // namespace pathwright::roads
