// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/messages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fit/crc.h"
#include "fit/decode.h"
#include "fit_fixture.h"
#include "logging/logging.h"
#include "testkit/log_capture.h"

namespace pathwright::core::fit {
namespace {

using testing::FitBytes;
using Bytes = std::vector<std::uint8_t>;

using testing::decoded;

// A record (global 20) with a uint32 time stamp and a uint8 field 3.
FitBytes timedRecords() {
    FitBytes f;
    // This order fixes the value bytes of each record on local type 0: four for the time stamp,
    // low byte first, then one for field 3, as in data(0, {}).le32(1000).raw({2}).
    f.define(0, 20, {{253, 4, 0x86}, {3, 1, 0x02}});
    return f;
}

TEST(FitCrc, MatchesTheProtocolChecksum) {
    const std::string check = "123456789";
    // 0xBB3D is the well-known check value of this CRC-16 for the digits 1 to 9.
    EXPECT_EQ(crc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xBB3D);
    const Bytes file = FitBytes().define(0, 0, {{0, 1, 0}}).data(0, {4}).file();
    // This holds because file() appends the sum low byte first; with the two bytes swapped the
    // remainder would not be zero.
    EXPECT_EQ(crc16(file), 0) << "a file followed by its own CRC sums to zero";
}

TEST(FitMessages, DamagedFilesFailWithTheirText) {
    // Byte positions used below: header 0 to 13, definition 14 to 22, data message 23 and 24,
    // check sum 25 and 26.
    const Bytes good = FitBytes().define(0, 0, {{0, 1, 0}}).data(0, {6}).file();
    Bytes changed = good;
    // Byte 16 is the definition's byte-order flag. Flipping it to big-endian still leaves a
    // readable definition, since global 0 and a one-byte field read the same either way, so only
    // the check sum shows the change.
    changed[16] ^= 0x01;
    Bytes shortHeader = good;
    // Byte 0 holds the header's own size.
    shortHeader[0] = 11;
    // Only a header, whose data size runs past the bytes: nothing whole to give.
    const Bytes headerOnly(good.begin(), good.begin() + 14);
    // Whole by its size, its first message running past the data and a wrong sum: nothing whole
    // to give, so the damage is what it says.
    Bytes firstCutWrongSum = FitBytes().define(0, 20, {{0, 4, 0x85}}).data(0, {1, 2}).file();
    // XOR with a nonzero value always changes the byte, so the sum is sure to be wrong whatever
    // file() computed.
    firstCutWrongSum.back() ^= 0x5A;
    // Sixteen bytes are more than a full 14-byte header, so this case does not depend on the input
    // being too short.
    const Bytes png = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A,
                       0,    0,   0,   0x0D, 'I',  'H',  'D',  'R'};
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    const std::string early = "the FIT file ends early (part copied?)";
    // Apart from the inputs altered above, the FIT cases come from file() with a right check sum,
    // so their text must come from the structure of the records. In the compressed case the header
    // is 0x80 | (1 << 5) | 4 = 0xA4, which is local type 1 with offset 4. The definition that
    // claims 3 fields brings the bytes of one, and 0x60 announces developer fields, of which 2 are
    // claimed and only two bytes follow.
    const std::vector<Case> cases = {
        {"empty", {}, "not a FIT file"},
        {"a PNG picture", png, "not a FIT file"},
        {"header size below 12", shortHeader, "not a FIT file"},
        {"only a header", headerOnly, early},
        {"a data byte changed", changed,
         "the FIT file's check sum is wrong (damaged or part copied)"},
        {"first message cut within the size, wrong sum", firstCutWrongSum,
         "the FIT file's check sum is wrong (damaged or part copied)"},
        {"data before its definition", FitBytes().data(2, {1}).file(),
         "the FIT file is damaged: message type 2 used before it is defined"},
        {"compressed header before its definition",
         FitBytes().define(0, 20, {{3, 1, 2}}).data(0x80 | (1 << 5) | 4, {1}).file(),
         "the FIT file is damaged: message type 1 used before it is defined"},
        {"data message cut by the data size",
         FitBytes().define(0, 20, {{0, 4, 0x85}}).data(0, {1, 2}).file(), early},
        {"definition cut in its fixed part", FitBytes().raw({0x40, 0, 0, 20}).file(), early},
        {"definition with more fields than bytes",
         FitBytes().raw({0x40, 0, 0, 20, 0, 3, 0, 1, 2}).file(), early},
        {"developer data past the end",
         FitBytes().define(0, 20, {{3, 1, 2}}, false, {{0, 4, 0}}).data(0, {1, 2}).file(), early},
        {"developer definitions past the end",
         FitBytes().raw({0x60, 0, 0, 20, 0, 0, 2, 0, 1}).file(), early},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = messages(c.bytes);
        // Stops here on success, because error() is read next.
        ASSERT_FALSE(got.hasValue());
        EXPECT_EQ(got.error().text(), c.text);
    }
}

// A unit that loses power while writing leaves a file whose last record is cut and whose check
// sum is missing or wrong; the messages before the cut are still the user's recording.
TEST(FitMessages, CutShortFilesGiveTheirWholeMessages) {
    // Catches the log lines, so the test can check that a shortened file is reported as well as
    // read.
    auto& log = testkit::LogCapture::install(logging::setLog);
    // Forty bytes: header 14, definition 12, two data messages of 6 each, check sum 2. Field 3
    // numbers the messages 1 and 2.
    const Bytes good = FitBytes()
                           .define(0, 20, {{3, 1, 2}, {0, 4, 0x85}})
                           .data(0, {1, 1, 0, 0, 0})
                           .data(0, {2, 2, 0, 0, 0})
                           .file();
    Bytes lastByteGone = good;
    lastByteGone.pop_back();
    Bytes sumGone = good;
    sumGone.resize(good.size() - 2);
    Bytes inTheLastRecord = good;
    // Leaves 35 bytes. The second message starts at byte 32, so only 3 of its 6 bytes remain.
    inTheLastRecord.resize(good.size() - 5);
    Bytes sizeOneOver = good;
    // Byte 4 is the low byte of the data size, which goes from 24 to 25. The file would then need
    // 14 + 25 + 2 = 41 bytes and has 40.
    ++sizeOneOver[4];
    Bytes sizeHuge = good;
    // The size becomes 0xFFFFFFFF. Added to the header and the sum in 32 bits it would wrap round
    // to 15 and seem to fit.
    std::fill(sizeHuge.begin() + 4, sizeHuge.begin() + 8, 0xFF);
    // Whole by the header's size, but the last record runs past the data, over the two bytes
    // that would be the sum: a file cut short whose header was finished anyway.
    const auto lastRecordOf = [](std::initializer_list<std::uint8_t> values, bool sumRight) {
        // The definition asks for 5 value bytes. With {2, 2, 0} two are lacking, so the message
        // ends exactly on the last check sum byte; with {2} four are lacking and it runs two bytes
        // past the file. The header's size matches the shortened records in both.
        Bytes b = FitBytes()
                      .define(0, 20, {{3, 1, 2}, {0, 4, 0x85}})
                      .data(0, {1, 1, 0, 0, 0})
                      .data(0, values)
                      .file();
        if (!sumRight) b.back() ^= 0x5A;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        // How many messages must survive the cut.
        std::size_t messages;
    };
    const std::vector<Case> cases = {
        {"last byte missing", lastByteGone, 2},
        {"check sum missing", sumGone, 2},
        {"cut inside the last record", inTheLastRecord, 1},
        {"data size one byte over", sizeOneOver, 2},
        {"data size of 4 GiB", sizeHuge, 2},
        {"last record ends on the sum's bytes", lastRecordOf({2, 2, 0}, false), 1},
        {"last record ends on the sum's bytes, which happen to sum", lastRecordOf({2, 2, 0}, true),
         1},
        {"last record runs past the file", lastRecordOf({2}, false), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops lines left by the case before, so the count below belongs to this one.
        log.take();
        const auto got = decoded(c.bytes);
        ASSERT_EQ(got.size(), c.messages);
        // Field 3 holds each message's position, so the last value equals the count only if the
        // messages kept are the first ones.
        EXPECT_EQ(*got.back().field(3), Value(std::int64_t(c.messages)));
        const auto lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with start position 0 can match only at the beginning, so this tests a prefix and
        // leaves the rest of the line free.
        EXPECT_EQ(lines[0].text.rfind("the FIT file was cut short: read the " +
                                          std::to_string(c.messages) + " whole messages",
                                      0),
                  0u)
            << lines[0].text;
    }
}

// Two recordings copied into one file: a later piece that is cut, damaged or no FIT file never
// costs the first one.
TEST(FitMessages, AJoinedFileThatIsNotWholeIsLeftOut) {
    auto& log = testkit::LogCapture::install(logging::setLog);
    // The first file uses global 0 and the second global 20, so the message that comes back shows
    // which file it came from.
    const Bytes first = FitBytes().define(0, 0, {{0, 1, 0}}).data(0, {4}).file();
    const Bytes second = FitBytes().define(0, 20, {{3, 1, 2}}).data(0, {1}).file();
    // One byte less than the 14-byte header.
    Bytes headerCut(second.begin(), second.begin() + 13);
    Bytes wrongSum = second;
    wrongSum.back() ^= 0x01;
    Bytes notMarked = second;
    // The mark .FIT sits at bytes 8 to 11. Without it the piece counts as trailing bytes, which
    // are passed over with no log line.
    notMarked[9] = 'X';
    Bytes cutInRecords = second;
    cutInRecords.pop_back();
    struct Case {
        const char* what;
        Bytes second;
        // Whether leaving the second piece out must be reported.
        bool logged;
    };
    const std::vector<Case> cases = {
        {"second header cut short", headerCut, true},
        {"second check sum wrong", wrongSum, true},
        {"second header not marked .FIT", notMarked, false},
        {"second file cut in its records", cutInRecords, true},
        {"second file uses a type it never defines", FitBytes().data(0, {4}).file(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes all = first;
        all.insert(all.end(), c.second.begin(), c.second.end());
        log.take();
        const auto got = decoded(all);
        // The joined input still decodes without an error, and exactly the first file's single
        // message remains.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].global, 0);
        const auto lines = log.take();
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].text.rfind("a FIT file joined after the first was left out: ", 0),
                      0u);
        }
    }
}

// The readers of courses and activities take single fields straight from a message's bytes; they
// must read what the decoded message holds.
TEST(FitMessages, FieldsReadStraightFromTheBytesMatchTheDecodedMessage) {
    // Each record is read in two ways, by wholeField from its bytes and by wholeNumber from the
    // decoded message. The inputs are chosen so that the first occurrence of a field number is
    // often not the one with a usable value.
    FitBytes f;
    // Field 0 several times over: invalid first, blank text first, a text, arrays, floats.
    f.define(0, 20,
             {{0, 4, 0x85},
              {0, 4, 0x85},
              {1, 4, 0x07},
              {1, 2, 0x84},
              {2, 6, 0x84},
              {78, 1, 0x84},
              {78, 4, 0x88},
              {253, 4, 0x86},
              {5, 2, 0x1F},
              {5, 1, 0x02}});
    // Field 0 is first the invalid 0x7FFFFFFF and then 7. Field 1 is blank text and then 9. Field
    // 2 is an array of an invalid value, 3 and 4. The first field 78 is one byte for a two-byte
    // type, the second is the float 1.5.
    f.data(0, {0xFF, 0xFF, 0xFF, 0x7F, 7, 0, 0, 0,    ' ',  0,    0, 0, 9, 0, 0xFF, 0xFF,
               3,    0,    4,    0,    1, 0, 0, 0xC0, 0x3F, 0x10, 0, 0, 0, 1, 2,    8});
    // Here the first field 0 is valid, field 1 starts with real text, and all of field 2, the
    // float and the time stamp are invalid.
    f.data(0, {1,    0,    0,    0,    2,    0,    0,    0,    'a',  0,   0,
               0,    9,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,   0xFF,
               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    2,    0xFF});
    // Big-endian floats: the eight bytes starting 0x41, 0xE0 are 2^31, just above the signed
    // 32-bit range, and 0xC1, 0x20, 0, 0 is -10.
    f.define(1, 20, {{253, 4, 0x86}, {0, 8, 0x89}, {1, 4, 0x88}}, true);
    f.data(1, {0, 0, 0, 0x20, 0x41, 0xE0, 0, 0, 0, 0, 0, 0, 0xC1, 0x20, 0, 0});
    // A compressed header on a type that has its own field 253, so two sources of time compete;
    // the last field is a NaN.
    f.data(0x80 | (1 << 5) | 3,
           {0x7F, 0xF8, 0, 0, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xC0, 0, 0});
    f.define(2, 20, {{0, 4, 0x85}});
    // This type defines no time stamp, so a time can come only from the header's offset.
    f.data(0x80 | (2 << 5) | 4, {5, 0, 0, 0});

    // decode hands each data record to this visitor, which compares the two ways of reading while
    // the record is at hand.
    struct Compare final : RecordVisitor {
        void data(const DataRecord& record) override {
            const Message m = message(record);
            // No definition above has field 99, so it checks that both ways agree on a missing
            // field.
            for (int n : {0, 1, 2, 5, 78, 253, 99}) {
                SCOPED_TRACE(::testing::Message() << "message " << seen << " field " << n);
                const auto number = static_cast<std::uint8_t>(n);
                EXPECT_EQ(wholeField(record, number), wholeNumber(m, number));
            }
            ++seen;
        }
        int seen = 0;
    } compare;
    ASSERT_TRUE(decode(f.file(), compare).hasValue());
    // Two records of type 0, two of type 1 and one of type 2. Without this count the test would
    // pass even if the visitor were never called.
    EXPECT_EQ(compare.seen, 5);
}

TEST(FitMessages, CompressedTimeStampsCountOnFromTheLastTimeStamp) {
    FitBytes f = timedRecords();
    // Type 1 has no time stamp field, so its messages get a time only from a compressed header.
    f.define(1, 20, {{3, 1, 0x02}});
    f.data(1, {7});  // compressed-free message without a time: nothing to count from
    f.data(0x80 | (1 << 5) | 5, {1});  // compressed before any time stamp: kept unchanged
    f.data(0, {}).le32(1000).raw({2});
    f.data(0x80 | (1 << 5) | 9, {3});  // 1000 has low bits 8: offset 9 is 1001
    f.data(0x80 | (1 << 5) | 3, {4});  // 1001 has low bits 9: offset 3 rolls over to 995 + 32
    f.data(0x80 | (0 << 5) | 3, {}).le32(5).raw({5});  // its own field 253 gives way to the offset
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 6u);
    // The compressed message that comes before any time stamp is still delivered, only without a
    // time.
    EXPECT_EQ(got[1].field(253), nullptr);
    ASSERT_NE(got[2].field(253), nullptr);
    EXPECT_EQ(*got[2].field(253), Value(std::int64_t{1000}));
    EXPECT_EQ(*got[3].field(253), Value(std::int64_t{1001}));
    EXPECT_EQ(*got[4].field(253), Value(std::int64_t{1027}));
    EXPECT_EQ(*got[5].field(253), Value(std::int64_t{1027}))
        << "the same offset is the same second";
    // The record's own field 253 is replaced and not kept beside the new one. Had its value 5 been
    // the base for counting, offset 3 would have given 35 and not 1027.
    ASSERT_EQ(got[5].fields.size(), 2u);
    EXPECT_EQ(got[5].fields.back().number, 253) << "the single time stamp goes at the end";
    EXPECT_EQ(*got[5].field(3), Value(std::int64_t{5}));
}

