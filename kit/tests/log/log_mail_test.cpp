// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_mail.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <random>
#include <string>

namespace pathwright::kit {
namespace {

// Tests how a log becomes a mailto link: the percent encoding, the cutting of a log to the room a
// length limit leaves, and the finished link. The cases share one address, subject and header, and
// measure the limit from the encoded text in front of the log, so a budget counts encoded bytes.
// The last tests decode generated links again and compare them with the body computed for the same
// limit, which ties the steps together.
TEST(LogMailEncode, LineBreaksTravelAsCrLfAndOtherBytesAsPercentHex) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // CR, LF and CRLF each count as one break: "\r\r\n\n" is CR, CRLF and LF, so three breaks and
    // 18 encoded bytes.
    const Case cases[] = {
        {"Az09-._~", "Az09-._~"},   {"a b", "a%20b"},
        {"a\r\nb", "a%0D%0Ab"},     {"a\nb", "a%0D%0Ab"},
        {"a\rb", "a%0D%0Ab"},       {"\r\r\n\n", "%0D%0A%0D%0A%0D%0A"},
        {"\u00b7", "%C2%B7"},       {"\u2014", "%E2%80%94"},
        {"a&b=c?", "a%26b%3Dc%3F"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LogMail::encode(c.text), c.encoded);
        EXPECT_EQ(LogMail::encodedLength(c.text), std::string(c.encoded).size());
    }
    EXPECT_EQ(LogMail::cutMarker.size(), 28u);
    // With the 6 bytes of the line break behind it, the marker costs 52, the number the budgets
    // below build on.
    EXPECT_EQ(LogMail::encodedLength(LogMail::cutMarker), 46u);
    EXPECT_EQ(LogMail::unreserved.size(), 66u);
    EXPECT_EQ(LogMail::encode(LogMail::subject("1.2")),
              "Pathwright%20log%20%E2%80%94%20Linux%201.2");
}

// The arguments every body case shares; the budget is what the limit leaves after the prefix.
const std::string address = "help@example.org";
const std::string subject = "Pathwright log \u2014 Linux 1.0";
const std::string intro = "Intro";
const std::string header = "Pathwright for Linux 1.0\nDebian \u00b7 x86_64";
const std::string head = intro + "\n\n" + header + "\n\n";

// Length of the link up to the point where the log starts. The address stands unencoded, while the
// subject and head are counted in their encoded form.
std::size_t prefixLength() {
    return ("mailto:" + address + "?subject=" + LogMail::encode(subject) +
            "&body=" + LogMail::encode(head))
        .size();
}

TEST(LogMailBody, TheWholeLogOrTheLastWholeLinesThatFitTheBudget) {
    const std::string hundred(100, 'x');
    struct Case {
        const char* name;
        std::string log;
        long long budget;
        std::string tail;  // what follows the head
    };
    const std::string cut = std::string(LogMail::cutMarker) + "\n";
    // Budgets are sums of encoded bytes, with 6 for a line break. "one\ntwo\nthree" takes 3 + 6 +
    // 3 + 6 + 5 = 23. After a cut, the break before the first kept line counts too: 52 + 6 + 3 + 6
    // + 5 = 72 keeps two lines, 71 only "three" (63), and 62 none. A lone CR costs 6 but starts no
    // new line: "a\rb" stays together and needs 52 + 14.
    const Case cases[] = {
        {"short log goes whole, without its outer line breaks", "\r\n\nA\r\nB\n\n\u2028", 1000,
         "A\nB"},
        {"empty log", "", 1000, ""},
        {"fits exactly", "one\ntwo\nthree", 23, "one\ntwo\nthree"},
        {"one over loses the front in whole lines", hundred + "\ntwo\nthree", 72,
         cut + "two\nthree"},
        {"one less keeps the last line", hundred + "\ntwo\nthree", 71, cut + "three"},
        {"last line alone does not fit", hundred + "\ntwo\nthree", 62, cut},
        {"empty lines in the tail stay", hundred + "\n\nlast", 68, cut + "\nlast"},
        {"budget below the marker's 52", hundred, 40, cut},
        {"head past the limit", hundred, -30, cut},
        {"a lone CR is a line break's cost", hundred + "\na\rb", 52 + 8, cut},
        {"and fits with its 6", hundred + "\na\rb", 52 + 14, cut + "a\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signed arithmetic lets the budget of -30 put the limit below the length of the head; the
        // head and marker are still expected whole.
        const auto limit =
            static_cast<std::size_t>(static_cast<long long>(prefixLength()) + c.budget);
        EXPECT_EQ(LogMail::body(address, subject, intro, header, c.log, limit), head + c.tail);
    }
}

std::string decodedBody(const std::string& link) {
    const auto at = link.find("&body=");
    // Gives a readable text in the failed comparison instead of an exception from substr.
    if (at == std::string::npos) return "(no body)";
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(link.substr(at + 6)))
        .toStdString();
}

// Turns a body's line breaks into the form they have in the link. It expects text without CR, as
// "\r\n" would become "\r\r\n"; the generated logs have none.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(LogMailUrl, GeneratedLogsGiveLinksWithinTheLimitThatCarryTheBody) {
    // The fixed seed gives the same 60 logs on every run, so a failing round can be repeated.
    std::mt19937 random(42);
    const char* words[] = {"device",   "sent", "\u00b7", "Gar\u00e9min",
                           "12:00:01", "",     "a b",    "\u2014"};
    for (int round = 0; round < 60; ++round) {
        std::string log;
        // From 0 to 799 lines, so both an empty log and one that must be cut can occur.
        const int lines = static_cast<int>(random() % 800);
        for (int i = 0; i < lines; ++i) {
            const int count = static_cast<int>(random() % 12);
            for (int w = 0; w < count; ++w) log += std::string(words[random() % 8]) + " ";
            log += "\n";
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(log.size()) +
                     " bytes");
        const std::string link =
            LogMail::url(address, subject, LogMail::intro(), header, log, LogMail::linkLimit);
        EXPECT_LE(link.size(), LogMail::linkLimit);
        EXPECT_EQ(link.rfind("mailto:" + address + "?subject=", 0), 0u);
        // Both calls need the same limit, or they could cut the log at different lines.
        EXPECT_EQ(decodedBody(link), withCrLf(LogMail::body(address, subject, LogMail::intro(),
                                                            header, log, LogMail::linkLimit)));
    }
}

// The spaces make the address unusable in a URL, so the subject and body are dropped and the
// address is kept as it was given.
TEST(LogMailUrl, AnAddressThatMakesNoUrlGivesTheBareLink) {
    EXPECT_EQ(LogMail::url("not an address", subject, intro, header, "log", LogMail::linkLimit),
              "mailto:not an address");
}

}  // namespace
}  // namespace pathwright::kit
