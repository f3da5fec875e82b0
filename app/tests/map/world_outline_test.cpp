// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/world_outline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstring>

#include "base/byte_writer.h"
#include "log/app_log.h"
#include "map/projection.h"
#include "testkit/temp_folder.h"

namespace pathwright::map {
namespace {

// Builds outline files field by field, so a test can stop anywhere.
struct Bytes {
    // Every file starts with these four bytes, so a fresh Bytes is already past the magic. With
    // the version and two zero counts added it is 4 + 2 + 4 + 4 = 14 bytes long.
    QByteArray data{"PWRW"};
    Bytes& u8(int v) {
        data.append(char(v));
        return *this;
    }
    // Low byte first: u16(2) appends 02 00.
    Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // The low half goes first, so the whole number is little-endian: 0x20000000 is stored as 00 00
    // 00 20.
    Bytes& u32(std::uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    // Copies the bit pattern and does not convert the value, so 1.0f goes out as 0x3F800000 and
    // not as the integer 1.
    Bytes& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // One label is 1 + 4 + 4 + 4 + 2 = 15 bytes followed by the name, which has no terminator. The
    // length counts bytes and not letters, so "Zürich" in UTF-8 is stored with 7.
    Bytes& label(int kind, float minZoom, float lon, float lat, QByteArray name) {
        u8(kind).f32(minZoom).f32(lon).f32(lat).u16(int(name.size()));
        data.append(name);
        return *this;
    }
};

TEST(WorldOutline, ParseTakesWholeFilesOnly) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool outline;
    };
    // "Another magic" cuts the first four bytes off a good file and puts others there, so nothing
    // else differs. "Ends inside the label count" has a full ring of one point, then two of the
    // count's four bytes. The point count 0x20000000 times 8 bytes a point is exactly 2^32, which
    // becomes 0 in 32-bit arithmetic, so a size check done in 32 bits would let it through.
    const Case cases[] = {
        {"magic, version and two zero counts", Bytes().u16(1).u32(0).u32(0).data, true},
        {"another version", Bytes().u16(2).u32(0).u32(0).data, false},
        {"another magic", QByteArray("PWRX") + Bytes().u16(1).u32(0).u32(0).data.mid(4), false},
        {"ends inside the label count", Bytes().u16(1).u32(1).u32(1).f32(1).f32(2).u16(0).data,
         false},
        {"a name reaching past the end",
         [] {
             Bytes b;
             // The name claims 10 bytes, but only the three appended below follow it.
             b.u16(1).u32(0).u32(1).u8(0).f32(0).f32(0).f32(0).u16(10);
             b.data.append("abc");
             return b.data;
         }(),
         false},
        {"a ring count larger than the bytes could hold", Bytes().u16(1).u32(0xFFFFFFFF).data,
         false},
        {"a point count larger than the bytes could hold",
         Bytes().u16(1).u32(1).u32(0x20000000).u32(0).data, false},
        {"a label count larger than the bytes could hold",
         Bytes().u16(1).u32(0).u32(0x7FFFFFFF).data, false},
        {"bytes after the last label are ignored", Bytes().u16(1).u32(0).u32(0).u32(99).data, true},
        {"three bytes", QByteArray("PWR"), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto outline = WorldOutline::parse(test.bytes);
        ASSERT_EQ(outline.has_value(), test.outline);
        // Only the first case both parses and is 14 bytes long. The case with ignored trailing
        // bytes also has zero counts but is 18 bytes, so there only the success of the parse is
        // checked.
        if (outline && test.bytes.size() == 14) {
            EXPECT_TRUE(outline->rings.empty());
            EXPECT_TRUE(outline->labels.empty());
        }
    }
}

TEST(WorldOutline, RingsAreProjectedAndBoxedAndLabelsSorted) {
    Bytes b;
    b.u16(1).u32(2);
    // Points are longitude first, then latitude: (10, 90), (-5, 0) and (20, -10). The pole has no
    // finite Mercator y, so the first point is expected at latitude 85.
    b.u32(3).f32(10).f32(90).f32(-5).f32(0).f32(20).f32(-10);
    b.u32(0);  // a ring without points is never drawn
    // The labels come in mixed order on purpose. Kind 0 sorts first, then kind 2, then all other
    // kinds together, and within each of these by lowest zoom. "k7z0" and the label after "k1z3"
    // in the expected order's group tie at zoom 0 and keep the order of the file, so the sort has
    // to be stable.
    b.u32(6)
        .label(1, 3, 0, 0, "k1z3")
        .label(0, 5, 0, 0, "k0z5")
        .label(2, 2, 0, 0, "k2z2")
        .label(0, 1, 0, 0, "k0z1")
        .label(7, 0, 0, 0, "k7z0")
        .label(1, 0, 1, 2, "bad\xffname");
    const auto outline = WorldOutline::parse(b.data);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->rings.size(), 1u);
    const auto& ring = outline->rings[0];
    EXPECT_DOUBLE_EQ(ring.points[0].y(), projection::mercatorY(85));
    // Longitudes stay in degrees: the box runs from -5 to 20, hence the width of 25.
    EXPECT_DOUBLE_EQ(ring.box.left(), -5);
    EXPECT_DOUBLE_EQ(ring.box.width(), 25);
    // The box is not flipped for the screen: top() is the southern edge and bottom() the northern
    // one.
    EXPECT_DOUBLE_EQ(ring.box.top(), projection::mercatorY(-10));
    EXPECT_DOUBLE_EQ(ring.box.bottom(), projection::mercatorY(85));
    QStringList order;
    for (const auto& label : outline->labels) order << label.name;
    // The byte 0xFF cannot occur in UTF-8. It becomes the replacement character U+FFFD, and the
    // label is kept.
    EXPECT_EQ(order.join(","), QString("k0z1,k0z5,k2z2,k7z0,bad") + QChar(0xFFFD) + "name,k1z3");
}

TEST(WorldOutline, LoadLogsWhyThereIsNoOutline) {
    testkit::TempFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    QFile junk(dir + "/WorldOutline.bin");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The right magic with version 2. The length is given because the text ends in a zero byte, at
    // which a plain C string would stop one byte short of the 6 that the log line reports.
    junk.write("PWRW\x02\x00", 6);
    junk.close();
    // A folder exists but cannot be read as a file, which leads to the read error and not to the
    // "not in the app" line.
    QDir(dir).mkdir("folder.bin");
    struct Case {
        QString path;
        std::string line;
    };
    // The folder's line stops after the colon, because the reason that follows comes from the
    // system and can differ between machines.
    const Case cases[] = {
        {dir + "/missing/WorldOutline.bin",
         "ERROR offline map: WorldOutline.bin is not in the app; the map shows only the grid"},
        {dir + "/folder.bin",
         "ERROR offline map: could not read " + dir.toStdString() + "/folder.bin: "},
        {dir + "/WorldOutline.bin",
         "ERROR offline map: WorldOutline.bin (6 bytes) is not a world outline this app can "
         "read; the map shows only the grid"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        EXPECT_EQ(WorldOutline::load(test.path), nullptr);
        // Flushed before reading, so that the line load() has just logged is there to be found.
        kit::AppLog::flush();
        EXPECT_NE(kit::AppLog::contents().find(test.line), std::string::npos)
            << kit::AppLog::contents();
    }
}

TEST(WorldOutline, TheShippedFileParsesAndAnIndependentReaderAgrees) {
    const QString path = QStringLiteral(PW_SOURCE_DIR "/app/resources/WorldOutline.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto outline = WorldOutline::parse(file.readAll());
    ASSERT_TRUE(outline);
    // A floor on the size, so that two readers agreeing on a nearly empty file would not pass.
    EXPECT_GT(outline->rings.size(), 500u);
    // A reader written apart from ours, with Python's struct module.
    const char* script = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'PWRW' and struct.unpack_from('<H', d, 4)[0] == 1
p = 6; (r,) = struct.unpack_from('<I', d, p); p += 4; rings = 0
for _ in range(r):
    (n,) = struct.unpack_from('<I', d, p); p += 4 + 8 * n; rings += n > 0
(l,) = struct.unpack_from('<I', d, p); p += 4; labels = []
for _ in range(l):
    k, z, lon, lat, b = struct.unpack_from('<BfffH', d, p); p += 15
    labels.append((0 if k == 0 else 1 if k == 2 else 2, z, d[p:p+b].decode('utf-8', 'replace'))); p += b
labels.sort(key=lambda x: (x[0], x[1]))
print(rings); print(len(labels))
for x in labels: print(x[2])
)";
    QProcess python;
    // With -c the path reaches the script as sys.argv[1].
    python.start("python3", {"-c", script, path});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    // If the script fails before printing, splitting its empty output still gives one empty line.
    // The limit of 2 catches that and shows Python's own error.
    ASSERT_GT(lines.size(), 2) << python.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0].toULongLong(), outline->rings.size());
    // Has to stop the test on a mismatch, because the loop below uses the label index to pick a
    // line, after skipping the two counts.
    ASSERT_EQ(lines[1].toULongLong(), outline->labels.size());
    for (std::size_t i = 0; i < outline->labels.size(); ++i)
        ASSERT_EQ(lines[int(i) + 2], outline->labels[i].name) << i;
}