// A time stamp from the file may be any sint64; counting past the top of 64 bits gives no time.
TEST(FitMessages, ACompressedTimeStampPastTheLargestNumberHasNoTime) {
    FitBytes f;
    f.define(0, 20, {{253, 8, 0x8E}, {3, 1, 0x02}});
    f.define(1, 20, {{3, 1, 0x02}});
    // le32 writes low bytes first, so the low half goes in before the high half and the two form
    // 0x7FFFFFFFFFFFFFFE.
    f.data(0, {}).le32(0xFFFFFFFE).le32(0x7FFFFFFF).raw({1});  // the largest valid sint64 less 1
    f.data(0x80 | (1 << 5) | 0x1E, {2});                       // the same second: kept
    f.data(0x80 | (1 << 5) | 0x01, {3});                       // would roll over past 2^63
    // The stored time has low bits 30. Going on to offset 1 means 3 seconds more, and the largest
    // sint64 is only 1 away.
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 3u);
    ASSERT_NE(got[1].field(253), nullptr);
    EXPECT_EQ(*got[1].field(253), Value(std::int64_t{0x7FFFFFFFFFFFFFFE}));
    EXPECT_EQ(got[2].field(253), nullptr);
    // Only the time is lost; the message and its other field stay.
    EXPECT_EQ(*got[2].field(3), Value(std::int64_t{3}));
}

