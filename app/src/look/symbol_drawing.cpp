// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/symbol_drawing.h"

#include <QColor>
#include <QPainter>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace pathwright::look {
namespace {

// Path data: the command letters, and the numbers (flags are one digit each) after them.
class PathReader {
  public:
    // Holds a view, not a copy: the characters must outlive the reader.
    explicit PathReader(QStringView text) : text_(text) {}

    // Separators are skipped first, so trailing blanks or commas count as the end and do not start
    // another pass in readPath.
    bool atEnd() {
        skipSpace();
        return at_ >= text_.size();
    }
    // The next command letter, or none when numbers follow (the last command repeats).
    std::optional<QChar> command() {
        skipSpace();
        if (at_ < text_.size() && text_[at_].isLetter()) return text_[at_++];
        return std::nullopt;
    }
    // Takes the longest number from here and stops at the first character that cannot continue it.
    // So "3-2" reads as 3 and then -2, and "1.5.5" as 1.5 and then .5, with no separator needed.
    std::optional<double> number() {
        skipSpace();
        const qsizetype start = at_;
        auto digits = [&] {
            const qsizetype from = at_;
            while (at_ < text_.size() && text_[at_].isDigit()) ++at_;
            return at_ > from;
        };
        if (at_ < text_.size() && (text_[at_] == u'-' || text_[at_] == u'+')) ++at_;
        // Digits on either side of the point are enough: "5." and ".5" are numbers, a lone "." or
        // "-" is not and puts the position back.
        bool any = digits();
        if (at_ < text_.size() && text_[at_] == u'.') {
            ++at_;
            any = digits() || any;
        }
        if (!any) {
            at_ = start;
            return std::nullopt;
        }
        if (at_ < text_.size() && (text_[at_] == u'e' || text_[at_] == u'E')) {
            const qsizetype mark = at_++;
            if (at_ < text_.size() && (text_[at_] == u'-' || text_[at_] == u'+')) ++at_;
            // An "e" without digits after it is not an exponent and is left unread: "2em" gives 2,
            // with the "e" still to come.
            if (!digits()) at_ = mark;
        }
        bool ok = false;
        const double value = text_.sliced(start, at_ - start).toDouble(&ok);
        // A value too large for a double, such as 1e999, also fails. The position then stays past
        // it, which does no harm because readPath gives up on the first missing number.
        if (!ok || !std::isfinite(value)) return std::nullopt;
        return value;
    }
    // Takes a single character, because flags may be written without separators: "0110" here is
    // the flags 0 and 1 and then the number 10, where number() would swallow all four digits.
    std::optional<bool> flag() {
        skipSpace();
        if (at_ < text_.size() && (text_[at_] == u'0' || text_[at_] == u'1'))
            return text_[at_++] == u'1';
        return std::nullopt;
    }
    // Only looks ahead: apart from separators nothing is consumed.
    bool startsNumber() {
        skipSpace();
        if (at_ >= text_.size()) return false;
        const QChar c = text_[at_];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }

  private:
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_].isSpace() || text_[at_] == u',')) ++at_;
    }

    QStringView text_;
    qsizetype at_ = 0;
};

