/*
 * Runs the same checks against a handheld, an automotive unit and a watch, each loaded from a
 * fixture into a fake MTP unit. SetUp loads the fixture and opens a session, and the tests then
 * work through the general GPSSession interface. One test reads: it compares listed files, their
 * paths and their downloads with the expected layout. The other takes one file through sending,
 * backup, deletion and replacement, so its steps depend on the ids and free space left by the
 * steps before.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "device/device_identity.h"
#include "mtp/mtp_session.h"
#include "mtp_unit.h"

namespace pathwright::kit {
namespace {

using testing::ScratchFolder;
using testkit::readFile;

// One row of expectations. The suffix is empty on units with a single storage, because messages
// name the storage just where there is more than one.
struct Kind {
    const char* fixture;
    std::string gpxPath;
    std::string storageSuffix;  ///< of the primary storage in messages
    std::string fileSuffix;
};

// GoogleTest prints the parameter with this when a test fails; the fixture's name is enough to
// tell the rows apart.
std::ostream& operator<<(std::ostream& out, const Kind& kind) { return out << kind.fixture; }

/// What every session promises its callers, on each kind of unit over MTP.
class MtpSessionContract : public testing::MtpUnit, public ::testing::WithParamInterface<Kind> {
  protected:
    void SetUp() override {
        loadFixture(GetParam().fixture);
        auto opened = open();
        ASSERT_TRUE(opened) << opened.error().errorDescription();
        session_ = std::move(*opened);
    }
    // Closes the session while the fake unit in the base class is still alive.
    void TearDown() override { session_.reset(); }

    GPSSession& gps() { return *session_; }

    ScratchFolder scratch;

  private:
    std::unique_ptr<MTPSession> session_;
};

TEST_P(MtpSessionContract, FilesInTheGPXFolderAreWhereTheSessionSays) {
    auto const& kind = GetParam();
    auto folder = gps().gpxFolder(std::nullopt, false);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, kind.gpxPath);
    auto files = gps().gpxFiles(*folder);
    ASSERT_TRUE(files);
    // An empty listing would let the loop below pass without checking anything.
    ASSERT_FALSE(files->empty());
    for (const DeviceFile& file : *files) {
        SCOPED_TRACE(file.name);
        // Names are lowered first because units hold spellings such as trip2.GPX and Ride.FIT.
        EXPECT_TRUE(DeviceRules::lowerCased(file.name).ends_with(kind.fileSuffix));
        EXPECT_EQ(gps().folder(file).path, kind.gpxPath);
        EXPECT_EQ(gps().path(file), kind.gpxPath + "/" + file.name + kind.storageSuffix);
        auto again = gps().verify(file);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, file);
        auto const copy = scratch.path() / "copy";
        ASSERT_TRUE(gps().download(file, copy));
        EXPECT_EQ(std::filesystem::file_size(copy), file.size);
    }
}

TEST_P(MtpSessionContract, SendsReplacesDownloadsAndDeletes) {
    auto const& kind = GetParam();
    auto const first = scratch.write("new" + kind.fileSuffix, "first version");
    auto const second = scratch.write("newer" + kind.fileSuffix, "second, longer version");
    std::string const name = "Sent" + kind.fileSuffix;
    auto folder = gps().gpxFolder(std::nullopt, true);
    ASSERT_TRUE(folder);
    std::uint64_t const freeBefore = gps().storages()[0].freeBytes;

    std::vector<double> progress;
    auto id = gps().send(first, name, *folder, [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(id) << id.error().errorDescription();
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));
    // "first version" is 13 bytes, and the session lowers its own free figure by exactly that.
    EXPECT_EQ(gps().storages()[0].freeBytes, freeBefore - 13);
    EXPECT_TRUE(logged(notes, "wrote " + kind.gpxPath + "/" + name + kind.storageSuffix + " (" +
                                  DeviceIdentity::bytes(13) + ") to the GPS in "));

    auto listed = gps().gpxFiles(*folder);
    ASSERT_TRUE(listed);
    auto sent = std::find_if(listed->begin(), listed->end(),
                             [&](const DeviceFile& f) { return f.name == name; });
    ASSERT_NE(sent, listed->end());
    EXPECT_EQ(sent->id, *id);
    EXPECT_EQ(sent->size, 13u);

    // Replacing: the safe operations verify, copy, delete, then send under the same name.
    auto current = gps().verify(*sent);
    ASSERT_TRUE(current);
    // The new text is 22 bytes. Passing the current file counts its 13 bytes as room, since it is
    // deleted before the send.
    ASSERT_TRUE(gps().checkRoom(22, name, std::nullopt, {*current}));
    auto const backup = scratch.path() / ("backup" + kind.fileSuffix);
    ASSERT_TRUE(gps().download(*current, backup));
    EXPECT_EQ(readFile(backup), "first version");
    ASSERT_TRUE(gps().deleteFile(*current, backup));
    EXPECT_EQ(gps().storages()[0].freeBytes, freeBefore);
    EXPECT_TRUE(logged(notes, "deleted " + kind.gpxPath + "/" + name + kind.storageSuffix + " (" +
                                  DeviceIdentity::bytes(13) + ") from the GPS"));
    auto replaced = gps().send(second, name, *folder);
    ASSERT_TRUE(replaced);
    // A replacement is a new object with a new id, which is why the record held in current goes
    // stale.
    EXPECT_NE(*replaced, *id);
    EXPECT_EQ(fake.object(*replaced)->data, "second, longer version");

    // The record read before the replacement is no longer the file on the unit.
    EXPECT_EQ(gps().verify(*current).error().kind(), DeviceError::Kind::changed);

    // Listed afresh, because deleting needs a record with the replacement's id.
    auto after = gps().gpxFiles(*folder);
    ASSERT_TRUE(after);
    for (const DeviceFile& file : *after) {
        if (file.name == name) {
            ASSERT_TRUE(gps().deleteFile(file));
        }
    }
    auto gone = gps().gpxFiles(*folder);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(std::none_of(gone->begin(), gone->end(),
                             [&](const DeviceFile& f) { return f.name == name; }));
}

// The name generator ends each test's name with its fixture, such as handheld, instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Layouts, MtpSessionContract,
                         ::testing::Values(Kind{"handheld", "Garmin/GPX",
                                                " on the Internal Storage", ".gpx"},
                                           Kind{"automotive", "GPX", "", ".gpx"},
                                           Kind{"watch", "Garmin/NewFiles", "", ".fit"}),
                         [](const auto& kind) { return std::string(kind.param.fixture); });

}  // namespace
}  // namespace pathwright::kit
