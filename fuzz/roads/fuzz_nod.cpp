// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a NOD subfile, walked from seeds the input chooses, so the fuzzer reaches the node,
// arc and restriction decoders without first having to forge NOD2 or NOD3 records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tile/nod.h"

using namespace pathwright::roads;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Byte 0: the number of seeds (low 3 bits); then two bytes per seed; the rest is NOD.
    const size_t count = data[0] & 7u;
    if (size < 1 + 2 * count) return 0;
    std::vector<uint32_t> seeds;
    for (size_t i = 0; i < count; ++i) seeds.push_back(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    std::sort(seeds.begin(), seeds.end());
    const std::span<const std::uint8_t> bytes(data + 1 + 2 * count, size - 1 - 2 * count);
    const Bytes nod(bytes, "NOD");
    auto network = readNod1(nod, seeds, Bounds{0x7FFFFF, 0x7FFFFF, -0x800000, -0x800000});
    if (!network) {
        if (network.error().text().empty()) __builtin_trap();
        return 0;
    }
    // What the walk hands on must be whole: every edge and restriction names kept nodes.
    for (const NodEdge& edge : network->edges)
        if (edge.from >= network->nodes.size() || edge.to >= network->nodes.size())
            __builtin_trap();
    for (const NodRestriction& r : network->restrictions) {
        if (r.nodes.size() != r.roads.size() + 1) __builtin_trap();
        for (uint32_t n : r.nodes)
            if (n >= network->nodes.size()) __builtin_trap();
    }
    return 0;
}
