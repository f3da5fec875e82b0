// SPDX-License-Identifier: GPL-3.0-or-later
#include "road_network.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pathwright::bench {
namespace {

constexpr int kBlocks = 16;            // blocks along a town's side
constexpr double kBlockMetres = 150;   // a block's side
constexpr int kShapes = 3;             // shape points on a street between two junctions
constexpr double kShapeSpacing = 150;  // metres between a long road's shape points
constexpr double kMetresPerDegree = 111195.0;
constexpr int kWayBlocks = 4;  // a street's ways run four blocks, ending at every fourth junction

// A number in [0, 1) from a key, the same on every machine.
double hashed(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<double>(key >> 11) / 9007199254740992.0;
}

uint64_t keyOf(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return (((a * 1000003 + b) * 1000003 + c) * 1000003) + d;
}

struct Way {
    std::vector<int64_t> nodes;
    const char* highway;
    const char* oneway;  // empty for two ways
};

struct Restriction {
    size_t from, to;
    int64_t via;
};

}  // namespace

double NetworkShape::latOf(double row) const {
    return north - row * spacingKm * 1000 / kMetresPerDegree;
}

double NetworkShape::lonOf(double column) const {
    return west + column * spacingKm * 1000 / (kMetresPerDegree * std::cos(north * M_PI / 180));
}

double townHalfMetres() { return kBlocks * kBlockMetres / 2; }

NetworkShape networkShape(size_t nodes) {
    // A town holds about 1,900 nodes and its two roads to its neighbours about 170 more.
    const double perTown = 2070;
    NetworkShape shape;
    // At least as many nodes as asked for, from 100,000 up: the lattice's side rounded up.
    const double side = std::sqrt(static_cast<double>(nodes) / perTown);
    shape.side = std::max<size_t>(
        1, static_cast<size_t>(nodes >= 100000 ? std::ceil(side) : std::round(side)));
    return shape;
}

