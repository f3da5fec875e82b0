// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/day_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <cmath>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/planner/plan_texts.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {
namespace day_row_look {

using look::Face;
using look::Theme;

// Draws one trip day in a fixed-height row of three columns: the number, the title over the note,
// the distance over its unit. setDay turns the day into finished strings and asks for a repaint;
// paintEvent works from those strings, the number and the selected flag, with no look back at the
// trip. A click sends the row's current number to the planner and leaves the row's own selection
// alone, which changes when setDay is next called.
constexpr int numberColumn = 58;
constexpr int distanceColumn = 66;
constexpr int middleMargin = 10;

// Built on the first call rather than at program start, because a QFont needs the application
// object to exist; later repaints reuse it. The other font functions here work the same way.
const QFont& numberFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 27);
    return font;
}
const QFont& titleFont() {
    static const QFont font = look::faceFont(Face::DemiBold, 13.5);
    return font;
}
const QFont& noteFont() {
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}
const QFont& distanceFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 25);
    return font;
}
const QFont& unitFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 7.5, 1);
    return font;
}

}  // namespace day_row_look

using look::Theme;

// The click handler reads number_ when the click comes, so a row that has since been given another
// day selects the day it shows now.
DayRow::DayRow(AppModel& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    connect(this, &QAbstractButton::clicked, this, [this] { model_.planner().selectDay(number_); });
}

QString DayRow::numberText(std::int64_t number) {
    // The cast matches the argument to %lld, as std::int64_t is plain long on some platforms. 7
    // gives "07".
    return QString::asprintf("%02lld", static_cast<long long>(number));
}

QString DayRow::note(const kit::Trip& trip, const kit::TripDay& day) {
    QStringList parts;
    if (const auto date = trip.date(day.number))
        parts << QString::fromStdString(kit::TripWords::day(*date));
    // The emptiness test must come first, since front() and back() need an element. Both times
    // have to be known: a day with a start but no arrival gets no time range at all.
    if (!day.visits.empty() && day.visits.front().leave && day.visits.back().arrive)
        parts << QString::fromStdString(kit::TripWords::clock(*day.visits.front().leave)) +
                     QStringLiteral("–") +
                     QString::fromStdString(kit::TripWords::clock(*day.visits.back().arrive));
    // Three cases: a known driving time is shown; a complete day without one says why it is
    // missing; a day still incomplete says the work is going on.
    if (const auto driving = shownDrivingSeconds(day))
        parts << QString::fromStdString(kit::TripWords::hours(*driving)) +
                     QStringLiteral(" driving");
    else if (day.complete)
        parts << QStringLiteral("no driving time: not along roads");
    else
        parts << QStringLiteral("working out the roads…");
    return parts.join(QStringLiteral(" · "));
}

void DayRow::setDay(const kit::Trip& trip, const kit::TripDay& day, bool selected) {
    Shown now{day, trip.firstDay, selected};
    // The line is what the map draws; the row never shows it, and it is long.
    now.day.line.clear();
    // An empty shown_ never equals a value, so the first call always goes on to fill the texts.
    if (shown_ == now) return;
    // Has to be worked out before shown_ is overwritten below. When just the selection differs,
    // the strings stay and the row is only repainted.
    const bool sameTexts = shown_ && shown_->day == now.day && shown_->firstDay == now.firstDay;
    shown_ = std::move(now);
    number_ = day.number;
    selected_ = selected;
    if (!sameTexts) {
        title_ = day.visits.empty() ? QString() : QString::fromStdString(day.title());
        note_ = note(trip, day);
        distance_ = app::roadbookKm(day.metres / 1000);
        unit_ = day.alongRoads ? QStringLiteral("KM") : QStringLiteral("KM, STRAIGHT");
    }
    setAccessibleName(numberText(number_) + QStringLiteral(" ") + title_ + QStringLiteral(", ") +
                      note_);
    update();
}

QSize DayRow::sizeHint() const { return {320, height}; }

void DayRow::paintEvent(QPaintEvent*) {
    using namespace day_row_look;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(rect());
    if (selected_) painter.fillRect(all, Theme::withAlpha(Theme::signal(), 0.24f));
    const QColor figure = selected_ ? Theme::signal() : Theme::ink();

    painter.setFont(numberFont());
    painter.setPen(figure);
    // The rectangle starts 5 down, which puts the number's centre at 28.5 instead of the row's
    // middle at 26.
    painter.drawText(QRectF(0, 5, numberColumn, height - 5), Qt::AlignCenter, numberText(number_));
    look::Rule::paint(painter, QRectF(numberColumn, 0, 1, height), true, Theme::rule());

    const double right = width() - distanceColumn;
    look::Rule::paint(painter, QRectF(right - 1, 0, 1, height), true, Theme::rule());
    const double left = numberColumn + 1 + middleMargin;
    // At a width of 320, right is 254 and left is 69, so the texts get 254 - 1 - 10 - 69 = 174.
    // Below a width of 146 the result would be negative, hence the floor at 0.
    const double textWidth = std::max(0.0, right - 1 - middleMargin - left);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF noteMetrics(noteFont());
    const double block = titleMetrics.height() + 3 + noteMetrics.height();
    // Title, gap and note are centred as one block: with heights of 18 and 15 the block is 36 and
    // starts at 8.
    const double top = (height - block) / 2;
    painter.setFont(titleFont());
    painter.setPen(Theme::ink());
    painter.drawText(QRectF(left, top, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideMiddle, textWidth));
    painter.setFont(noteFont());
    painter.setPen(Theme::inkSoft());
    painter.drawText(QRectF(left, top + titleMetrics.height() + 3, textWidth, noteMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     noteMetrics.elidedText(note_, Qt::ElideRight, textWidth));

    const QFontMetricsF distanceMetrics(distanceFont());
    const QFontMetricsF unitMetrics(unitFont());
    const double column = 5 + distanceMetrics.height() + unitMetrics.height();
    // The 5 counts in the column's height and is then skipped, so distance and unit together
    // centre on 28.5, level with the day number.
    const double figureTop = (height - column) / 2 + 5;
    painter.setFont(distanceFont());
    painter.setPen(figure);
    painter.drawText(QRectF(right, figureTop, distanceColumn, distanceMetrics.height()),
                     Qt::AlignCenter, distance_);
    painter.setFont(unitFont());
    painter.setPen(Theme::inkSoft());
    painter.drawText(
        QRectF(right, figureTop + distanceMetrics.height(), distanceColumn, unitMetrics.height()),
        Qt::AlignCenter, unit_);

    // Painted after the ground and the texts so that the bar lies at full strength over the
    // translucent wash.
    if (selected_) painter.fillRect(QRectF(0, 0, 3, height), Theme::signal());
    look::Rule::paint(painter, QRectF(0, height - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app
