// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/world_outline.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "log/app_log.h"
#include "map/projection.h"

namespace pathwright::map {
namespace {

// Reads and writes the binary outline of the world, its rings and labels, and keeps one copy for
// the whole process. On disk, positions are longitude and latitude in 32-bit floats; in memory y
// is the Mercator ordinate, so parse projects and write turns it back. Any malformed input makes
// parse return nothing, which load logs and passes on as null. The shared copy is loaded on first
// use, unless a test has put its own outline in place.
constexpr char magic[] = "PWRW";
constexpr std::size_t pointBytes = 8;
// The fixed part of a label: 1 for kind, 4 each for minZoom, lon and lat, and 2 for the name's
// length.
constexpr std::size_t labelHeadBytes = 15;

float readFloat(base::ByteReader& in) {
    const std::uint32_t bits = in.u32le();
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which is undefined
    // behaviour.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeFloat(base::ByteWriter& out, double value) {
    // Narrowing to 32 bits rounds, so a position read back can differ slightly from the double
    // that was written.
    const auto f = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    out.u32(bits);
}

// Orders kind 0 first, then 2, then every other value, so kinds 1, 2, 0 sort as 0, 2, 1.
int rank(std::uint8_t kind) { return kind == 0 ? 0 : kind == 2 ? 1 : 2; }

// A minZoom that is not a number sorts last, so the order stays a strict weak one.
bool zoomBefore(double a, double b) {
    // Two values that are not numbers compare as equal, since neither comes before the other.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

QRectF boxOf(const std::vector<QPointF>& points) {
    if (points.empty()) return {};
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // The rectangle starts at the smallest y, so top() is the southern edge. A single point gives
    // a box of zero size.
    return {minX, minY, maxX - minX, maxY - minY};
}

// The lock guards value and overridden. The once flag is separate, so the file can be read without
// holding the lock.
struct Shared {
    std::once_flag once;
    std::mutex lock;
    std::shared_ptr<const WorldOutline> value;
    bool overridden = false;
};

Shared& sharedState() {
    // A function-local static is built on first use, and C++ makes that safe when several threads
    // arrive together.
    static Shared state;
    return state;
}

}  // namespace

// Layout: 0 "PWRW", 4 u16 version 1, 6 u32 ring count, rings (u32 n, n × f32 lon, f32 lat),
// u32 label count, labels (0 u8 kind, 1 f32 minZoom, 5 f32 lon, 9 f32 lat, 13 u16 B, 15 name).
std::optional<WorldOutline> WorldOutline::parse(const QByteArray& bytes) {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    // The length is tested first, so memcmp never reads past a shorter input.
    if (data.size() < 4 || std::memcmp(data.data(), magic, 4) != 0) return std::nullopt;
    try {
        base::ByteReader in(data, 4);
        if (in.u16le() != 1) return std::nullopt;
        WorldOutline outline;
        const std::uint32_t ringCount = in.u32le();
        // Each ring takes at least its count: a count past that cannot be real.
        if (ringCount > in.left() / 4) return std::nullopt;
        outline.rings.reserve(ringCount);
        for (std::uint32_t r = 0; r < ringCount; ++r) {
            const std::uint32_t count = in.u32le();
            // Checked before reserve, so a false count cannot claim a huge block of memory.
            // Dividing avoids an overflow in count times 8: with 80 bytes left, at most 10 points
            // pass.
            if (count > in.left() / pointBytes) return std::nullopt;
            Ring ring;
            ring.points.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                const double lon = readFloat(in);
                const double lat = readFloat(in);
                ring.points.emplace_back(lon, projection::mercatorY(lat));
            }
            ring.box = boxOf(ring.points);
            // A ring without points has no box and nothing to draw.
            if (!ring.points.empty()) outline.rings.push_back(std::move(ring));
        }
        const std::uint32_t labelCount = in.u32le();
        // A label with an empty name still takes 15 bytes, so this bounds the count before memory
        // is reserved.
        if (labelCount > in.left() / labelHeadBytes) return std::nullopt;
        outline.labels.reserve(labelCount);
        for (std::uint32_t i = 0; i < labelCount; ++i) {
            Label label;
            label.kind = in.u8();
            label.minZoom = readFloat(in);
            const double lon = readFloat(in);
            const double lat = readFloat(in);
            label.at = QPointF(lon, projection::mercatorY(lat));
            const std::uint16_t length = in.u16le();
            const auto name = in.take(length);
            label.name = QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                                           static_cast<qsizetype>(name.size()));
            outline.labels.push_back(std::move(label));
        }
        // Stable, so labels equal in rank and minZoom keep their order from the file.
        std::stable_sort(outline.labels.begin(), outline.labels.end(),
                         [](const Label& a, const Label& b) {
                             if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind);
                             return zoomBefore(a.minZoom, b.minZoom);
                         });
        return outline;
    } catch (const base::BadBytes&) {
        // A failed read anywhere above ends here, so the caller gets a whole outline or none.
        return std::nullopt;
    }
}

