// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_mail.h"

#include <QString>
#include <QUrl>
#include <vector>

#include "log/build_info.h"
#include "support/settings.h"

namespace pathwright::kit {
namespace {

// Builds a mailto link whose length is budgeted before anything is encoded. url() asks body() for
// the plain text, and body() measures each piece with encodedLength(), so that intro, header and
// the newest log lines fit the limit once encoded. encode() and encodedLength() share this test
// and eachWithCrLf(), which keeps the measured and the real length equal; a change to one of them
// alone would break the budget.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Calls put(byte) for every byte of the text with its line breaks made CR LF: a CR LF, a lone
// CR and a lone LF each become one CR LF.
template <class Put>
void eachWithCrLf(std::string_view text, Put put) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Steps over the LF of a pair so that it is not counted twice: "\r\n\n" gives two line
            // breaks, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            put('\r');
            put('\n');
        } else if (c == '\n') {
            put('\r');
            put('\n');
        } else {
            put(c);
        }
    }
}

// Drops only a CR that stands right before an LF. A lone CR stays, does not split lines in body(),
// and still becomes CR LF when encoded.
std::string withLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// The length in bytes of the line-break character the text starts (or ends, `atEnd`) with; 0 for
// none. LF, VT, FF, CR, U+0085, U+2028 and U+2029.
std::size_t lineBreakAt(std::string_view text, bool atEnd) {
    if (text.empty()) return 0;
    const unsigned char one = static_cast<unsigned char>(atEnd ? text.back() : text.front());
    if (one == '\n' || one == '\v' || one == '\f' || one == '\r') return 1;
    auto has = [&](std::string_view bytes) {
        return atEnd ? text.ends_with(bytes) : text.starts_with(bytes);
    };
    if (has("\xC2\x85")) return 2;
    if (has("\xE2\x80\xA8") || has("\xE2\x80\xA9")) return 3;
    return 0;
}

// The result is a view into the caller's text, which must outlive it. Each pass removes at least
// one byte, so both loops end.
std::string_view trimmedOfLineBreaks(std::string_view text) {
    while (std::size_t n = lineBreakAt(text, false)) text.remove_prefix(n);
    while (std::size_t n = lineBreakAt(text, true)) text.remove_suffix(n);
    return text;
}

}  // namespace

const std::string& LogMail::intro() {
    static const std::string text =
        "Please describe what went wrong, and which Garmin you have:\n\n\n\nThe full log is also "
        "on "
        "your clipboard: if anything below is cut short, paste it in.\n\n---- Pathwright log ----";
    return text;
}

std::string LogMail::subject(std::string_view version) {
    return "Pathwright log \u2014 Linux " + std::string(version);
}

std::string LogMail::defaultAddress() {
    const QString host = QUrl(QString::fromStdString(BuildInfo::website())).host();
    return "support@" + (host.isEmpty() ? std::string("pathwright.app") : host.toStdString());
}

std::string LogMail::supportAddress() {
    auto address = Settings::shared().value<std::string>(addressKey);
    // An empty setting counts as unset.
    return address && !address->empty() ? *address : defaultAddress();
}

std::string LogMail::encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so a character outside ASCII gives one group for each of its UTF-8
    // bytes: "…" becomes %E2%80%A6, nine characters, and a line feed becomes %0D%0A, six.
    eachWithCrLf(text, [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    });
    return out;
}

std::size_t LogMail::encodedLength(std::string_view text) {
    std::size_t length = 0;
    eachWithCrLf(text,
                 [&](char c) { length += isUnreserved(static_cast<unsigned char>(c)) ? 1 : 3; });
    return length;
}

std::string LogMail::body(std::string_view address, std::string_view subject,
                          std::string_view intro, std::string_view header, std::string_view log,
                          std::size_t limit) {
    std::string head = std::string(intro) + "\n\n" + std::string(header) + "\n\n";
    // The address is counted as it stands because url() inserts it without encoding.
    const std::size_t prefix = std::string_view("mailto:").size() + address.size() +
                               std::string_view("?subject=").size() + encodedLength(subject) +
                               std::string_view("&body=").size() + encodedLength(head);
    // Signed: a head that fills the limit leaves a negative budget, and then only the marker goes.
    const long long budget = static_cast<long long>(limit) - static_cast<long long>(prefix);

    const std::string withLineFeeds = withLf(log);
    const std::string_view trimmed = trimmedOfLineBreaks(withLineFeeds);
    // The lengths simply add up: head ends in a line feed and the trimmed log starts with no line
    // break, so no CR LF pair can form across the join.
    if (static_cast<long long>(encodedLength(trimmed)) <= budget) return head.append(trimmed);

    const long long lineBreak = static_cast<long long>(encodedLength("\n"));
    // Sets aside room for the marker and the break after it: 46 + 6 = 52 characters once encoded.
    long long remaining = budget - static_cast<long long>(encodedLength(cutMarker)) - lineBreak;
    // Whole lines from the end while they fit; each is charged its line break.
    std::vector<std::string_view> kept;
    std::size_t end = trimmed.size();
    while (true) {
        // Looks for the break before the current line. In "a\nbb\nccc" end goes 8, 4, 1 and the
        // lines come out as "ccc", "bb", "a", at a cost of 9, 8 and 7.
        const std::size_t cut = trimmed.rfind('\n', end == 0 ? std::string_view::npos : end - 1);
        const std::size_t start = (cut == std::string_view::npos || end == 0) ? 0 : cut + 1;
        const std::string_view line = trimmed.substr(start, end - start);
        const long long cost = static_cast<long long>(encodedLength(line)) + lineBreak;
        // Stops at the first line that does not fit, even if an older one is shorter, so the kept
        // lines are an unbroken end of the log.
        if (remaining - cost < 0) break;
        remaining -= cost;
        kept.push_back(line);
        if (start == 0) break;
        end = start - 1;
    }

    head.append(cutMarker).push_back('\n');
    // The lines were collected newest first, so walking backwards restores their order.
    for (auto line = kept.rbegin(); line != kept.rend(); ++line) {
        if (line != kept.rbegin()) head.push_back('\n');
        head.append(*line);
    }
    return head;
}

std::string LogMail::url(std::string_view address, std::string_view subject, std::string_view intro,
                         std::string_view header, std::string_view log, std::size_t limit) {
    const std::string text = "mailto:" + std::string(address) + "?subject=" + encode(subject) +
                             "&body=" + encode(body(address, subject, intro, header, log, limit));
    const QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
    // An address that makes the link invalid, for example, leads to the bare form, which drops
    // subject and body.
    if (parsed.isValid()) return text;
    return "mailto:" + std::string(address);
}

}  // namespace pathwright::kit