// An elliptical arc from `from` to `to` (the SVG's endpoint form) as cubic pieces of at most a
// quarter turn each. Worked out on the unit circle the ellipse maps to, as Qt Svg did, so the
// pieces and their rounding are the ones the symbols were always drawn with.
void arcTo(QPainterPath& path, QPointF from, double rx, double ry, double rotationDegrees,
           bool large, bool sweep, QPointF to) {
    // SVG leaves out an arc whose ends coincide. It would also make the chord below zero and
    // divide by it.
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // SVG draws an arc with a zero radius as a straight line, and the steps below divide by both
    // radii.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDegrees * (std::numbers::pi / 180.0);
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    // Half the chord, then turned into the ellipse's own axes so that it can be compared with the
    // radii.
    const double hx = (from.x() - to.x()) / 2, hy = (from.y() - to.y()) / 2;
    const double rotatedX = cosPhi * hx + sinPhi * hy, rotatedY = -sinPhi * hx + cosPhi * hy;
    // Radii too small to reach are grown until they just do.
    const double reach = rotatedX * rotatedX / (rx * rx) + rotatedY * rotatedY / (ry * ry);
    // For example, radii of 5 and a chord of 20 give a half chord of 10 and a reach of 100 / 25 =
    // 4. Both radii double to 10, and the chord becomes the diameter.
    if (reach > 1) {
        rx *= std::sqrt(reach);
        ry *= std::sqrt(reach);
    }
    // Onto the unit circle: rotate back, then divide by the radii.
    const double u00 = cosPhi / rx, u01 = sinPhi / rx, u10 = -sinPhi / ry, u11 = cosPhi / ry;
    const double x0 = u00 * from.x() + u01 * from.y(), y0 = u10 * from.x() + u11 * from.y();
    const double x1 = u00 * to.x() + u01 * to.y(), y1 = u10 * to.x() + u11 * to.y();
    // The squared chord on the unit circle. The offset is the distance from its midpoint to the
    // centre, in chord lengths. A chord that is a diameter has 4 here, so 1 / 4 - 0.25 is 0;
    // rounding may take that just below zero, hence the max before the root.
    const double apart = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
    double offset = std::sqrt(std::max(0.0, 1.0 / apart - 0.25));
    // Two unit circles pass through both ends, with centres on opposite sides of the chord. The
    // two flags together pick the side.
    if (sweep == large) offset = -offset;
    const double cx = 0.5 * (x0 + x1) - offset * (y1 - y0);
    const double cy = 0.5 * (y0 + y1) + offset * (x1 - x0);
    const double start = std::atan2(y0 - cy, x0 - cx);
    // The difference of two angles may run the wrong way round, so the sign is made to agree with
    // sweep. From 170 to -170 degrees is -340, which becomes +20 with sweep set and stays -340
    // without it.
    double turn = std::atan2(y1 - cy, x1 - cx) - start;
    if (turn < 0 && sweep)
        turn += 2 * std::numbers::pi;
    else if (turn > 0 && !sweep)
        turn -= 2 * std::numbers::pi;

    // And back: scale by the radii, then rotate.
    const double e00 = cosPhi * rx, e01 = -sinPhi * ry, e10 = sinPhi * rx, e11 = cosPhi * ry;
    // The centre and the angles are still those of the unit circle, so each point goes through
    // this before it joins the path.
    auto back = [&](double x, double y) { return QPointF(e00 * x + e01 * y, e10 * x + e11 * y); };
    // The 0.001 is slack for rounding: a quarter turn that comes out a hair too large stays one
    // piece, and a half turn gives 2, not 3.
    const int pieces =
        static_cast<int>(std::ceil(std::abs(turn / (std::numbers::pi * 0.5 + 0.001))));
    for (int i = 0; i < pieces; ++i) {
        const double a0 = start + i * turn / pieces, a1 = start + (i + 1) * turn / pieces;
        const double half = 0.5 * (a1 - a0);
        // The control points' distance along the tangent, equal to 4/3 of the tangent of half of
        // `half`. A quarter turn has `half` at 45 degrees and gets about 0.552. A negative turn
        // makes it negative, which puts the control points on the right side for that direction.
        const double handle =
            (8.0 / 3.0) * std::sin(half * 0.5) * std::sin(half * 0.5) / std::sin(half);
        const double ex = cx + std::cos(a1), ey = cy + std::sin(a1);
        path.cubicTo(back(cx + std::cos(a0) - handle * std::sin(a0),
                          cy + std::sin(a0) + handle * std::cos(a0)),
                     back(ex + handle * std::sin(a1), ey - handle * std::cos(a1)), back(ex, ey));
    }
}

