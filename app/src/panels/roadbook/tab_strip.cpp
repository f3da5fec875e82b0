#include "panels/roadbook/tab_strip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/roadbook_texts.h"
#include "state/app_model.h"
#include "window/view_slots.h"

namespace pathwright::app::roadbook {

using look::Face;
using look::Theme;

TabStrip::TabStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (auto signal :
         {&AppModel::tabChanged, &AppModel::sendListChanged, &AppModel::connectionChanged,
          &AppModel::unitChanged, &AppModel::planChanged, &AppModel::historyChanged,
          &AppModel::editingChanged})
        connect(&model_, signal, this, qOverload<>(&QWidget::update));
}

QRect TabStrip::tabRect(Tab tab) const {
    const int i = static_cast<int>(tab);
    const int left = width() * i / 4;
    const int right = width() * (i + 1) / 4;
    return {left, 0, right - left, height()};
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (window_reads::changing(model_)) painter.setOpacity(0.45);
    painter.fillRect(rect(), Theme::paperShade());
    const QFont titleFont = look::faceFont(Face::DinCondensed, 17, 0.9);
    const QFont countFont = look::faceFont(Face::DinAlternate, 10.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF countMetrics(countFont);
    for (Tab tab : tabs) {
        const QRect r = tabRect(tab);
        const bool chosen = model_.tab() == tab;
        if (chosen) painter.fillRect(r, Theme::ink());
        const QString title = tabTitle(tab);
        const std::optional<QString> count = tabCount(model_, tab);
        const double titleWidth = titleMetrics.horizontalAdvance(title);
        double badgeWidth = 0;
        if (count) badgeWidth = std::max(18.0, countMetrics.horizontalAdvance(*count) + 10);
        const double whole = titleWidth + (count ? 6 + badgeWidth : 0);
        double x = r.left() + std::max(9.0, (r.width() - whole) / 2);
        // The title sits 4 lower than centred, where the condensed face's capitals look centred.
        const QRectF titleRect(x, r.top() + 4, titleWidth + 1, r.height() - 4);
        painter.setFont(titleFont);
        painter.setPen(chosen ? Theme::paper() : Theme::ink());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (count) {
            x += titleWidth + 6;
            const QRectF badge(x, r.center().y() - 8 + 0.5, badgeWidth, 16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(chosen ? Theme::paper() : Theme::withAlpha(Theme::ink(), 0.7f));
            painter.drawRect(badge);
            painter.setFont(countFont);
            painter.setPen(chosen ? Theme::ink() : Theme::paper());
            painter.drawText(badge, Qt::AlignCenter, *count);
            painter.setBrush(Qt::NoBrush);
        }
    }
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false,
                      Theme::withAlpha(Theme::ink(), 0.85f));
}

void TabStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || window_reads::changing(model_)) return;
    for (Tab tab : tabs)
        if (tabRect(tab).contains(event->position().toPoint())) model_.setTab(tab);
}

}  // namespace pathwright::app::roadbook
