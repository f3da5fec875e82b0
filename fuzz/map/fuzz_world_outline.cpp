// SPDX-License-Identifier: GPL-3.0-or-later
// WorldOutline::parse on any bytes: it never fails hard, and what it reads writes back to
// bytes that parse to the same outline.
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "map/world_outline.h"

namespace {

bool same(double a, double b, double tolerance) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pathwright::map::WorldOutline;
    const auto first = WorldOutline::parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!first) return 0;
    const auto second = WorldOutline::parse(first->write());
    if (!second || second->rings.size() != first->rings.size() ||
        second->labels.size() != first->labels.size())
        std::abort();
    for (std::size_t r = 0; r < first->rings.size(); ++r) {
        const auto& a = first->rings[r].points;
        const auto& b = second->rings[r].points;
        if (a.size() != b.size()) std::abort();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i].x(), b[i].x(), 1e-6) || !same(a[i].y(), b[i].y(), 1e-3)) std::abort();
    }
    for (std::size_t i = 0; i < first->labels.size(); ++i) {
        const auto& a = first->labels[i];
        const auto& b = second->labels[i];
        // A name longer than the field holds once invalid bytes became U+FFFD is cut on writing.
        const bool nameFits = a.name.toUtf8().size() <= 0xFFFF;
        if (a.kind != b.kind || (nameFits && a.name != b.name) || !same(a.minZoom, b.minZoom, 0) ||
            !same(a.at.x(), b.at.x(), 1e-6) || !same(a.at.y(), b.at.y(), 1e-3))
            std::abort();
    }
    return 0;
}
