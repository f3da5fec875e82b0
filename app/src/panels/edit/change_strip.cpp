// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/change_strip.h"

#include <QPainter>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/preview.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Paints the strip of the current preview on one line and keeps the widget as wide as its words.
// Both model signals lead to follow, which reads the preview and hands its strip, or none, to
// setStrip; a real difference there updates the size and repaints. sizeHint and paintEvent measure
// with the same two fonts and the same gaps, so a change to one has to be made in the other.
QFont stripTitleFont() { return look::faceFont(Face::DinAlternate, 10, 1.4); }
QFont stripTextFont() { return look::faceFont(Face::Regular, 11.5); }

}  // namespace

ChangeStrip::ChangeStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("changeStrip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&model_, &AppModel::changed, this, &ChangeStrip::follow);
    connect(&model_, &AppModel::editingChanged, this, &ChangeStrip::follow);
    follow();
}

void ChangeStrip::follow() {
    const std::optional<Preview> preview = model_.previews().preview();
    // No preview and a preview without a strip both end as nullopt, which empties the widget.
    setStrip(preview ? preview->strip : std::nullopt);
}

void ChangeStrip::setStrip(std::optional<Preview::Strip> strip) {
    // The model signals can arrive with the strip unchanged; stopping here spares a new layout and
    // repaint.
    if (strip == strip_) return;
    strip_ = std::move(strip);
    updateGeometry();
    // The window places the strip at its size hint; a longer text grows it there.
    if (isVisible()) resize(sizeHint().width(), sizeHint().height());
    update();
}

QSize ChangeStrip::sizeHint() const {
    if (!strip_) return {0, 28};
    const int title =
        QFontMetrics(stripTitleFont()).horizontalAdvance(QString::fromStdString(strip_->title));
    const int text =
        QFontMetrics(stripTextFont()).horizontalAdvance(QString::fromStdString(strip_->text));
    // 10 before the title, 10 between the texts and 13 after them: a title of 60 and a text of 200
    // give a width of 293.
    return {10 + title + 10 + text + 13, 28};
}

void ChangeStrip::paintEvent(QPaintEvent*) {
    if (!strip_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.93f));
    painter.fillRect(QRect(0, 0, 4, height()), strip_->warn ? Theme::amber() : Theme::signal());
    const QString title = QString::fromStdString(strip_->title);
    const int titleWidth = QFontMetrics(stripTitleFont()).horizontalAdvance(title);
    painter.setFont(stripTitleFont());
    painter.setPen(Theme::paper());
    painter.drawText(QRect(10, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
    painter.setFont(stripTextFont());
    painter.setPen(Theme::withAlpha(Theme::paper(), 0.82f));
    painter.drawText(QRect(10 + titleWidth + 10, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(strip_->text));
}

}  // namespace pathwright::app
