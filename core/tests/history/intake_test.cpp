// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "export/gpx_editor.h"
#include "recordings.h"
#include "text/encoding.h"
#include "text/utf8.h"

namespace pathwright::core::history {
namespace {

using namespace testing;

// Checks what TrackHistory does with recordings handed to it: where they are cut, what is too
// small to keep, how entries and files are named, and when a longer copy replaces a kept file.
// Most tests build GPX text with recording() and walk(), pass it to keep() as an Item, then
// compare the returned Outcome with the entries in memory, the files in the folder and the stored
// list. The order of keep() calls matters, since a later call is judged against the entries and
// files that earlier ones left. joined() puts two walks into one list of points, so that the gap
// between them can be chosen to the second.
std::vector<Point> joined(std::vector<Point> a, const std::vector<Point>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct IntakeCase {
    const char* label;
    std::vector<Point> points;
    std::size_t entries;
    // Counts recordings with nothing worth keeping, so it is 1 exactly where no entry is expected.
    std::uint64_t unrecorded;
};

// Where a recording is cut and what is worth keeping.
TEST_F(HistoryFolder, IntakeThresholds) {
    // walk(may1, 10) ends at may1 + 90, so the second walk's start is that plus the gap: 10800 s
    // still joins, 10801 s cuts. A degree of latitude is about 111.2 km, so 0.00044 is about 49 m
    // and 0.00046 about 51 m, either side of the 50 m limit. In the untimed case the two timed
    // points coincide, so the whole length comes from the leg before them.
    const std::vector<IntakeCase> cases = {
        {"gap of 3 h and 1 s cuts", joined(walk(may1, 10), walk(may1 + 90 + 10801, 10)), 2, 0},
        {"gap of exactly 3 h does not", joined(walk(may1, 10), walk(may1 + 90 + 10800, 10)), 1, 0},
        {"59 s is too short", {{46, 7, may1}, {46.001, 7, may1 + 59}}, 0, 1},
        {"60 s is enough", {{46, 7, may1}, {46.001, 7, may1 + 60}}, 1, 0},
        {"49 m is too short", {{46, 7, may1}, {46.00044, 7, may1 + 600}}, 0, 1},
        {"51 m is enough", {{46, 7, may1}, {46.00046, 7, may1 + 600}}, 1, 0},
        {"one timed point is not a recording",
         {{46, 7, may1}, {46.01, 7, std::nullopt}, {46.02, 7, std::nullopt}},
         0,
         1},
        {"an untimed first point counts for length",
         {{45, 7, {}}, {46, 7, may1}, {46, 7, may1 + 60}},
         1,
         0},
        {"times out of order give no span", {{46, 7, may1 + 600}, {46.01, 7, may1}}, 0, 1},
    };
    int n = 0;
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder: many begin at the same time and place, and in a shared
        // folder they would be matched with entries of earlier cases.
        TrackHistory history(tracks_ / std::to_string(n++), true);
        const std::string file = recording("Walk", c.points);
        const Item item{file, "eTrex 32x"};
        const Outcome outcome = history.keep({&item, 1}, at(may1 + 86400));
        EXPECT_EQ(outcome.added.size(), c.entries);
        EXPECT_EQ(history.entries().size(), c.entries);
        EXPECT_EQ(outcome.unrecorded, c.unrecorded);
        // A recording too small to keep still counts as taken, unlike one that could not be read
        // or stored.
        ASSERT_EQ(outcome.taken, std::vector<bool>{true});
    }
}

TEST_F(HistoryFolder, EntryOfAnUntimedFirstPoint) {
    TrackHistory history(tracks_, true);
    const std::string file =
        recording("Col", {{45.12345, 6.98765, {}}, {45.2, 7, may1 + 5}, {45.3, 7, may1 + 3605}});
    const Item item{file, "Edge 530"};
    const Outcome outcome = history.keep({&item, 1}, at(may1 + 7200));
    ASSERT_EQ(outcome.added.size(), 1u);
    const HistoryEntry& entry = outcome.added.front();
    // The time comes from the first timed point but the place from the very first point, rounded
    // to three decimals: 45.12345 becomes 45.123 and 6.98765 becomes 6.988.
    EXPECT_EQ(entry.id, "2024-05-01T08:00:05Z@45.123,6.988");
    EXPECT_EQ(entry.start, at(may1 + 5));
    EXPECT_EQ(entry.end, at(may1 + 3605));
    EXPECT_EQ(entry.points, 3u);
    EXPECT_EQ(entry.source, "Edge 530");
    EXPECT_EQ(entry.kept, at(may1 + 7200));
    EXPECT_EQ(entry.file, "2024-05-01 0800 Col.gpx");
    // From 45.12345 to 45.3 is about 19.6 km. The timed points alone span 0.1 degree, about 11 km,
    // so this fails if the untimed leg is left out.
    EXPECT_GT(entry.lengthKm, 19.0);
    ASSERT_EQ(entry.line.pairs().size(), 3u);
    // The drawn line keeps the full coordinate; only the id is rounded.
    EXPECT_EQ(entry.line.pairs().front()[0], 45.12345);
    // The stored file is the outing's own text, the unit's extension still bound to its prefix.
    const std::string stored = readFile(tracks_ / entry.file);
    EXPECT_NE(stored.find("xmlns:gpxtpx="), std::string::npos);
    EXPECT_NE(stored.find("<gpxtpx:hr>120</gpxtpx:hr>"), std::string::npos);
    // xmllint returns 0 only if the file parses, so an unbound prefix or a broken cut shows here.
    // The path is quoted because file names hold blanks.
    EXPECT_EQ(std::system(("xmllint --noout '" + (tracks_ / entry.file).string() + "'").c_str()),
              0);
    EXPECT_EQ(storedIndex(tracks_).entries, history.entries());
}

TEST_F(HistoryFolder, SourcesInOtherEncodings) {
    const std::string utf8 = recording("Café", walk(may1, 20));
    for (const auto& [label, encoding, declared] :
         {std::tuple{"utf-16", text::TextEncoding::utf16(false), "UTF-16"},
          std::tuple{"windows-1252", text::TextEncoding::windows1252(), "windows-1252"}}) {
        SCOPED_TRACE(label);
        std::string text = utf8;
        // The XML declaration must name the encoding the bytes are really in, so it is changed
        // before the text is encoded.
        text.replace(text.find("UTF-8"), 5, declared);
        const std::string bytes = text::encodeXml(text, encoding);
        TrackHistory history(tracks_ / label, true);
        const Item item{bytes, "eTrex"};
        const Outcome outcome = history.keep({&item, 1}, at(may1));
        ASSERT_EQ(outcome.added.size(), 1u);
        EXPECT_EQ(outcome.added.front().name, "Café");
        EXPECT_EQ(outcome.added.front().file, "2024-05-01 0800 Café.gpx");
        // The name is sought as UTF-8 bytes, so the stored file must have been converted from the
        // source's encoding.
        EXPECT_NE(readFile(tracks_ / label / outcome.added.front().file).find("Café"),
                  std::string::npos);
    }
}

TEST_F(HistoryFolder, KnownThenGrown) {
    TrackHistory history(tracks_, true);
    const std::string first = recording("Ride", walk(may1, 10));
    const Item a{first, "Edge"};
    const Outcome kept = history.keep({&a, 1}, at(may1 + 100));
    ASSERT_EQ(kept.added.size(), 1u);
    const std::string file = kept.added.front().file;

    // The same text again adds nothing, but reports the id of the entry it matches.
    const Outcome again = history.keep({&a, 1}, at(may1 + 200));
    EXPECT_EQ(again.known, 1u);
    EXPECT_EQ(again.knownIDs, std::vector<std::string>{kept.added.front().id});
    EXPECT_TRUE(again.added.empty());

    const std::string longer = recording("Ride", walk(may1, 25));
    const Item b{longer, "Edge 2"};
    const Outcome grown = history.keep({&b, 1}, at(may1 + 300));
    EXPECT_EQ(grown.grown, 1u);
    ASSERT_EQ(history.entries().size(), 1u);
    const HistoryEntry& entry = history.entries().front();
    // Growing replaces the track text and the point count in place. The file name, the source and
    // the time of keeping stay those of the first copy, though the longer one came from "Edge 2"
    // 200 s later.
    EXPECT_EQ(entry.file, file);
    EXPECT_EQ(entry.points, 25u);
    EXPECT_EQ(entry.source, "Edge");
    EXPECT_EQ(entry.kept, at(may1 + 100));
    EXPECT_EQ(readFile(tracks_ / file),
              std::get<std::vector<std::string>>(gpx_editor::outings(longer, gapSeconds)).at(0));
    EXPECT_EQ(storedIndex(tracks_).entries.front().points, 25u);
}

// A pipe where a kept file was is not waited on when a longer copy comes: the copy is kept beside
// it.
TEST_F(HistoryFolder, GrownRecordingOverAPipe) {
    TrackHistory history(tracks_, true);
    const std::string first = recording("Ride", walk(may1, 10));
    const Item a{first, "Edge"};
    const Outcome kept = history.keep({&a, 1}, at(may1 + 100));
    ASSERT_EQ(kept.added.size(), 1u);
    const std::filesystem::path file = tracks_ / kept.added.front().file;
    std::filesystem::remove(file);
    // Opening a pipe for reading blocks until something writes to it, so a mistake here would show
    // as a test that hangs rather than one that fails.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    const std::string longer = recording("Ride", walk(may1, 25));
    const Item b{longer, "Edge"};
    const Outcome grown = history.keep({&b, 1}, at(may1 + 300));
    EXPECT_EQ(grown.grown, 0u);
    ASSERT_EQ(grown.added.size(), 1u);
    // The pipe must also still be there: the new file may not be moved over it.
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
}

// A kept file given more by hand (another track, a place) is not written over by a longer copy of
// its recording: the copy is kept beside it.
TEST_F(HistoryFolder, GrownRecordingBesideAFileWithMore) {
    const std::vector<std::pair<const char*, std::string>> additions = {
        {"a second track", recording("Other", walk(may1 + 86400, 10, 10, 47))},
        {"a place", "<gpx><wpt lat=\"46\" lon=\"7\"><name>Hut</name></wpt></gpx>"},
    };
    for (const auto& [label, addition] : additions) {
        SCOPED_TRACE(label);
        // Cleared before the history is opened, so that the second addition does not start with
        // the entry and the edited file of the first.
        std::filesystem::remove_all(tracks_);
        TrackHistory history(tracks_, true);
        const std::string first = recording("Ride", walk(may1, 10));
        const Item a{first, "Edge"};
        const Outcome kept = history.keep({&a, 1}, at(may1 + 100));
        ASSERT_EQ(kept.added.size(), 1u);
        const std::filesystem::path file = tracks_ / kept.added.front().file;
        std::string edited = readFile(file);
        // Takes what lies inside the addition's root: from the first tag after "<gpx" up to the
        // last "</gpx>". For the place this leaves just the wpt element. Put before the closing
        // tag of the kept file, it keeps the document at a single root.
        const std::string inner = addition.substr(addition.find("<", addition.find("<gpx") + 1));
        edited.insert(edited.rfind("</gpx>"), inner.substr(0, inner.rfind("</gpx>")));
        writeFile(file, edited);

        const std::string longer = recording("Ride", walk(may1, 25));
        const Item b{longer, "Edge"};
        const Outcome grown = history.keep({&b, 1}, at(may1 + 300));
        EXPECT_EQ(grown.grown, 0u);
        EXPECT_EQ(grown.added.size(), 1u);
        EXPECT_EQ(readFile(file), edited);
    }
}

// A kept file edited by hand keeps its first point and start; a longer copy from the unit must not
// overwrite it, and must not come back as new at every read either.
TEST_F(HistoryFolder, GrownRecordingBesideAnEditedFile) {
    TrackHistory history(tracks_, true);
    const std::string first = recording("Ride", walk(may1, 10));
    const Item a{first, "Edge"};
    const std::string file = history.keep({&a, 1}, at(may1)).added.at(0).file;
    std::vector<Point> edited = walk(may1, 10);
    // Drops the fifth point only, so the start and first place, and with them the id, stay the
    // same, while the track is no longer the beginning of the longer copy.
    edited.erase(edited.begin() + 4);
    const std::string handMade = recording("Ride", edited);
    writeFile(tracks_ / file, handMade);

    const std::string longer = recording("Ride", walk(may1, 20));
    const Item b{longer, "Edge"};
    // The history is not reopened after the edit and its entry still describes the first copy, so
    // the difference can only be found by reading the file itself.
    const Outcome outcome = history.keep({&b, 1}, at(may1));
    EXPECT_EQ(outcome.grown, 0u);
    ASSERT_EQ(outcome.added.size(), 1u);
    EXPECT_EQ(readFile(tracks_ / file), handMade);
    EXPECT_NE(outcome.added.front().file, file);
    // Both recordings would have the same id, so the later one gets the earlier id with "~" and a
    // suffix.
    EXPECT_TRUE(outcome.added.front().id.starts_with(history.entries().front().id + "~"));

    EXPECT_EQ(history.keep({&b, 1}, at(may1)).known, 1u);
    const std::string longest = recording("Ride", walk(may1, 30));
    const Item c{longest, "Edge"};
    // The longest copy starts with the points of the second entry's file, so that one grows and
    // the hand-made file is passed over.
    EXPECT_EQ(history.keep({&c, 1}, at(may1)).grown, 1u);
    EXPECT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(readFile(tracks_ / file), handMade);
}

TEST_F(HistoryFolder, FailuresOfAnItem) {
    // With false the history may not create its folder, so keep() reports the item as unavailable,
    // leaves it untaken and makes nothing on disk.
    TrackHistory history(tracks_, false);
    const std::string file = recording("Walk", walk(may1, 10));
    const Item item{file, "eTrex"};
    const Outcome missing = history.keep({&item, 1}, at(may1));
    EXPECT_EQ(missing.unavailable, 1u);
    EXPECT_EQ(missing.taken, std::vector<bool>{false});
    EXPECT_FALSE(std::filesystem::exists(tracks_));

    TrackHistory made(tracks_, true);
    const Item notGpx{"plain text", "eTrex"};
    const Outcome unreadable = made.keep({&notGpx, 1}, at(may1));
    EXPECT_EQ(unreadable.unreadable, 1u);
    EXPECT_EQ(unreadable.taken, std::vector<bool>{false});
}

struct NameCase {
    const char* label;
    std::string name;
    std::string file;
};

TEST_F(HistoryFolder, FreeNames) {
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "\xF0\x9F\x9A\xB2";  // U+1F6B2, four bytes each
    // Each forbidden character becomes one dash, and so does U+0085 although it is two bytes. A
    // name with nothing usable left gives the time alone. The literal is split before "c" because
    // the hex escape would otherwise take that letter as a digit.
    const std::vector<NameCase> cases = {
        {"forbidden characters", "a/b: c?", "2024-05-01 0800 a-b- c-.gpx"},
        {"dots and blanks only", " . .. ", "2024-05-01 0800.gpx"},
        {"control characters",
         "a\tb\xC2\x85"
         "c",
         "2024-05-01 0800 a-b-c.gpx"},
        {"first 60 characters", std::string(70, 'y'),
         "2024-05-01 0800 " + std::string(60, 'y') + ".gpx"},
    };
    std::filesystem::create_directories(tracks_);
    TrackHistory history(tracks_, true);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        HistoryEntry entry;
        entry.name = c.name;
        // Half a minute past the hour: file names carry hours and minutes only, so this is still
        // 0800.
        entry.start = at(may1 + 30);
        EXPECT_EQ(history.freeName(entry), c.file);
    }
    HistoryEntry entry;
    entry.name = wide;
    entry.start = at(may1);
    const std::string name = history.freeName(entry);
    // The limit is in bytes as well as characters. The name may have at most 255 - 5 - 3 = 247
    // bytes, with room left for a number such as " 99". Sixty of these characters would need 240
    // bytes plus 16 for the time and 4 for the ending, 260 in all, so fewer fit.
    EXPECT_LE(name.size() + 5 + sizeof(" 99") - 1, 255u);
    EXPECT_FALSE(text::utf8::firstFault(name));
    // B2 is the last byte of the character, so the cut fell between characters and not inside one.
    EXPECT_TRUE(name.ends_with("\xB2.gpx"));

