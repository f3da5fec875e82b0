// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "recordings.h"

namespace pathwright::core::history {
namespace {

using namespace testing;

// Checks the JSON text of a history index: how it prints, how it reads back, and which texts are
// refused with which message. sampleEntry() gives the printing tests a fresh entry to alter, with
// quotes, a line break and a half second in it so that escaping and stamps are exercised. python()
// passes printed text to a second JSON reader, so the printer is not judged by readIndex() alone.
// That function returns either an Index or a reason as a string, so the tests check which one is
// held before taking it.
HistoryEntry sampleEntry() {
    HistoryEntry entry;
    entry.id = "2024-05-01T08:00:00Z@46.000,7.000";
    entry.file = "2024-05-01 0800 \"Ride\".gpx";
    entry.name = "\"Ride\"\n";
    entry.start = at(may1);
    entry.end = Instant{may1 + 90, 500000000};
    entry.lengthKm = 0.1;
    entry.points = 10;
    entry.source = "eTrex";
    entry.kept = at(may1 + 100);
    entry.line = DrawnLine({{46.0, 7.0}, {46.000123, 7.1}});
    return entry;
}

// The script sits between single quotes in a shell command and the path has no quotes, so the
// script must hold no single quote and the path no blank. If the pipe cannot be opened the result
// is empty, which fails the caller's comparison.
std::string python(const std::string& script, const std::string& input) {
    const testkit::TempFolder temp("pw-index");
    const std::string path = (temp / "index").string();
    writeFile(path, input);
    std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

// The stored form is read by another JSON reader, key order as written, no blanks anywhere.
TEST(HistoryIndexFile, KeyOrderAndCompactForm) {
    Index index;
    index.entries.push_back(sampleEntry());
    HistoryEntry made = sampleEntry();
    made.id += "~1-2-3";
    made.madeFrom = {sampleEntry().id};
    // JSON has no NaN: it is printed as null, which Python shows as None, and reads back as NaN.
    made.lengthKm = std::nan("");
    index.entries.push_back(made);
    index.seen = {"b|1", "a|2"};
    const std::string printed = printIndex(index);
    // Python prints the same document back compactly in the order it read the keys: any blank,
    // reordered key or longer number would show.
    const std::string out = python(
        "import json,sys\n"
        "text = open(sys.argv[1], encoding=\"utf-8\").read()\n"
        "doc = json.loads(text, object_pairs_hook=dict)\n"
        "print(json.dumps(doc, separators=(\",\", \":\"), ensure_ascii=False) == text)\n"
        "pairs = json.loads(text, object_pairs_hook=lambda p: p)\n"
        "print([k for k, v in pairs])\n"
        "for e in dict(pairs)[\"entries\"]: print([k for k, v in e])\n"
        "print(doc[\"entries\"][1][\"lengthKm\"], doc[\"entries\"][0][\"end\"])\n",
        printed);
    // Only the second entry has sources, so only it shows madeFrom, and groups is absent while
    // unset. The end stamp, 90.5 s after 08:00:00, prints as 08:01:30 without its fraction.
    EXPECT_EQ(out,
              "True\n"
              "['version', 'entries', 'seen']\n"
              "['id', 'file', 'name', 'start', 'end', 'lengthKm', 'points', 'source', 'kept', "
              "'line']\n"
              "['id', 'file', 'name', 'start', 'end', 'lengthKm', 'points', 'source', 'kept', "
              "'line', 'madeFrom']\n"
              "None 2024-05-01T08:01:30Z\n");

    // An empty list of groups differs from none: once set, it is printed, as the last key.
    index.groups.emplace();
    const std::string withGroups = printIndex(index);
    EXPECT_TRUE(withGroups.ends_with(",\"groups\":[]}"));
    auto back = readIndex(withGroups);
    ASSERT_TRUE(std::holds_alternative<Index>(back)) << std::get<std::string>(back);
    EXPECT_EQ(printIndex(std::get<Index>(back)), withGroups);
    EXPECT_TRUE(std::isnan(std::get<Index>(back).entries[1].lengthKm));
}

// The answers print entries without a tree; they must print as the tree does.
TEST(HistoryIndexFile, EntriesPrintAsTheirTrees) {
    HistoryEntry made = sampleEntry();
    made.id += "~1-2-3";
    made.madeFrom = {sampleEntry().id, "\u00e9\x01"};
    made.lengthKm = std::nan("");
    HistoryEntry odd = sampleEntry();
    // Values where two printers could easily part: a byte that is not UTF-8, a count too large for
    // a signed integer, a length needing an exponent, and an empty line.
    odd.name = "bad \xff utf-8 \"\\";
    odd.points = UINT64_MAX;
    odd.lengthKm = 1e21;
    odd.line = DrawnLine();
    for (const HistoryEntry& entry : {sampleEntry(), made, odd}) {
        SCOPED_TRACE(entry.name);
        std::string printed;
        appendEntryJson(entry, printed);
        EXPECT_EQ(printed, model::printJson(entryJson(entry)));
    }
}

TEST(HistoryIndexFile, StampsReadWithOffsets) {
    const auto read = readStamp("2024-05-01T10:00:00.75+02:00");
    ASSERT_TRUE(read);
    // 10:00 at +02:00 is 08:00 UTC. The fraction stays in the value as nanoseconds, though the
    // printed stamp drops it.
    EXPECT_EQ(stampText(*read), "2024-05-01T08:00:00Z");
    EXPECT_EQ(read->nanoseconds, 750000000u);
}

struct ReadCase {
    const char* label;
    std::string text;
    std::string reason;  ///< empty: readable
};

TEST(HistoryIndexFile, StrictReading) {
    // Left open after a comma, so that each case can add its own last fields and close the object.
    const std::string entry =
        R"({"id":"i","file":"f.gpx","name":"","start":"2024-05-01T08:00:00Z","end":"2024-05-01T09:00:00Z","lengthKm":1,"points":2,"source":"s",)";
    // Null counts as absent and unknown keys are skipped. In the duplicate case, column 189 is the
    // colon after the second "id". The negative count is reported although that entry also lacks
    // its other fields.
    const std::vector<ReadCase> cases = {
        {"empty object", "{}", ""},
        {"nulls and unknown keys", R"({"version":null,"entries":null,"groups":null,"later":1})",
         ""},
        {"an entry", "{\"entries\":[" + entry + R"("kept":"2024-05-01T09:00:00Z","line":[]}]})",
         ""},
        {"missing kept", "{\"entries\":[" + entry + R"("line":[]}]})", "missing field `kept`"},
        {"key twice",
         "{\"entries\":[" + entry + R"("kept":"2024-05-01T09:00:00Z","line":[],"id":"j"}]})",
         "duplicate field `id` at line 1 column 189"},
        {"malformed stamp", "{\"entries\":[" + entry + R"("kept":"yesterday","line":[]}]})",
         "invalid value: string \"yesterday\", expected an RFC 3339 time"},
        {"negative points", R"({"entries":[{"points":-1}]})",
         "invalid value: integer `-1`, expected u64"},
        {"group without members", R"({"groups":[{"id":"g","name":"n"}]})",
         "missing field `members`"},
        {"not JSON", "{", "EOF while parsing an object at line 1 column 1"},
        {"a list", "[]", "invalid type: sequence, expected struct Index"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto read = readIndex(c.text);
        if (c.reason.empty()) {
            EXPECT_TRUE(std::holds_alternative<Index>(read)) << std::get<std::string>(read);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read), c.reason);
        }
    }
}

}  // namespace
}  // namespace pathwright::core::history