TEST(WorldOutline, WriteParsesBackToTheSameOutline) {
    Bytes b;
    b.u16(1).u32(1).u32(2).f32(1.5f).f32(-30).f32(2.5f).f32(40);
    // Written with kind 2 before kind 0. Parsing sorts them, so "Land" comes first in the checks
    // below.
    b.u32(2).label(2, 1.5f, 3, 4, "Zürich").label(0, 0, -3, -4, "Land");
    const auto first = WorldOutline::parse(b.data);
    ASSERT_TRUE(first);
    const auto second = WorldOutline::parse(first->write());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->rings.size(), 1u);
    for (int i = 0; i < 2; ++i) {
        // Not compared exactly: y is held projected and has to be turned back into a latitude, and
        // the file stores 32-bit floats. Both steps round.
        EXPECT_NEAR(second->rings[0].points[i].x(), first->rings[0].points[i].x(), 1e-5);
        EXPECT_NEAR(second->rings[0].points[i].y(), first->rings[0].points[i].y(), 1e-4);
    }
    ASSERT_EQ(second->labels.size(), 2u);
    EXPECT_EQ(second->labels[0].name, "Land");
    EXPECT_EQ(second->labels[1].name, QString::fromUtf8("Zürich"));
}

}  // namespace
}  // namespace pathwright::map
