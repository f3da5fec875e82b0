// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/text.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "base/utf8.h"

namespace pathwright::kit {
namespace {

// Cleans, trims, counts, cuts and joins UTF-8 text. Work that needs Unicode rules goes through a
// QString made here and comes back through toUtf8, so invalid bytes leave trimming and cutting as
// replacement characters. Counting and cutting both walk grapheme boundaries, so they agree on
// what one character is.
QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toUtf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

std::string repairedUtf8(std::string_view bytes) { return base::utf8::lenient(bytes); }

std::string trimmedText(std::string_view text) { return toUtf8(fromUtf8(text).trimmed()); }

std::size_t characterCount(std::string_view text) {
    QString string = fromUtf8(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    QString string = fromUtf8(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    // Holds the last boundary reached, so a count of 0 gives an empty string. A -1 below means the
    // text ran out first, and the whole of it is the answer.
    qsizetype end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        qsizetype next = finder.toNextBoundary();
        if (next == -1) return toUtf8(string);
        end = next;
    }
    return toUtf8(string.left(end));
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += between;
        text += parts[i];
    }
    return text;
}

}  // namespace pathwright::kit
