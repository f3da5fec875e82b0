// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "maps/garmin_map.h"

namespace pathwright::map {

/// The look of the Garmin map the program draws: one decoded tile into a 512 × 512 picture, the
/// ground colours, and the dot colour and symbol of each place category. Stateless; any thread.
class GarminMapStyle {
  public:
    GarminMapStyle() = delete;

    /// One line's look at one zoom; widths are in tile units (256 a tile).
    struct Stroke {
        QColor colour;
        double width = 1;
        std::optional<QColor> casing;  ///< drawn beneath, 1.2 units wider
        std::vector<double> dash;      ///< in line widths, a width under 1 counting as 1
        int order = 0;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    /// The tile's picture, transparent where nothing is drawn; null when none can be made.
    static QImage render(const kit::GarminMapTile& tile, int z);
    static std::optional<QColor> fill(std::uint32_t area);
    static std::optional<Stroke> stroke(std::uint32_t line, int z);
    static int areaRank(std::uint32_t area);
    static QColor colour(std::uint8_t category);
    /// The look's symbol drawn in the category's dot, or nothing.
    static std::optional<QString> glyph(std::uint8_t category);
    static QColor land();
    static QColor water();

    /// The widest line with its casing: shapes are clipped to the tile grown by this.
    static double widestStroke();
    static constexpr int pixels = 512;
};

}  // namespace pathwright::map