// Each pass of the loop handles one command with one set of numbers; further sets come round again
// as repeats. The first fault ends the reading with its reason in why, and the part of the path
// already built is dropped.
std::optional<QPainterPath> readPath(QStringView data, QString& why) {
    QPainterPath path;
    PathReader in(data);
    QPointF at, subpathStart, lastControl;
    QChar last;
    bool first = true;
    while (!in.atEnd()) {
        QChar command;
        // In "M1 2 3 4" the first pass moves to (1, 2). The second finds no letter and, with M as
        // the last command, draws a line to (3, 4).
        if (auto letter = in.command()) {
            command = *letter;
        } else if (!first && last.toLower() != u'z') {
            // Numbers after a move are lines; after anything else, the same command again.
            command = last == u'M' ? QChar(u'L') : last == u'm' ? QChar(u'l') : last;
        } else {
            why = QStringLiteral("path data does not begin with a command");
            return std::nullopt;
        }
        if (first && command.toLower() != u'm') {
            why = QStringLiteral("path data does not begin with a move");
            return std::nullopt;
        }
        first = false;
        const bool relative = command.isLower();
        // Relative commands add the current point and absolute ones add zero, so the same sums
        // below serve both. It is copied before any case changes `at`.
        const QPointF origin = relative ? at : QPointF();
        auto numbers = [&](int count, double* out) {
            for (int i = 0; i < count; ++i) {
                auto value = in.number();
                if (!value) return false;
                out[i] = *value;
            }
            return true;
        };
        double v[7];
        bool ok = true;
        // Only the curve commands replace this. The value kept from other commands is not used,
        // since s looks at the command before it first.
        QPointF control = at;
        switch (command.toLower().unicode()) {
            case u'm':
                if ((ok = numbers(2, v))) {
                    at = origin + QPointF(v[0], v[1]);
                    path.moveTo(at);
                    // Kept for z, which takes the current point back here.
                    subpathStart = at;
                }
                break;
            case u'l':
                if ((ok = numbers(2, v))) path.lineTo(at = origin + QPointF(v[0], v[1]));
                break;
            case u'h':
                if ((ok = numbers(1, v))) path.lineTo(at = QPointF(origin.x() + v[0], at.y()));
                break;
            case u'v':
                if ((ok = numbers(1, v))) path.lineTo(at = QPointF(at.x(), origin.y() + v[0]));
                break;
            case u'c':
                if ((ok = numbers(6, v))) {
                    control = origin + QPointF(v[2], v[3]);
                    path.cubicTo(origin + QPointF(v[0], v[1]), control,
                                 at = origin + QPointF(v[4], v[5]));
                }
                break;
            case u's':
                if ((ok = numbers(4, v))) {
                    const QChar before = last.toLower();
                    // The first control point mirrors the last one of the curve before: at (10,
                    // 10) with a last control of (8, 6) it is (12, 14). After any command other
                    // than c or s it is the current point itself.
                    const QPointF reflected =
                        before == u'c' || before == u's' ? 2 * at - lastControl : at;
                    control = origin + QPointF(v[0], v[1]);
                    path.cubicTo(reflected, control, at = origin + QPointF(v[2], v[3]));
                }
                break;
            case u'a': {
                std::optional<bool> large, sweep;
                // The order matters: radii and rotation, then the two flags by flag(), then the
                // end point into v[3] and v[4]. The first part that fails stops the rest from
                // being read.
                ok = numbers(3, v) && (large = in.flag()) && (sweep = in.flag()) &&
                     numbers(2, v + 3);
                if (ok) {
                    const QPointF to = origin + QPointF(v[3], v[4]);
                    arcTo(path, at, v[0], v[1], v[2], *large, *sweep, to);
                    // Moved only after the arc is drawn, as arcTo needs the old point for its
                    // start.
                    at = to;
                }
                break;
            }
            case u'z':
                path.closeSubpath();
                // A relative command after z counts from the start of the closed subpath, not from
                // its last drawn point.
                at = subpathStart;
                break;
            default:
                why = QStringLiteral("the path command %1 is not one the symbols use").arg(command);
                return std::nullopt;
        }
        if (!ok) {
            why = QStringLiteral("the path command %1 lacks its numbers").arg(command);
            return std::nullopt;
        }
        lastControl = control;
        last = command;
        // z takes no numbers, so there is nothing for them to repeat. Checking here gives this
        // fault its own reason.
        if (command.toLower() == u'z' && in.startsNumber()) {
            why = QStringLiteral("numbers follow a closing z");
            return std::nullopt;
        }
    }
    // Empty or blank data never enters the loop and so ends here.
    if (first) {
        why = QStringLiteral("a path without data");
        return std::nullopt;
    }
    return path;
}

// An absent attribute gives `otherwise`, and one left at its default makes the attribute required.
// A present but bad value always gives nothing: a negative number, or one with a unit such as
// "2px".
std::optional<double> length(const QXmlStreamAttributes& attributes, const QString& name,
                             std::optional<double> otherwise = std::nullopt) {
    if (!attributes.hasAttribute(name)) return otherwise;
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// A paint: a colour, or "none"; nothing for anything else (a gradient, currentColor).
std::optional<QColor> paint(const QXmlStreamAttributes& attributes, const QString& name,
                            QColor otherwise) {
    // Three outcomes are kept apart: the default when absent, an invalid QColor for "none", and no
    // value at all for a paint that cannot be read. Callers must test the optional first and then
    // isValid().
    if (!attributes.hasAttribute(name)) return otherwise;
    const QStringView text = attributes.value(name);
    if (text == u"none") return QColor();
    if (!text.startsWith(u'#')) return std::nullopt;
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid()) return std::nullopt;
    return colour;
}

