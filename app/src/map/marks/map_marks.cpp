// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/marks/map_marks.h"

#include <QObject>
#include <QPainter>
#include <QPainterPath>

#include "look/theme.h"
#include "map/map_text.h"
#include "map/marks/mark_shadow.h"
#include "map/marks/place_symbol_mark.h"

namespace pathwright::map::marks {
namespace {

using look::Theme;
const QColor white(255, 255, 255);

// A circle whose stroke lies inside its edge, so the outline does not make it larger.
void innerRing(QPainter& painter, QPointF at, double diameter, QColor colour, double width) {
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // Qt centres a stroke on its path, so the radius gives up half the width. For 26 across and a
    // 2.5 stroke it is 11.75, and the outer edge falls at 13.
    const double r = (diameter - width) / 2;
    painter.drawEllipse(at, r, r);
}

void disc(QPainter& painter, QPointF at, double diameter, QColor fill) {
    // A leftover pen would add half its width around the disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(at, diameter / 2, diameter / 2);
}

// The marks give a centre, but the shadow takes a box's top left corner: 26 across at (100, 100)
// starts at (87, 87).
void discShadow(QPainter& painter, QPointF at, double diameter, double radius, double opacity) {
    MarkShadow::draw(painter, MarkShadow::Shape::disc,
                     {at.x() - diameter / 2, at.y() - diameter / 2}, {diameter, diameter}, radius,
                     opacity, {0, 1});
}

}  // namespace

QString PinMark::label() const {
    // Asked first, so the first and last flags never turn a shaping pin's number into a letter. A
    // via that is both first and last shows "A".
    if (kind == PointKind::shaping) return QString::number(number);
    if (isFirst) return QStringLiteral("A");
    if (isLast) return QStringLiteral("B");
    return QString::number(number);
}

QRectF PinMark::frame(QPointF at) const {
    // These sides are the disc diameters in paint(); change them together. The shadow is not
    // counted.
    const double side = kind == PointKind::via ? 26 : 16;
    return {at.x() - side / 2, at.y() - side / 2, side, side};
}

// Painted from the bottom up: shadow, disc, ring, label. A via is white on signal, a shaping pin
// ink on white and smaller.
void PinMark::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == PointKind::via) {
        discShadow(painter, at, 26, 3, 0.45);
        disc(painter, at, 26, Theme::signal());
        innerRing(painter, at, 26, white, 2.5);
        const MapText text(label(), MapFace::dinCondensed, 14);
        // Padded 3 points at its top: the condensed face sits high.
        text.drawLeftMiddle(painter, {at.x() - text.size().width() / 2, at.y() + 1.5}, white);
    } else {
        discShadow(painter, at, 16, 2, 0.35);
        disc(painter, at, 16, white);
        innerRing(painter, at, 16, Theme::ink(), 1.6);
        const MapText text(label(), MapFace::dinAlternate, 7.5);
        text.drawLeftMiddle(painter, {at.x() - text.size().width() / 2, at.y()}, Theme::ink());
    }
    painter.restore();
}

void EndDot::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 12 here and in the next two calls is also the side of EndDot::frame().
    discShadow(painter, at, 12, 2, 0.4);
    disc(painter, at, 12, color);
    innerRing(painter, at, 12, white, 2);
    painter.restore();
}

// Across: the 4-point colour stripe, 6 of space, the text, 6 of space. A text of 40 by 11 gives a
// tag of 56 by 17. The text must be set up just as in paint(), or the tag no longer fits its name.
QSizeF RouteTag::size() const {
    const QSizeF text = MapText(name.toUpper(), MapFace::dinAlternate, 9, 0.8).size({400, 30});
    return {4 + 6 + text.width() + 6, 3 + text.height() + 3};
}

QRectF RouteTag::frame(QPointF first) const {
    const QSizeF box = size();
    // In C++ the remainder keeps the sign, so 4 is added and the remainder taken again: -1 gives
    // 3, and 5 gives 1. Four tags on one starting point take four different corners; a fifth falls
    // on the first.
    switch (((index % 4) + 4) % 4) {
        case 0:  // bottom leading corner at (+6, −6)
            return {{first.x() + 6, first.y() - 6 - box.height()}, box};
        case 1:  // top leading at (+6, +6)
            return {{first.x() + 6, first.y() + 6}, box};
        case 2:  // bottom trailing at (−6, −6)
            return {{first.x() - 6 - box.width(), first.y() - 6 - box.height()}, box};
        default:  // top trailing at (−6, +6)
            return {{first.x() - 6 - box.width(), first.y() + 6}, box};
    }
}

void RouteTag::paint(QPainter& painter, QPointF first) const {
    const QRectF rect = frame(first);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the clip is set, which would cut off what lies outside the tag.
    MarkShadow::draw(painter, MarkShadow::Shape::roundedRect, rect.topLeft(), rect.size(), 3, 0.4,
                     {0, 1}, 2);
    QPainterPath clip;
    clip.addRoundedRect(rect, 2, 2);
    // The fills below are plain rectangles; this clip rounds their corners, the stripe's included.
    // restore() takes it away again.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(rect, Theme::paper());
    painter.fillRect(QRectF(rect.left(), rect.top(), 4, rect.height()), color);
    // The 10 is the stripe's 4 and the 6 of space counted in size().
    MapText(name.toUpper(), MapFace::dinAlternate, 9, 0.8)
        .drawLeftMiddle(painter, {rect.left() + 10, rect.center().y()}, Theme::ink());
    painter.restore();
}

