// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_head.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/enlarge_button.h"
#include "panels/shared/gpx_save_block.h"
#include "state/app_model.h"
#include "state/distance_text.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "support/text.h"
#include "trip/trip_words.h"

namespace pathwright::app {
namespace trip_head_look {

using look::Face;
using look::Theme;

// Draws the head of an open trip with small widgets that paint their own text, and turns its
// buttons into requests to the planner and the history keeper. Data comes in through setTrip,
// which derives the figures and the dates line from the trip and its days, keeps them and hands
// them to those widgets. Renaming is a mode held in renaming_: starting, finishing and cancelling
// each set it and then call showRenaming, which swaps the title and RENAME for the field. A new
// name goes to the planner, and the title changes when setTrip is next called.
const QFont& nameFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 24, 0.6);
    return font;
}
// Built on the first call and then shared, so painting and measuring use the very same font and
// the heights worked out from it agree.
const QFont& figureFont() {
    static const QFont font = look::faceFont(Face::DinCondensed, 27);
    return font;
}
const QFont& unitFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 8.5, 1.3);
    return font;
}
const QFont& sublineFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 9, 1.2);
    return font;
}

// A line of text painted on one line, cut at its end when too long; never read as markup.
class HeadLine : public QWidget {
  public:
    HeadLine(const QFont& font, QWidget* parent) : QWidget(parent), font_(font) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
    }
    // The same text and colour again cost neither a layout nor a repaint. The accessible name
    // holds the whole text, even when the painted line is cut short.
    void setLine(const QString& text, QColor colour) {
        if (text == text_ && colour == colour_) return;
        text_ = text;
        colour_ = colour;
        setAccessibleName(text_);
        updateGeometry();
        update();
    }
    // The width is rounded up and given one spare pixel, so that a line laid out at its hint is
    // not elided through rounding.
    QSize sizeHint() const override {
        return {static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))) + 1,
                height()};
    }
    // A minimum width of 0 lets the layout squeeze the line; paintEvent then elides it instead of
    // a long name widening the panel.
    QSize minimumSizeHint() const override { return {0, height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font_);
        painter.setPen(colour_);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width()));
    }

  private:
    QFont font_;
    QString text_;
    QColor colour_;
};

// The three figures side by side, each taking a third of the row.
class HeadFigures : public QWidget {
  public:
    // Inside this class the name hides QWidget::height(), so height here is the constant and not a
    // call; setFixedHeight keeps the two equal.
    static constexpr int height = 44;
    explicit HeadFigures(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(height);
    }
    void setFigures(const TripHead::Figures& figures) {
        figures_ = figures;
        // The figures are only painted, so this sentence is what a screen reader gets, for example
        // "412 KM, 3 DAYS, 6:30 HOURS DRIVING".
        setAccessibleName(figures.distance + QStringLiteral(" KM, ") + figures.days +
                          QStringLiteral(" ") + figures.daysUnit + QStringLiteral(", ") +
                          figures.driving + QStringLiteral(" HOURS DRIVING"));
        update();
    }
    QSize sizeHint() const override { return {300, height}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // At a width of 300 a third is 100: the texts start at 0, 112 and 212, and the rules stand
        // at 100 and 200. The first figure has no rule, so it needs no 12 pixel gap.
        const double third = width() / 3.0;
        const QFontMetricsF valueMetrics(figureFont());
        const QFontMetricsF unitMetrics(unitFont());
        const std::pair<QString, QString> shown[] = {
            {figures_.distance, QStringLiteral("KM")},
            {figures_.days, figures_.daysUnit},
            {figures_.driving, QStringLiteral("HOURS DRIVING")}};
        for (int i = 0; i < 3; ++i) {
            const double left = i * third + (i == 0 ? 0 : 12);
            if (i > 0)
                look::Rule::paint(painter, QRectF(i * third, 2, 1, height - 4), true,
                                  Theme::rule());
            painter.setFont(figureFont());
            painter.setPen(Theme::ink());
            const double valueTop = 5;
            painter.drawText(QRectF(left, valueTop, third, valueMetrics.height()),
                             Qt::AlignLeft | Qt::AlignTop, shown[i].first);
            painter.setFont(unitFont());
            painter.setPen(Theme::inkSoft());
            // The unit sits one pixel under the value's line box, but is pulled up when it would
            // pass the bottom. With a value height of 33 and a unit height of 10, min(39, 34) puts
            // it at 34, ending exactly at 44.
            painter.drawText(QRectF(left,
                                    std::min<double>(valueTop + valueMetrics.height() + 1,
                                                     height - unitMetrics.height()),
                                    third - 12, unitMetrics.height()),
                             Qt::AlignLeft | Qt::AlignTop, shown[i].second);
        }
    }

