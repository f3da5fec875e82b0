// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_text.h"

#include <QHash>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <memory>

#include "look/theme.h"
#include "look/type.h"

namespace pathwright::map {
namespace {

using look::Theme;

// The switch has no default: avenirRegular breaks out to the final return, so a value outside the
// enumerators also gets the regular face.
look::Face lookFace(MapFace face) {
    switch (face) {
        case MapFace::dinAlternate:
            return look::Face::DinAlternate;
        case MapFace::dinCondensed:
            return look::Face::DinCondensed;
        case MapFace::avenirDemiBold:
            return look::Face::DemiBold;
        case MapFace::avenirRegular:
            break;
    }
    return look::Face::Regular;
}

// The font stays beside the text because the layout was prepared for it and has to be drawn with
// it.
struct Laid {
    QStaticText text;
    QFont font;
};

// Texts are laid out once per text and font; the table is dropped whole when it grows past
// what a map ever shows at once, so a long session cannot fill memory with old names.
const Laid& laidOut(const QString& text, MapFace face, double size, double tracking) {
    static QHash<QString, std::shared_ptr<Laid>> table;
    // The text is appended after the numbers instead of passed through arg(), so a name containing
    // "%1" or "|" cannot disturb the fields before it.
    const QString key = QStringLiteral("%1|%2|%3|").arg(int(face)).arg(size).arg(tracking) + text;
    if (auto found = table.constFind(key); found != table.constEnd()) return **found;
    if (table.size() > 4000) table.clear();
    auto laid = std::make_shared<Laid>();
    laid->font = look::faceFont(lookFace(face), size, tracking);
    laid->text.setText(text);
    // Plain text is set explicitly because the default format guesses, and a name with angle
    // brackets could be read as markup.
    laid->text.setTextFormat(Qt::PlainText);
    laid->text.setPerformanceHint(QStaticText::AggressiveCaching);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    laid->text.setTextOption(option);
    // Laying out here with the final font makes size() right before the first draw.
    laid->text.prepare(QTransform(), laid->font);
    table.insert(key, laid);
    return *laid;
}

}  // namespace

MapText::MapText(const QString& text, MapFace face, double size, double tracking) {
    const Laid& laid = laidOut(text, face, size, tracking);
    laid_ = &laid.text;
    font_ = laid.font;
}

// Limits only the reported size: a text 240 wide measured within 200 gives 200, while drawing
// still uses the full layout.
QSizeF MapText::size(QSizeF within) const {
    const QSizeF s = laid_->size();
    return {std::min(s.width(), within.width()), std::min(s.height(), within.height())};
}

void MapText::drawLeftMiddle(QPainter& painter, QPointF at, QColor colour) const {
    drawTopLeft(painter, {at.x(), at.y() - laid_->size().height() / 2}, colour);
}

// Leaves the painter's font and pen changed, so a caller that needs the old ones saves them first.
void MapText::drawTopLeft(QPainter& painter, QPointF at, QColor colour) const {
    painter.setFont(font_);
    painter.setPen(colour);
    painter.drawStaticText(at, *laid_);
}

// With a title 40 wide and a text 60 wide this gives 8 + 40 + 8 + 8 + 60 = 124. drawDarkTag puts
// the text at 16 + 40 = 56, so it ends at 116 with 8 left over. Faces, sizes and limits must match
// in both.
double darkTagWidth(const QString& title, const QString& text) {
    const double titleWidth = MapText(title, MapFace::dinAlternate, 9.5).size({200, 20}).width();
    double width = 8 + titleWidth + 8;
    if (!text.isEmpty())
        width += 8 + MapText(text, MapFace::avenirRegular, 11).size({300, 20}).width();
    return width;
}

void drawDarkTag(QPainter& painter, QPointF topLeft, const QString& title, const QString& text) {
    const MapText first(title, MapFace::dinAlternate, 9.5);
    const double width = darkTagWidth(title, text);
    painter.fillRect(QRectF(topLeft, QSizeF(width, 22)), Theme::ink());
    // Half of the 22-point box height.
    const double middle = topLeft.y() + 11;
    first.drawLeftMiddle(painter, {topLeft.x() + 8, middle}, Theme::paper());
    if (!text.isEmpty()) {
        const MapText second(text, MapFace::avenirRegular, 11);
        second.drawLeftMiddle(painter, {topLeft.x() + 16 + first.size({200, 20}).width(), middle},
                              Theme::withAlpha(Theme::paper(), 0.85f));
    }
}

void drawLightTag(QPainter& painter, QPointF point, const QString& text, double size, QSizeF within,
                  double padding, double height, double above) {
    const MapText label(text, MapFace::dinAlternate, size);
    const QSizeF measured = label.size(within);
    // For a point at (100, 50), a measured width of 30, padding 10, height 18 and above 24, the
    // box spans x 80 to 120 and y 26 to 44.
    const QRectF box(point.x() - (measured.width() + padding) / 2, point.y() - above,
                     measured.width() + padding, height);
    painter.save();
    painter.setPen(QPen(Theme::ink(), 1));
    painter.setBrush(Theme::paper());
    painter.drawRect(box);
    painter.restore();
    // The text starts half the padding in from the box's left edge.
    label.drawTopLeft(
        painter,
        {box.center().x() - measured.width() / 2, box.center().y() - label.size().height() / 2},
        Theme::ink());
}

}  // namespace pathwright::map