TEST(FitMessages, BigEndianDefinitionsReadTheirNumbersBigEndian) {
    FitBytes f;
    // Both byte orders occur in one file, because the order belongs to a definition and not to the
    // file.
    f.define(3, 20, {{0, 4, 0x85}, {2, 2, 0x84}}, true);
    f.define(4, 20, {{0, 4, 0x85}});
    // The same -2 as in the next record with its bytes reversed. The second field would be 0x0201
    // if read low byte first.
    f.data(3, {0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02});
    f.data(4, {0xFE, 0xFF, 0xFF, 0xFF});
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].global, 20);
    EXPECT_EQ(*got[0].field(0), Value(std::int64_t{-2}));
    EXPECT_EQ(*got[0].field(2), Value(std::int64_t{0x0102}));
    EXPECT_EQ(*got[1].field(0), Value(std::int64_t{-2}));
}

TEST(FitMessages, DeveloperFieldsAreSkipped) {
    FitBytes f;
    // Developer fields of 2 and 3 bytes follow the normal field, so each data message has 5 bytes
    // to pass over.
    f.define(0, 20, {{3, 1, 0x02}}, false, {{0, 2, 0}, {1, 3, 0}});
    f.data(0, {9, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB});
    // A second message shows that all 5 bytes were skipped: with any other count its header would
    // be looked for in the wrong place.
    f.data(0, {10, 0, 0, 0, 0, 0});
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(*got[0].field(3), Value(std::int64_t{9}));
    EXPECT_EQ(*got[1].field(3), Value(std::int64_t{10}));
}