std::optional<SymbolDrawing::Shape> readShape(QStringView element,
                                              const QXmlStreamAttributes& attributes,
                                              QString& why) {
    static const QSet<QString> common{"fill",         "fill-rule",      "stroke",
                                      "stroke-width", "stroke-linecap", "stroke-linejoin"};
    static const QSet<QString> path{"d"};
    static const QSet<QString> circle{"cx", "cy", "r"};
    static const QSet<QString> rect{"x", "y", "width", "height", "rx", "ry"};
    // Any other element is taken for a rect, so the caller must pass only path, circle or rect, as
    // read does.
    const QSet<QString>& own = element == u"path" ? path : element == u"circle" ? circle : rect;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QString name = attribute.qualifiedName().toString();
        // An unknown attribute is refused, not skipped: a shape with a transform, say, would
        // otherwise be drawn in the wrong place without a word.
        if (!common.contains(name) && !own.contains(name)) {
            why = QStringLiteral("the attribute %1 of %2 is not one the symbols use")
                      .arg(name, element);
            return std::nullopt;
        }
    }
    SymbolDrawing::Shape shape;
    if (element == u"path") {
        auto read = readPath(attributes.value(QStringLiteral("d")), why);
        if (!read) return std::nullopt;
        shape.path = *read;
    } else if (element == u"circle") {
        // The centre falls back to 0, as in SVG, but the radius has no default and must be there.
        const auto cx = length(attributes, QStringLiteral("cx"), 0),
                   cy = length(attributes, QStringLiteral("cy"), 0),
                   r = length(attributes, QStringLiteral("r"));
        if (!cx || !cy || !r) {
            why = QStringLiteral("a circle without its centre or radius");
            return std::nullopt;
        }
        shape.path.addEllipse(QPointF(*cx, *cy), *r, *r);
    } else {
        const auto x = length(attributes, QStringLiteral("x"), 0),
                   y = length(attributes, QStringLiteral("y"), 0),
                   width = length(attributes, QStringLiteral("width")),
                   height = length(attributes, QStringLiteral("height"));
        // The -1 marks an absent radius. It cannot be confused with a given one, because length
        // refuses negative values in the attribute itself.
        auto rx = length(attributes, QStringLiteral("rx"), -1),
             ry = length(attributes, QStringLiteral("ry"), -1);
        if (!x || !y || !width || !height || !rx || !ry) {
            why = QStringLiteral("a rect without its place or size");
            return std::nullopt;
        }
        // One radius given stands for both.
        if (*rx < 0) rx = *ry < 0 ? 0 : *ry;
        // Runs once rx is settled: rx="3" alone gives 3 and 3, and neither given gives 0 and 0.
        if (*ry < 0) ry = rx;
        shape.roundedBox = QRectF(*x, *y, *width, *height);
        // As whole percents of the half side, as Qt Svg held them: the symbols drawn before
        // look the same to the pixel.
        const auto corner = [](double radius, double sideLength) {
            // A radius of 2 on a side of 18 is 22.2 percent, cut to 22, and comes back as 1.98.
            // The min holds it to 100 percent, a half side. A zero side makes this not a number,
            // which the next line leaves unused.
            const double percent = std::floor(std::min(radius, sideLength / 2) * 200 / sideLength);
            return sideLength > 0 ? percent * sideLength / 200 : 0.0;
        };
        shape.rx = corner(*rx, *width);
        shape.ry = corner(*ry, *height);
        shape.path.addRoundedRect(*shape.roundedBox, shape.rx, shape.ry);
    }
    const QStringView rule = attributes.value(QStringLiteral("fill-rule"));
    if (!rule.isEmpty() && rule != u"evenodd" && rule != u"nonzero") {
        why = QStringLiteral("the fill rule %1 is not one SVG has").arg(rule);
        return std::nullopt;
    }
    // Without a rule the fill is winding, SVG's nonzero default; QPainterPath itself would start
    // with odd-even.
    shape.path.setFillRule(rule == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill);

    // The fallbacks are SVG's own: black fill, no stroke, and a stroke width of 1.
    const auto fill = paint(attributes, QStringLiteral("fill"), Qt::black);
    const auto stroke = paint(attributes, QStringLiteral("stroke"), QColor());
    const auto width = length(attributes, QStringLiteral("stroke-width"), 1);
    if (!fill || !stroke || !width) {
        why = QStringLiteral("a paint or stroke width of %1 not one the symbols use").arg(element);
        return std::nullopt;
    }
    shape.fill = fill->isValid() ? QBrush(*fill) : QBrush(Qt::NoBrush);
    // A width of 0 must not reach the pen, since Qt draws a zero-width pen as a one-pixel line
    // where SVG draws nothing.
    if (stroke->isValid() && *width > 0) {
        // Flat caps and miter joins are SVG's defaults and stay when the attributes are absent.
        // Qt's own would be square and bevel.
        QPen pen(*stroke, *width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(4);  // SVG's, not Qt's 2
        const QStringView cap = attributes.value(QStringLiteral("stroke-linecap"));
        const QStringView join = attributes.value(QStringLiteral("stroke-linejoin"));
        if (cap == u"round")
            pen.setCapStyle(Qt::RoundCap);
        else if (cap == u"square")
            pen.setCapStyle(Qt::SquareCap);
        else if (!cap.isEmpty() && cap != u"butt")
            why = QStringLiteral("line cap %1").arg(cap);
        if (join == u"round")
            pen.setJoinStyle(Qt::RoundJoin);
        else if (join == u"bevel")
            pen.setJoinStyle(Qt::BevelJoin);
        else if (!join.isEmpty() && join != u"miter")
            why = QStringLiteral("line join %1").arg(join);
        // why doubles as the note of a bad cap or join, so it must be empty when readShape is
        // called. With both bad, the join is the one named.
        if (!why.isEmpty()) {
            why = QStringLiteral("the %1 is not one SVG has").arg(why);
            return std::nullopt;
        }
        shape.stroke = pen;
    } else {
        shape.stroke = QPen(Qt::NoPen);
    }
    return shape;
}

}  // namespace

