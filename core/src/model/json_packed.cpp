// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json_packed.h"

#include <cstring>
#include <string>

#include "model/epoch_seconds.h"

namespace pathwright::core::model {

namespace {

// Turns the binary values that the packing parser leaves in a JSON tree back into pairs and track
// points. The subtype tells the two layouts apart, and a value of another kind or subtype gives
// none, so the caller can read it as an ordinary tree. Track points are walked by a cursor that
// must take fields in exactly the order the parser put them.
const Json::binary_t* packedOf(const Json& value, std::uint64_t subtype) {
    if (!value.is_binary()) return nullptr;
    const Json::binary_t& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != subtype) return nullptr;
    return &bytes;
}

// Reads what the parser put, in its order.
class Unpacker {
  public:
    explicit Unpacker(const Json::binary_t& bytes) : bytes_(bytes) {}

    bool done() const { return at_ == bytes_.size(); }

    template <class T>
    T take() {
        T value;
        // Copied out because fields follow each other unpadded: after the flag byte, a double
        // starts at offset 1. Nothing checks the end, so the bytes must be whole records.
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }

    std::string text(std::size_t size) {
        std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return out;
    }

  private:
    const Json::binary_t& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<Pair>> packedPairs(const Json& value) {
    const Json::binary_t* bytes = packedOf(value, packedPairsSubtype);
    if (bytes == nullptr) return std::nullopt;
    // The parser writes two doubles per pair and no header, so 48 bytes give 3 pairs.
    std::vector<Pair> pairs(bytes->size() / sizeof(Pair));
    if (!pairs.empty()) std::memcpy(pairs.data(), bytes->data(), pairs.size() * sizeof(Pair));
    return pairs;
}

std::optional<Read<std::vector<TrackPoint>>> packedTrackPoints(const Json& value) {
    const Json::binary_t* bytes = packedOf(value, packedPointsSubtype);
    if (bytes == nullptr) return std::nullopt;
    Unpacker in(*bytes);
    std::vector<TrackPoint> points;
    // Each point takes at least its flags and coordinate.
    points.reserve(bytes->size() / (1 + 2 * sizeof(double)));
    while (!in.done()) {
        TrackPoint& point = points.emplace_back();
        const auto flags = in.take<std::uint8_t>();
        point.coordinate.lat = in.take<double>();
        point.coordinate.lon = in.take<double>();
        if (flags & 2) {
            // The time goes through the reader of a point's time, as the number it was.
            const auto kind = in.take<std::uint8_t>();
            // Only the chosen branch runs, so exactly one 8-byte value is taken.
            const Json time = kind == 0   ? Json(in.take<std::uint64_t>())
                              : kind == 1 ? Json(in.take<std::int64_t>())
                                          : Json(in.take<double>());
            Read<std::optional<Instant>> read = epoch_seconds::deserialize(time);
            if (!read) return Read<std::vector<TrackPoint>>(read.failure());
            point.time = *read;
        }
        // The name comes last although its flag is the lowest bit; its length is taken before
        // text() reads from the cursor.
        if (flags & 1) point.name = in.text(in.take<std::uint64_t>());
    }
    return Read<std::vector<TrackPoint>>(std::move(points));
}

}  // namespace pathwright::core::model
