#include "device/name_order.h"

#include <QChar>
#include <QList>
#include <QString>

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

}  // namespace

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
