// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/open_place.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/marks/place_symbol_mark.h"
#include "panels/places/symbol_picker.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Shows one saved place as an editable panel: name, symbol, note, position and the actions on it.
// The constructor builds the rows from top to bottom and connects them; each edit goes to
// SavedPlaces under the place's id rather than into the panel's own copy. The model's changed
// signal, or setPlace() with a new copy, then leads to refresh(), which fills the widgets that
// only display. The name and note fields are filled once, in the constructor. Whether the symbol
// picker is open is kept in the drawn map's state, not here.
QLineEdit* field(const QFont& font, int height, double borderAlpha, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setFont(font);
    f->setFixedHeight(height);
    // The native frame is turned off so that the style sheet's one-pixel border is the only one.
    f->setFrame(false);
    f->setTextMargins(8, 0, 8, 0);
    const QColor border = Theme::withAlpha(Theme::ink(), static_cast<float>(borderAlpha));
    // The border is written with its alpha, as #AARRGGBB; the default form of name() would drop it
    // and draw full ink.
    f->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(250, 235, 223); color: %1;"
                                    " border: 1px solid %2; }")
                         .arg(Theme::ink().name(), border.name(QColor::HexArgb)));
    return f;
}

}  // namespace

// Qt guesses whether a tooltip is rich text. The <qt> wrapper settles that, and the escaping keeps
// a user's own characters literal: "A<B" becomes "<qt>A&lt;B</qt>" and shows as "A<B".
QString plainHelp(const QString& text) {
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// `place` is moved from in the initialiser list, so the body reads place_. column_ comes first
// because labelledRow() adds to it.
OpenPlace::OpenPlace(AppModel& model, kit::UserPlace place, QWidget* parent)
    : QWidget(parent), model_(model), place_(std::move(place)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(17, 11, 14, 12);
    column_->setSpacing(9);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    name_ = field(look::faceFont(Face::DemiBold, 13.5), 27, 0.55, this);
    nameIt_ = new look::InkButton(QStringLiteral("NAME IT"), this);
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(nameIt_);
    column_->addLayout(nameRow);
    // Shared by Enter and the button. The name is sent only on one of these, while the note is
    // sent with each typed change. The id is read when the callback runs, so it follows
    // setPlace().
    const auto rename = [this] {
        SavedPlaces(model_).renamePlace(place_.id, name_->text().toStdString());
    };
    connect(name_, &QLineEdit::returnPressed, this, rename);
    connect(nameIt_, &QAbstractButton::clicked, this, rename);

    QHBoxLayout* symbolRow = labelledRow(QStringLiteral("SYMBOL"));
    mark_ =
        new places::PlaceSymbolMarkView({QString::fromStdString(place_.symbol), 22, true}, this);
    symbolName_ = look::plainLabel({}, look::faceFont(Face::DemiBold, 12.5), Theme::ink(), this);
    change_ = new look::PlainLabelButton(QStringLiteral("CHANGE…"), this);
    symbolRow->addWidget(mark_);
    symbolRow->addWidget(symbolName_);
    symbolRow->addWidget(change_);
    symbolRow->addStretch();
    // Flips the shared flag as it stands at the click; refresh() then shows or hides the picker
    // from it.
    connect(change_, &QAbstractButton::clicked, this, [this] {
        SavedPlaces(model_).setPickingSymbol(!model_.drawnMap().state().pickingSymbol);
    });

    picker_ = new SymbolPicker(model_, place_, this);
    column_->addWidget(picker_);

    QHBoxLayout* noteRow = labelledRow(QStringLiteral("NOTE"));
    note_ = field(look::faceFont(Face::Regular, 12), 25, 0.35, this);
    note_->setPlaceholderText(QStringLiteral("A short note, for you"));
    noteRow->addWidget(note_, 1);
    // Typed changes only: filling the field when it appears writes nothing.
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& text) {
        SavedPlaces(model_).setPlaceNote(place_.id, text.toStdString());
    });
    // Enter sends the note again even when nothing was typed since the last write.
    connect(note_, &QLineEdit::returnPressed, this,
            [this] { SavedPlaces(model_).setPlaceNote(place_.id, note_->text().toStdString()); });

    QHBoxLayout* whereRow = labelledRow(QStringLiteral("WHERE"));
    where_ = look::plainLabel({}, look::faceFont(Face::Regular, 12), Theme::ink(), this);
    whereRow->addWidget(where_);
    whereRow->addWidget(look::plainLabel(QStringLiteral("drag it on the map to move it"),
                                         look::faceFont(Face::Regular, 11), Theme::inkSoft(),
                                         this));
    whereRow->addStretch();

    auto* actions = new QHBoxLayout;
    addToTrip_ = new look::OutlineButton(QStringLiteral("+ ADD TO THE TRIP"), this);
    delete_ = new look::PlainLabelButton(QStringLiteral("DELETE"), this);
    actions->addWidget(addToTrip_);
    actions->addStretch();
    actions->addWidget(delete_);
    column_->addLayout(actions);
    connect(addToTrip_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).addPlaceToTrip(place_.id); });
    connect(delete_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).deletePlace(place_.id); });

    name_->setText(QString::fromStdString(place_.name));
    note_->setText(QString::fromStdString(place_.note));
    connect(&model_, &AppModel::changed, this, &OpenPlace::refresh);
    // Has to come last: it touches the mark, the labels, the picker and the trip button, which
    // must all exist by now.
    refresh();
}

// The row joins the column at once, so the order of calls is the order on screen, and the column
// owns it. The fixed label width lines up what the callers append.
QHBoxLayout* OpenPlace::labelledRow(const QString& text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* l =
        look::plainLabel(text, look::faceFont(Face::DinAlternate, 9, 1.3), Theme::inkSoft(), this);
    l->setFixedWidth(52);
    row->addWidget(l);
    column_->addLayout(row);
    return row;
}

void OpenPlace::setPlace(kit::UserPlace place) {
    place_ = std::move(place);
    refresh();
}

// Leaves the name and note fields alone, so a change elsewhere in the model does not overwrite
// what is being typed or move the cursor.
void OpenPlace::refresh() {
    mark_->setMark({QString::fromStdString(place_.symbol), 22, true});
    symbolName_->setText(QString::fromStdString(kit::Places::symbolName(place_.symbol)));
    where_->setText(QString::fromStdString(kit::Places::whereText(place_)));
    picker_->setPlace(place_);
    picker_->setVisible(model_.drawnMap().state().pickingSymbol);
    const auto& trips = model_.planner().state().trips;
    // Without a trip the button is hidden and front() is not reached. With several, the tooltip
    // names the first in the list.
    addToTrip_->setVisible(!trips.empty());
    if (!trips.empty())
        addToTrip_->setToolTip(plainHelp(QStringLiteral("Add it as a stop of ") +
                                         QString::fromStdString(trips.front().name)));
}

int OpenPlace::heightForWidth(int width) const {
    // When nothing in the column depends on the width, the layout has no height for it and the
    // size hint's height is used.
    return column_->hasHeightForWidth() ? column_->totalHeightForWidth(width)
                                        : column_->totalSizeHint().height();
}

void OpenPlace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The order counts: opaque paper first, the 14% tint over it, then the 3-pixel band on the
    // left and the rule along the bottom, which crosses the foot of the band.
    painter.fillRect(rect(), Theme::paper());
    painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), 0.14f));
    painter.fillRect(QRect(0, 0, 3, height()), Theme::signal());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
}

}  // namespace pathwright::app
