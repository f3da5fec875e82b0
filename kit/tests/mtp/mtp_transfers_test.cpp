// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "device/device_identity.h"
#include "mtp/mtp_session.h"
#include "mtp_unit.h"

namespace pathwright::kit {
namespace {

using testing::failing;
using testing::MtpUnit;
using testing::ScratchFolder;

/// A handheld with internal memory (GPX folder holding a.gpx) and, on request, an empty card.
class MtpTransfersTest : public MtpUnit {
  protected:
    // The ids are filled in by handheld(), so they mean nothing before it is called; card stays 0
    // unless a card was asked for.
    std::uint32_t internal = 0;
    std::uint32_t card = 0;
    std::uint32_t gpx = 0;
    std::uint32_t existing = 0;
    ScratchFolder scratch;

    // Call it once, before using the ids or the two record helpers. Adding a.gpx does not lower
    // the fake's free figure, so the session starts with exactly freeBytes free.
    std::unique_ptr<MTPSession> handheld(std::uint64_t freeBytes, bool withCard = false) {
        internal = fake.addStorage("Internal Storage", 10'000'000, freeBytes);
        gpx = fake.addFolder(internal, fake.addFolder(internal, 0, "Garmin"), "GPX");
        existing = fake.addFile(internal, gpx, "a.gpx", std::string(500, 'a'));
        // A second storage also changes the wording: messages then say "the Internal Storage",
        // where a unit with one storage has "the GPS".
        if (withCard) card = fake.addStorage("SD Card", 10'000'000, 10'000'000);
        return session();
    }

    DeviceFolder gpxFolder() const { return {internal, gpx, "Garmin/GPX"}; }
    // Must agree with what handheld() put on the unit, the 500 bytes included, because verifying
    // and downloading compare the size.
    DeviceFile existingFile() const { return {existing, "a.gpx", 500, internal, gpx}; }
};

// A file must be smaller than the room, not equal to it. With 1000 bytes free, 999 fit and 1000 do
// not. With 500 and 20 bytes to be replaced the room is 1520, so 1519 fit and 1520 do not.
TEST_F(MtpTransfersTest, RoomIsStrict) {
    auto session = handheld(1000, true);
    ASSERT_TRUE(session);
    std::vector<DeviceFile> const freed{existingFile(), {9, "b.gpx", 20, card, 1}};
    struct Case {
        std::uint64_t bytes;
        std::vector<DeviceFile> freed;
        std::optional<std::uint32_t> storage;
        bool room;
    };
    const Case cases[] = {
        {999, {}, std::nullopt, true},     {1000, {}, std::nullopt, false},
        {1519, freed, std::nullopt, true}, {1520, freed, std::nullopt, false},
        {9'999'999, {}, card, true},       {10'000'000, {}, card, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(bool(session->checkRoom(c.bytes, "new.gpx", c.storage, c.freed)), c.room);
    }
    // Drops the lines logged by the refused cases above, since the log is compared exactly below.
    errors.clear();
    auto refused = session->checkRoom(1520, "new.gpx", std::nullopt, freed);
    ASSERT_FALSE(refused);
    // The user is shown a single figure, the 1520 bytes available after replacement. The log keeps
    // both that and the 1000 bytes free now.
    EXPECT_EQ(refused.error().errorDescription(),
              "The Internal Storage does not have enough free space for new.gpx (" +
                  DeviceIdentity::bytes(1520) + ", " + DeviceIdentity::bytes(1520) +
                  " available). Nothing was changed.");
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  "not writing new.gpx on the Internal Storage: " + DeviceIdentity::bytes(1520) +
                  " and there is " + DeviceIdentity::bytes(1000) + " free, " +
                  DeviceIdentity::bytes(1520) + " counting what it replaces"});
}

TEST_F(MtpTransfersTest, RoomOnAUnitWithOneStorage) {
    auto session = handheld(100);
    ASSERT_TRUE(session);
    auto refused = session->checkRoom(100, "new.gpx", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(),
              "The GPS does not have enough free space for new.gpx (" + DeviceIdentity::bytes(100) +
                  ", " + DeviceIdentity::bytes(100) + " available). Nothing was changed.");
    // Nothing is replaced, so the log leaves out the part about counting what is replaced.
    EXPECT_EQ(errors,
              std::vector<std::string>{"not writing new.gpx: " + DeviceIdentity::bytes(100) +
                                       " and there is " + DeviceIdentity::bytes(100) + " free"});
    // One replaced byte makes the room 101, just enough for 100.
    EXPECT_TRUE(
        session->checkRoom(100, "new.gpx", std::nullopt, {{1, "old.gpx", 1, internal, gpx}}));
}

TEST_F(MtpTransfersTest, SendsAFileUnderItsNameAndCountsItsRoom) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    auto const from = scratch.write("route.gpx", std::string(1234, 'r'));
    auto sent = session->send(from, "Route.gpx", gpxFolder());
    ASSERT_TRUE(sent) << sent.error().errorDescription();
    // Looked up by the id that send() returned, which shows that it is the id of the object on the
    // unit.
    auto const onUnit = fake.object(*sent);
    ASSERT_TRUE(onUnit);
    EXPECT_EQ(onUnit->name, "Route.gpx");
    EXPECT_EQ(onUnit->parent, gpx);
    EXPECT_EQ(onUnit->storage, internal);
    EXPECT_EQ(onUnit->data, std::string(1234, 'r'));
    EXPECT_EQ(onUnit->type, 44);
    // The session does this sum itself: 10,000 less 1234 leaves 8766.
    EXPECT_EQ(session->storages()[0].freeBytes, 10'000u - 1234u);
    // The time taken differs from run to run, so only the beginning and the end of the note are
    // compared.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("wrote Garmin/GPX/Route.gpx (" + DeviceIdentity::bytes(1234) +
                                     ") to the GPS in "))
        << notes[0];
    EXPECT_TRUE(notes[0].ends_with(" s"));
}