QString EditTagMark::help() { return QObject::tr("Drag along the track"); }

QRectF EditTagMark::frame(QPointF at) const {
    if (!tag.handle) {
        const double width =
            MapText(tag.title, MapFace::dinAlternate, 9.5).size({400, 30}).width() + 16;
        // The box is 22 high with its middle 20 above the point: for y = 100 it runs from 69 to
        // 91, leaving 9 free above the point.
        return {at.x() - width / 2, at.y() - 20 - 11, width, 22};
    }
    // From the handle's left edge at -10 to the dark label's start at +14 is 24, then comes the
    // label's own width.
    return {at.x() - 10, at.y() - 11, 24 + darkTagWidth(tag.title, tag.text), 22};
}

std::optional<QRectF> EditTagMark::hit(QPointF at) const {
    if (!tag.handle) return std::nullopt;
    // Covers the 20-point disc alone, so the dark label beside it takes no drags.
    return QRectF(at.x() - 10, at.y() - 10, 20, 20);
}

void EditTagMark::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!tag.handle) {
        const QRectF box = frame(at);
        painter.fillRect(box, Theme::paper());
        painter.setPen(QPen(Theme::ink(), 1));
        painter.setBrush(Qt::NoBrush);
        // The 1-point pen is centred on its path, so half a point inwards keeps the border within
        // the frame.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        MapText(tag.title, MapFace::dinAlternate, 9.5)
            .drawLeftMiddle(painter, {box.left() + 8, box.center().y()}, Theme::ink());
    } else {
        // The rings leave paper between them: ink runs from 16 across down to 10, and the signal
        // dot fills the inner 6.
        disc(painter, at, 20, Theme::paper());
        innerRing(painter, at, 16, Theme::ink(), 3);
        disc(painter, at, 6, Theme::signal());
        drawDarkTag(painter, {at.x() + 14, at.y() - 11}, tag.title, tag.text);
    }
    painter.restore();
}

// A changed point keeps the signal colour when it is no longer chosen; the size then tells them
// apart, 10 against 7.
QColor PointMark::fill() const { return chosen || changed ? Theme::signal() : Theme::paper(); }

void PointMark::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    disc(painter, at, dotDiameter(), fill());
    innerRing(painter, at, dotDiameter(), Theme::ink(), 1.4);
    // Drawn last and 14 across, so it lies over the dot yet stays within the 16-point square that
    // answers.
    if (hovered) innerRing(painter, at, 14, Theme::ink(), 2.5);
    painter.restore();
}

QRectF PointTag::frame(QPointF leading) const {
    // The leading point is at half height while the dark tag is drawn from its top left corner,
    // hence half of 22 upwards.
    return {leading.x(), leading.y() - 11, darkTagWidth(title, text), 22};
}

void PointTag::paint(QPainter& painter, QPointF leading) const {
    drawDarkTag(painter, {leading.x(), leading.y() - 11}, title, text);
}

QRectF GraphMapPointer::frame(QPointF at) const {
    // From the disc's edge at -8 to the label's start at +14 is 22. Both texts must be the ones
    // paint() draws, or the width is wrong.
    return {at.x() - 8, at.y() - 11, 22 + darkTagWidth(sample.kmText, secondText()), 22};
}

void GraphMapPointer::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    disc(painter, at, 16, Theme::paper());
    innerRing(painter, at, 12, Theme::ink(), 2.5);
    disc(painter, at, 5, Theme::ink());
    drawDarkTag(painter, {at.x() + 14, at.y() - 11}, sample.kmText, secondText());
    painter.restore();
}

void LineDragHandle::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    disc(painter, at, 16, Theme::paper());
    // The ring ends flush with the disc, so the handle fills the width of its hit square.
    innerRing(painter, at, 16, Theme::signal(), 2.5);
    painter.restore();
}

QRectF PlaceMark::frame(QPointF at) const {
    const double width = MapText(name, MapFace::avenirDemiBold, 11.5).size({400, 30}).width();
    const double s = side();
    // The symbol's square, a gap of 6 and the name. Only the square is centred on the place, so
    // the frame reaches further to the right.
    return {at.x() - s / 2, at.y() - s / 2, s + 6 + width, s};
}

void PlaceMark::paint(QPainter& painter, QPointF at) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side();
    places::PlaceSymbolMark{symbol, s, highlighted}.paint(painter, at);
    painter.setPen(QPen(Theme::paper(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Drawn over the symbol to cover its rim. The inset is half the 1.5 pen, so a 24-point mark
    // gets a 22.5 path and stays 24 across.
    painter.drawRect(QRectF(at.x() - s / 2 + 0.75, at.y() - s / 2 + 0.75, s - 1.5, s - 1.5));
    const MapText label(name, MapFace::avenirDemiBold, 11.5);
    const QPointF leading(at.x() + s / 2 + 6, at.y());
    // A paper halo keeps the name legible on any ground.
    for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        label.drawLeftMiddle(painter, leading + d, Theme::withAlpha(Theme::paper(), 0.8f));
    // Last, so the ink covers the four shifted copies and only a rim of paper shows around the
    // letters.
    label.drawLeftMiddle(painter, leading, Theme::ink());
    painter.restore();
}

}  // namespace pathwright::map::marks
