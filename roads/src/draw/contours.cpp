#include <cmath>
#include <cstdlib>

#include "draw/base_map.h"
#include "text/unicode.h"

namespace pathwright::roads {
namespace {

// The height in feet a contour's label gives, read as a floating-point number.
std::optional<double> labelFeet(const std::string& text) {
    const std::string trimmed(core::text::trimWhiteSpace(text));
    if (trimmed.empty()) return std::nullopt;
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end != begin + trimmed.size()) return std::nullopt;
    // strtod also reads hexadecimal numbers; a contour label never is one.
    if (trimmed.find_first_of("xX") != std::string::npos) return std::nullopt;
    return value;
}

bool isContourKind(uint8_t kind) { return kind == 0x20 || kind == 0x21 || kind == 0x22; }

}  // namespace

std::vector<core::track_profile::ContourLine> BaseMap::contoursIn(double south, double west,
                                                                  double north, double east) const {
    std::vector<core::track_profile::ContourLine> contours;
    const Bounds box{toMapUnits(north), toMapUnits(east), toMapUnits(south), toMapUnits(west)};
    for (size_t index = 0; index < tiles_.size(); ++index) {
        if (index == overview_) continue;
        const DrawTile& tile = *tiles_[index];
        if (!boxesMeet(tile.tre.bounds, box)) continue;
        const size_t level = tile.finestLevel();
        const Labels* names = labels(index);
        if (names == nullptr) continue;
        const unsigned shift = shiftOf(tile.tre.levels[level]);
        const auto& subdivisions = tile.tre.subdivisions;
        for (size_t s = 0; s < subdivisions.size(); ++s) {
            const TreSubdivision& sub = subdivisions[s];
            if (sub.level != level || sub.content == 0) continue;
            if (!boxesMeet(subdivisionBox(sub, shift), box)) continue;
            const auto shapes = this->shapes(index, s);
            for (const Polyline& line : shapes->lines) {
                if (!isContourKind(line.kind) || line.label == 0 || line.points.size() < 2)
                    continue;
                const auto text = names->text(line.label);
                if (!text) continue;
                const auto feet = labelFeet(*text);
                if (!feet) continue;
                core::track_profile::ContourLine contour;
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
