// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "recordings.h"

namespace pathwright::core::history {
namespace {

using namespace testing;

class HistoryLoad : public HistoryFolder {
  protected:
    void SetUp() override {
        HistoryFolder::SetUp();
        std::filesystem::create_directories(tracks_);
    }
    /// A history of two kept walks, one of them in a group, and a seen key.
    void keepTwo() {
        TrackHistory history(tracks_, false);
        const std::string a = recording("A", walk(may1, 10));
        const std::string b = recording("B", walk(may1 + 86400, 10));
        const Item items[] = {{a, "eTrex"}, {b, "eTrex"}};
        const Outcome outcome = history.keep(items, at(may1));
        ASSERT_EQ(outcome.added.size(), 2u);
        const auto group = history.makeGroup("Alps");
        const std::string ids[] = {outcome.added[0].id, outcome.added[1].id};
        history.addToGroup(ids, group->id);
        const std::string keys[] = {"A.fit|1"};
        history.markSeen(keys);
    }
};

TEST_F(HistoryLoad, FilesFoundInTheFolder) {
    writeFile(tracks_ / "c.gpx", recording("C", walk(may1 + 300, 10)));
    writeFile(tracks_ / "a.GPX", recording("A", walk(may1 + 200, 10, 10, 47)));
    writeFile(tracks_ / "b.gpx", recording("B", walk(may1 + 100, 10, 10, 48)));
    writeFile(tracks_ / ".hidden.gpx", recording("H", walk(may1, 10, 10, 49)));
    writeFile(tracks_ / "notes.txt", "hello");
    writeFile(tracks_ / "two outings.gpx",
              recording("T", {walk(may1, 10, 10, 50), walk(may1 + 20000, 10, 10, 50)}));
    writeFile(tracks_ / "same as b.gpx", recording("B again", walk(may1 + 100, 10, 10, 48)));
    writeFile(tracks_ / "broken.gpx", "<gpx");

    TrackHistory history(tracks_, false);
    std::vector<std::string> files;
    for (const HistoryEntry& e : history.entries()) {
        files.push_back(e.file);
        EXPECT_EQ(e.source, "the history folder");
    }
    // "same as b.gpx" sorts after "b.gpx" and brings an id already taken.
    EXPECT_EQ(files, (std::vector<std::string>{"b.gpx", "a.GPX", "c.gpx"}));
    std::vector<std::string> stored;
    for (const HistoryEntry& e : storedIndex(tracks_).entries) stored.push_back(e.file);
    EXPECT_EQ(stored, files) << "the list is written at once";
}

TEST_F(HistoryLoad, LostFilesLeaveEntriesAndGroups) {
    keepTwo();
    const Index before = storedIndex(tracks_);
    std::filesystem::remove(tracks_ / before.entries[0].file);
    TrackHistory history(tracks_, false);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.groups().at(0).members, std::vector<std::string>{before.entries[1].id});
    EXPECT_EQ(storedIndex(tracks_).groups->at(0).members,
              std::vector<std::string>{before.entries[1].id});
    EXPECT_EQ(history.seenArchive().count("A.fit|1"), 1u);
}

// A list that cannot be read is copied aside before anything is written over it, and an earlier
// copy is never replaced by a later one.
TEST_F(HistoryLoad, UnreadableListsAreKeptAside) {
    keepTwo();
    std::string stored = readFile(tracks_ / "history.json");
    const std::string broken = stored.replace(stored.find("\"kept\""), 4, "\"kepX");
    writeFile(tracks_ / "history.json", broken);
    {
        TrackHistory history(tracks_, false);
        EXPECT_EQ(history.entries().size(), 2u);
        EXPECT_TRUE(history.groups().empty());
        EXPECT_TRUE(history.seenArchive().empty());
    }
    EXPECT_EQ(readFile(tracks_ / "history.json.unreadable"), broken);
    EXPECT_EQ(storedIndex(tracks_).entries.size(), 2u);

    writeFile(tracks_ / "history.json", "{\"entries\":7}");
    { TrackHistory history(tracks_, false); }
    EXPECT_EQ(readFile(tracks_ / "history.json.unreadable"), broken);
    EXPECT_EQ(readFile(tracks_ / "history.json.unreadable 2"), "{\"entries\":7}");

    // A list past the cap is not parsed at all (a damaged one of gigabytes would cost as much
    // memory): it is unreadable, kept aside, and the list is made again.
    constexpr std::uintmax_t cap = std::uintmax_t{64} << 20;
    std::filesystem::resize_file(tracks_ / "history.json", cap + 1);
    const Loaded huge = load(tracks_);
    EXPECT_EQ(huge.state, ListState::unreadable);
    EXPECT_EQ(huge.problem, "larger than 67108864 bytes");
    EXPECT_FALSE(huge.mustKeepStored);
    EXPECT_EQ(std::filesystem::file_size(tracks_ / "history.json.unreadable 3"), cap + 1);
    { TrackHistory history(tracks_, false); }
    EXPECT_EQ(storedIndex(tracks_).entries.size(), 2u);
}

// A pipe under a track's name or the list's is no file to read: loading must not wait on it, and a
// list that is a pipe is not written over.
TEST_F(HistoryLoad, PipesInTheFolderAreNotRead) {
    keepTwo();
    const std::filesystem::path pipe = tracks_ / "pipe.gpx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Loaded withTrackPipe = load(tracks_);
    EXPECT_EQ(withTrackPipe.state, ListState::read);
    EXPECT_EQ(withTrackPipe.index.entries.size(), 2u);

    const std::filesystem::path list = tracks_ / "history.json";
    std::filesystem::remove(list);
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    const Loaded withListPipe = load(tracks_);
    EXPECT_EQ(withListPipe.state, ListState::unreadable);
    EXPECT_EQ(withListPipe.problem, "not a regular file");
    EXPECT_TRUE(withListPipe.mustKeepStored);
    EXPECT_EQ(withListPipe.index.entries.size(), 2u) << "rebuilt from the track files";
    EXPECT_EQ(std::filesystem::status(list).type(), std::filesystem::file_type::fifo);
    {
        TrackHistory history(tracks_, false);
        EXPECT_EQ(history.entries().size(), 2u);
        const std::string keys[] = {"B.fit|2"};
        history.markSeen(keys);
    }
    EXPECT_EQ(std::filesystem::status(list).type(), std::filesystem::file_type::fifo)
        << "a list that could not be copied aside is not written over";
}

// The folder was away (an unplugged disk) when the history was opened; when it comes back its list
// was never read, so nothing of this history may be written over it.
TEST_F(HistoryLoad, FolderBackAfterOpeningMissing) {
    keepTwo();
    const std::filesystem::path away = root_ / "away";
    std::filesystem::rename(tracks_, away);
    TrackHistory history(tracks_, false);
    EXPECT_FALSE(history.isAvailable());
    std::filesystem::rename(away, tracks_);
    const std::string stored = readFile(tracks_ / "history.json");
    EXPECT_FALSE(history.isAvailable());
    const std::string keys[] = {"B.fit|2"};
    history.markSeen(keys);
    history.makeGroup("Jura");
    const std::string c = recording("C", walk(may1 + 7 * 86400, 10));
    const Item item{c, "eTrex"};
    EXPECT_EQ(history.keep({&item, 1}, at(may1)).unavailable, 1u);
    EXPECT_EQ(readFile(tracks_ / "history.json"), stored);

    // A default folder that is still missing is made by the history's own first write.
    TrackHistory fresh(root_ / "new" / "Tracks", true);
    EXPECT_TRUE(fresh.isAvailable());
    EXPECT_EQ(fresh.keep({&item, 1}, at(may1)).added.size(), 1u);
    EXPECT_EQ(storedIndex(root_ / "new" / "Tracks").entries.size(), 1u);
}

}  // namespace
}  // namespace pathwright::core::history
