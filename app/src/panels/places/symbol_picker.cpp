// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/symbol_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/marks/place_symbol_mark.h"
#include "panels/places/open_place.h"
#include "state/app_model.h"
#include "state/places.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Lays out the place symbols as a grid of clickable cells and marks the one the place uses. A
// click sends the symbol's key and the place's id to SavedPlaces; the cell does not darken by
// itself, as that happens when setPlace is called with a place that carries the new symbol.
// SymbolCell draws a mark over a name and fits the name to its width at each paint. The picker
// keeps its own copy of the place, which setPlace replaces.
constexpr double namePixels = 8.5;
constexpr double leastScale = 0.8;

QColor cellGround() { return QColor::fromRgbF(0.965f, 0.863f, 0.796f); }

// Draws the grid's hairlines and frame behind the cells.
class GridGround : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::paper());
        // The cells cover this ground except for the 1 pixel gaps between them, which appear as
        // hairlines. Paper goes down first because the ink is translucent.
        painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.25f));
        painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.45f), 1));
        // The half pixel puts the centre of a 1 pixel line in the middle of the edge pixels, so it
        // fills one row or column and is not cut off.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

}  // namespace

SymbolCell::SymbolCell(kit::PlaceSymbol symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reads the member, as the parameter has already been moved from.
    setToolTip(plainHelp(QString::fromStdString(symbol_.name)));
}

void SymbolCell::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    update();
}

SymbolCell::Fitted SymbolCell::fitted(const QString& name, int width) {
    QFont font = look::faceFont(Face::DinAlternate, namePixels, 0.6);
    const int natural = QFontMetrics(font).horizontalAdvance(name);
    // The zero check matters when the width is negative: an empty name would otherwise go on to a
    // division by zero.
    if (natural <= width || natural == 0) return {font, name};
    // For a width of 56, a name 64 wide gets scale 0.875 and stays whole, while one 80 wide would
    // need 0.7, is held at 0.8 and gets cut short below.
    const double scale = std::max(leastScale, static_cast<double>(width) / natural);
    font = look::faceFont(Face::DinAlternate, namePixels * scale, 0.6 * scale);
    // Measured again in the smaller font, since text need not shrink exactly in proportion; a name
    // that now fits comes back unchanged.
    return {font, QFontMetrics(font).elidedText(name, Qt::ElideRight, width)};
}

void SymbolCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), chosen_ ? Theme::ink() : cellGround());
    places::PlaceSymbolMark{QString::fromStdString(symbol_.key), 24, chosen_}.paint(
        painter, QPointF(width() / 2.0, 6 + 12));
    const Fitted name = fitted(QString::fromStdString(symbol_.name), width() - 4);
    painter.setFont(name.font);
    painter.setPen(chosen_ ? Theme::paper() : Theme::ink());
    // The mark takes y 6 to 30 and the name 34 to 46, which leaves 6 of the 52 pixels in sizeHint.
    // A change to one of these numbers has to be made in both places.
    painter.drawText(QRect(2, 6 + 24 + 4, width() - 4, 12),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, name.text);
}

SymbolPicker::SymbolPicker(AppModel& model, kit::UserPlace place, QWidget* parent)
    : QWidget(parent), model_(model), place_(std::move(place)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("SYMBOL · CHOOSE ONE"), this);
    title->setFont(look::faceFont(Face::DinAlternate, 9, 1.3));
    QPalette soft = title->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    title->setPalette(soft);
    done_ = new look::PlainLabelButton(QStringLiteral("DONE"), this);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(done_);
    column->addLayout(head);
    connect(done_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).setPickingSymbol(false); });

    grid_ = new GridGround(this);
    auto* cells = new QGridLayout(grid_);
    cells->setContentsMargins(1, 1, 1, 1);
    cells->setSpacing(1);
    const auto& symbols = kit::Places::symbols();
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // The grid widget owns the cells as their Qt parent; cells_ holds plain pointers for
        // setPlace and must not delete them.
        auto* cell = new SymbolCell(symbols[i], grid_);
        // Fills row by row: index 5 lands in row 1, column 1.
        cells->addWidget(cell, static_cast<int>(i / 4), static_cast<int>(i % 4));
        cells_.push_back(cell);
        // The key is copied into the handler, but the place's id is read at the time of the click,
        // so after setPlace a click applies to the new place.
        connect(cell, &QAbstractButton::clicked, this, [this, key = symbols[i].key] {
            SavedPlaces(model_).setPlaceSymbol(place_.id, key);
        });
    }
    for (int c = 0; c < 4; ++c) cells->setColumnStretch(c, 1);
    column->addWidget(grid_);
    // Marks the chosen cell, so it must follow the loop that fills cells_. The argument is a copy,
    // so place_ is not moved into itself.
    setPlace(place_);
}

void SymbolPicker::setPlace(kit::UserPlace place) {
    place_ = std::move(place);
    // Goes through all cells so that the earlier choice is cleared too; a symbol that matches no
    // key leaves none dark.
    for (SymbolCell* cell : cells_) cell->setChosen(cell->symbol().key == place_.symbol);
}

}  // namespace pathwright::app
