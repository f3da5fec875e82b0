// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/edit_parts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app::edit_parts {

using look::Face;
using look::Theme;

namespace {

// Supplies the shared pieces of the edit panels: a label maker, a band, a warning box, a name
// field with its row, and a save button. Band, WarningBox and SaveButton paint themselves from
// their current state, so their setters and hover handlers store a value and then ask for a
// repaint. NameField is styled by a style sheet instead. The save title's full size here is the
// upper limit from which drawnPixels works down.
constexpr double saveTitlePixels = 23;
QFont saveFont(double pixels) { return look::faceFont(Face::DinCondensed, pixels, 1.6); }

}  // namespace

QLabel* label(const QString& text, const QFont& font, QColor colour, QWidget* parent, bool wrap) {
    auto* shown = new QLabel(text, parent);
    shown->setFont(font);
    // The palette is copied, changed in its text role alone and set back, so the label's other
    // colours stay as they were.
    QPalette colours = shown->palette();
    colours.setColor(QPalette::WindowText, colour);
    shown->setPalette(colours);
    shown->setWordWrap(wrap);
    // Plain text keeps a text that holds markup characters from being read as rich text, which
    // QLabel would otherwise detect by itself.
    shown->setTextFormat(Qt::PlainText);
    return shown;
}

QColor darkAmber() { return QColor::fromRgbF(0.435f, 0.298f, 0.024f); }

Band::Band(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

void Band::setTexts(const QString& left, const QString& right) {
    if (left == left_ && right == right_) return;
    left_ = left;
    right_ = right;
    update();
}

void Band::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink());
    painter.setFont(look::faceFont(Face::DinAlternate, 10, 1.4));
    painter.setPen(Theme::paper());
    // Both texts are drawn in this one rectangle; only their alignment keeps them at opposite
    // ends.
    const QRect inside = rect().adjusted(14, 0, -14, 0);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, left_);
    painter.drawText(inside, Qt::AlignRight | Qt::AlignVCenter, right_);
}

WarningBox::WarningBox(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    // The left margin is the 4 pixel bar drawn in paintEvent plus a gap of 10.
    column_->setContentsMargins(10 + 4, 9, 11, 9);
    column_->setSpacing(3);
}

void WarningBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.961f, 0.89f, 0.706f));
    painter.fillRect(QRect(0, 0, 4, height()), Theme::amber());
}

NameField::NameField(QWidget* parent) : QLineEdit(parent) {
    setFont(look::faceFont(Face::DemiBold, 13.5));
    setFixedHeight(27);
    setFrame(false);
    setTextMargins(8, 0, 8, 0);
    setStyleSheet(QStringLiteral("QLineEdit { background: rgb(250, 235, 223); color: %1;"
                                 " border: 1px solid rgba(32, 29, 25, 140); }")
                      .arg(Theme::ink().name()));
}

void NameField::show(const QString& text) {
    // Setting even an equal text would move the cursor to the end and clear the field's undo
    // history.
    if (this->text() == text) return;
    const int cursor = cursorPosition();
    setText(text);
    // setText has put the cursor at the end, so it is moved back, but not past a shorter text:
    // from 8 it goes to 5 when five characters remain.
    if (hasFocus()) setCursorPosition(std::min(cursor, int(text.size())));
}

NameRow::NameRow(QWidget* parent) : QWidget(parent), field_(new NameField(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(
        label("NAME", look::faceFont(Face::DinAlternate, 9.5, 1.3), Theme::inkSoft(), this));
    row->addWidget(field_, 1);
}

SaveButton::SaveButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(46);
}

double SaveButton::drawnPixels() const {
    // The 20 matches the 10 pixel margins on both sides in paintEvent; the lower limit of 1 keeps
    // the room positive in a very narrow button.
    const double room = std::max(1, width() - 20);
    const double natural = QFontMetricsF(saveFont(saveTitlePixels)).horizontalAdvance(text());
    if (natural <= room) return saveTitlePixels;
    // With room 200, a natural width of 250 gives 23 * 200 / 250 = 18.4, while 400 would give 11.5
    // and is held at the floor of 16.1.
    return std::max(saveTitlePixels * 0.7, saveTitlePixels * room / natural);
}

void SaveButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // These are the disabled colours; hovering changes the fill only of an enabled button.
    QColor fill = Theme::inkFaint();
    QColor ink = Theme::withAlpha(Theme::paper(), 0.9f);
    if (isEnabled()) {
        fill = hovering_ ? Theme::withAlpha(Theme::signal(), 0.88f) : Theme::signal();
        ink = Qt::white;
    }
    painter.fillRect(rect(), fill);
    painter.setFont(saveFont(drawnPixels()));
    painter.setPen(ink);
    painter.drawText(rect().adjusted(10, 5, -10, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SaveButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void SaveButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

}  // namespace pathwright::app::edit_parts
