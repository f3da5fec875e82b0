// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_row.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "look/controls.h"
#include "look/light_palette.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/plan_label.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Paints one trip of the list as a name, a note and a distance, and handles the pointer over it.
// The texts arrive ready made as Facts, and painting reads only those and the hover state.
// Hovering brings up DELETE, which narrows labelRect; both painting and click testing use that
// rectangle, so what is drawn and what can be clicked stay in step. A click opens the trip through
// the planner, while DELETE first asks in an alert whose answer goes to the model and not to the
// row.
constexpr int tripRowHeight = 52;
constexpr int tripFigureWidth = 66;
constexpr int tripTextSide = 14;
constexpr int tripDeleteTrailing = 10;

// Every row draws with these; made once for the list.
const QFont& tripNameFont() {
    static const QFont font = look::faceFont(Face::DemiBold, 13.5);
    return font;
}
const QFont& tripNoteFont() {
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}
const QFont& tripFigureFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 25);
    return font;
}
const QFont& tripUnitFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 8, 1);
    return font;
}

}  // namespace

// The stop count matters only when there are no days: zero reads "no places yet" and any other
// count "1 place". The driving time and the date are each left out when unknown, and the separator
// falls only between parts that exist.
QString TripRow::note(const std::vector<kit::TripDay>& days, std::size_t stops,
                      std::optional<kit::SystemTime> firstDay) {
    QStringList parts;
    const std::size_t n = days.size();
    if (n == 1)
        parts << QStringLiteral("1 day");
    else if (n >= 2)
        parts << QString::number(n) + QStringLiteral(" days");
    else
        parts << (stops == 0 ? QStringLiteral("no places yet") : QStringLiteral("1 place"));
    if (n >= 1) {
        // One day without a driving time drops the whole driving part, because a sum of the others
        // would read as the trip's total. Days of 3600 s and 5400 s give 9000 s.
        std::optional<double> seconds = 0.0;
        for (const auto& day : days) {
            if (!day.drivingSeconds) {
                seconds.reset();
                break;
            }
            *seconds += *day.drivingSeconds;
        }
        if (seconds)
            parts << QString::fromStdString(kit::TripWords::hours(*seconds)) +
                         QStringLiteral(" driving");
    }
    if (firstDay)
        parts << QStringLiteral("from ") + QString::fromStdString(kit::TripWords::day(*firstDay));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString TripRow::figure(const std::vector<kit::TripDay>& days) {
    if (days.empty()) return QStringLiteral("\u2013");
    double metres = 0;
    for (const auto& day : days) metres += day.metres;
    return app::roadbookKm(metres / 1000);
}

TripRow::Facts TripRow::facts(const kit::Trip& trip, const std::vector<kit::TripDay>& days) {
    return {QString::fromStdString(trip.name), note(days, trip.stops.size(), trip.date(1)),
            figure(days)};
}

TripRow::TripRow(AppModel& model, const Uuid& trip, Facts facts, QWidget* parent)
    : QWidget(parent), model_(model), trip_(trip), facts_(std::move(facts)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip({});
}

// Equal facts cause no repaint, so the list can hand them over on each build at little cost.
void TripRow::setFacts(Facts facts) {
    if (facts == facts_) return;
    facts_ = std::move(facts);
    update();
}

QSize TripRow::sizeHint() const { return {280, tripRowHeight}; }
QSize TripRow::minimumSizeHint() const {
    return {tripFigureWidth + 2 * tripTextSide, tripRowHeight};
}

// While DELETE shows, the label ends at the button's left edge, so the strip to the right of the
// button does not open the trip either.
QRect TripRow::labelRect() const {
    if (!delete_ || !delete_->isVisible()) return rect();
    return QRect(0, 0, delete_->geometry().left(), height());
}

void TripRow::placeDelete() {
    if (!delete_) return;
    const QSize size = delete_->sizeHint();
    delete_->setGeometry(width() - tripDeleteTrailing - size.width(),
                         (height() - size.height()) / 2, size.width(), size.height());
}

void TripRow::resizeEvent(QResizeEvent*) { placeDelete(); }

void TripRow::setHovering(bool on) {
    if (hovering_ == on) return;
    hovering_ = on;
    // Made on the first hover: a long list would otherwise hold a button per row it never shows.
    if (on && !delete_) {
        delete_ = new look::PlainLabelButton(QStringLiteral("DELETE"), this);
        delete_->setObjectName(QStringLiteral("deleteTrip"));
        delete_->hide();
        connect(delete_, &QAbstractButton::clicked, this, &TripRow::confirmDelete);
    }
    // Placed before it is shown, so the button does not appear at its default position first.
    // Later changes of width reach it through resizeEvent.
    placeDelete();
    if (delete_) delete_->setVisible(on);
    update();
}

void TripRow::enterEvent(QEnterEvent*) { setHovering(true); }
void TripRow::leaveEvent(QEvent*) { setHovering(false); }

void TripRow::mousePressEvent(QMouseEvent* event) {
    // A press outside the label, or with another button, clears the flag, so the release after it
    // cannot count as a click.
    pressed_ = event->button() == Qt::LeftButton && labelRect().contains(event->pos());
}

void TripRow::mouseReleaseEvent(QMouseEvent* event) {
    // Both ends of the click must lie in the label: a press that is dragged off the row and let go
    // there opens nothing.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && labelRect().contains(event->pos());
    pressed_ = false;
    // The row may go with the list's next build: the model is asked after this handler.
    if (click) model_.planner().open(trip_);
}

void TripRow::confirmDelete() {
    // alert_ is a QPointer and the alert deletes itself on closing, so this turns empty by itself
    // and DELETE can ask again.
    if (alert_) return;
    // The window is the parent, not the row, so the alert stays up if the list drops this row
    // meanwhile.
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("deleteTripAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    look::useLightPalette(alert);
    alert->setText(QStringLiteral("Delete the trip ") + facts_.name + QStringLiteral("?"));
    alert->setInformativeText(QStringLiteral(
        "Its places and days go. Routes already on the list to send or on the GPS stay."));
    PlanLabel::plainAlert(*alert);
    QPushButton* remove =
        alert->addButton(QStringLiteral("Delete the Trip"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteTheTrip"));
    QPushButton* cancel = alert->addButton(QMessageBox::Cancel);
    // Return and Esc both land on Cancel, so deleting takes a deliberate choice of the other
    // button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // The row goes when the trip does; the answer goes to the model, which stays.
    connect(alert, &QMessageBox::buttonClicked, &model_,
            [model = &model_, remove, id = trip_](QAbstractButton* clicked) {
                if (clicked == remove) model->planner().deleteTrip(id);
            });
    alert_ = alert;
    alert->open();
}

void TripRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovering_) painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.05f));
    const QRect label = labelRect();
    // QRect::right() is one less than the true edge, hence the + 1. In a row 280 wide without
    // DELETE the figure starts at 214, its rule stands at 213, and the text runs from 14 for 185
    // pixels, leaving 14 before the rule.
    const int figureLeft = label.right() + 1 - tripFigureWidth;
    const QRect text(tripTextSide, 0, std::max(0, figureLeft - 1 - 2 * tripTextSide), height());
    const QFontMetrics nameMetrics(tripNameFont());
    const QFontMetrics noteMetrics(tripNoteFont());
    // Name, a gap of 3 and note are centred as one block: heights of 18 and 15 make 36, so the
    // name starts at 8 of the 52.
    const int block = nameMetrics.height() + 3 + noteMetrics.height();
    const int top = (height() - block) / 2;
    painter.setPen(Theme::ink());
    painter.setFont(tripNameFont());
    painter.drawText(QRect(text.left(), top, text.width(), nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(facts_.name, Qt::ElideRight, text.width()));
    painter.setPen(Theme::inkSoft());
    painter.setFont(tripNoteFont());
    painter.drawText(
        QRect(text.left(), top + nameMetrics.height() + 3, text.width(), noteMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        noteMetrics.elidedText(facts_.note, Qt::ElideRight, text.width()));
    look::Rule::paint(painter, QRectF(figureLeft - 1, 0, 1, height()), true, Theme::rule());
    const QFontMetrics figureMetrics(tripFigureFont());
    const QFontMetrics unitMetrics(tripUnitFont());
    // The 5 counts as empty space above the digits, which sets them a little below the middle.
    // Heights of 30 and 10 make a block of 45, so the digits start at 3 + 5 = 8 and the unit ends
    // at 48.
    const int figureBlock = 5 + figureMetrics.height() + unitMetrics.height();
    const int figureTop = (height() - figureBlock) / 2 + 5;
    painter.setPen(Theme::ink());
    painter.setFont(tripFigureFont());
    painter.drawText(QRect(figureLeft, figureTop, tripFigureWidth, figureMetrics.height()),
                     Qt::AlignCenter, facts_.km);
    painter.setPen(Theme::inkSoft());
    painter.setFont(tripUnitFont());
    painter.drawText(QRect(figureLeft, figureTop + figureMetrics.height(), tripFigureWidth,
                           unitMetrics.height()),
                     Qt::AlignCenter, QStringLiteral("KM"));
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app
