// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_label.h"

#include <QMessageBox>
#include <QPainter>
#include <QPalette>

#include "support/app_folders.h"
#include "update/app_location.h"

namespace pathwright::app {

PlanLabel::PlanLabel(const QString& text, const QFont& font, QColor colour, bool wrap,
                     QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    setPalette(palette);
    setWordWrap(wrap);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

QString PlanLabel::plainTip(const QString& text) {
    // Qt guesses whether a tooltip is rich text; a tooltip that is always rich, with the name
    // escaped inside it, shows the name's own characters whatever they are.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void PlanLabel::plainAlert(QMessageBox& alert) {
    alert.setTextFormat(Qt::PlainText);
    // The informative text has no format of its own: its label is set directly.
    for (QLabel* label : alert.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

QString PlanLabel::homePath(const std::string& path) {
    return QString::fromStdString(
        kit::AppLocation::logText(path, std::nullopt, kit::AppFolders::home().string()));
}

void PlanLabel::setElideMiddle(bool on) {
    elideMiddle_ = on;
    if (on) setWordWrap(false);
    updateGeometry();
    update();
}

QSize PlanLabel::minimumSizeHint() const {
    if (!elideMiddle_) return QLabel::minimumSizeHint();
    return {0, QLabel::minimumSizeHint().height()};
}

void PlanLabel::paintEvent(QPaintEvent* event) {
    if (!elideMiddle_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

}  // namespace pathwright::app