// send() checks the room again by itself, with the same strict rule as checkRoom(), so a caller
// that skipped the check is still refused.
TEST_F(MtpTransfersTest, ASendNeedsMoreRoomThanTheFileTakes) {
    auto session = handheld(1000, true);
    ASSERT_TRUE(session);
    struct Case {
        std::uint64_t size;
        DeviceFolder into;
        std::string sentence;
    };
    // In the first case 1000 bytes meet 1000 free. In the second the storage is unknown to the
    // session: it counts as having nothing free and, having no name, is called "The GPS" even
    // though this unit has two storages.
    const Case cases[] = {
        {1000, gpxFolder(), "The Internal Storage does not have enough free space."},
        {10, {0x00990001, 5, "GPX"}, "The GPS does not have enough free space."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        auto const from = scratch.write("big.gpx", std::string(c.size, 'b'));
        auto sent = session->send(from, "big.gpx", c.into);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().errorDescription(), c.sentence);
    }
    // Both refusals come before libmtp is asked to send anything.
    EXPECT_EQ(fake.count(FakeCall::sendFile), 0);
    EXPECT_TRUE(logged(errors, "not writing GPX/big.gpx: " + DeviceIdentity::bytes(10) +
                                   " and there is " + DeviceIdentity::bytes(0) + " free"))
        << allErrors();

    auto const from = scratch.write("fits.gpx", std::string(999, 'f'));
    // 999 bytes into 1000 is the largest send that passes, and it leaves 1 byte.
    EXPECT_TRUE(session->send(from, "fits.gpx", gpxFolder()));
    EXPECT_EQ(session->storages()[0].freeBytes, 1u);
}

TEST_F(MtpTransfersTest, OneStorageSaysTheGPS) {
    auto session = handheld(10);
    ASSERT_TRUE(session);
    auto sent = session->send(scratch.write("x.gpx", std::string(10, 'x')), "x.gpx", gpxFolder());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(), "The GPS does not have enough free space.");
}

// A name must be one plain part of a path. Empty names, dots alone, slashes and an embedded null
// character are refused before even a file record is made.
TEST_F(MtpTransfersTest, NamesThatAreNoFileNameAreRefusedBeforeAnythingIsSent) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    auto const from = scratch.write("route.gpx", "r");
    // The last name is given its length of 3, because a string built from the bare literal would
    // end at the null character and become a harmless "a".
    std::vector<std::string> const refused{
        "", ".", "..", "/", "a/b.gpx", "../up.gpx", std::string("a\0b", 3)};
    for (auto const& name : refused) {
        SCOPED_TRACE(name);
        auto sent = session->send(from, name, gpxFolder());
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().errorDescription(),
                  name + " is not a name the app can write on the GPS.");
    }
    EXPECT_EQ(fake.count(FakeCall::sendFile), 0);
    EXPECT_EQ(fake.count(FakeCall::newFile), 0);
    // Starting with two dots is no reason for refusal; only the exact names "." and ".." are
    // special.
    EXPECT_TRUE(session->send(from, "..gpx", gpxFolder()));
}

