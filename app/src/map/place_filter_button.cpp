// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/place_filter_button.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/garmin/garmin_map_style.h"
#include "state/app_model.h"
#include "state/drawn_map.h"

namespace pathwright::map {

using look::Face;
using look::Theme;

namespace {

// Shows a SHOW button that opens a popup with a tick box for each place category of the drawn map.
// A click on a box, or on All or None, writes to the drawn map; the model's changed signal then
// makes the list read the hidden categories back and set its ticks. The boxes are built once, when
// the popup is made, so each opening takes the categories of that moment. This font serves both
// the button's size and its painting, so the measured text is the text drawn.
const QFont& showFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 10.5, 1.4);
    return font;
}

// A category's dot, with its glyph when it has one.
QPixmap categoryDot(std::uint8_t category) {
    // The pixmap holds 20 by 20 pixels for a 10 by 10 dot, which keeps it sharp on dense screens;
    // with the ratio set, painting still counts in units of 10.
    const qreal ratio = 2;
    QPixmap dot(QSize(10, 10) * ratio);
    dot.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the circle leaves the corners untouched.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GarminMapStyle::colour(category));
    painter.drawEllipse(QRectF(0, 0, 10, 10));
    if (const auto glyph = GarminMapStyle::glyph(category))
        look::paintSymbol(painter, *glyph, QRectF(2, 2, 6, 6), Qt::white);
    return dot;
}

}  // namespace

PlaceFilterList::PlaceFilterList(app::AppModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model) {
    // Closing deletes the popup, and the button's QPointer then turns null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    // A press on SHOW that closes the list does not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(230);
    setFrameShape(QFrame::Box);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::paper());
    palette.setColor(QPalette::WindowText, Theme::ink());
    setPalette(palette);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("PLACES ON THE MAP"), this);
    heading->setFont(look::faceFont(Face::DinAlternate, 10, 1.4));
    QPalette soft = heading->palette();
    soft.setColor(QPalette::WindowText, Theme::withAlpha(Theme::ink(), 0.7f));
    heading->setPalette(soft);
    column->addWidget(heading);

    for (const kit::PlaceCategory& category : model_.drawnMap().state().placeCategories) {
        auto* box = new QCheckBox(this);
        box->setFont(look::faceFont(Face::Regular, 12));
        // A category's name comes from the map file: plain text, whatever it holds.
        box->setText(QString::fromStdString(category.name));
        box->setIcon(QIcon(categoryDot(category.id)));
        box->setIconSize(QSize(10, 10));
        // refresh finds each box's category through this property, so it must hold the same id the
        // click handler captures.
        box->setProperty("category", category.id);
        column->addWidget(box);
        boxes_.push_back(box);
        // clicked comes from the user's click and not from setChecked, so the ticks set by refresh
        // are not written back to the map.
        connect(box, &QCheckBox::clicked, this,
                [this, id = category.id](bool on) { model_.drawnMap().setCategory(id, on); });
    }
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    all_ = new QPushButton(QStringLiteral("All"), this);
    none_ = new QPushButton(QStringLiteral("None"), this);
    buttons->addWidget(all_);
    buttons->addWidget(none_);
    buttons->addStretch();
    column->addLayout(buttons);
    // All and None leave the boxes alone; their ticks follow through refresh when the model
    // reports a change.
    connect(all_, &QPushButton::clicked, this,
            [this] { model_.drawnMap().showAllCategories(true); });
    connect(none_, &QPushButton::clicked, this,
            [this] { model_.drawnMap().showAllCategories(false); });
    connect(&model_, &app::AppModel::changed, this, &PlaceFilterList::refresh);
    // Boxes start unticked, so the first refresh must come after the loop has filled boxes_.
    refresh();
}

// A tick means the category is not hidden: with categories 1, 2 and 3 and a hidden set of 2, boxes
// 1 and 3 are ticked.
void PlaceFilterList::refresh() {
    const std::set<std::uint8_t> hidden = model_.drawnMap().hiddenCategories();
    for (QCheckBox* box : boxes_)
        box->setChecked(
            !hidden.contains(static_cast<std::uint8_t>(box->property("category").toUInt())));
}

PlaceFilterButton::PlaceFilterButton(app::AppModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model) {
    setText(QStringLiteral("SHOW"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Which kinds of place the map shows"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.35 * 255)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, &PlaceFilterButton::toggle);
}

QSize PlaceFilterButton::sizeHint() const {
    // Leaves 12 points on either side of the text.
    return {QFontMetrics(showFont()).horizontalAdvance(text()) + 24, 30};
}

void PlaceFilterButton::toggle() {
    // The popup exists only while it is in use, so a live pointer means this click should close
    // it.
    if (list_) {
        list_->close();
        return;
    }
    // The button owns the list as its child, but a Qt::Popup is a window of its own and is
    // therefore placed in global coordinates.
    list_ = new PlaceFilterList(model_, this);
    list_->adjustSize();
    // Under the button, its left edges lined up, kept on the button's screen.
    QPoint at = mapToGlobal(QPoint(0, height() + 6));
    list_->move(at);
    list_->show();
}

void PlaceFilterButton::paintEvent(QPaintEvent*) {
    // QAbstractButton has no look of its own, so ground, border and text are all painted here.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper());
    painter.setPen(QPen(Theme::ink(), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(showFont());
    painter.setPen(Theme::ink());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace pathwright::map
