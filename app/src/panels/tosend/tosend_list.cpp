// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/tosend_list.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/motion.h"
#include "look/theme.h"
#include "panels/roadbook/list_strips.h"
#include "panels/tosend/tosend_rows.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app::tosend {

using look::Theme;

namespace {

// The row that closes the list: add a file, or clear the list; a rule along its bottom.
class ClosingRow : public QWidget {
  public:
    // Both buttons act on the model directly and hold it by reference, so the model has to outlive
    // the row.
    ClosingRow(AppModel& model, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("closingRow"));
        setFixedHeight(34);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        add = new look::PlainLabelButton(QStringLiteral("ADD ANOTHER FILE"), this);
        clear = new look::PlainLabelButton(QStringLiteral("CLEAR LIST"), this);
        row->addWidget(add, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(clear, 0, Qt::AlignVCenter);
        connect(add, &QAbstractButton::clicked, this, [&model] { model.sendList().chooseFiles(); });
        connect(clear, &QAbstractButton::clicked, this,
                [&model] { model.sendList().clearOutbox(); });
    }
    look::PlainLabelButton* add;
    look::PlainLabelButton* clear;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The rule is the bottom pixel row of the widget, across its full width and outside the
        // layout's side margins.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
    }
};

}  // namespace

// The invitation and the closing row live as long as the list. Both go into the column here, and
// the first refresh() then keeps the one that suits the content.
ToSendList::ToSendList(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      column_(new QVBoxLayout(this)),
      invitation_(new roadbook::DropInvitation(model, this)),
      closing_(new ClosingRow(model, this)) {
    setObjectName(QStringLiteral("toSendList"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(invitation_);
    column_->addWidget(closing_);
    // Every change of a turn of the event loop comes as one; a row's own action can remove it.
    connect(&model_, &AppModel::changed, this, &ToSendList::refresh);
    refresh();
}

ToSendList::~ToSendList() = default;

std::optional<QString> ToSendList::mapHeading() const { return mapTitle_; }
std::optional<RouteHeading> ToSendList::routeHeading() const { return routeHeading_; }

// Fades a row in, with a start delayed by its place: position 0 starts at once and position 3
// after 135 ms. Rows made during the first refresh() appear without a fade, because built_ is
// still false then, and a duration of zero skips the fade as well.
void ToSendList::cascade(QWidget* row, int position) {
    const int duration = look::Motion::duration(320);
    if (!built_ || duration == 0) return;
    auto* fade = new QGraphicsOpacityEffect(row);
    // Set before the delay begins, so that a waiting row stays invisible instead of flashing up
    // and then fading in.
    fade->setOpacity(0);
    row->setGraphicsEffect(fade);
    // The row owns the animation, and the timer below uses the animation as its context. If the
    // row is deleted during the delay, the animation goes with it and the timer's call is dropped.
    auto* motion = new QVariantAnimation(row);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setDuration(duration);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(motion, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant& v) { fade->setOpacity(v.toDouble()); });
    // The effect draws the row through a pixmap: it goes once the row is fully in.
    connect(motion, &QVariantAnimation::finished, row, [row] { row->setGraphicsEffect(nullptr); });
    QTimer::singleShot(45 * position, motion,
                       [motion] { motion->start(QAbstractAnimation::DeleteWhenStopped); });
}

// Replaces a heading strip only when what it shows has changed, and leaves the pointer null when
// there is no heading. It only creates and deletes the strips; refresh() places them in the column
// afterwards, so this has to run before the order is worked out.
void ToSendList::placeStrips(bool maps, std::optional<RouteHeading> heading, bool showAll,
                             std::size_t mapCount) {
    std::optional<QString> mapTitle;
    if (maps)
        mapTitle = mapCount == 1 ? QStringLiteral("MAP TO SEND") : QStringLiteral("MAPS TO SEND");
    if (mapTitle != mapTitle_) {
        delete mapStrip_;
        mapStrip_ = nullptr;
        if (mapTitle)
            mapStrip_ = new roadbook::SubStrip(
                *mapTitle, QStringLiteral("unplug the GPS afterwards and tick one in myMaps"), {},
                this);
        mapTitle_ = mapTitle;
    }
    // showAll is compared as well, because the button can come or go while the heading stays the
    // same.
    if (heading != routeHeading_ || showAll != showAll_) {
        delete routeStrip_;
        routeStrip_ = nullptr;
        if (heading) {
            std::optional<roadbook::SubStrip::Action> action;
            if (showAll)
                action = roadbook::SubStrip::Action{QStringLiteral("SHOW ALL"),
                                                    [this] { model_.selectAll(RowList::stages); }};
            routeStrip_ = new roadbook::SubStrip(heading->title, heading->note, action, this);
            routeStrip_->setObjectName(QStringLiteral("routeHeading"));
        }
        routeHeading_ = heading;
        showAll_ = showAll;
    }
}

// Brings the whole list in line with the model: heading strips first, then the rows of each kind,
// then the order of the column. Rows are matched to entries by id, so present() has to set
// everything that can change in a row.
void ToSendList::refresh() {
    const auto& stages = model_.sendList().stages();
    const auto& sets = model_.sendList().stopSets();
    const auto& maps = model_.sendList().mapStages();
    const bool empty = stages.empty() && sets.empty() && maps.empty();
    // Taken once for the whole pass, so that all rows are described from the same context.
    const RowContext context = RowContext::of(model_);

    std::optional<RouteHeading> heading;
    if (!stages.empty()) {
        double km = 0;
        for (const auto& s : stages)
            if (s.include) km += s.lengthKm;
        heading = tosend::routeHeading(model_.sendList().routesToSend(),
                                       static_cast<std::int64_t>(stages.size()), km);
    }
    // SHOW ALL is offered from two stages on. The map count covers all maps in the list, ticked or
    // not.
    placeStrips(!maps.empty(), heading, stages.size() >= 2, maps.size());

    auto made = [this](QWidget* row, int position) { cascade(row, position); };
    look::keyed(
        mapRows_, maps, [this](const Uuid& id) { return new MapStageRow(model_, id, this); },
        [&](MapStageRow* row, const MapStage& m, int) {
            row->present(MapStageRow::fieldsOf(model_, m, context), m.include);
        },
        made);
    look::keyed(
        stageRows_, stages, [this](const Uuid& id) { return new StageRow(model_, id, this); },
        [&](StageRow* row, const Stage& s, int position) {
            // Positions count from 0, and stages are numbered from 1 for display. Maps and stop
            // sets get no number.
            row->present(StageRow::fieldsOf(model_, s, context), s.include, position + 1);
        },
        made);
    look::keyed(
        stopSetRows_, sets, [this](const Uuid& id) { return new StopSetRow(model_, id, this); },
        [&](StopSetRow* row, const StopSet& s, int) {
            row->present(StopSetRow::fieldsOf(model_, s, context), s.include);
        },
        made);

    // The order the column should hold; laid out again only when it changed.
    std::vector<QWidget*> order;
    // An empty list holds the invitation alone; otherwise the order is maps, stages, stop sets and
    // then the closing row, with a strip ahead of the maps and of the stages.
    if (empty) {
        order.push_back(invitation_);
    } else {
        if (mapStrip_) order.push_back(mapStrip_);
        order.insert(order.end(), mapRows_.rows().begin(), mapRows_.rows().end());
        if (routeStrip_) order.push_back(routeStrip_);
        order.insert(order.end(), stageRows_.rows().begin(), stageRows_.rows().end());
        order.insert(order.end(), stopSetRows_.rows().begin(), stopSetRows_.rows().end());
        order.push_back(closing_);
    }
    std::vector<QWidget*> now;
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget()) now.push_back(w);
    // Taking an item out of a layout and deleting it leaves its widget alive as a child of the
    // list. The rows therefore survive being laid out again, and a widget left out of the new
    // order must be hidden separately.
    if (now != order) {
        while (QLayoutItem* item = column_->takeAt(0)) delete item;
        for (QWidget* w : order) column_->addWidget(w);
    }
    look::setShown(invitation_, empty);
    look::setShown(closing_, !empty);
    // A child added to a parent that is already visible stays hidden until it is shown, so new
    // rows and strips need this.
    for (QWidget* w : order) look::setShown(w, true);
    // Set last, so that only rows made by later refreshes fade in.
    built_ = true;
}

}  // namespace pathwright::app::tosend
