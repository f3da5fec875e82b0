// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>

#include "base/trash.h"
#include "recordings.h"

namespace pathwright::core::history {
namespace {

using namespace testing;

// Runs groups, removal and moves of kept tracks on real folders, then checks both the files there
// and the stored history.json. The fixture's keep fills a history with daily walks, and noting
// plays the bin: it lists the paths it gets in trashed_ and turns down the file names in refused_.
// Histories that set up a move live in inner blocks, so none of them is open when moveHistory
// works on the folders. A last test compares where recordings are cut with what gpsbabel does.
class HistoryChanges : public HistoryFolder {
  protected:
    /// Keeps walks of `count` points, one a day from May 1st, named A, B, ...
    std::vector<HistoryEntry> keep(TrackHistory& history, int walks, int count = 10,
                                   int firstDay = 0) {
        std::vector<std::string> files;
        for (int i = 0; i < walks; ++i) {
            // The first day shifts the letter along with the date, so firstDay 2 starts with C on
            // May 3rd. Letters run out after 26 days.
            files.push_back(recording(std::string(1, static_cast<char>('A' + firstDay + i)),
                                      walk(may1 + (firstDay + i) * 86400, count)));
        }
        std::vector<Item> items;
        for (const std::string& f : files) items.push_back({f, "eTrex"});
        return history.keep(items, at(may1)).added;
    }

    /// A Trash that only notes what it was handed, and refuses the paths in `refused`.
    ToTrash noting() {
        // An empty result means success and a string is the reason for refusing. The path is noted
        // before the refusal, so trashed_ holds refused files too. The handler captures the
        // fixture and must not outlive it.
        return [this](const std::filesystem::path& path) -> std::optional<std::string> {
            trashed_.push_back(path);
            if (refused_.contains(path.filename().string())) return "the bin is full";
            std::filesystem::remove(path);
            return std::nullopt;
        };
    }

    std::vector<std::filesystem::path> trashed_;
    std::set<std::string> refused_;
};

TEST_F(HistoryChanges, GroupNames) {
    TrackHistory history(tracks_, true);
    const auto alps = history.makeGroup("  Alps \n");
    ASSERT_TRUE(alps);
    EXPECT_EQ(alps->name, "Alps");
    // Names are matched without regard to case, so this finds the first group and makes no second
    // one.
    const auto again = history.makeGroup("alps");
    EXPECT_EQ(again, alps);
    EXPECT_FALSE(history.makeGroup(" \t "));

    const std::string hundred(100, 'x');
    const auto longName = history.makeGroup(hundred);
    EXPECT_EQ(longName->name, std::string(80, 'x'));
    // The name is cut to 80 characters before it is looked up, so the same long name leads back to
    // the same group.
    EXPECT_EQ(history.makeGroup(hundred)->id, longName->id);
    const auto jura = history.makeGroup("Jura");
    // Renaming cuts the name as well, and the cut name is already taken by the long group.
    EXPECT_FALSE(history.renameGroup(jura->id, hundred));
    EXPECT_FALSE(history.renameGroup(jura->id, "ALPS"));
    // A group does not clash with itself, so changing only the case of its own name is allowed.
    EXPECT_TRUE(history.renameGroup(alps->id, "ALPS"));
    EXPECT_FALSE(history.renameGroup("no such id", "Vosges"));
    EXPECT_FALSE(history.renameGroup(jura->id, ""));

    std::vector<std::string> names;
    for (const HistoryGroup& g : history.groups()) names.push_back(g.name);
    // The groups come back ordered by name: Jura was made after the long one but stands before it.
    EXPECT_EQ(names, (std::vector<std::string>{"ALPS", "Jura", std::string(80, 'x')}));

    history.deleteGroup(jura->id);
    history.deleteGroup(alps->id);
    history.deleteGroup(longName->id);
    EXPECT_TRUE(history.groups().empty());
    // A list that is present but empty differs from none at all: a history where no group was ever
    // made has no "groups" in its file.
    EXPECT_TRUE(storedIndex(tracks_).groups.has_value()) << "an empty list of groups stays";
    EXPECT_TRUE(readFile(tracks_ / "history.json").ends_with(",\"groups\":[]}"));
}

TEST_F(HistoryChanges, MembersAndRemoval) {
    TrackHistory history(tracks_, true);
    const auto entries = keep(history, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(readFile(tracks_ / "history.json").find("groups"), std::string::npos);
    const auto alps = history.makeGroup("Alps");
    const auto jura = history.makeGroup("Jura");
    // An unknown id is ignored and a repeated one counts once; members keep the order in which
    // they were first given.
    const std::string ids[] = {entries[1].id, "unknown", entries[0].id, entries[1].id};
    history.addToGroup(ids, alps->id);
    history.addToGroup(ids, jura->id);
    EXPECT_EQ(history.groups()[0].members,
              (std::vector<std::string>{entries[1].id, entries[0].id}));
    history.removeFromGroup({entries[0].id}, jura->id);
    EXPECT_EQ(history.groups()[1].members, std::vector<std::string>{entries[1].id});

    std::filesystem::remove(tracks_ / entries[0].file);  // deleted by hand
    refused_ = {entries[2].file};
    // The first entry, whose file is already gone, and the second are removed; the third is
    // refused and stays. The bin was handed only the second and the third, which is why two paths
    // are noted below although one was refused.
    EXPECT_EQ(history.remove({entries[0].id, entries[1].id, entries[2].id}, noting()), 2u);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].id, entries[2].id) << "a file the bin refused stays kept";
    EXPECT_EQ(trashed_.size(), 2u);
    for (const HistoryGroup& g : history.groups()) EXPECT_TRUE(g.members.empty());
    EXPECT_EQ(storedIndex(tracks_).entries.size(), 1u);
}

// A removed track goes to the freedesktop Trash, where the desktop's tools find it.
TEST_F(HistoryChanges, RemovedTrackIsInTheTrash) {
    const std::filesystem::path data = root_ / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    TrackHistory history(tracks_, true);
    const auto entries = keep(history, 1);
    EXPECT_EQ(history.remove({entries[0].id},
                             [](const std::filesystem::path& p) { return base::toTrash(p); }),
              1u);
    ::unsetenv("XDG_DATA_HOME");
    // The tool gets the folder in its own command line, as the variable is already unset here.
    // Without trash-list installed the output is empty and the check fails.
    const std::string command = "XDG_DATA_HOME='" + data.string() + "' trash-list 2>/dev/null";
    std::string listed;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) listed.append(buffer, got);
        ::pclose(pipe);
    }
    EXPECT_NE(listed.find((tracks_ / entries[0].file).string()), std::string::npos) << listed;
}

