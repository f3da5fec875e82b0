// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/name_order.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstddef>

namespace pathwright::kit {

namespace {

// Bytes that are not UTF-8 sort after every character, by their value.
constexpr char32_t strayByte = 0x110000;

// Decodes the character at `at` and moves past it.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    if (length == 0 || length > text.size() - at) {
        ++at;
        return strayByte + lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return strayByte + lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return strayByte + lead;
    }
    at += length;
    return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at `at`, without its leading zeros; moves past the run.
std::string_view digitRun(std::string_view text, std::size_t& at) {
    std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    std::size_t first = start;
    while (first + 1 < at && text[first] == '0') ++first;
    return text.substr(first, at - first);
}

// The letter without case and accents: "É" and "e" sort as one letter, ahead of "f".
char32_t folded(char32_t c) {
    // ASCII has no decompositions, and only A to Z fold: most names need no Unicode table.
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    if (c >= strayByte) return c;
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        if (!parts.isEmpty()) c = parts.toUcs4().front();
    }
    return QChar::toCaseFolded(c);
}

// A digit run's first element in a sort key. It stands where naturalCompare sets the run's first
// digit against a character of the other name, and no character but a digit folds into '0' to
// '9', so against a character it orders as any digit would.
constexpr char32_t runMark = '0';

// Appends the name's sort key: a folded character for each character, and for a run of digits
// the mark, the run's length without leading zeros and those digits. Keys compare element by
// element as naturalCompare compares the names; false when a character folds into a digit, which
// the key cannot order so.
bool appendSortKey(std::string_view name, std::vector<char32_t>& key) {
    std::size_t at = 0;
    while (at < name.size()) {
        if (isDigit(name[at])) {
            const std::string_view run = digitRun(name, at);
            key.push_back(runMark);
            key.push_back(static_cast<char32_t>(run.size()));
            key.insert(key.end(), run.begin(), run.end());
            continue;
        }
        const char32_t c = folded(nextCharacter(name, at));
        if (c >= '0' && c <= '9') return false;
        key.push_back(c);
    }
    return true;
}

}  // namespace

std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Each name is decoded and folded once, not again in every one of the sort's comparisons.
    std::vector<char32_t> keys;
    std::vector<std::size_t> starts;
    starts.reserve(names.size() + 1);
    bool keyed = true;
    for (const std::string_view name : names) {
        starts.push_back(keys.size());
        keyed = keyed && appendSortKey(name, keys);
    }
    starts.push_back(keys.size());
    if (!keyed) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return naturalCompare(names[x], names[y]) < 0;
        });
        return order;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::lexicographical_compare(
            keys.begin() + static_cast<std::ptrdiff_t>(starts[x]),
            keys.begin() + static_cast<std::ptrdiff_t>(starts[x + 1]),
            keys.begin() + static_cast<std::ptrdiff_t>(starts[y]),
            keys.begin() + static_cast<std::ptrdiff_t>(starts[y + 1]));
    });
    return order;
}

int naturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::string_view x = digitRun(a, i);
            const std::string_view y = digitRun(b, j);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        const char32_t x = folded(nextCharacter(a, i));
        const char32_t y = folded(nextCharacter(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace pathwright::kit