    // Clashes: entry files ignoring case, and anything in the folder.
    writeFile(tracks_ / "2024-05-01 0800 Ride 2.gpx", "by hand");
    const std::string one = recording("Ride", walk(may1, 10));
    // Another latitude gives another id, so the three are separate recordings, while their starts
    // within 30 s give them the same time in the file name.
    const std::string two = recording("Ride", walk(may1 + 20, 10, 10, 47.0));
    const std::string three = recording("RIDE", walk(may1 + 30, 10, 10, 48.0));
    const Item items[] = {{one, "a"}, {two, "a"}, {three, "a"}};
    const Outcome outcome = history.keep(items, at(may1));
    ASSERT_EQ(outcome.added.size(), 3u);
    EXPECT_EQ(outcome.added[0].file, "2024-05-01 0800 Ride.gpx");
    EXPECT_EQ(outcome.added[1].file, "2024-05-01 0800 Ride 3.gpx");
    // "RIDE" clashes with the entry "Ride" because entry files are compared ignoring case. "RIDE
    // 2" is free, since "Ride 2" is only a file in the folder, compared as the file system does,
    // and not an entry.
    EXPECT_EQ(outcome.added[2].file, "2024-05-01 0800 RIDE 2.gpx");
}

TEST_F(HistoryFolder, MadeTracksAndSeenKeys) {
    TrackHistory history(tracks_, true);
    const std::string file = recording("Ride", walk(may1, 20));
    const Item item{file, "Edge"};
    const HistoryEntry source = history.keep({&item, 1}, at(may1)).added.at(0);
    const auto alps = history.makeGroup("Alps");
    const auto jura = history.makeGroup("Jura");
    const std::string ids[] = {source.id};
    history.addToGroup(ids, alps->id);
    history.addToGroup(ids, jura->id);

    // Starts 30 s into the source, hence 08:00:30 in the id. A made track gets the "~" suffix even
    // where no other entry has that time and place.
    const std::string trimmed = recording("Ride · trimmed", walk(may1 + 30, 10));
    auto made = history.addMade(trimmed, ids, at(may1 + 500));
    ASSERT_TRUE(std::holds_alternative<HistoryEntry>(made));
    const HistoryEntry& entry = std::get<HistoryEntry>(made);
    EXPECT_TRUE(entry.id.starts_with("2024-05-01T08:00:30Z@46.000,7.000~"));
    EXPECT_EQ(entry.source, "Edge");
    EXPECT_EQ(entry.madeFrom, std::vector<std::string>{source.id});
    EXPECT_EQ(readFile(tracks_ / entry.file), trimmed);
    // A made track joins each group its source is in, placed after the source.
    for (const HistoryGroup& group : history.groups())
        EXPECT_EQ(group.members, (std::vector<std::string>{source.id, entry.id}));

    // Without sources there is no unit to name, so a fixed source is used. The same text made
    // twice still gives two entries with different ids.
    auto orphan = history.addMade(trimmed, {}, at(may1));
    ASSERT_TRUE(std::holds_alternative<HistoryEntry>(orphan));
    EXPECT_EQ(std::get<HistoryEntry>(orphan).source, "Pathwright");
    EXPECT_NE(std::get<HistoryEntry>(orphan).id, entry.id);

    // Three points at 10 s steps last 20 s, so the one-minute limit of keep() holds for made
    // tracks too.
    auto refused = history.addMade(recording("x", walk(may1, 3)), ids, at(may1));
    EXPECT_EQ(std::get<std::string>(refused),
              "it has no recorded track left: a minute and 50 m of points with times at least");

    // A key repeated within one call is stored once.
    const std::string keys[] = {"A.fit|12", "B.fit|3", "A.fit|12"};
    history.markSeen(keys);
    EXPECT_EQ(storedIndex(tracks_).seen, (std::vector<std::string>{"A.fit|12", "B.fit|3"}));
    const auto written = std::filesystem::last_write_time(tracks_ / "history.json");
    // With the list gone, any write would bring it back, so its absence shows that keys already
    // known cause none.
    std::filesystem::remove(tracks_ / "history.json");
    history.markSeen({keys, 2});
    EXPECT_FALSE(std::filesystem::exists(tracks_ / "history.json"))
        << "nothing new, nothing written";
    (void)written;
}

}  // namespace
}  // namespace pathwright::core::history
