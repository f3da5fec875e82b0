// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/change_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Shows a row of four outlined buttons that start a point edit, a trim, a split or a join, and
// enables them by how many history entries are chosen. A click goes through the functions in
// Actions::table, one table shared by every ChangeLine. refresh runs at construction and on
// selection or history changes, not when the table is filled, so a function set later enables its
// buttons only at the next such signal.
QFont buttonFont() { return look::faceFont(Face::DinAlternate, 9.5, 1.3); }

}  // namespace

OutlineChangeButton::OutlineChangeButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
}

QSize OutlineChangeButton::sizeHint() const {
    // 8 pixels on each side of the title: a text 60 wide makes a button of 76 by 21.
    return {QFontMetrics(buttonFont()).horizontalAdvance(text()) + 16, 21};
}

void OutlineChangeButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void OutlineChangeButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void OutlineChangeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pointer can rest on a disabled button, so hovering alone must not light it.
    const bool lit = isEnabled() && hovering_;
    const QColor ink = isEnabled() ? Theme::ink() : Theme::inkFaint();
    if (lit) painter.fillRect(rect(), Theme::ink());
    painter.setPen(QPen(ink, 1.2));
    // The inset is half the pen's width of 1.2, which keeps the whole stroke inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6));
    painter.setFont(buttonFont());
    painter.setPen(lit ? Theme::paper() : ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

ChangeLine::Actions& ChangeLine::Actions::table() {
    // Made at the first call and kept until the program ends; callers get a reference, so what
    // they set is seen by all.
    static Actions actions;
    return actions;
}

ChangeLine::ChangeLine(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new QLabel("CHANGE", this);
    title->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.3));
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, Theme::inkSoft());
    title->setPalette(colours);
    title->setContentsMargins(0, 0, 6, 0);
    row->addWidget(title);
    const char* titles[] = {"EDIT POINTS", "TRIM", "SPLIT", "JOIN"};
    // Runs parallel to the titles; the first entry is never passed on, because button 0 starts a
    // point edit.
    const char* kinds[] = {"", "trim", "split", "join"};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new OutlineChangeButton(titles[i], this);
        row->addWidget(buttons_[i]);
        // The index and kind are captured by value, since the loop variables are gone by the time
        // of a click. The table is read at the click, and an unset function makes it do nothing.
        connect(buttons_[i], &QAbstractButton::clicked, this, [this, i, kind = kinds[i]] {
            auto& actions = Actions::table();
            if (i == 0 && actions.startPointEdit) actions.startPointEdit(model_);
            if (i > 0 && actions.startChange) actions.startChange(model_, kind);
        });
    }
    row->addStretch();
    connect(&model_, &AppModel::selectionChanged, this, &ChangeLine::refresh);
    connect(&model_, &AppModel::historyChanged, this, &ChangeLine::refresh);
    refresh();
}

void ChangeLine::refresh() {
    const auto n = model_.historyKeeper().chosenHistory().size();
    const auto& actions = Actions::table();
    // One chosen entry allows the first three buttons, two or more allow only JOIN, and none
    // disables all four.
    buttons_[0]->setEnabled(n == 1 && actions.startPointEdit);
    buttons_[1]->setEnabled(n == 1 && actions.startChange);
    buttons_[2]->setEnabled(n == 1 && actions.startChange);
    buttons_[3]->setEnabled(n >= 2 && actions.startChange);
    for (auto* button : buttons_) button->update();
}

}  // namespace pathwright::app