TEST_F(MtpTransfersTest, AFileOnThisComputerThatCannotBeRead) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    auto sent = session->send(scratch.path() / "missing.gpx", "missing.gpx", gpxFolder());
    ASSERT_FALSE(sent);
    // The rest of the sentence is the system's own reason and differs between platforms, so only
    // the start is compared.
    EXPECT_TRUE(sent.error().errorDescription().starts_with(
        "Could not read missing.gpx on this computer: "))
        << sent.error().errorDescription();
    EXPECT_EQ(fake.count(FakeCall::sendFile), 0);
}

TEST_F(MtpTransfersTest, NoFileRecordIsOutOfMemory) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    // Makes the allocation of libmtp's file record return nothing, which must end in an error and
    // not in the use of a null pointer.
    fake.fail(failing(FakeCall::newFile));
    auto sent = session->send(scratch.write("r.gpx", "r"), "r.gpx", gpxFolder());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(), "Out of memory.");
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  "not writing Garmin/GPX/r.gpx: LIBMTP_new_file_t gave nothing (out of memory)"});
}

// After a failed write the session compares the folder with what was there before, and removes the
// new object that its own send left.
TEST_F(MtpTransfersTest, ASendThatFailsHalfWayLeavesNothingBehind) {
    auto session = handheld(100'000);
    ASSERT_TRUE(session);
    // A file of the same name but another case was there before: it is the user's, and stays.
    auto const earlier = fake.addFile(internal, gpx, "ROUTE.GPX", "earlier");
    // The fake takes 2000 of the 5000 bytes, returns -1 and still keeps an object under the new
    // name, as a unit may do when a transfer breaks off.
    auto failure = failing(FakeCall::sendFile, {"PTP: Transaction Cancelled"});
    failure.leavesObject = true;
    failure.afterBytes = 2000;
    failure.code = -1;
    fake.fail(failure);
    auto const from = scratch.write("route.gpx", std::string(5000, 'r'));
    auto sent = session->send(from, "route.gpx", gpxFolder());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(),
              "Could not write route.gpx to the GPS. PTP: Transaction Cancelled");
    std::vector<std::string> left;
    for (auto const& object : fake.children(internal, gpx)) left.push_back(object.name);
    // Of the two names that differ only in case, the one that was there before survives and the
    // part-written one is gone.
    EXPECT_EQ(left, (std::vector<std::string>{"a.gpx", "ROUTE.GPX"}));
    EXPECT_TRUE(fake.object(earlier));
    // Neither the failed write nor the cleaning up changes the session's free figure.
    EXPECT_EQ(session->storages()[0].freeBytes, 100'000u);
    EXPECT_EQ(errors, std::vector<std::string>{"writing Garmin/GPX/route.gpx (" +
                                               DeviceIdentity::bytes(5000) +
                                               ") failed: LIBMTP_Send_File_From_File returned -1: "
                                               "PTP: Transaction Cancelled"});
    ASSERT_EQ(notes.size(), 1u);
    // The size in the note is the full 5000 bytes of the file being sent, not the 2000 that came
    // across.
    EXPECT_EQ(notes[0], "deleted the part-written Garmin/GPX/route.gpx (" +
                            DeviceIdentity::bytes(5000) + ") the failed write left");
}

// A return value of 0 is not taken as proof. The session also compares the size that arrived with
// the size it meant to send, here 2000 against 5000.
TEST_F(MtpTransfersTest, ASendTheUnitCallsDoneButThatStoppedShortFails) {
    auto session = handheld(100'000);
    ASSERT_TRUE(session);
    auto failure = failing(FakeCall::sendFile);
    failure.afterBytes = 2000;
    failure.code = 0;
    fake.fail(failure);
    auto const from = scratch.write("route.gpx", std::string(5000, 'r'));
    auto sent = session->send(from, "route.gpx", gpxFolder());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(),
              "Could not write route.gpx to the GPS. It came across as " +
                  DeviceIdentity::bytes(2000) + " instead of " + DeviceIdentity::bytes(5000) + ".");
    std::vector<std::string> left;
    for (auto const& object : fake.children(internal, gpx)) left.push_back(object.name);
    // The short copy is removed like any other part-written file, or it would pass for the real
    // route.
    EXPECT_EQ(left, std::vector<std::string>{"a.gpx"}) << "the short copy stays on the unit";
    EXPECT_EQ(session->storages()[0].freeBytes, 100'000u);
}

// Deleting after a failed write is allowed only when the session can tell that the object is its
// own. In doubt the leftover stays, because removing a file of the user's would be worse.
TEST_F(MtpTransfersTest, APartWrittenFileIsLeftWhenItCannotBeToldApart) {
    // The function sets up the extra fault for the case. An empty logged text means that the log
    // is not checked.
    struct Case {
        std::string what;
        std::string name;
        std::function<void(FakeMtp&, std::uint32_t)> more;
        std::string logged;
    };
    const Case cases[] = {
        {"a reserved name", "Temp.GPX", [](FakeMtp&, std::uint32_t) {}, ""},
        {"the folder could not be listed before", "route.gpx",
         [](FakeMtp& unit, std::uint32_t folder) {
             // Without a listing from before the send, there is nothing to tell a new object from
             // an old one.
             auto before = failing(FakeCall::getFilesAndFolders, {"PTP: busy"}, folder);
             unit.fail(before);
         },
         "listing folder"},
        {"the folder could not be listed after", "route.gpx",
         [](FakeMtp& unit, std::uint32_t folder) {
             // The skip lets the listing before the send pass, so the fault meets the one made
             // after the failure.
             auto after = failing(FakeCall::getFilesAndFolders, {"PTP: busy"}, folder);
             after.skip = 1;
             unit.fail(after);
         },
         "could not list Garmin/GPX after the failed write, so a part-written route.gpx may be "
         "left on the GPS"},
        {"the delete failed", "route.gpx",
         [](FakeMtp& unit, std::uint32_t) {
             // The leftover is recognised here but the unit will not delete it, so the log must
             // give its id.
             unit.fail(failing(FakeCall::deleteObject, {"PTP: Object Write Protected"}));
         },
         "(id "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMtp unit;
        auto const storage = unit.addStorage("Internal", 100'000, 100'000);
        auto const folder = unit.addFolder(storage, unit.addFolder(storage, 0, "Garmin"), "GPX");
        testing::OpenedUnit held(unit, log());
        auto& opened = held.session;
        ASSERT_TRUE(opened);
        // Set after opening, so that these faults are met by the send and not used up by the
        // opening.
        c.more(unit, folder);
        auto failure = failing(FakeCall::sendFile, {"PTP: I/O"});
        failure.leavesObject = true;
        unit.fail(failure);
        errors.clear();
        auto sent =
            (*opened)->send(scratch.write("f", "12345"), c.name, {storage, folder, "Garmin/GPX"});
        ASSERT_FALSE(sent);
        // The folder was empty at first, so the one object in it is the leftover.
        EXPECT_EQ(unit.children(storage, folder).size(), 1u) << "the part-written file stays";
        if (!c.logged.empty()) {
            EXPECT_TRUE(logged(errors, c.logged)) << allErrors();
        }
    }
}

TEST_F(MtpTransfersTest, ProgressInWholePercents) {
    struct Case {
        std::uint64_t size;
        std::uint64_t chunk;
        std::vector<double> reported;
    };
    // Fractions are cut down to whole percents, not rounded: 200 of 300 is 66.7 percent and is
    // reported as 0.66. The start is reported as 0.0, except for an empty file, which gives a
    // single 1.0.
    const Case cases[] = {
        {0, 10, {1.0}},
        {300, 100, {0.0, 0.33, 0.66, 1.0}},
        {3, 1, {0.0, 0.33, 0.66, 1.0}},
    };
    auto session = handheld(10'000'000);
    ASSERT_TRUE(session);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fake.chunkBytes = c.chunk;
        std::vector<double> sending;
        // A new name each round, so that no send meets the file of the round before.
        auto const name = "p" + std::to_string(round++) + ".gpx";
        auto sent = session->send(scratch.write(name, std::string(c.size, 'p')), name, gpxFolder(),
                                  [&](double fraction) { sending.push_back(fraction); });
        ASSERT_TRUE(sent);
        EXPECT_EQ(sending, c.reported);
        std::vector<double> reading;
        // The record is built from the id just returned and the true size; with another size the
        // download would be refused at its end.
        auto read = session->download({*sent, name, c.size, internal, gpx}, scratch.path() / "copy",
                                      [&](double fraction) { reading.push_back(fraction); });
        ASSERT_TRUE(read);
        EXPECT_EQ(reading, c.reported);
    }
    // A byte at a time over 10000 bytes: every whole percent once, and no more.
    fake.chunkBytes = 1;
    std::vector<double> reported;
    auto sent = session->send(scratch.write("long.gpx", std::string(10'000, 'l')), "long.gpx",
                              gpxFolder(), [&](double fraction) { reported.push_back(fraction); });
    ASSERT_TRUE(sent);
    // From 0 to 100 percent makes 101 reports out of some 10,000 steps, because a step that stays
    // within the same percent is not passed on.
    ASSERT_EQ(reported.size(), 101u);
    for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_DOUBLE_EQ(reported[i], i / 100.0);
}

TEST_F(MtpTransfersTest, ProgressOfOddCountsStaysBetweenNoneAndAll) {
    std::vector<double> reported;
    GPSSession::Progress report = [&](double fraction) { reported.push_back(fraction); };
    // libmtp calls back through a plain function with an untyped pointer, so thunk() is handed the
    // address of this object and finds the callback through it.
    MtpProgress box(report);
    auto const most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(MtpProgress::thunk(1, 3, &box), 0);
    // Half of the largest 64-bit number: multiplying it by 100 before dividing would overflow, and
    // the report would be far from the 0.5 expected here.
    EXPECT_EQ(MtpProgress::thunk(most / 2, most, &box), 0);
    // More sent than the total counts as complete, so 10 of 5 gives 1.0. The same call again gives
    // no second report.
    EXPECT_EQ(MtpProgress::thunk(10, 5, &box), 0);
    EXPECT_EQ(MtpProgress::thunk(10, 5, &box), 0);
    // With no object to report to, the call does nothing and still returns 0.
    EXPECT_EQ(MtpProgress::thunk(1, 3, nullptr), 0);
    EXPECT_EQ(reported, (std::vector<double>{0.33, 0.5, 1.0}));

    // An exception must not pass through libmtp's C code, so thunk() swallows it. It still returns
    // 0, which tells libmtp to go on: a fault in the display does not stop the transfer.
    GPSSession::Progress throwing = [](double) { throw std::runtime_error("window gone"); };
    MtpProgress careless(throwing);
    EXPECT_EQ(MtpProgress::thunk(1, 2, &careless), 0);
}

// A download succeeds only if the copy has exactly the size in the file's record. Otherwise the
// copy is removed, whatever libmtp returned.
TEST_F(MtpTransfersTest, DownloadsCountOnlyAtTheVerifiedSize) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    auto const to = scratch.path() / "a.gpx";
    ASSERT_TRUE(session->download(existingFile(), to));
    EXPECT_EQ(testkit::readFile(to), std::string(500, 'a'));

    struct Case {
        std::string what;
        std::function<void()> arrange;
        DeviceFile file;
        std::string sentence;
    };
    const Case cases[] = {
        {"libmtp fails",
         [&] {
             auto failure = failing(FakeCall::getFile, {"PTP: I/O error"});
             // The call breaks off after 100 of the 500 bytes, so a partial copy is on the disk
             // when the error comes back.
             failure.afterBytes = 100;
             fake.fail(failure);
         },
         existingFile(), "Could not read a file from the GPS. PTP: I/O error"},
        {"libmtp stops short and says nothing",
         [&] {
             auto failure = failing(FakeCall::getFile);
             failure.afterBytes = 100;
             // Same short copy, but reported as a success: only the comparison of 100 with 500
             // bytes reveals it.
             failure.code = 0;
             fake.fail(failure);
         },
         existingFile(),
         "Could not read a file from the GPS. a.gpx came across as " + DeviceIdentity::bytes(100) +
             " instead of " + DeviceIdentity::bytes(500) + "."},
        {"the file grew since it was verified",
         [] {},
         {existing, "a.gpx", 400, internal, gpx},
         "Could not read a file from the GPS. a.gpx came across as " + DeviceIdentity::bytes(500) +
             " instead of " + DeviceIdentity::bytes(400) + "."},
        {"the file is gone",
         [] {},
         {0x7777, "gone.gpx", 10, internal, gpx},
         "Could not read a file from the GPS. PTP: no file 0x00007777"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts an older copy at the destination. It must be gone after the failure too, or it
        // could be mistaken for the file just asked for.
        scratch.write("a.gpx", "an earlier copy");
        c.arrange();
        errors.clear();
        auto read = session->download(c.file, to);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().errorDescription(), c.sentence);
        EXPECT_FALSE(std::filesystem::exists(to)) << "no part of a copy is left to be taken for it";
        EXPECT_EQ(errors.size(), 1u);
    }
    // The log was cleared before each case, so this is the line of the last one; 30583 is 0x7777
    // in decimal.
    EXPECT_TRUE(logged(errors,
                       "reading gone.gpx (id 30583) from the GPS failed: "
                       "LIBMTP_Get_File_To_File returned -1: PTP: no file 0x00007777"))
        << allErrors();
}

// A record holds only if storage, folder, id, name and size all still agree with the unit. The
// name is compared with its case, so A.gpx does not stand for a.gpx.
TEST_F(MtpTransfersTest, VerifyFindsTheFileAsItWasRead) {
    auto session = handheld(10'000, true);
    ASSERT_TRUE(session);
    // A parent of 0 is the top of the storage, which verify() must be able to list like any
    // folder.
    auto const top = fake.addFile(internal, 0, "top.gpx", "top");
    struct Case {
        std::string what;
        DeviceFile file;
        // The size to expect back, or nullopt where the record must be refused as changed.
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {
        {"unchanged", existingFile(), 500},
        // Rewritten in place under its name and id: not the file that was read.
        {"another size", {existing, "a.gpx", 7, internal, gpx}, std::nullopt},
        {"at the top", {top, "top.gpx", 3, internal, 0}, 3},
        {"another case", {existing, "A.gpx", 500, internal, gpx}, std::nullopt},
        {"another id", {existing + 1000, "a.gpx", 500, internal, gpx}, std::nullopt},
        {"another storage", {existing, "a.gpx", 500, card, 0}, std::nullopt},
        {"a storage that is gone", {existing, "a.gpx", 500, 0x00990001, gpx}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        auto verified = session->verify(c.file);
        ASSERT_EQ(bool(verified), c.size.has_value());
        if (verified) {
            EXPECT_EQ(verified->size, *c.size);
            EXPECT_EQ(verified->parentID, c.file.parentID);
            EXPECT_EQ(verified->name, c.file.name);
        } else {
            EXPECT_EQ(verified.error().kind(), DeviceError::Kind::changed);
            EXPECT_EQ(errors, std::vector<std::string>{
                                  c.file.name + " (id " + std::to_string(c.file.id) + ", storage " +
                                  std::to_string(c.file.storageID) +
                                  ") is not on the GPS as it was read; it has changed since"});
        }
    }
    // A unit that does not answer is another matter than a changed file: the kind is failed, so a
    // caller can tell that nothing is known about the file.
    fake.fail(failing(FakeCall::getFilesAndFolders, {"PTP: busy"}));
    auto unlisted = session->verify(existingFile());
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error().kind(), DeviceError::Kind::failed);
}

TEST_F(MtpTransfersTest, DeleteGivesTheRoomBack) {
    struct Case {
        std::uint64_t freeBefore;
        std::uint64_t total;
        std::uint64_t freeAfter;
    };
    // Deleting 500 bytes raises 1000 to 1500. From 9800 the sum would be 10,300, so it stops at
    // the total of 10,000. A unit that already claims 12,000 free of 10,000 keeps its figure,
    // which is not lowered to the total.
    const Case cases[] = {
        {1000, 10'000, 1500},
        {9800, 10'000, 10'000},
        {12'000, 10'000, 12'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeBefore);
        FakeMtp unit;
        auto const storage = unit.addStorage("Internal", c.total, c.freeBefore);
        auto const folder = unit.addFolder(storage, 0, "GPX");
        auto const file = unit.addFile(storage, folder, "old.gpx", std::string(500, 'o'));
        testing::OpenedUnit held(unit, log());
        auto& opened = held.session;
        ASSERT_TRUE(opened);
        notes.clear();
        ASSERT_TRUE((*opened)->deleteFile({file, "old.gpx", 500, storage, folder}));
        EXPECT_FALSE(unit.object(file));
        EXPECT_EQ((*opened)->storages()[0].freeBytes, c.freeAfter);
        EXPECT_EQ(notes, std::vector<std::string>{"deleted GPX/old.gpx (" +
                                                  DeviceIdentity::bytes(500) + ") from the GPS"});
    }
}

// When the delete fails after a backup was made, the sentence also says where the copy is, so that
// the user can find it.
TEST_F(MtpTransfersTest, AFailedDeleteSaysWhereTheCopyIs) {
    auto session = handheld(10'000);
    ASSERT_TRUE(session);
    fake.fail(failing(FakeCall::deleteObject, {"PTP: Object Write Protected"}));
    auto deleted = session->deleteFile(existingFile(),
                                       std::filesystem::path("/backups/20240501-101010/a.gpx"));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().errorDescription(),
              "Could not delete a.gpx on the GPS. PTP: Object Write Protected A copy is in "
              "Backups: /backups/20240501-101010/a.gpx");
    EXPECT_EQ(errors, std::vector<std::string>{"deleting a.gpx (id " + std::to_string(existing) +
                                               ") on the GPS failed: LIBMTP_Delete_Object returned "
                                               "1: PTP: Object Write Protected"});
    // The object is still there, so the session must not count its room as free.
    EXPECT_TRUE(fake.object(existing));
    EXPECT_EQ(session->storages()[0].freeBytes, 10'000u);

    // No backup and no reason this time: the part about Backups is left out, and the fixed phrase
    // takes the place of libmtp's text.
    fake.fail(failing(FakeCall::deleteObject));
    deleted = session->deleteFile(existingFile());
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().errorDescription(),
              "Could not delete a.gpx on the GPS. (libmtp gave no reason)");
}

// Only objects of exactly our temporary form are removed, and before the room is counted, so a
// retry after a killed send is not refused for the room the leftover takes.
TEST_F(MtpTransfersTest, LeftoversOfAKilledSendAreRemovedBeforeTheRoomCheck) {
    auto session = handheld(1000);
    ASSERT_TRUE(session);
    // The first name has the exact form with capital letters and goes. The second differs only in
    // its small letters, so it is taken for the user's file and stays. Removing the 800 bytes
    // raises the room from 1000 to 1800, enough for the 1500 asked for.
    const auto left =
        fake.addFile(internal, gpx, ".pathwright-0A1B2C3D.part", std::string(800, 'x'));
    const auto alike = fake.addFile(internal, gpx, ".pathwright-0a1b2c3d.part", "mine");
    // The unit said 1000 bytes free with the leftover's 800 taken.
    ASSERT_TRUE(session->checkRoom(1500, "b.gpx", std::nullopt, {}))
        << "the leftover still counts as used";
    EXPECT_FALSE(fake.object(left));
    EXPECT_TRUE(fake.object(alike));
}

// A file is first sent under a temporary name and then renamed. If the unit refuses the rename,
// the object keeps its temporary name.
TEST_F(MtpTransfersTest, ARenameGivesTheObjectItsNameOrLeavesItAsItWas) {
    auto session = handheld(1'000'000);
    ASSERT_TRUE(session);
    auto const file = scratch.write("b.gpx", "bbb");
    auto sent = session->send(file, ".pathwright-00000001.part", gpxFolder());
    ASSERT_TRUE(sent);
    // Built by hand from the returned id and the three bytes of content, to match what a listing
    // would give.
    const DeviceFile staged{*sent, ".pathwright-00000001.part", 3, internal, gpx};
    fake.fail(failing(FakeCall::setFileName, {"PTP: Operation Not Supported"}));
    auto refused = session->rename(staged, "b.gpx", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(),
              "The GPS did not rename .pathwright-00000001.part. PTP: Operation Not Supported");
    EXPECT_EQ(fake.object(*sent)->name, ".pathwright-00000001.part");
    // The fault was used up by the first attempt, so the same record can be tried again and the
    // object, under its old id, takes the new name.
    ASSERT_TRUE(session->rename(staged, "b.gpx", false));
    EXPECT_EQ(fake.object(*sent)->name, "b.gpx");
}

}  // namespace
}  // namespace pathwright::kit