  private:
    TripHead::Figures figures_;
};

}  // namespace trip_head_look

using look::Theme;
using trip_head_look::HeadFigures;
using trip_head_look::HeadLine;

TripHead::Figures TripHead::figures(const std::vector<kit::TripDay>& days) {
    // Summed from the days the list already holds: asking the trip would work them out again.
    double metres = 0;
    // Starts at zero and is emptied by the first day without a driving time, after which later
    // days cannot fill it again. Days of 3600 s, none and 1800 s therefore give "–", not a total
    // that is too short.
    std::optional<double> driving = 0.0;
    for (const auto& day : days) {
        metres += day.metres;
        if (!day.drivingSeconds)
            driving.reset();
        else if (driving)
            *driving += *day.drivingSeconds;
    }
    Figures shown;
    // The metres are summed before they are turned into kilometres, so rounding in the text
    // happens once: 120000 and 85000 give 205 km.
    shown.distance = days.empty() ? QStringLiteral("–") : app::roadbookKm(metres / 1000);
    shown.days = QString::number(days.size());
    shown.daysUnit = days.size() == 1 ? QStringLiteral("DAY") : QStringLiteral("DAYS");
    // The replacement turns a text such as "2 h 30" into "2:30", since the unit is already painted
    // under the figure.
    shown.driving = driving ? QString::fromStdString(kit::TripWords::hours(*driving))
                                  .replace(QStringLiteral(" h "), QStringLiteral(":"))
                            : QStringLiteral("–");
    return shown;
}

QString TripHead::subline(const kit::Trip& trip, const std::vector<kit::TripDay>& days,
                          const kit::PlanningMap* map,
                          const std::optional<kit::PlanningMap>& missing) {
    QStringList parts;
    if (const auto first = trip.date(1)) {
        const auto n = static_cast<std::int64_t>(days.size());
        // Days are numbered from 1, so the last day's number equals their count. Below two days
        // only the first date is written; from two on it is a range, and a last day without a date
        // falls back to the first. A trip without a first date gets no date part at all.
        auto last = n >= 2 ? trip.date(n) : first;
        if (!last) last = first;
        QString part = QString::fromStdString(kit::TripWords::day(*first));
        if (n >= 2)
            part += QStringLiteral(" – ") + QString::fromStdString(kit::TripWords::day(*last));
        parts << part;
    }
    // A missing map file is tested first, so its warning wins even when a map is passed as well.
    if (missing)
        parts << QString::fromStdString(missing->name) + QStringLiteral(" · MAP FILE NOT FOUND");
    else if (map)
        parts << QStringLiteral("ROUTED ON ") + QString::fromStdString(map->name);
    else
        parts << QStringLiteral("NO MAP: STRAIGHT LINES");
    return parts.join(QStringLiteral(" · ")).toUpper();
}