QByteArray WorldOutline::write() const {
    base::ByteWriter out;
    // The explicit 4 leaves out the literal's closing zero byte.
    for (char c : std::string_view(magic, 4)) out.u8(static_cast<std::uint8_t>(c));
    out.u16(1);
    out.u32(static_cast<std::uint32_t>(rings.size()));
    for (const Ring& ring : rings) {
        out.u32(static_cast<std::uint32_t>(ring.points.size()));
        for (const QPointF& p : ring.points) {
            writeFloat(out, p.x());
            // Back to latitude, because parse projects it again; writing the ordinate itself would
            // project it twice.
            writeFloat(out, projection::latitude(p.y()));
        }
    }
    out.u32(static_cast<std::uint32_t>(labels.size()));
    for (const Label& label : labels) {
        // The length field has 16 bits, so the name is cut to at most 65535 bytes of UTF-8.
        const QByteArray name = label.name.toUtf8().left(0xFFFF);
        out.u8(label.kind);
        writeFloat(out, label.minZoom);
        writeFloat(out, label.at.x());
        writeFloat(out, projection::latitude(label.at.y()));
        out.u16(static_cast<std::uint16_t>(name.size()));
        for (char c : name) out.u8(static_cast<std::uint8_t>(c));
    }
    const auto& bytes = out.bytes();
    // Makes its own copy of the bytes, since the writer's buffer ends with this function.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::shared_ptr<const WorldOutline> WorldOutline::load(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists()) {
        kit::AppLog::error("offline map: " + name.toStdString() +
                           " is not in the app; the map shows only the grid");
        return nullptr;
    }
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly) ||
        (bytes = file.readAll(), file.error() != QFile::NoError)) {
        kit::AppLog::error("offline map: could not read " + path.toStdString() + ": " +
                           file.errorString().toStdString() + "; the map shows only the grid");
        return nullptr;
    }
    auto outline = parse(bytes);
    if (!outline) {
        kit::AppLog::error("offline map: " + name.toStdString() + " (" +
                           std::to_string(bytes.size()) +
                           " bytes) is not a world outline this app can read; the map shows "
                           "only the grid");
        return nullptr;
    }
    return std::make_shared<const WorldOutline>(std::move(*outline));
}

std::shared_ptr<const WorldOutline> WorldOutline::shared() {
    Shared& state = sharedState();
    {
        std::lock_guard guard(state.lock);
        // Returns before the once block, so with an override in place this call does not load the
        // file.
        if (state.overridden) return state.value;
    }
    // Runs once even if loading fails: a null result stays, and later calls neither read nor log
    // again.
    std::call_once(state.once, [&] {
        auto loaded = load(QStringLiteral(":/WorldOutline.bin"));
        std::lock_guard guard(state.lock);
        // A test may have set its outline while the file was loading without the lock; that one is
        // kept.
        if (!state.overridden) state.value = std::move(loaded);
    });
    std::lock_guard guard(state.lock);
    return state.value;
}

void WorldOutline::setSharedForTesting(std::shared_ptr<const WorldOutline> outline) {
    Shared& state = sharedState();
    std::lock_guard guard(state.lock);
    // Set even for a null outline, so a test can also stand for a missing file. Nothing here
    // clears it again.
    state.overridden = true;
    state.value = std::move(outline);
}

}  // namespace pathwright::map
