// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <cmath>

#include "draw/base_map.h"
#include "text/unicode.h"

namespace pathwright::roads {
namespace {

// Collects the labelled contour lines under a box in degrees and turns them into polylines in
// degrees with heights in whole metres. contoursIn walks the tiles whose bounds meet the box,
// reads the shapes of their finest level and looks up the label text of each line whose kind
// passes the test here. contourFeet then parses that text as feet, and a line without a usable
// height is dropped, not reported.
bool isContourKind(uint8_t kind) { return kind == 0x20 || kind == 0x21 || kind == 0x22; }

}  // namespace

std::optional<double> contourFeet(std::string_view label) {
    std::string_view digits = core::text::trimWhiteSpace(label);
    // from_chars takes no leading plus, so one is removed. In "+-5" the plus stays, which makes
    // the parse fail instead of reading -5.
    if (digits.size() >= 2 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // from_chars ignores the C locale, which a Qt program sets from the user's: a decimal point
    // stays a point. It takes no hexadecimal without being asked, but it takes "nan" and "inf",
    // which are no height.
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "1200" passes, "1200 ft" does not.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<core::track_profile::ContourLine> BaseMap::contoursIn(double south, double west,
                                                                  double north, double east) const {
    std::vector<core::track_profile::ContourLine> contours;
    const Bounds box{toMapUnits(north), toMapUnits(east), toMapUnits(south), toMapUnits(west)};
    for (size_t index = 0; index < tiles_.size(); ++index) {
        // With no overview the optional is empty and equals no index, so no tile is skipped.
        if (index == overview_) continue;
        const DrawTile& tile = *tiles_[index];
        if (!boxesMeet(tile.tre.bounds, box)) continue;
        const size_t level = tile.finestLevel();
        const Labels* names = labels(index);
        // Without labels no line of the tile can have a height, so its subdivisions are not
        // decoded.
        if (names == nullptr) continue;
        for (size_t s : subdivisionsIn(index, level, box)) {
            const auto shapes = this->shapes(index, s);
            for (const Polyline& line : shapes->lines) {
                if (!isContourKind(line.kind) || line.label == 0 || line.points.size() < 2)
                    continue;
                const auto text = names->text(line.label);
                if (!text) continue;
                const auto feet = contourFeet(*text);
                if (!feet) continue;
                core::track_profile::ContourLine contour;
                // Feet become whole metres: 500 ft is 152.4 m, stored as 152.
                contour.heightM = std::round(*feet * 0.3048);
                contour.points.reserve(line.points.size());
                for (const MapPoint& p : line.points)
                    contour.points.push_back({p.lat * degreesPerUnit, p.lon * degreesPerUnit});
                contours.push_back(std::move(contour));
            }
        }
    }
    return contours;
}

}  // namespace pathwright::roads
