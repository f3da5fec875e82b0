// SPDX-License-Identifier: GPL-3.0-or-later
// Files handed to the window are told by their bytes: GPX under any name, FIT courses onto the
// list to send, FIT activities into the history, and a plain sentence for everything else.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "../open_and_settle.h"
#include "device/device_identity.h"
#include "history_world.h"
#include "service/watch_files.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds FIT, GPX and PNG bytes in memory, writes them under chosen names and opens them through
// the model. The FIT builder puts a file together from put and the running check sum, so that one
// altered byte is enough to make it invalid. OpenWorld then holds one temporary history and send
// list, and the tests compare the stage names, the history size and the notice after the work has
// settled.
std::uint16_t fitCrc(std::uint16_t crc, std::uint8_t byte) {
    static constexpr std::array<std::uint16_t, 16> table = {
        0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
        0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
    // The table covers four bits, so a byte takes two rounds, low half first. From 0, byte 0x01
    // gives 0xCC01 after the first round and 0xC0C1 after the second. Swapping the halves would
    // give another sum.
    for (int nibble : {byte & 0xF, byte >> 4}) {
        const std::uint16_t t = table[crc & 0xF];
        crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ table[nibble]);
    }
    return crc;
}

// Lowest byte first, as the definitions in fitFile announce: put(out, 0x1234, 2) appends 0x34,
// then 0x12. At most 4 bytes, since a shift by 32 is undefined for this type.
void put(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The smallest FIT file of a type (4 an activity, 2 a unit's settings) with `points` records of
// position and time a minute apart, as a watch writes them.
Bytes fitFile(std::uint8_t type, int points) {
    // The records are built before the header because the header holds their length.
    Bytes data;
    // file_id: definition of local 0 (global 0, field 0 "type", enum), then its data
    data.insert(data.end(), {0x40, 0, 0, 0, 0, 1, 0, 1, 0x00, 0x00, type});
    // record: definition of local 1 (global 20: timestamp, position_lat, position_long)
    data.insert(data.end(), {0x41, 0, 0, 20, 0, 3, 253, 4, 0x86, 0, 4, 0x85, 1, 4, 0x85});
    for (int i = 0; i < points; ++i) {
        data.push_back(0x01);
        // The three values must keep the order and the 4-byte sizes of the definition above, which
        // is what tells a reader where each one ends.
        put(data, 1000000000u + static_cast<std::uint32_t>(i) * 60, 4);
        put(data, 400000000u, 4);
        // Positions are in semicircles, 2^31 to 180 degrees, so a step of 20000 moves the point
        // about 0.0017 degrees east.
        put(data, 100000000u + static_cast<std::uint32_t>(i) * 20000, 4);
    }
    Bytes file = {14, 0x20, 0x5C, 0x08};
    // Counts the records alone, without header or closing check sum: 3 points give 11 + 15 + 3 *
    // 13 = 65 bytes, in a file of 81.
    put(file, static_cast<std::uint32_t>(data.size()), 4);
    file.insert(file.end(), {'.', 'F', 'I', 'T'});
    std::uint16_t crc = 0;
    // The header's own sum covers the 12 bytes written so far and completes the 14 that the first
    // byte announces.
    for (auto b : file) crc = fitCrc(crc, b);
    put(file, crc, 2);
    file.insert(file.end(), data.begin(), data.end());
    crc = 0;
    // The closing sum starts again from 0 and runs over the header, its sum and the records, so it
    // has to come last.
    for (auto b : file) crc = fitCrc(crc, b);
    put(file, crc, 2);
    return file;
}

Bytes courseFile() {
    auto course =
        kit::WatchFiles::course("Coast", {{-34.0, 25.6}, {-34.01, 25.62}, {-34.02, 25.65}});
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // empty bytes go back.
    EXPECT_TRUE(course) << course.error().message;
    return course ? course->data : Bytes{};
}

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// GPX in UTF-16, which the reader decodes: it must not be turned away as unknown bytes.
Bytes utf16(std::string s) {
    // The text must contain "UTF-8": without it find gives npos and replace throws.
    s.replace(s.find("UTF-8"), 5, "UTF-16");
    Bytes out = {0xFF, 0xFE};
    // A zero after each character makes little-endian UTF-16, matching the FF FE mark, but only
    // for ASCII text.
    for (char c : s) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
    return out;
}

struct OpenWorld {
    HistoryWorld history;
    fs::path write(const std::string& name, const Bytes& bytes) {
        // The history's write takes text, so it only makes an empty file here; the bytes then
        // replace it in binary mode. The stream is a temporary and closes at the end of its
        // statement, before the path is used.
        const auto path = history.write("files/" + name, "");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<std::string> stageNames() {
        std::vector<std::string> names;
        for (const auto& s : history.model().sendList().stages()) names.push_back(s.name);
        return names;
    }
};

TEST(OpenByBytes, EachFileGoesWhereItsBytesSay) {
    const std::string walk = testkit::gpx::document("eTrex", {testkit::gpx::track("Walk", 5)});
    Bytes damaged = fitFile(4, 3);
    // The last two bytes are the check sum, so the fifth from the end lies in the last point's
    // longitude. The header stays valid and only the closing sum fails.
    damaged[damaged.size() - 5] ^= 0x55;
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<std::string> stages;  // after "Before", which is on the list already
        std::size_t inHistory;
        std::string notice;
        bool isError;
    };
    // Names and contents disagree on purpose: ride.fit holds GPX in one case and an activity in
    // another, and photo.gpx is a picture.
    const std::vector<Case> cases = {
        {"ride.fit", text(walk), {"Before", "Walk"}, 0, "", false},
        {"wide.gpx", utf16(walk), {"Before", "Walk"}, 0, "", false},
        {"course.gpx", courseFile(), {"Before", "Coast"}, 0, "", false},
        {"ride.fit", fitFile(4, 3), {"Before"}, 1, "Added 1 track to the history.", false},
        {"ride.gpx", fitFile(4, 3), {"Before"}, 1, "Added 1 track to the history.", false},
        {"settings.fit",
         fitFile(2, 3),
         {"Before"},
         0,
         "settings.fit is a FIT file with neither a course nor a recorded track in it, so there "
         "is nothing to open. A course goes on the list to send; an activity recorded outdoors "
         "goes into the history.",
         true},
        {"broken.fit",
         damaged,
         {"Before"},
         0,
         "Could not read broken.fit. The FIT file's check sum is wrong (damaged or part copied).",
         true},
        {"photo.gpx",
         png,
         {"Before"},
         0,
         "Could not read photo.gpx. It holds neither GPX nor FIT data. Open GPX files with "
         "tracks, routes or stops, FIT courses and activities, and maps (.img, .zip, .gmap, "
         ".gmapi).",
         true},
    };
    for (const auto& c : cases) {
        // Two cases are called ride.fit, so the size tells them apart in a failure.
        SCOPED_TRACE(c.name + " of " + std::to_string(c.bytes.size()) + " bytes");
        OpenWorld w;
        AppModel& model = w.history.model();
        // A stage already on the list shows that opening the next file adds to it, or leaves it
        // alone when the file is refused.
        openAndSettle(model,
                      {w.write("Before.gpx", text(testkit::gpx::document(
                                                 "T", {testkit::gpx::route("Before", 3)})))});
        openAndSettle(model, {w.write(c.name, c.bytes)});
        w.history.world().settle();
        EXPECT_EQ(w.stageNames(), c.stages);
        EXPECT_EQ(model.historyKeeper().historyInOrder().size(), c.inHistory);
        // An empty expected notice rules out an error only; another message may be showing. The
        // text is read only on failure, when there must be a notice.
        if (c.notice.empty()) {
            EXPECT_FALSE(model.notice() && model.notice()->isError) << model.notice()->text;
        } else {
            ASSERT_TRUE(model.notice());
            EXPECT_EQ(model.notice()->text, c.notice);
            EXPECT_EQ(model.notice()->isError, c.isError);
        }
    }
}

TEST(OpenByBytes, AFileTooLargeForTheFreeMemoryIsRefusedBeforeItIsRead) {
    OpenWorld w;
    AppModel& model = w.history.model();
    const std::string text = testkit::gpx::document("eTrex", {testkit::gpx::track("Walk", 5)});
    const auto file = w.write("Big.gpx", Bytes(text.begin(), text.end()));
    const std::uint64_t size = text.size();
    struct Case {
        std::optional<std::uint64_t> free;
        bool opens;
    };
    // The limit is inclusive: one byte short of size times openingBytesPerFileByte is refused,
    // exactly that much opens, and so does an unknown amount.
    for (const Case& c : {Case{size * openingBytesPerFileByte - 1, false},
                          Case{size * openingBytesPerFileByte, true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(c.free ? std::to_string(*c.free) : "not known");
        // The same file is opened each time, so a "Walk" left from the previous case would spoil
        // the next comparison.
        model.sendList().clearOutbox();
        setAvailableMemory([&] { return c.free; });
        openAndSettle(model, {file});
        // The function set above refers to this loop's case, so it is taken out again before the
        // case ends.
        setAvailableMemory({});
        EXPECT_EQ(w.stageNames(),
                  c.opens ? std::vector<std::string>{"Walk"} : std::vector<std::string>{});
        if (!c.opens) {
            ASSERT_TRUE(model.notice());
            EXPECT_EQ(model.notice()->text,
                      "Big.gpx is " + kit::DeviceIdentity::bytes(size) +
                          ", too large to open with the memory this computer has free now (it "
                          "takes about 5 times its size). Close other programs, or split the "
                          "file into smaller ones.");
            EXPECT_TRUE(model.notice()->isError);
        }
    }
}

TEST(OpenByBytes, AFolderAddedToTheHistoryTakesItsFITActivities) {
    OpenWorld w;
    AppModel& model = w.history.model();
    // The ending in capitals and the nested folder show that the search goes into subfolders and
    // does not depend on the ending's case.
    w.write("watch/Activity/a.FIT", fitFile(4, 3));
    w.write("watch/Courses/Coast.fit", courseFile());
    w.history.add({fs::path(std::getenv("HOME")) / "files/watch"});
    // Only the activity counts. The course beside it is passed over without an error, and it does
    // not reach the list to send either.
    EXPECT_EQ(model.historyKeeper().historyInOrder().size(), 1u);
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "Added 1 track to the history.");
    EXPECT_TRUE(model.sendList().stages().empty());
}

}  // namespace
}  // namespace pathwright::app::test
