// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/garmin/garmin_map_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>

#include "look/theme.h"

namespace pathwright::map {
namespace {

using Stroke = GarminMapStyle::Stroke;

// Turns one tile's areas and lines into a picture with a transparent background, choosing colours
// and strokes by each shape's numeric kind. render drops the kinds without a look, sorts the rest,
// cuts them to a box a little larger than the tile, and paints areas first, then the casings of
// lines, then the lines themselves. The zoom decides which lines show and how wide they are, while
// areas look the same at every zoom. The box's margin comes from the widest stroke, so the width
// tables and widestStroke have to agree. Two small tables beside these give place categories their
// colour and glyph.
QColor rgb(int r, int g, int b, double opacity = 1) {
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

bool within(std::uint32_t kind, std::uint32_t low, std::uint32_t high) {
    return kind >= low && kind <= high;
}

// Used for both the rank and the colour of areas, so a kind added here is painted as water and
// above the other land kinds together. Both ends of the range count: 0x49 is water, 0x4A is not.
bool isWater(std::uint32_t kind) {
    return kind == 0x28 || kind == 0x29 || kind == 0x32 || within(kind, 0x3B, 0x49);
}

// In tile units, which render doubles into pixels: 1.9 comes out as 3.8 pixels. The looks of the
// main table multiply it by their factor; zooms up to 5 take fixed widths instead.
double baseWidth(int z) {
    if (z <= 7) return 0.55;
    if (z <= 10) return 0.85;
    if (z <= 13) return 1.25;
    return 1.9;
}

// Used up to zoom 5. Kinds not listed draw nothing there, whereas the main table gives unknown
// kinds a thin line.
std::optional<Stroke> lowZoomStroke(std::uint32_t kind) {
    switch (kind) {
        case 0x01:
        case 0x02:
            return Stroke{rgb(217, 100, 58, 0.8), 0.5, std::nullopt, {}, 3};
        case 0x1E:
            return Stroke{rgb(138, 92, 158, 0.7), 0.6, std::nullopt, {4, 2}, 0};
        case 0x1F:
            return Stroke{rgb(94, 151, 192, 0.8), 0.5, std::nullopt, {}, 1};
        default:
            return std::nullopt;
    }
}

// A look of the main table: colour, casing, width factor, dash, order and its first zoom.
struct Look {
    QColor colour;
    std::optional<QColor> casing;
    double factor;
    // Empty means a solid line; otherwise dash and gap lengths in turn.
    std::vector<double> dash;
    // Higher orders are painted later and so lie on top.
    int order;
    int fromZoom;
};

// Kinds 0x20 to 0x25 never reach this table, as stroke answers for them first. No value means the
// kind is not drawn at any zoom that uses the table.
std::optional<Look> lookOf(std::uint32_t kind) {
    const QColor white(Qt::white);
    switch (kind) {
        case 0x01:
            // At zoom 12 this is 1.25 * 3.2 = 4 units wide, with a casing of 5.2 beneath. 3.2 is
            // the table's largest factor and is repeated in widestStroke.
            return Look{rgb(217, 100, 58), rgb(138, 58, 28), 3.2, {}, 9, 6};
        case 0x02:
            return Look{rgb(224, 138, 62), rgb(143, 83, 32), 2.8, {}, 8, 6};
        case 0x03:
            return Look{rgb(235, 176, 74), rgb(147, 112, 42), 2.4, {}, 7, 6};
        case 0x04:
            return Look{rgb(246, 224, 138), rgb(154, 138, 80), 2, {}, 6, 6};
        case 0x05:
            return Look{white, rgb(140, 130, 117), 1.8, {}, 5, 6};
        case 0x0B:
            return Look{white, rgb(140, 130, 117), 1.8, {}, 5, 8};
        case 0x06:
        case 0x07:
        case 0x0C:
            return Look{white, rgb(180, 170, 154), 1.3, {}, 4, 8};
        case 0x08:
        case 0x09:
            return Look{rgb(235, 176, 74), std::nullopt, 1.4, {}, 6, 8};
        case 0x0A:
            return Look{rgb(156, 107, 60), rgb(244, 236, 220), 1.6, {}, 3, 6};
        case 0x0D:
        case 0x0E:
        case 0x2A:
            return Look{rgb(138, 90, 48), std::nullopt, 1.1, {3, 1.5}, 3, 8};
        case 0x14:
            return Look{rgb(110, 110, 110), std::nullopt, 1.1, {4, 2}, 2, 8};
        case 0x15:
            return Look{rgb(111, 163, 197), std::nullopt, 0.7, {}, 1, 6};
        case 0x16:
            return Look{rgb(122, 90, 58), std::nullopt, 0.9, {1.5, 1.5}, 2, 8};
        case 0x18:
            return Look{rgb(111, 163, 197), std::nullopt, 0.9, {}, 1, 8};
        case 0x1A:
        case 0x1B:
            return Look{rgb(74, 126, 168), std::nullopt, 0.9, {3, 2}, 1, 8};
        case 0x1C:
        case 0x1D:
            return Look{rgb(154, 127, 168, 0.8), std::nullopt, 0.8, {4, 2}, 0, 8};
        case 0x1E:
            return Look{rgb(138, 92, 158, 0.9), std::nullopt, 1.3, {6, 2, 1.5, 2}, 0, 6};
        case 0x1F:
            return Look{rgb(94, 151, 192), std::nullopt, 1.3, {}, 1, 6};
        case 0x26:
            return Look{rgb(111, 163, 197), std::nullopt, 0.7, {3, 2}, 1, 8};
        case 0x27:
            return Look{rgb(169, 162, 150), std::nullopt, 2.5, {}, 2, 8};
        case 0x19:
        case 0x28:
        case 0x29:
            return std::nullopt;
        default:
            return Look{rgb(156, 142, 124, 0.8), std::nullopt, 0.8, {}, 1, 8};
    }
}

// Unclipped tiles hold shapes thousands of units across; Qt strokes and fills the whole of
// them, so they are cut to the tile grown by the widest line first.
struct ClipBox {
    // One pair of limits serves both axes, as the box is square.
    double low;
    double high;
    // Edges 0 to 3 are left, right, top and bottom, with y growing downwards. A point exactly on a
    // limit is inside.
    bool inside(int edge, QPointF p) const {
        switch (edge) {
            case 0:
                return p.x() >= low;
            case 1:
                return p.x() <= high;
            case 2:
                return p.y() >= low;
            default:
                return p.y() <= high;
        }
    }
    // The two points must lie on different sides of the edge; that keeps the divisor from being
    // zero. The limit itself is returned as the coordinate, not a computed value, so the new point
    // passes the test for this edge exactly.
    QPointF cross(int edge, QPointF a, QPointF b) const {
        const double limit = edge == 0 || edge == 2 ? low : high;
        if (edge < 2) {
            const double t = (limit - a.x()) / (b.x() - a.x());
            return {limit, a.y() + t * (b.y() - a.y())};
        }
        const double t = (limit - a.y()) / (b.y() - a.y());
        return {a.x() + t * (b.x() - a.x()), limit};
    }
};

ClipBox clipBox() {
    const double margin = GarminMapStyle::widestStroke();
    // With a widest stroke of 7.28 the box runs from -7.28 to 263.28 around a tile of 256 units.
    return {-margin, 256 + margin};
}

std::vector<QPointF> pointsOf(const std::vector<float>& xy) {
    std::vector<QPointF> points;
    points.reserve(xy.size() / 2);
    // The values are x and y in turn; a last x without its y is dropped.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.emplace_back(xy[i], xy[i + 1]);
    return points;
}

// Clipping edge by edge keeps the even-odd parity of every point inside the box.
QPainterPath areaPath(const std::vector<float>& xy, const ClipBox& box) {
    std::vector<QPointF> ring = pointsOf(xy);
    for (int edge = 0; edge < 4 && !ring.empty(); ++edge) {
        std::vector<QPointF> kept;
        kept.reserve(ring.size() + 4);
        for (size_t i = 0; i < ring.size(); ++i) {
            // The point before the first is the last one, so the side that closes the ring is cut
            // too.
            const QPointF a = ring[(i + ring.size() - 1) % ring.size()];
            const QPointF b = ring[i];
            const bool aIn = box.inside(edge, a), bIn = box.inside(edge, b);
            // A side coming in adds the crossing and its end, one going out adds the crossing
            // alone, one wholly inside adds its end, and one wholly outside adds nothing.
            if (bIn) {
                if (!aIn) kept.push_back(box.cross(edge, a, b));
                kept.push_back(b);
            } else if (aIn) {
                kept.push_back(box.cross(edge, a, b));
            }
        }
        ring = std::move(kept);
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // Fewer than three points enclose no area; the empty path tells render to skip the shape.
    if (ring.size() < 3) return path;
    path.moveTo(ring.front());
    for (size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i]);
    path.closeSubpath();
    return path;
}

// The part of a segment inside the box (Liang–Barsky), or nothing.
std::optional<std::pair<QPointF, QPointF>> clipSegment(QPointF a, QPointF b, const ClipBox& box) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    // For each side, p is how fast the segment moves outwards across it and q how far inside its
    // start lies, so q / p is the fraction of the segment at which it crosses.
    const std::array<std::pair<double, double>, 4> sides{{{-dx, a.x() - box.low},
                                                          {dx, box.high - a.x()},
                                                          {-dy, a.y() - box.low},
                                                          {dy, box.high - a.y()}}};
    for (const auto& [p, q] : sides) {
        // The segment runs parallel to this side: it is wholly outside when q is negative, and
        // otherwise the side sets no limit. This also avoids a division by zero.
        if (p == 0) {
            if (q < 0) return std::nullopt;
            continue;
        }
        const double t = q / p;
        // A negative p means the segment is entering, which can only raise the start; a positive
        // one is leaving and can only lower the end. From x = -17.28 to 12.72 with the left limit
        // at -7.28, p is -30 and q is -10, so the kept part starts a third of the way along.
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{QPointF(a.x() + t0 * dx, a.y() + t0 * dy),
                     QPointF(a.x() + t1 * dx, a.y() + t1 * dy)};
}

// Builds one path from the pieces inside the box, starting a new subpath wherever the line has
// left it. Pieces that meet stay in one subpath, so their corner gets a round join and the dashes
// run on through it.
QPainterPath linePath(const std::vector<float>& xy, const ClipBox& box) {
    const std::vector<QPointF> points = pointsOf(xy);
    QPainterPath path;
    bool open = false;
    QPointF last;
    for (size_t i = 1; i < points.size(); ++i) {
        const auto part = clipSegment(points[i - 1], points[i], box);
        if (!part) {
            open = false;
            continue;
        }
        if (!open || part->first != last) path.moveTo(part->first);
        path.lineTo(part->second);
        last = part->second;
        // Only a segment that reached its own end point can be continued; one cut at the box
        // leaves a gap. QPointF compares with a small tolerance, so rounding in the computed end
        // does not split the line.
        open = part->second == points[i];
    }
    return path;
}

QPen linePen(const QColor& colour, double width) {
    QPen pen(colour, width);
    // Round caps apply to dashes as well, lengthening each by half a pen width at both ends.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

// 1.9 * 3.2 + 1.2 = 7.28: the largest base width, the largest factor and the casing's extra width.
// A stroke reaches only half its width to each side, so a cut end on the box, cap included, stays
// outside the tile. A larger factor or casing has to be entered here too.
double GarminMapStyle::widestStroke() { return baseWidth(14) * 3.2 + 1.2; }

QColor GarminMapStyle::land() { return rgb(239, 232, 216); }
QColor GarminMapStyle::water() { return rgb(159, 195, 218); }

// Lower ranks are painted first, so water covers the land kinds, and 0x0E and 0x13 lie between
// them.
int GarminMapStyle::areaRank(std::uint32_t kind) {
    if (kind == 0x4B) return 0;
    if (kind == 0x0E || kind == 0x13) return 2;
    if (isWater(kind) || kind == 0x4C) return 3;
    return 1;
}

// A kind with no colour, such as 0x21, is left out of the picture, and whatever is beneath the
// tile shows there.
std::optional<QColor> GarminMapStyle::fill(std::uint32_t kind) {
    if (within(kind, 0x01, 0x03)) return rgb(226, 214, 194);
    if (within(kind, 0x04, 0x0C)) return rgb(220, 211, 196);
    if (kind == 0x0D) return rgb(230, 217, 190);
    if (kind == 0x0E) return rgb(201, 194, 180);
    if (kind == 0x13) return rgb(214, 204, 186);
    if (within(kind, 0x14, 0x17) || within(kind, 0x1E, 0x20)) return rgb(212, 226, 188);
    if (within(kind, 0x18, 0x1A)) return rgb(217, 227, 198);
    if (isWater(kind)) return water();
    switch (kind) {
        case 0x4C:
            return rgb(188, 212, 224);
        case 0x4D:
            return rgb(244, 246, 247);
        case 0x4E:
        case 0x4F:
            return rgb(216, 226, 192);
        case 0x50:
            return rgb(195, 216, 169);
        case 0x51:
            return rgb(201, 221, 211);
        case 0x52:
            return rgb(221, 226, 210);
        case 0x53:
            return rgb(234, 220, 183);
        default:
            return std::nullopt;
    }
}

std::optional<GarminMapStyle::Stroke> GarminMapStyle::stroke(std::uint32_t kind, int z) {
    if (z <= 5) return lowZoomStroke(kind);
    if (within(kind, 0x20, 0x25)) {
        // These kinds bypass the table: from zoom 11 they keep one thin width however far the map
        // zooms in, at the lowest order, beneath other lines.
        if (z < 11) return std::nullopt;
        return Stroke{rgb(181, 154, 116, 0.5), 0.5, std::nullopt, {}, 0};
    }
    const auto look = lookOf(kind);
    // Kind 0x06 starts at zoom 8, so at 7 it gives nothing and at 8 a width of 0.85 * 1.3 = 1.105.
    if (!look || z < look->fromZoom) return std::nullopt;
    const double f = baseWidth(z);
    return Stroke{look->colour, f * look->factor, look->casing, look->dash, look->order};
}

QColor GarminMapStyle::colour(std::uint8_t category) {
    switch (category) {
        case 0:
            return look::Theme::ink();
        case 1:
            return QColor::fromRgbF(0.2f, 0.5f, 0.3f);
        case 2:
            return QColor::fromRgbF(0.8f, 0.35f, 0.15f);
        case 3:
            return QColor::fromRgbF(0.85f, 0.15f, 0.15f);
        case 4:
            return QColor::fromRgbF(0.15f, 0.4f, 0.7f);
        case 5:
            return QColor::fromRgbF(0.55f, 0.3f, 0.6f);
        case 6:
            return QColor::fromRgbF(0.7f, 0.5f, 0.1f);
        case 7:
            return QColor::fromRgbF(0.3f, 0.55f, 0.55f);
        default:
            return QColor::fromRgbF(0.45f, 0.42f, 0.38f);
    }
}

// Category 0 and those above 7 have a colour but no glyph, so the caller has to handle a missing
// name.
std::optional<QString> GarminMapStyle::glyph(std::uint8_t category) {
    switch (category) {
        case 1:
            return QStringLiteral("tent.fill");
        case 2:
            return QStringLiteral("fuelpump.fill");
        case 3:
            return QStringLiteral("exclamationmark");
        case 4:
            return QStringLiteral("cross.fill");
        case 5:
            return QStringLiteral("binoculars.fill");
        case 6:
            return QStringLiteral("fork.knife");
        case 7:
            return QStringLiteral("leaf.fill");
        default:
            return std::nullopt;
    }
}

// A null image means that the picture could not be made; a tile with nothing to draw gives a
// valid, fully transparent one.
QImage GarminMapStyle::render(const kit::GarminMapTile& tile, int z) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    // Tiles at sea or beyond the map hold nothing to draw: no painter for them.
    if (tile.areas.empty() && tile.lines.empty()) return image;
    QPainter painter(&image);
    if (!painter.isActive()) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    // Tile units run south like Qt's y, so only the scale is needed.
    painter.scale(2, 2);
    const ClipBox box = clipBox();

    struct Area {
        int rank;
        QColor colour;
        // Points into the tile passed in, which outlives these lists.
        const kit::GarminMapTile::Shape* shape;
    };
    std::vector<Area> areas;
    for (const auto& shape : tile.areas)
        if (const auto colour = fill(shape.kind))
            areas.push_back({areaRank(shape.kind), *colour, &shape});
    // The stable sort keeps the tile's own order within a rank, so of two overlapping areas of
    // equal rank the later one is on top.
    std::stable_sort(areas.begin(), areas.end(),
                     [](const Area& a, const Area& b) { return a.rank < b.rank; });
    painter.setPen(Qt::NoPen);
    for (const Area& area : areas) {
        const QPainterPath path = areaPath(area.shape->xy, box);
        if (!path.isEmpty()) painter.fillPath(path, area.colour);
    }

    struct Line {
        Stroke stroke;
        const kit::GarminMapTile::Shape* shape;
        QPainterPath path;
    };
    std::vector<Line> lines;
    for (const auto& shape : tile.lines)
        if (auto look = stroke(shape.kind, z)) lines.push_back({std::move(*look), &shape, {}});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.stroke.order < b.stroke.order; });
    // Built once after sorting, as both passes below draw the same path.
    for (Line& line : lines) line.path = linePath(line.shape->xy, box);
    painter.setBrush(Qt::NoBrush);
    // All casings go down before any line, so where two lines cross, the casing of one does not
    // cut through the other.
    for (const Line& line : lines) {
        if (!line.stroke.casing || line.path.isEmpty()) continue;
        // The extra 1.2 leaves 0.6 units of casing showing on each side; widestStroke counts the
        // same 1.2.
        painter.setPen(linePen(*line.stroke.casing, line.stroke.width + 1.2));
        painter.drawPath(line.path);
    }
    for (const Line& line : lines) {
        if (line.path.isEmpty()) continue;
        QPen pen = linePen(line.stroke.colour, line.stroke.width);
        if (!line.stroke.dash.empty()) {
            // Qt counts dashes in pen widths; the look counts them in widths of at least 1.
            const double scale = std::max(line.stroke.width, 1.0) / line.stroke.width;
            QList<qreal> pattern;
            for (double d : line.stroke.dash) pattern << d * scale;
            pen.setDashPattern(pattern);
        }
        painter.setPen(pen);
        painter.drawPath(line.path);
    }
    // Ends the painting before the image is returned, as the painter would otherwise still be
    // active on it.
    painter.end();
    return image;
}

}  // namespace pathwright::map