// Reads the elements in one pass and gives up at the first thing outside the small set the symbols
// use, so a drawing is returned whole or not at all. why may be null, and is written only on
// refusal.
std::optional<SymbolDrawing> SymbolDrawing::read(const QByteArray& svg, QString* why) {
    QString reason;
    auto refuse = [&](QString text) -> std::optional<SymbolDrawing> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    QXmlStreamReader xml(svg);
    SymbolDrawing drawing;
    // Counts the open elements: the svg itself is at 1 and its shapes at 2.
    int depth = 0;
    bool root = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        ++depth;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (depth == 1) {
            if (name != u"svg") return refuse(QStringLiteral("not an svg"));
            root = true;
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QStringView key = attribute.qualifiedName();
                if (key == u"viewBox") {
                    // Runs of blanks are evened out before comparing, but the commas SVG also
                    // allows here are not accepted.
                    if (attribute.value().toString().simplified() != QLatin1String("0 0 24 24"))
                        return refuse(QStringLiteral("a view box other than 0 0 24 24"));
                } else if (key != u"xmlns" && key != u"width" && key != u"height") {
                    return refuse(QStringLiteral("the attribute %1 of svg is not one the symbols "
                                                 "use")
                                      .arg(key));
                }
            }
            if (!attributes.hasAttribute(QStringLiteral("viewBox")))
                return refuse(QStringLiteral("an svg without its view box"));
            continue;
        }
        // Shapes must stand directly in the svg: a group fails by its name, and anything nested in
        // a shape by its depth.
        if (depth > 2 || (name != u"path" && name != u"circle" && name != u"rect"))
            return refuse(QStringLiteral("the element %1 is not one the symbols use").arg(name));
        auto shape = readShape(name, attributes, reason);
        if (!shape) return refuse(reason);
        // Document order is kept, because draw paints later shapes over earlier ones.
        drawing.shapes.push_back(std::move(*shape));
    }
    // A parse error also ends the loop, perhaps after some shapes were read, so this must come
    // before the drawing is returned.
    if (xml.hasError()) return refuse(QStringLiteral("not well-formed: ") + xml.errorString());
    if (!root) return refuse(QStringLiteral("not an svg"));
    return drawing;
}

void SymbolDrawing::draw(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.translate(rect.topLeft());
    // Scales after moving, so the rect's corner stays in the caller's units. Stroke widths scale
    // along with the shapes, and a rect that is not square stretches them.
    painter.scale(rect.width() / side, rect.height() / side);
    for (const Shape& shape : shapes) {
        painter.setPen(shape.stroke);
        painter.setBrush(shape.fill);
        // A rect is drawn from its box and whole-percent radii; its path holds the same outline.
        if (shape.roundedBox)
            painter.drawRoundedRect(*shape.roundedBox, shape.rx, shape.ry);
        else
            painter.drawPath(shape.path);
    }
    painter.restore();
}

}  // namespace pathwright::look