// The table starts each case with fresh folders, but the moves after it build on one another.
// Nothing clears trashed_ in between, so the single path found later also shows that no case of
// the table sent a file to the bin.
TEST_F(HistoryChanges, MovesAndRollBacks) {
    const std::filesystem::path source = root_ / "from";
    // A target whose path leaves room for its track files but not for a temporary file beside
    // them, so that writing its list fails after every file was moved.
    std::filesystem::path deep = root_;
    // (4070 bytes: a track file's name fits within 4095, a temporary file's of 27 or more does
    // not.)
    while (deep.string().size() < 4070)
        deep /= std::string(std::min<std::size_t>(200, 4070 - deep.string().size() - 1), 'd');
    const std::string a = "2024-05-01 0800 A.gpx";
    const std::string b = "2024-05-02 0800 B.gpx";
    // The answer is the number of tracks moved or the message of a failure. In a message {target}
    // stands for the folder, whose path is known only at run time.
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path& target)> prepare;
        std::variant<std::uint64_t, std::string> answer;
        std::vector<std::string> sourceAfter;
        std::vector<std::string> targetAfter;
    };
    // Each source holds walks A and B of 10 points. A taken name gives the arriving file a " 2",
    // and where the target's A is longer only B moves, while the source keeps A's file but loses
    // its list. With an unreadable target list the source stays whole, and a
    // history.json.unreadable appears in the target.
    const std::vector<Case> cases = {
        {"into an empty folder", [](const auto&) {}, std::uint64_t{2}, {}, {a, b, "history.json"}},
        {"a name taken in any case",
         [&](const auto& target) { writeFile(target / "2024-05-01 0800 a.GPX", "x"); },
         std::uint64_t{2},
         {},
         {"2024-05-01 0800 A 2.gpx", "2024-05-01 0800 a.GPX", b, "history.json"}},
        {"the target's copy is longer",
         [&](const auto& target) {
             // The same walk on the same day with 20 points, against 10 in the source.
             TrackHistory there(target, false);
             keep(there, 1, 20);
         },
         std::uint64_t{1},
         {a},
         {a, b, "history.json"}},
        {"an unreadable target list",
         [&](const auto& target) { writeFile(target / "history.json", "{\"entries\":["); },
         std::string("{target}/history.json could not be read (EOF while parsing a list at line "
                     "1 column 12). Nothing was moved."),
         {a, b, "history.json"},
         {"history.json", "history.json.unreadable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(source);
        const std::filesystem::path target = root_ / "to";
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        {
            TrackHistory from(source, true);
            keep(from, 2);
            const std::string keys[] = {"A.fit|1"};
            from.markSeen(keys);
        }
        // Runs only now because the target has just been emptied and created again.
        c.prepare(target);
        auto answer = moveHistory(source, target, false, noting());
        auto expected = c.answer;
        // A message without {target} would make replace throw, since find then returns npos. The 8
        // is the length of the placeholder.
        if (auto* text = std::get_if<std::string>(&expected))
            text->replace(text->find("{target}"), 8, target.string());
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(names(source), c.sourceAfter);
        EXPECT_EQ(names(target), c.targetAfter);
    }

    // The source's copy is longer: it replaces the target's entry, whose file goes to the bin
    // once the list is written.
    std::filesystem::remove_all(source);
    std::filesystem::remove_all(root_ / "to");
    {
        // Both histories hold walk A of May 1st, with 30 points here and 10 in the target, so the
        // two compete for one entry.
        TrackHistory from(source, true);
        keep(from, 1, 30);
        TrackHistory to(root_ / "to", true);
        keep(to, 1, 10);
        to.makeGroup("Alps");
    }
    EXPECT_EQ(moveHistory(source, root_ / "to", true, noting()),
              (std::variant<std::uint64_t, std::string>(std::uint64_t{1})));
    ASSERT_EQ(trashed_.size(), 1u);
    EXPECT_EQ(trashed_[0], root_ / "to" / a);
    EXPECT_FALSE(std::filesystem::exists(source)) << "emptied and removed";
    const Index merged = storedIndex(root_ / "to");
    ASSERT_EQ(merged.entries.size(), 1u);
    EXPECT_EQ(merged.entries[0].points, 30u);
    // The old file still held the plain name when the new one arrived, so the new one got the
    // number and keeps it after the old one has gone to the bin.
    EXPECT_EQ(merged.entries[0].file, "2024-05-01 0800 A 2.gpx");

    // Writing the target's list fails: every file goes back.
    std::filesystem::create_directories(deep);
    {
        TrackHistory from(source, true);
        keep(from, 2);
    }
    const auto failed = moveHistory(source, deep, true, noting());
    ASSERT_TRUE(std::holds_alternative<std::string>(failed));
    EXPECT_TRUE(std::get<std::string>(failed).starts_with("The list could not be written in "));
    EXPECT_TRUE(std::get<std::string>(failed).ends_with(". Nothing was moved."));
    EXPECT_EQ(names(source), (std::vector<std::string>{a, b, "history.json"}));
    // The files that had been moved are gone again, and no half-written list stays behind.
    EXPECT_TRUE(names(deep).empty());

    // The same folder through a link, a missing target, a missing source.
    std::filesystem::create_directory_symlink(source, root_ / "link");
    // Moving a folder onto itself is no error but moves nothing; without noticing the link, each
    // track would meet its own file as a rival.
    EXPECT_EQ(moveHistory(source, root_ / "link", false, noting()),
              (std::variant<std::uint64_t, std::string>(std::uint64_t{0})));
    EXPECT_EQ(moveHistory(source, root_ / "nowhere", false, noting()),
              (std::variant<std::uint64_t, std::string>((root_ / "nowhere").string() +
                                                        " is not there.")));
    // A missing source means there is nothing to move and gives 0, while a missing target above is
    // a failure with a message.
    EXPECT_EQ(moveHistory(root_ / "nowhere", source, false, noting()),
              (std::variant<std::uint64_t, std::string>(std::uint64_t{0})));
    EXPECT_EQ(names(source).size(), 3u);
}

// A move to another file system copies each file; a pipe under a kept track's name is refused
// rather than waited on, and nothing is moved.
TEST_F(HistoryChanges, PipeMovedToAnotherFileSystem) {
    struct stat here {};
    struct stat shm {};
    // Different device numbers mean different file systems. On the same one a file could simply be
    // renamed, and the copying would not be tested.
    if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    testkit::TempFolder other{"pw-history-shm", "/dev/shm"};
    const std::filesystem::path source = other.path() / "from";
    {
        TrackHistory history(source, true);
        ASSERT_EQ(keep(history, 2).size(), 2u);
    }
    // The pipe takes the exact name the stored list gives for walk B, so the move comes upon it as
    // a kept track. Opening a pipe to read normally blocks until someone writes to it.
    const std::filesystem::path pipe = source / "2024-05-02 0800 B.gpx";
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The target must exist, or the move would stop at the missing folder before it reached the
    // pipe.
    std::filesystem::create_directories(tracks_);

    const auto moved = moveHistory(source, tracks_, true, noting());
    ASSERT_TRUE(std::holds_alternative<std::string>(moved));
    EXPECT_EQ(std::get<std::string>(moved),
              "2024-05-02 0800 B.gpx could not be moved (not a regular file). Nothing was moved.");
    // Walk A is an ordinary file that could be moved, so the empty target shows that one bad file
    // holds back or undoes all the others.
    EXPECT_EQ(names(tracks_), std::vector<std::string>{});
    EXPECT_EQ(names(source), (std::vector<std::string>{"2024-05-01 0800 A.gpx",
                                                       "2024-05-02 0800 B.gpx", "history.json"}));
}

TEST_F(HistoryChanges, EmptySourceFolders) {
    const std::filesystem::path source = root_ / "from";
    const std::filesystem::path target = root_ / "to";
    std::filesystem::create_directories(target);
    {
        TrackHistory from(source, true);
        keep(from, 1);
    }
    // A file that is not part of the history must survive the move, and it keeps the source folder
    // from being removed although the same call removes an emptied one.
    writeFile(source / ".hidden", "x");
    EXPECT_EQ(moveHistory(source, target, true, noting()),
              (std::variant<std::uint64_t, std::string>(std::uint64_t{1})));
    EXPECT_EQ(names(source), std::vector<std::string>{".hidden"});

    // A source with nothing kept only loses its list.
    writeFile(source / "history.json", "{\"version\":1,\"entries\":[],\"seen\":[],\"groups\":[]}");
    EXPECT_EQ(moveHistory(source, target, true, noting()),
              (std::variant<std::uint64_t, std::string>(std::uint64_t{0})));
    EXPECT_EQ(names(source), std::vector<std::string>{".hidden"});
}

}  // namespace
}  // namespace pathwright::core::history

