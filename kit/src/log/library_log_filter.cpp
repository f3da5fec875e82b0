// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/library_log_filter.h"

#include <QRegularExpression>
#include <QString>

#include "support/text.h"

namespace pathwright::kit {
namespace {

// Decides whether one line of library output is logged, and in what form. A line must contain one
// of the library words and then pass each rejection in turn: known complaints, hex dumps, vendors
// other than 091e. What is left is cut to the length limit. The patterns are built once, at the
// first call, and shared by later ones.
const QRegularExpression& pattern(int which) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("libusb|LIBMTP|libmtp|PTP|MTP|Fatal error")),
        QRegularExpression(QStringLiteral("^[0-9a-f]{4}: ")),
        QRegularExpression(QStringLiteral("VID=([0-9a-fA-F]{4})")),
        QRegularExpression(QStringLiteral("\\b([0-9a-fA-F]{4}):[0-9a-fA-F]{4}\\b")),
        QRegularExpression(QStringLiteral("0x([0-9a-fA-F]{4})/[0-9a-fA-F]{4}")),
    };
    return patterns[which];
}

// These values index the array in pattern(), so both must keep the same order.
enum { libraryWords, hexDump, vidEquals, vidColon, vidSlash };

// A line that names any vendor but Garmin's (091e) is about another maker's device.
bool namesOtherVendor(const QString& text) {
    // Covers three spellings of a vendor number. One foreign number is enough to reject the line,
    // even when 091e stands beside it; case does not matter.
    for (int which : {vidEquals, vidColon, vidSlash}) {
        auto matches = pattern(which).globalMatch(text);
        while (matches.hasNext()) {
            if (matches.next().captured(1).toLower() != QLatin1String("091e")) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> LibraryLogFilter::filtered(std::string_view line) {
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!pattern(libraryWords).match(text).hasMatch()) return std::nullopt;
    if (text.contains(QLatin1String("is UNKNOWN in libmtp"))) return std::nullopt;
    if (text.contains(QLatin1String("Please report this VID/PID"))) return std::nullopt;
    if (pattern(hexDump).match(text).hasMatch()) return std::nullopt;
    if (namesOtherVendor(text)) return std::nullopt;

    QByteArray bytes = text.toUtf8();
    std::string kept(bytes.constData(), static_cast<size_t>(bytes.size()));
    // A text of 400 characters stays as it is; one of 401 becomes its first 400 plus the ellipsis.
    if (characterCount(kept) <= longest) return kept;
    return firstCharacters(kept, longest) + "…";
}

}  // namespace pathwright::kit