// Members are initialised in the order the header declares them, not the order written here.
// nameRow_ must stay declared ahead of the title, RENAME, the field and the enlarge button, which
// take it as their parent.
TripHead::TripHead(AppModel& model, const Uuid& trip, QWidget* parent)
    : QWidget(parent),
      model_(model),
      trip_(trip),
      nameRow_(new QWidget(this)),
      title_(new HeadLine(trip_head_look::nameFont(), nameRow_)),
      rename_(new look::PlainLabelButton(QStringLiteral("RENAME"), nameRow_)),
      field_(new QLineEdit(nameRow_)),
      enlarge_(new EnlargeButton(model, nameRow_)),
      figuresView_(new HeadFigures(this)),
      sublineView_(new HeadLine(trip_head_look::sublineFont(), this)),
      allTrips_(new look::PlainLabelButton(QStringLiteral("‹ ALL TRIPS"), this)),
      settings_(new look::PlainLabelButton(QStringLiteral("TRIP SETTINGS…"), this)),
      save_(new look::PlainLabelButton(QStringLiteral("SAVE AS GPX…"), this)) {
    setObjectName(QStringLiteral("tripHead"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 9, 14, 9);
    column->setSpacing(0);

    nameRow_->setObjectName(QStringLiteral("tripNameRow"));
    auto* nameRow = new QHBoxLayout(nameRow_);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(10);
    title_->setObjectName(QStringLiteral("tripName"));
    nameRow->addWidget(title_);
    nameRow->addWidget(rename_);
    field_->setObjectName(QStringLiteral("tripNameField"));
    field_->setPlaceholderText(QStringLiteral("Trip name"));
    field_->setFont(trip_head_look::nameFont());
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field_->installEventFilter(this);
    field_->hide();
    // While shown, the field's stretch of 100 against 1 gives it nearly all the spare width. While
    // it is hidden, the stretch after it takes that width and keeps the enlarge button at the
    // right edge.
    nameRow->addWidget(field_, 100);
    nameRow->addSpacing(6);
    nameRow->addStretch(1);
    nameRow->addWidget(enlarge_);
    column->addWidget(nameRow_);
    column->addSpacing(2);
    figuresView_->setObjectName(QStringLiteral("tripFigures"));
    column->addWidget(figuresView_);
    column->addSpacing(5);
    sublineView_->setObjectName(QStringLiteral("tripSubline"));
    column->addWidget(sublineView_);
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addWidget(allTrips_);
    buttons->addWidget(settings_);
    save_->setToolTip(QStringLiteral("Saves the trip's days as GPX routes, with their stops"));
    buttons->addWidget(save_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(new GPXSaveBlock(model_, GPXSavePlace::trip, false, this));
    column->addWidget(new GPXSavedNotice(model_, GPXSavePlace::trip, this));

    connect(rename_, &QAbstractButton::clicked, this, &TripHead::startRenaming);
    connect(field_, &QLineEdit::returnPressed, this, &TripHead::finishRenaming);
    // textEdited fires for typing but not for setText, which is why startRenaming sets name_
    // itself.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { name_ = text; });
    connect(allTrips_, &QAbstractButton::clicked, this, [this] { model_.planner().closeTrip(); });
    connect(settings_, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.showTripSettings = true; }); });
    connect(save_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().askToSaveGPX(GPXSavePlace::trip); });
}

// Neither renaming_ nor the field is touched here, so an update that arrives while the user types
// does not disturb the text. The static casts rely on the constructor having made these widgets
// with just those types.
void TripHead::setTrip(const kit::Trip& trip, const std::vector<kit::TripDay>& days) {
    tripName_ = QString::fromStdString(trip.name);
    static_cast<HeadLine*>(title_)->setLine(tripName_.toUpper(), Theme::ink());
    const Figures now = figures(days);
    // figures_ starts with empty strings, while figures() gives at least "0" for the days, so the
    // first call gets through to the view.
    if (now != figures_) {
        figures_ = now;
        static_cast<HeadFigures*>(figuresView_)->setFigures(figures_);
    }
    const auto missing = model_.planner().planMapMissing();
    subline_ = subline(trip, days, model_.planner().planMap(), missing);
    amber_ = missing.has_value();
    static_cast<HeadLine*>(sublineView_)
        ->setLine(subline_, amber_ ? Theme::amber() : Theme::inkSoft());
    save_->setVisible(!days.empty());
}

void TripHead::startRenaming() {
    // Taken from tripName_ and not from the title, which shows capitals: otherwise RENAME followed
    // by Return would save the name in capitals.
    name_ = tripName_;
    renaming_ = true;
    field_->setText(name_);
    showRenaming();
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
}

void TripHead::finishRenaming() {
    const std::string trimmed = kit::trimmedText(field_->text().toStdString());
    // The title is back before the planner is told, so whatever the change sets off finds renaming
    // over. A name of blanks alone ends renaming too, but leaves the trip as it was.
    renaming_ = false;
    showRenaming();
    if (trimmed.empty()) return;
    model_.planner().changeTrip([&](kit::Trip& t) { t.name = trimmed; });
}

void TripHead::cancelRenaming() {
    renaming_ = false;
    showRenaming();
}

void TripHead::showRenaming() {
    title_->setVisible(!renaming_);
    rename_->setVisible(!renaming_);
    field_->setVisible(renaming_);
}

bool TripHead::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true stops Esc here, so neither the field nor a widget above it acts on the
        // same key press.
        cancelRenaming();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TripHead::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false,
                      Theme::withAlpha(Theme::ink(), 0.3f));
}

}  // namespace pathwright::app
