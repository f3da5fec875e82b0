// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/marks/place_glyph.h"

#include <array>
#include <utility>

namespace pathwright::places {
namespace {

// Turns a place's symbol key into the name of the symbol to draw. The lookup walks this table from
// the top and returns the first match, so each key should appear once. A new row also needs the
// array's count raised.
constexpr std::array<std::pair<const char*, const char*>, 15> glyphs{{
    {"camp", "tent.fill"},
    {"fuel", "fuelpump.fill"},
    {"water", "drop.fill"},
    {"lodging", "bed.double.fill"},
    {"viewpoint", "eye.fill"},
    {"danger", "exclamationmark.triangle.fill"},
    {"food", "fork.knife"},
    {"parking", "p.square.fill"},
    {"border", "flag.2.crossed.fill"},
    {"shop", "cart.fill"},
    {"workshop", "wrench.and.screwdriver.fill"},
    {"firstaid", "cross.case.fill"},
    {"gate", "door.left.hand.closed"},
    {"river", "water.waves"},
    {"summit", "mountain.2.fill"},
}};

}  // namespace

QString PlaceGlyph::name(const QString& key) {
    for (const auto& [k, symbol] : glyphs)
        if (key == QLatin1String(k)) return QString::fromLatin1(symbol);
    // An empty key also ends here, as no row has one.
    return QStringLiteral("flag.fill");
}

}  // namespace pathwright::places