size_t writeRoadNetwork(const std::filesystem::path& file, size_t nodes) {
    const NetworkShape shape = networkShape(nodes);
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='bench'>\n";
    int64_t next = 1;
    size_t written = 0;
    std::string buffer;
    auto node = [&](double lat, double lon) {
        buffer +=
            fmt::format("<node id='{}' version='1' lat='{:.7f}' lon='{:.7f}'/>\n", next, lat, lon);
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
        ++written;
        return next++;
    };
    const double cosine = std::cos(shape.north * M_PI / 180);
    auto latStep = [](double metres) { return metres / kMetresPerDegree; };
    auto lonStep = [&](double metres) { return metres / (kMetresPerDegree * cosine); };
    std::vector<Way> ways;
    std::vector<Restriction> restrictions;
    // The junction at the middle of each town's four sides, where the long roads meet it.
    std::vector<std::vector<int64_t>> junctions(shape.side * shape.side);
    for (size_t tr = 0; tr < shape.side; ++tr)
        for (size_t tc = 0; tc < shape.side; ++tc) {
            const uint64_t town = tr * shape.side + tc;
            const size_t townRestrictions = restrictions.size();
            const double cLat = shape.latOf(static_cast<double>(tr));
            const double cLon = shape.lonOf(static_cast<double>(tc));
            auto at = [&](double i, double j) {  // row i south, column j east, in blocks
                return std::pair{cLat - latStep((i - kBlocks / 2.0) * kBlockMetres),
                                 cLon + lonStep((j - kBlocks / 2.0) * kBlockMetres)};
            };
            std::vector<int64_t>& ids = junctions[town];
            ids.resize((kBlocks + 1) * (kBlocks + 1));
            for (int i = 0; i <= kBlocks; ++i)
                for (int j = 0; j <= kBlocks; ++j) {
                    auto [lat, lon] = at(i, j);
                    ids[i * (kBlocks + 1) + j] = node(lat, lon);
                }
            auto junction = [&](int i, int j) { return ids[i * (kBlocks + 1) + j]; };
            // Missing streets leave dead ends and gaps, never at every fourth junction, where
            // the ways meet and the restrictions are.
            auto present = [&](bool row, int line, int block) {
                const bool corner = line % kWayBlocks == 0 &&
                                    (block % kWayBlocks == 0 || (block + 1) % kWayBlocks == 0);
                return corner || hashed(keyOf(town, row, line, block)) >= 0.06;
            };
            // Each street between two junctions, with its shape points a few metres off the
            // straight line.
            auto street = [&](bool row, int line, int block) {
                std::vector<int64_t> pts;
                for (int s = 1; s <= kShapes; ++s) {
                    const double t = block + static_cast<double>(s) / (kShapes + 1);
                    const double off = (hashed(keyOf(town, row, line * 100 + block, s)) - 0.5) * 8;
                    auto [lat, lon] =
                        row ? at(line + off / kBlockMetres, t) : at(t, line + off / kBlockMetres);
                    pts.push_back(node(lat, lon));
                }
                return pts;
            };
            for (bool row : {true, false})
                for (int line = 0; line <= kBlocks; ++line) {
                    const char* highway = line % 4 == 0 ? "tertiary" : "residential";
                    const char* oneway =
                        row && line % 5 == 2 ? (line % 10 == 2 ? "yes" : "-1") : "";
                    std::vector<int64_t> current;
                    auto flush = [&] {
                        if (current.size() >= 2) ways.push_back({current, highway, oneway});
                        current.clear();
                    };
                    for (int block = 0; block < kBlocks; ++block) {
                        if (!present(row, line, block)) {
                            flush();
                            continue;
                        }
                        const int64_t from = row ? junction(line, block) : junction(block, line);
                        const int64_t to =
                            row ? junction(line, block + 1) : junction(block + 1, line);
                        if (current.empty()) current.push_back(from);
                        for (int64_t p : street(row, line, block)) current.push_back(p);
                        current.push_back(to);
                        if ((block + 1) % kWayBlocks == 0) {
                            // A turn restriction at some of the junctions where ways end: no
                            // left turn from this row's way into the column's way southwards.
                            flush();
                            const int i = line, j = block + 1;
                            if (row && i > 0 && i < kBlocks && j < kBlocks && i % kWayBlocks == 0 &&
                                hashed(keyOf(town, 7, i, j)) < 0.3)
                                restrictions.push_back({ways.size() - 1, 0, junction(i, j)});
                        }
                    }
                    flush();
                }
            // Restrictions name their to-way once the columns are made: the way leaving the
            // junction southwards.
            for (size_t k = townRestrictions; k < restrictions.size(); ++k)
                if (Restriction& r = restrictions[k]; r.to == 0)
                    for (size_t w = r.from + 1; w < ways.size(); ++w)
                        if (ways[w].nodes.front() == r.via && std::string(ways[w].oneway).empty()) {
                            // A column's way starting at the junction runs south from it.
                            r.to = w;
                            break;
                        }
        }
    // Long roads between neighbouring towns, from the middle of one's side to the middle of the
    // other's, meandering a little, with a shape point every 150 metres.
    for (size_t tr = 0; tr < shape.side; ++tr)
        for (size_t tc = 0; tc < shape.side; ++tc)
            for (bool east : {true, false}) {
                if ((east ? tc + 1 : tr + 1) >= shape.side) continue;
                const size_t town = tr * shape.side + tc;
                const size_t other = east ? town + 1 : town + shape.side;
                const int mid = kBlocks / 2;
                const int64_t from = east ? junctions[town][mid * (kBlocks + 1) + kBlocks]
                                          : junctions[town][kBlocks * (kBlocks + 1) + mid];
                const int64_t to =
                    east ? junctions[other][mid * (kBlocks + 1)] : junctions[other][mid];
                const double gap = shape.spacingKm * 1000 - kBlocks * kBlockMetres;
                const int steps = static_cast<int>(gap / kShapeSpacing);
                const double fLat = shape.latOf(static_cast<double>(tr)) -
                                    latStep(east ? 0 : kBlocks / 2.0 * kBlockMetres);
                const double fLon = shape.lonOf(static_cast<double>(tc)) +
                                    lonStep(east ? kBlocks / 2.0 * kBlockMetres : 0);
                const double phase = hashed(keyOf(town, east, 1, 1)) * 6.28;
                std::vector<int64_t> pts{from};
                for (int s = 1; s < steps; ++s) {
                    const double along = gap * s / steps;
                    const double side = std::sin(along / 2000 + phase) * 300;
                    pts.push_back(east ? node(fLat + latStep(side), fLon + lonStep(along))
                                       : node(fLat - latStep(along), fLon + lonStep(side)));
                }
                pts.push_back(to);
                ways.push_back({std::move(pts), (tr + tc) % 3 == 0 ? "primary" : "secondary", ""});
            }
    out << buffer;
    buffer.clear();
    int64_t wayId = 1;
    for (const Way& w : ways) {
        buffer += fmt::format("<way id='{}' version='1'>", wayId++);
        for (int64_t n : w.nodes) buffer += fmt::format("<nd ref='{}'/>", n);
        buffer += fmt::format("<tag k='highway' v='{}'/>", w.highway);
        if (w.oneway[0] != '\0') buffer += fmt::format("<tag k='oneway' v='{}'/>", w.oneway);
        buffer += "</way>\n";
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    int64_t relationId = 1;
    for (const Restriction& r : restrictions) {
        if (r.to == 0) continue;
        buffer += fmt::format(
            "<relation id='{}' version='1'><member type='way' ref='{}' role='from'/>"
            "<member type='node' ref='{}' role='via'/><member type='way' ref='{}' role='to'/>"
            "<tag k='type' v='restriction'/><tag k='restriction' v='no_right_turn'/></relation>\n",
            relationId++, r.from + 1, r.via, r.to + 1);
    }
    out << buffer << "</osm>\n";
    return written;
}

}  // namespace pathwright::bench
