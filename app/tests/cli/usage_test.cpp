// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace pathwright::app {
namespace {

// A line feed at the very end adds no empty line, so "a\nb" and "a\nb\n" both give two; the test
// below therefore checks the last character on the text itself.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Columns count characters, not bytes: the ellipsis of the --route line is one.
std::size_t width(const std::string& text) {
    std::size_t n = 0;
    // In UTF-8 each byte after a character's first has the form 10xxxxxx and is skipped: the
    // ellipsis, E2 80 A6, counts once, for its E2.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

TEST(Usage, FirstLineNamesTheSiteAndTheTextEndsWithoutLineFeed) {
    const auto& text = CLI::usage();
    EXPECT_EQ(text.rfind("Pathwright, for Garmin GPS (pathwright.app)\n", 0), 0u);
    EXPECT_NE(text.back(), '\n');
    const auto all = lines(text);
    // The indexes below count back from the end and would wrap round on a shorter text.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3],
              "  --resend-waiting                                give routes the GPS has not "
              "imported a fresh file name");
    EXPECT_EQ(all[all.size() - 2], "");
    EXPECT_EQ(all.back(),
              "Pathwright is free software under the GNU General Public License, version 3 or "
              "later (GPL-3.0-or-later), and comes with no warranty.");
    // The usage does not list --help, though it is accepted as a command, as a test below shows.
    EXPECT_EQ(text.find("--help"), std::string::npos);
    EXPECT_EQ(text.find("Finder"), std::string::npos);
    EXPECT_NE(text.find("  --update-check                                  ask pathwright.app (or "
                        "PATHWRIGHT_VERSION_URL) for the newest Linux version\n"),
              std::string::npos);
}

TEST(Usage, DescriptionsStartInTheFiftyFirstColumn) {
    // The lines whose option part does not end in the column: the blanks after it.
    struct Odd {
        std::string options;
        std::size_t blanks;
    };
    const Odd odd[] = {
        {"  --convert <in.gpx> <out-folder> [spacing-km] [--time <ISO8601>] [--handheld]", 3},
        {"  --snapshot <out.png> [file.gpx] [live|drive|log|update]", 1},
        {"  --route <map.gmapi|.gmap|.img> <lat,lon>\u2026", 6},
    };
    for (const auto& line : lines(CLI::usage())) {
        SCOPED_TRACE(line);
        // Lines without an option are either continuations, whose text must start in the same
        // column, or unindented text, which has no column to keep.
        if (line.rfind("  --", 0) != 0) {
            if (line.rfind(" ", 0) == 0) {
                EXPECT_EQ(line.find_first_not_of(' '), 50u);
            }
            continue;
        }
        bool handled = false;
        for (const auto& o : odd) {
            // The added blank makes the match end where the option part ends.
            if (line.rfind(o.options + " ", 0) != 0) continue;
            handled = true;
            EXPECT_EQ(line.find_first_not_of(' ', o.options.size()) - o.options.size(), o.blanks);
        }
        if (!handled) {
            // The search starts at 2 to pass the indent, and the next double blank ends the option
            // part, as single blanks may stand inside it. For --resend-waiting that is 2 + 16
            // characters, then 32 blanks, which makes 50.
            EXPECT_EQ(width(line.substr(0, line.find_first_not_of(' ', line.find("  ", 2)))), 50u);
        }
    }
}

TEST(Run, OnlyAnExactFirstArgumentIsACommand) {
    struct Case {
        std::vector<std::string> args;
        bool command;
    };
    const Case cases[] = {
        {{}, false},           {{"track.gpx", "--device"}, false},
        {{"--DEVICE"}, false}, {{"-psn_0_12345"}, false},
        {{"--device"}, true},  {{"--help", "extra"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(!c.args.empty() && CLI::isCommand(c.args[0]), c.command);
        // Only the others are run, as a real command would be carried out here.
        if (!c.command) {
            EXPECT_FALSE(CLI::run(c.args).has_value());
        }
    }
}

TEST(Run, UsageErrorCarriesTheWholeUsage) {
    EXPECT_EQ(std::string(CLI::UsageError().what()), CLI::usage());
}

}  // namespace
}  // namespace pathwright::app
