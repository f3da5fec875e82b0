// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip.h"

#include <array>
#include <chrono>
#include <cmath>
#include <random>

namespace pathwright::core::trip {

// Builds new stops, legs and trips, and supplies the random ids and the whole-second clock time
// they carry. A leg copies the ids and positions of its two stops, so the stops need their ids
// before a leg is made from them.
double round5(double degrees) { return std::round(degrees * 100000.0) / 100000.0; }

TripStop TripStop::make(std::string name, double lat, double lon) {
    TripStop stop;
    stop.id = newId();
    stop.name = std::move(name);
    stop.lat = lat;
    stop.lon = lon;
    return stop;
}

TripLeg TripLeg::make(const TripStop& from, const TripStop& to, std::optional<double> seconds,
                      std::span<const model::Coordinate> line, std::optional<std::string> map,
                      double metres) {
    TripLeg leg;
    leg.from = from.id;
    leg.to = to.id;
    // The end positions are kept unrounded; only the line's points are rounded below.
    leg.fromAt = {from.lat, from.lon};
    leg.toAt = {to.lat, to.lon};
    leg.metres = metres;
    leg.seconds = seconds;
    // One entry per point but two numbers per entry, so each block is allocated once.
    leg.line.reserve(line.size(), line.size() * 2);
    for (const model::Coordinate& point : line)
        leg.line.pushPair(round5(point.lat), round5(point.lon));
    leg.map = std::move(map);
    return leg;
}

Trip Trip::make(std::string name) {
    Trip trip;
    trip.id = newId();
    trip.name = std::move(name);
    trip.changed = now();
    return trip;
}

std::string newId() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 generator = [] {
        // Runs once per thread, at its first id; later ids only advance the generator.
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        // One 64-bit draw fills eight bytes, lowest byte first, so two draws make the id.
        std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8; ++j, word >>= 8)
            bytes[i + j] = static_cast<unsigned char>(word);
    }
    // The upper half of this byte holds the UUID version, 4: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits hold the variant, binary 10: 0xFF becomes 0xBF, so the fourth group starts
    // with 8, 9, A or B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // These are byte positions; at two digits per byte the hyphens land at characters 8, 13,
        // 18 and 23, where isId expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 0x0F];
    }
    return id;
}

bool isId(std::string_view text) {
    // Checking the length first keeps the loop simple; version and variant digits are not tested.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

model::Instant now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::seconds>(since).count(), 0};
}

}  // namespace pathwright::core::trip
