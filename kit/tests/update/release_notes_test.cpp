// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathwright::kit {
namespace {

using Notes = std::vector<ReleaseNote>;

// Release notes are parsed from Markdown text, picked by version, and set beside a version read
// from the program's log. parse() gives the notes in the order of their headings, unseen() narrows
// such a list to a range of versions, and lastVersion() works on log text alone. The cases use
// short literal texts and compare whole results.
TEST(ReleaseNotes, ParseFollowsTheHeadingsAndItems) {
    struct Case {
        std::string name;
        std::string text;
        Notes notes;
    };
    const std::vector<Case> cases{
        {"items and a continued item",
         "# Pathwright\n## 1.4\n- Faster maps\n  over two lines\n\n- Fixed a crash\n",
         {{"1.4", {"Faster maps over two lines", "Fixed a crash"}}}},
        {"a heading without a number is skipped with its items",
         "## Unreleased\n- not yet\n## 1.3\n- out\n",
         {{"1.3", {"out"}}}},
        {"a third-level heading stays inside the note",
         "## 1.2\n- a\n### Fixes\n- b\n",
         {{"1.2", {"a", "b"}}}},
        {"items before the first heading are ignored",
         "- stray\nplain\n## 1.1\n- kept\n",
         {{"1.1", {"kept"}}}},
        {"a heading with no items gives no note",
         "## 1.5\n\nplain before an item\n## 1.4\n- x\n",
         {{"1.4", {"x"}}}},
        {"CR LF lines", "## 1.0\r\n- first\r\n", {{"1.0", {"first"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReleaseNotes::parse(c.text), c.notes);
    }
}

TEST(ReleaseNotes, UnseenAreTheNewerNotesUpToTheRunningVersionNewestFirst) {
    // Out of order, so that the sorting shows. The range leaves out its start and includes its
    // end: after 1.3 up to 1.5 gives 1.5 and 1.4. With no start, only the running version's own
    // note comes, and 1.4.0 finds the note 1.4; for 1.7, which has no note, nothing comes.
    const Notes notes{
        {"1.2", {"a"}}, {"1.6", {"b"}}, {"1.4", {"c"}}, {"1.5", {"d"}}, {"1.3", {"e"}}};
    struct Case {
        std::optional<std::string> after;
        std::string upTo;
        std::vector<std::string> versions;
    };
    const std::vector<Case> cases{
        {"1.3", "1.5", {"1.5", "1.4"}}, {"1.5", "1.5", {}}, {std::nullopt, "1.4.0", {"1.4"}},
        {std::nullopt, "1.7", {}},      {"1.0", "dev", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.value_or("none") + " to " + c.upTo);
        std::vector<std::string> versions;
        for (const auto& note : ReleaseNotes::unseen(notes, c.after, c.upTo))
            versions.push_back(note.version);
        EXPECT_EQ(versions, c.versions);
    }
}

TEST(ReleaseNotes, LastVersionIsTheLastLaunchLineWithABuildNumber) {
    // The last two lines must be passed over: 1.9 has no build number and 2.0 is a Mac line, so
    // the answer is 1.3.
    const std::string log =
        "2026-01-01 note ---- Pathwright for Linux 1.2 (build 40) starting; built x\n"
        "2026-01-02 note ---- Pathwright for Linux 1.3 (build 41) starting; built x\n"
        "2026-01-03 note ---- Pathwright for Linux 1.9 starting; built x\n"
        "2026-01-03 note ---- Pathwright for Mac 2.0 (build 50) starting; built x\n";
    EXPECT_EQ(ReleaseNotes::lastVersion(log), "1.3");
    EXPECT_EQ(ReleaseNotes::lastVersion("nothing here"), std::nullopt);
}

}  // namespace
}  // namespace pathwright::kit
