// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/stop_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/paper.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {
namespace stop_row_look {

using look::Face;

// Paints one visit of a day as a flat button and lets a click select or deselect its stop. The
// static mark, what and time turn a visit and its position into texts; setVisit stores them, and
// paintEvent just lays out the stored strings, so painting never reads the trip. setVisit compares
// what it is given with what it last showed, which makes it cheap to call for every row after any
// change. The selection itself lives in the planner's state, and selected_ is a copy for painting.
constexpr int leftMargin = 18;
constexpr int rightMargin = 12;
constexpr int timeColumn = 46;
constexpr int markColumn = 18;
constexpr int chevronColumn = 22;
constexpr int gap = 8;

// A static inside the function is made at the first call, not at program start, because a QFont
// needs the application object to exist. The fonts below do the same.
const QFont& timeFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 16);
    return font;
}
const QFont& nameFont() {
    static const QFont font = look::faceFont(Face::DemiBold, 12.5);
    return font;
}
const QFont& whatFont() {
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}
QFont markFont(bool through) { return look::symbolFont(through ? 8 : 9, QFont::Normal); }

// An empty day has no last visit. In a day with one visit, position 0 is both first and last.
bool lastOf(const kit::TripDay& day, std::size_t position) {
    return !day.visits.empty() && position + 1 == day.visits.size();
}

}  // namespace stop_row_look

using look::Theme;

StopRow::StopRow(AppModel& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Asks the planner's state at the moment of the click rather than selected_, which is as
        // old as the last setVisit.
        const bool was = model_.planner().state().planStop == stop_;
        // Copied before the edit, so the change does not depend on the row's own stop_ while the
        // state is being edited.
        const Uuid id = stop_;
        model_.planner().edit([&](PlanState& s) {
            if (was)
                s.planStop.reset();
            else
                s.planStop = id;
        });
    });
}

QString StopRow::mark(const kit::TripDay& day, std::size_t position) {
    // Tested first, so a through stop keeps its hollow mark even at an end of the day.
    if (position < day.visits.size() && day.visits[position].stop.through)
        return QStringLiteral("○");
    if (position == 0 || stop_row_look::lastOf(day, position)) return QStringLiteral("■");
    return QStringLiteral("●");
}

// The order of the tests decides: the first visit reads "leave" even when it is also the last, and
// the last reads "night" or "arrive" even if it is a through stop or has a stay.
QString StopRow::what(const kit::TripDay& day, std::size_t position) {
    if (position >= day.visits.size()) return {};
    const kit::TripStop& stop = day.visits[position].stop;
    if (position == 0) return QStringLiteral("leave");
    if (stop_row_look::lastOf(day, position))
        return stop.night ? QStringLiteral("night") : QStringLiteral("arrive");
    if (stop.through) return QStringLiteral("passes through");
    if (stop.stayMinutes < 1) return QStringLiteral("stop");
    return QStringLiteral("stay ") + QString::fromStdString(kit::TripWords::stay(stop.stayMinutes));
}

QString StopRow::time(const kit::TripDay& day, std::size_t position) {
    if (position >= day.visits.size()) return QStringLiteral("–");
    const auto& visit = day.visits[position];
    // The first visit shows when it is left, not when it was reached. Either time may be missing,
    // which gives the dash.
    const auto minutes = position == 0 ? visit.leave : visit.arrive;
    if (!minutes) return QStringLiteral("–");
    return QString::fromStdString(kit::TripWords::clock(*minutes));
}

// A position outside the day leaves the row as it was.
void StopRow::setVisit(const kit::TripDay& day, std::size_t position, bool selected) {
    if (position >= day.visits.size()) return;
    Shown now{day.visits[position], position, stop_row_look::lastOf(day, position), selected};
    // Before the first call shown_ is empty and equals nothing, so the texts are always worked out
    // once.
    if (shown_ == now) return;
    // Has to be read before shown_ is overwritten. A change of selection alone keeps the texts.
    // The last flag counts because it can change while the visit does not: when a day of three
    // visits gets a fourth, the visit at position 2 turns from ■ to another mark.
    const bool sameTexts = shown_ && shown_->visit == now.visit &&
                           shown_->position == now.position && shown_->last == now.last;
    shown_ = now;
    stop_ = now.visit.stop.id;
    selected_ = selected;
    through_ = now.visit.stop.through;
    if (!sameTexts) {
        time_ = time(day, position);
        mark_ = mark(day, position);
        name_ = QString::fromStdString(now.visit.stop.name);
        what_ = what(day, position);
    }
    setAccessibleName(time_ + QStringLiteral(" ") + mark_ + QStringLiteral(" ") + name_ +
                      QStringLiteral(", ") + what_);
    update();
}

QSize StopRow::sizeHint() const { return {320, height}; }

// Places the time and mark from the left and the chevron and what-text from the right; the name
// gets the rest. The name starts at 18 + 46 + 18 = 82. In a row 320 wide, chevronLeft is 320 - 12
// - 22 = 286; a what-text 60 wide then starts at 226, leaving the name 226 - 8 - 82 = 136.
void StopRow::paintEvent(QPaintEvent*) {
    using namespace stop_row_look;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), selected_ ? 0.2f : 0.12f));

    double x = leftMargin;
    painter.setFont(timeFont());
    painter.setPen(Theme::ink());
    // Starting the box 3 pixels down and shortening it by as much moves the centred text 1.5
    // pixels lower.
    painter.drawText(QRectF(x, 3, timeColumn, height - 3), Qt::AlignLeft | Qt::AlignVCenter, time_);
    x += timeColumn;
    painter.setFont(markFont(through_));
    painter.setPen(Theme::signal());
    painter.drawText(QRectF(x, 0, markColumn, height), Qt::AlignLeft | Qt::AlignVCenter, mark_);
    x += markColumn;

    const double chevronLeft = width() - rightMargin - chevronColumn;
    const QFontMetricsF whatMetrics(whatFont());
    // Rounded up so that the box is never a fraction narrower than its text.
    const double whatWidth = std::ceil(whatMetrics.horizontalAdvance(what_));
    const double whatLeft = chevronLeft - whatWidth;
    // In a very narrow row the difference goes below zero; the name then gets no width instead of
    // a negative one.
    const double nameWidth = std::max(0.0, whatLeft - gap - x);
    painter.setFont(nameFont());
    painter.setPen(Theme::ink());
    painter.drawText(QRectF(x, 0, nameWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont()).elidedText(name_, Qt::ElideRight, nameWidth));
    painter.setFont(whatFont());
    painter.setPen(Theme::inkSoft());
    painter.drawText(QRectF(whatLeft, 0, whatWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                     what_);
    look::paintSymbol(
        painter,
        QString::fromLatin1(selected_ ? look::symbol::chevronUp : look::symbol::chevronDown),
        QRectF(width() - rightMargin - 8, (height - 8) / 2.0, 8, 8), Theme::inkFaint());
    look::Rule::paint(painter, QRectF(0, height - 1, width(), 1), false,
                      Theme::withAlpha(Theme::ink(), 0.08f));
}

}  // namespace pathwright::app