namespace pathwright::core::history {
namespace {

using namespace testing;

// gpsbabel cuts a recording at pauses of more than three hours as we do: as many tracks as
// entries kept.
TEST_F(HistoryFolder, OutingsAsGpsbabelCutsThem) {
    std::vector<Point> points = walk(may1, 10);
    // The pauses are one second over three hours, four hours, and exactly three hours. The first
    // two cut and the last does not, so four walks make three outings.
    for (std::int64_t pause : {10801, 4 * 3600, 10800}) {
        const std::int64_t from = *points.back().time + pause;
        // The walk is built once before the loop starts, so its latitude comes from the end of the
        // previous walk and not from points added here.
        for (const Point& p : walk(from, 10, 10, points.back().lat + 0.001)) points.push_back(p);
    }
    const std::string file = recording("Tour", points);
    std::filesystem::create_directories(root_);
    writeFile(root_ / "tour.gpx", file);
    const std::string command = "gpsbabel -i gpx -f '" + (root_ / "tour.gpx").string() +
                                "' -x track,split=3h -o gpx -F '" + (root_ / "split.gpx").string() +
                                "' 2>/dev/null";
    // The tool must be installed. Its error output is thrown away, so a missing or failing
    // gpsbabel shows only as a status other than 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string split = readFile(root_ / "split.gpx");
    std::size_t tracks = 0;
    // The closing bracket in the search text keeps trkseg and trkpt elements from being counted as
    // tracks.
    for (std::size_t at = split.find("<trk>"); at != std::string::npos;
         at = split.find("<trk>", at + 1))
        ++tracks;

    TrackHistory history(tracks_, true);
    const Item item{file, "eTrex"};
    EXPECT_EQ(history.keep({&item, 1}, at(may1)).added.size(), 3u);
    EXPECT_EQ(tracks, 3u);
}

}  // namespace
}  // namespace pathwright::core::history
