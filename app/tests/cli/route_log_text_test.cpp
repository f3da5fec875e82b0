// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry writes the core's log lines without Qt; a line naming a file with stray
// bytes must read as the kit's receiver, on Qt, writes it.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "cli/route_run.h"

namespace pathwright::app {
namespace {

TEST(RouteLogText, IllFormedUtf8ReadsAsQtReadsIt) {
    const std::string cases[] = {
        "maps: could not list /home/ana/Karten",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97",  // well formed: two, three and four bytes
        "Stra\xDF"
        "e",     // a Latin-1 file name
        "\xC3",  // cut off at the end
        "\xE2\x82",
        "\xF0\x9F\x9A",
        "\xE2\x82x",  // cut off before an ASCII byte
        "\x80\xBF",   // continuation bytes alone
        "\xC0\xAF",   // overlong
        "\xE0\x80\xAF",
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\xFE\xFF",
        "\xEF\xBB\xBF"
        "at the start",  // a byte-order mark
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "twice",
        "in the \xEF\xBB\xBF"
        "middle",
        "\xE0\xA0 \xC3\xA9\xC3",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(
            route_run::wellFormedUtf8(text),
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString());
    }
}

}  // namespace
}  // namespace pathwright::app
