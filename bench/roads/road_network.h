// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A generated road network drawn as real ones are, where a grid is not: towns of streets in
// clusters, long roads between them, most nodes shape points between junctions, dead ends and
// missing links, one-way streets and turn restrictions.

#include <cstddef>
#include <filesystem>
#include <string>

namespace pathwright::bench {

/// Where the network lies: towns on a lattice `side` towns square, `spacingKm` apart.
struct NetworkShape {
    size_t side = 1;
    double spacingKm = 15;
    double north = 47.0, west = 5.0;
    /// The centre of the town at (row, column) of the lattice, in degrees.
    double latOf(double row) const;
    double lonOf(double column) const;
};

/// The shape of a network of about `nodes` nodes (at least one town).
NetworkShape networkShape(size_t nodes);

/// Writes the OSM XML of that network to `file` (the same bytes for the same `nodes`); gives its
/// number of nodes.
size_t writeRoadNetwork(const std::filesystem::path& file, size_t nodes);

/// The half size of a town in metres, from its centre to its edge.
double townHalfMetres();

}  // namespace pathwright::bench