TEST(FitMessages, ValuesOfEachBaseType) {
    struct Case {
        std::uint8_t baseType;
        std::vector<std::uint8_t> bytes;
        // No value means that the field must be missing from the decoded message.
        std::optional<Value> value;
    };
    const auto i = [](std::int64_t v) { return std::optional<Value>(Value(v)); };
    // Values are low byte first. The types pair a value that means invalid with one that is valid:
    // for signed integers the largest number is invalid, for the other plain integers and floats
    // all bits set. Types 0x0A, 0x8B, 0x8C and 0x90 use zero instead, so 0xFF is an ordinary 255
    // for 0x0A.
    const std::vector<Case> cases = {
        {0x00, {0xFF}, std::nullopt},
        {0x00, {4}, i(4)},
        {0x01, {0x7F}, std::nullopt},
        {0x01, {0x80}, i(-128)},
        {0x02, {0xFF}, std::nullopt},
        {0x02, {0xFE}, i(254)},
        {0x83, {0xFF, 0x7F}, std::nullopt},
        {0x83, {0xFE, 0xFF}, i(-2)},
        {0x84, {0xFF, 0xFF}, std::nullopt},
        {0x84, {0xFE, 0xFF}, i(65534)},
        {0x85, {0xFF, 0xFF, 0xFF, 0x7F}, std::nullopt},
        {0x85, {0, 0, 0, 0x80}, i(-2147483648)},
        {0x86, {0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {0x86, {0xFE, 0xFF, 0xFF, 0xFF}, i(4294967294)},
        {0x88, {0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {0x88, {0, 0, 0xC0, 0x3F}, std::optional<Value>(Value(1.5))},
        {0x89, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {0x89, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, std::optional<Value>(Value(-2.5))},
        {0x0A, {0}, std::nullopt},
        {0x0A, {0xFF}, i(255)},
        {0x8B, {0, 0}, std::nullopt},
        {0x8B, {0xFF, 0xFF}, i(65535)},
        {0x8C, {0, 0, 0, 0}, std::nullopt},
        {0x8C, {1, 0, 0, 0}, i(1)},
        {0x0D, {0xFF}, std::nullopt},
        {0x0D, {0x10}, i(16)},
        {0x8E, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, std::nullopt},
        {0x8E, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, i(-2)},
        {0x8F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {0x8F,
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         i(-2)},  // kept in the same 64 bits
        {0x90, {0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {0x90, {2, 0, 0, 0, 0, 0, 0, 0}, i(2)},
        {0x11, {1}, std::nullopt},
        {0x1F, {1, 2}, std::nullopt},  // base types we do not read
        {0x84, {1}, std::nullopt},     // a field smaller than its type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "base type " << int(c.baseType) << " size " << c.bytes.size());
        FitBytes f;
        // A little-endian definition of global 20 on local type 0 with two fields: number 7 with
        // the size and type under test, then number 3 as one uint8.
        f.raw({0x40, 0, 0, 20, 0, 2, 7, static_cast<std::uint8_t>(c.bytes.size()), c.baseType, 3, 1,
               2});
        // The header byte of the data message for local type 0.
        f.raw({0});
        for (auto b : c.bytes) f.raw({b});
        // A known value right after the tested field. If the reader moved on by anything but the
        // declared size, field 3 would not be 42.
        f.raw({42});
        const auto got = decoded(f.file());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(*got[0].field(3), Value(std::int64_t{42})) << "the next field stays in step";
        if (c.value) {
            ASSERT_NE(got[0].field(7), nullptr);
            EXPECT_EQ(*got[0].field(7), *c.value);
        } else {
            EXPECT_EQ(got[0].field(7), nullptr);
        }
    }
}

TEST(FitMessages, ArrayFieldsKeepTheirValidValues) {
    FitBytes f;
    f.define(0, 20, {{0, 6, 0x84}, {1, 4, 0x84}, {2, 5, 0x84}, {4, 3, 0x02}});
    // Split by the sizes 6, 4, 5 and 3: field 0 is 1, invalid, 3; field 1 is two invalid values;
    // field 2 is 5, 6 and a single byte 7; field 4 is three invalid bytes.
    f.data(0, {1, 0, 0xFF, 0xFF, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 6, 0, 7, 0xFF, 0xFF, 0xFF});
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(*got[0].field(0), Value(std::vector<Scalar>{std::int64_t{1}, std::int64_t{3}}));
    EXPECT_EQ(got[0].field(1), nullptr) << "no valid value left";
    EXPECT_EQ(*got[0].field(2), Value(std::vector<Scalar>{std::int64_t{5}, std::int64_t{6}}))
        << "the short last piece is not read";
    // An array with nothing valid is left out altogether, not kept as an empty list.
    EXPECT_EQ(got[0].field(4), nullptr);
    // A list gives its first value as the whole number.
    EXPECT_EQ(wholeNumber(*got[0].field(0)), 1);
}

TEST(FitMessages, StringsAreCutAtZeroTrimmedAndMadeValidText) {
    FitBytes f;
    f.define(0, 12, {{3, 16, 0x07}, {4, 4, 0x07}, {5, 4, 0x07}});
    // Field 3 takes 16 bytes: a space, the words, a no-break space (0xC2, 0xA0), the zero, and
    // "jun", which must not show up. Field 4 is four blanks. Field 5 is 'a', the byte 0xFF and the
    // first two bytes of a three-byte character.
    f.data(0, {})
        .text(" Lunch run\xC2\xA0")
        .raw({0})
        .text("jun")
        .text("   \t")
        .text("a\xFF")
        .raw({0xE2, 0x82});
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(*got[0].field(3), Value(std::string("Lunch run")));
    EXPECT_EQ(got[0].field(4), nullptr) << "blank after trimming";
    // The stray byte and the unfinished character each become one U+FFFD, which is 0xEF, 0xBF,
    // 0xBD in UTF-8.
    EXPECT_EQ(*got[0].field(5), Value(std::string("a\xEF\xBF\xBD\xEF\xBF\xBD")));
}

TEST(FitMessages, ChainedFilesAreReadAsOneListAndTrailingBytesIgnored) {
    const Bytes first = FitBytes().define(0, 0, {{0, 1, 0}}).data(0, {4}).file();
    const Bytes second = FitBytes().define(0, 20, {{3, 1, 2}}).data(0, {1}).data(0, {2}).file();
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    // These bytes carry no .FIT mark, so they do not start a third file.
    all.insert(all.end(), {'t', 'r', 'a', 'i', 'l', 'i', 'n', 'g', ' ', 'j', 'u', 'n', 'k'});
    const auto got = decoded(all);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].global, 0);
    EXPECT_EQ(got[2].global, 20);

    // Uses local type 0 without defining it. Read with the first file's definition it would make a
    // second message.
    const Bytes usesOld = FitBytes().data(0, {4}).file();
    Bytes chained = first;
    chained.insert(chained.end(), usesOld.begin(), usesOld.end());
    EXPECT_EQ(decoded(chained).size(), 1u) << "definitions do not carry over into the next file";
}

TEST(FitMessages, ANewDefinitionReplacesTheOldOne) {
    FitBytes f;
    f.define(0, 20, {{3, 1, 2}}).data(0, {1});
    // The same local type now stands for another global with a two-byte field. Under the old
    // definition the message would end after the 2, and the 1 would be taken for a header.
    f.define(0, 21, {{0, 2, 0x84}}).data(0, {2, 1});
    const auto got = decoded(f.file());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].global, 21);
    EXPECT_EQ(*got[1].field(0), Value(std::int64_t{0x0102}));
}

TEST(FitMessages, WholeNumbersOfValues) {
    // Fractions are cut towards zero and not rounded down, which would give -3.
    EXPECT_EQ(wholeNumber(Value(-2.9)), -2);
    // Text is not parsed, even when it consists of digits.
    EXPECT_EQ(wholeNumber(Value(std::string("7"))), std::nullopt);
    EXPECT_EQ(wholeNumber(Value(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    // Far beyond 64 bits. Converting such a double to an integer is undefined in C++, so the range
    // must be checked first.
    EXPECT_EQ(wholeNumber(Value(1e300)), std::nullopt);
    // The first element decides and is cut like a single value; the 9, whole already, is not
    // preferred.
    EXPECT_EQ(wholeNumber(Value(std::vector<Scalar>{2.5, std::int64_t{9}})), 2);
}

}  // namespace
}  // namespace pathwright::core::fit
