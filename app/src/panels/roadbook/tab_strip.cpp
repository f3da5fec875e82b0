// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/tab_strip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <cmath>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/roadbook_texts.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"

namespace pathwright::app::roadbook {

using look::Face;
using look::Theme;

// Draws the four tabs with their count badges and turns a left click into a change of the model's
// tab. The strip stores no selection, count or geometry: painting and clicking both work these out
// from the model and the present width, through the same tabRects(), so a click lands on the tab
// that was drawn there. Each signal connected here can alter a title's highlight, a badge or the
// dimming, and so asks for a repaint. Arrays are indexed by the Tab value, which therefore has to
// run from 0 to 3.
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

namespace {

// Made on the first call and kept, since measuring and painting ask for it each time. It must be
// the font used for both, or the titles would not fit their measured widths.
const QFont& titleFace() {
    static const QFont font = look::faceFont(Face::DinCondensed, 17, 0.9);
    return font;
}

const QFont& countFace() {
    static const QFont font = look::faceFont(Face::DinAlternate, 10.5);
    return font;
}

double badgeWidth(const QString& count) {
    // At least 18 wide, so that a single digit does not give a sliver. A count 6 wide would need
    // 16 and gets 18; one 20 wide gets 30.
    return std::max(18.0, QFontMetricsF(countFace()).horizontalAdvance(count) + 10);
}

}  // namespace

// For a single tab, measures all the titles and picks one; tabRects() passes in widths it already
// has instead.
double TabStrip::labelWidth(Tab tab) const {
    return labelWidth(tab, titleWidths()[static_cast<std::size_t>(tab)]);
}

std::array<double, 4> TabStrip::titleWidths() {
    // Each title measured once for all four rects: every measure shapes it anew.
    const QFontMetricsF metrics(titleFace());
    std::array<double, 4> widths{};
    for (Tab t : tabs) widths[static_cast<std::size_t>(t)] = metrics.horizontalAdvance(tabTitle(t));
    return widths;
}

double TabStrip::labelWidth(Tab tab, double title) const {
    // 9 of room on each side of the title, then a gap of 6 and the badge if there is a count. A
    // title 50 wide with a badge of 18 needs 50 + 18 + 6 + 18 = 92.
    double width = title + 2 * 9;
    if (const auto count = tabCount(model_, tab)) width += 6 + badgeWidth(*count);
    return width;
}

QRect TabStrip::tabRect(Tab tab) const {
    return tabRects(titleWidths())[static_cast<std::size_t>(tab)];
}

std::array<QRect, 4> TabStrip::tabRects(const std::array<double, 4>& titles) const {
    // Equal shares while every label fits one; else each label's width and an equal part of
    // what is left (or taken, when even that does not fit).
    std::array<double, 4> widths{};
    double total = 0;
    bool fit = true;
    for (Tab t : tabs) {
        const auto i = static_cast<std::size_t>(t);
        widths[i] = labelWidth(t, titles[i]);
        total += widths[i];
        // One label wider than a quarter is enough to give up equal shares for the whole strip.
        fit = fit && widths[i] <= width() / 4.0;
    }
    std::array<QRect, 4> rects{};
    double left = 0;
    for (Tab t : tabs) {
        const auto i = static_cast<std::size_t>(t);
        // In a strip 400 wide, labels of 120, 60, 110 and 70 add up to 360, so each gets 10 more:
        // 130, 70, 120 and 80. If they added up to 440, each would lose 10. Either way the shares
        // sum to the strip's width.
        const double share = fit ? width() / 4.0 : widths[i] + (width() - total) / 4.0;
        // The edges are rounded, not the widths, so each tab starts exactly where the last one
        // ended. At a width of 390 the share is 97.5 and the edges fall at 0, 98, 195, 293 and
        // 390, with no gap and no overlap.
        const int l = static_cast<int>(std::lround(left));
        const int r = static_cast<int>(std::lround(left + share));
        rects[i] = {l, 0, r - l, height()};
        left += share;
    }
    return rects;
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims everything painted after it, and goes with mouseReleaseEvent(), which ignores clicks
    // under the same condition.
    if (window_reads::changing(model_)) painter.setOpacity(0.45);
    painter.fillRect(rect(), Theme::paperShade());
    const QFont& titleFont = titleFace();
    const QFont& countFont = countFace();
    // Measured once here and used for both the rects and the text below.
    const std::array<double, 4> titles = titleWidths();
    const std::array<QRect, 4> rects = tabRects(titles);
    for (Tab tab : tabs) {
        const QRect r = rects[static_cast<std::size_t>(tab)];
        const bool chosen = model_.tab() == tab;
        if (chosen) painter.fillRect(r, Theme::ink());
        const QString title = tabTitle(tab);
        const std::optional<QString> count = tabCount(model_, tab);
        const double titleWide = titles[static_cast<std::size_t>(tab)];
        const double badge = count ? badgeWidth(*count) : 0;
        const double whole = titleWide + (count ? 6 + badge : 0);
        // Title and badge are centred as one block, but start no closer than 9 to the tab's left
        // edge. In a tab 100 wide, a block of 74 starts 13 in.
        double x = r.left() + std::max(9.0, (r.width() - whole) / 2);
        // The title sits 4 lower than centred, where the condensed face's capitals look centred.
        const QRectF titleRect(x, r.top() + 4, titleWide + 1, r.height() - 4);
        painter.setFont(titleFont);
        painter.setPen(chosen ? Theme::paper() : Theme::ink());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (count) {
            x += titleWide + 6;
            // QRect::center() works in whole numbers: in a tab 38 high it gives 18, so the badge
            // runs from 10.5 to 26.5.
            const QRectF badgeRect(x, r.center().y() - 8 + 0.5, badge, 16);
            painter.setPen(Qt::NoPen);
            // On the chosen tab the ground is ink, so badge and number swap their colours to stay
            // readable.
            painter.setBrush(chosen ? Theme::paper() : Theme::withAlpha(Theme::ink(), 0.7f));
            painter.drawRect(badgeRect);
            painter.setFont(countFont);
            painter.setPen(chosen ? Theme::ink() : Theme::paper());
            painter.drawText(badgeRect, Qt::AlignCenter, *count);
            painter.setBrush(Qt::NoBrush);
        }
    }
    // Painted after the tabs, so the line also runs along the foot of the chosen one.
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false,
                      Theme::withAlpha(Theme::ink(), 0.85f));
}

void TabStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || window_reads::changing(model_)) return;
    // Worked out once before the loop, so the tab change inside it cannot shift the rects still to
    // be tested.
    const std::array<QRect, 4> rects = tabRects(titleWidths());
    for (Tab tab : tabs)
        if (rects[static_cast<std::size_t>(tab)].contains(event->position().toPoint()))
            model_.setTab(tab);
}

}  // namespace pathwright::app::roadbook
