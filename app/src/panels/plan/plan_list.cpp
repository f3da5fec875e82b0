// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_list.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "look/keyed_rows.h"
#include "panels/plan/add_stop_hint.h"
#include "panels/plan/day_row.h"
#include "panels/plan/first_places.h"
#include "panels/plan/stop_editor.h"
#include "panels/plan/stop_row.h"
#include "panels/plan/trip_head.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"

namespace pathwright::app {
namespace plan_list_parts {

// Keeps the plan tab's column in step with the model. Signals go through schedule, which folds
// them into one queued rebuild; that gathers the widgets wanted now, in order, reusing those it
// already has, and hands them to place, which changes the layout where it differs. Without an open
// trip these are the switch strip and the places or trips; with one, its head, its days and the
// open day's stops. shown_ records what the column holds, since some widgets stay alive while out
// of it.
enum Slot { switchStrip, placesList, tripsList, mapNotice, placeSearch };

// The default covers placeSearch, so that each path returns a factory.
const ViewSlots::Factory& factory(int slot) {
    const ViewSlots& views = ViewSlots::table();
    switch (slot) {
        case switchStrip:
            return views.planSwitchStrip;
        case placesList:
            return views.placesList;
        case tripsList:
            return views.tripsList;
        case mapNotice:
            return views.planMapNotice;
        default:
            return views.placeSearch;
    }
}

}  // namespace plan_list_parts

PlanList::PlanList(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("planList"));
    // The column takes the panel's height: the saved places fill it, anything else stands at
    // the top with the paper below.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // This stretch stays the last item for good: place inserts the widgets before it and finds it
    // again at count() - 1.
    column_->addStretch(1);
    connect(&model_, &AppModel::planChanged, this, &PlanList::schedule);
    connect(&model_, &AppModel::placesChanged, this, &PlanList::schedule);
    rebuild();
}

void PlanList::schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct rebuild in the meantime has already cleared the flag, and the queued one is
            // then not needed.
            if (pending_) rebuild();
        },
        Qt::QueuedConnection);
}

QWidget* PlanList::slotView(QPointer<QWidget>& kept, int slot, const char* name) {
    // The view is kept between rebuilds. If the factory gave nothing, or the view has been
    // destroyed, the next rebuild that wants it asks again.
    if (!kept) kept = ViewSlots::make(plan_list_parts::factory(slot), model_, this, name);
    return kept;
}

// first_ outlives its time in the column, so the pointer alone does not tell whether it is on
// view; shown_ does. The same goes for hint().
FirstPlaces* PlanList::firstPlaces() const {
    return std::find(shown_.begin(), shown_.end(), first_) != shown_.end() ? first_ : nullptr;
}

AddStopHint* PlanList::hint() const {
    return std::find(shown_.begin(), shown_.end(), hint_) != shown_.end() ? hint_ : nullptr;
}

std::vector<DayRow*> PlanList::dayRows() const { return days_.rows(); }

std::vector<StopRow*> PlanList::stopRows() const { return stops_.rows(); }

void PlanList::rebuild() {
    using namespace plan_list_parts;
    using look::retire;
    // Cleared at the start, so that a change signalled during the rebuild queues a new one instead
    // of being lost.
    pending_ = false;
    ++builds_;
    std::vector<QWidget*> widgets;
    auto add = [&](QWidget* widget) {
        // Slots may be empty, so null is dropped here and place can use each pointer unchecked.
        if (widget) widgets.push_back(widget);
    };
    StopEditor* editor = nullptr;

    const kit::Trip* trip = model_.planner().openTrip();
    if (!trip) {
        add(slotView(switchStrip_, switchStrip, "planSwitchStrip"));
        if (model_.drawnMap().state().planShowsPlaces) {
            add(slotView(placesList_, placesList, "placesList"));
        } else {
            add(slotView(tripsList_, tripsList, "tripsList"));
            add(slotView(notice_, mapNotice, "planMapNotice"));
        }
        retire(head_);
        head_ = nullptr;
    } else {
        // The memo's own list, asked once: a copy would copy every day's line.
        const auto held = trip->sharedDays();
        // A reference into the shared list, so `held` must live as long as it does.
        const std::vector<kit::TripDay>& tripDays = *held;
        // A head belongs to one trip. Another trip gets a new head, while the same trip keeps its
        // widget and has it refreshed.
        if (head_ && head_->tripID() != trip->id) {
            retire(head_);
            head_ = nullptr;
        }
        if (!head_) head_ = new TripHead(model_, trip->id, this);
        head_->setTrip(*trip, tripDays);
        add(head_);
        add(slotView(notice_, mapNotice, "planMapNotice"));
        const bool searchable = model_.drawnMap().state().garminMap.has_value();
        if (searchable) add(slotView(placeSearch_, placeSearch, "placeSearch"));
        if (tripDays.empty()) {
            if (!first_) first_ = new FirstPlaces(model_, this);
            first_->setTrip(*trip);
            add(first_);
        }
        const auto count = static_cast<std::int64_t>(tripDays.size());
        // Holds the chosen day within the trip: with 3 days, 5 becomes 3 and 0 becomes 1. An empty
        // trip is handled apart, as clamp needs its lower bound not to exceed the upper.
        const std::int64_t open =
            count == 0 ? 0 : std::clamp<std::int64_t>(model_.planner().state().planDay, 1, count);
        const auto& planStop = model_.planner().state().planStop;
        for (const kit::TripDay& day : tripDays) {
            if (day.visits.empty()) continue;
            const bool selected = day.number == open;
            // Rows are keyed by the day's id and not by position, so a row can follow its day when
            // the order changes.
            DayRow* row = days_.take(day.id(), [this] { return new DayRow(model_, this); }).row;
            row->setDay(*trip, day, selected);
            add(row);
            // The stops, the editor and the hint below belong to the open day alone.
            if (!selected) continue;
            for (std::size_t i = 0; i < day.visits.size(); ++i) {
                const auto& visit = day.visits[i];
                StopRow* stopRow =
                    stops_.take(visit.stop.id, [this] { return new StopRow(model_, this); }).row;
                const bool chosen = planStop == visit.stop.id;
                stopRow->setVisit(day, i, chosen);
                add(stopRow);
                if (!chosen) continue;
                // Another stop's editor starts afresh from its own stop's name.
                if (editor_ && editor_->stopID() == visit.stop.id) {
                    editor = editor_;
                    // Taken out of editor_ so that the retire after the loop does not hit the
                    // editor still in use.
                    editor_ = nullptr;
                } else {
                    editor = new StopEditor(model_, visit, this);
                }
                editor->setVisit(*trip, day, i);
                add(editor);
            }
            if (!hint_) hint_ = new AddStopHint(this);
            hint_->setHint(open == count, searchable);
            add(hint_);
        }
    }
    // Reached without an open trip as well, when no row has been taken in this round.
    days_.keepTaken();
    stops_.keepTaken();
    retire(editor_);
    const bool opened = editor && editor != editor_;
    editor_ = editor;
    place(widgets);
    if (opened) reveal(editor);
}

void PlanList::reveal(QWidget* widget) {
    // Once the column has laid the new widget out, the panel's scrolling brings it into view.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(widget)] {
            // By the time this runs the editor may have been destroyed or replaced; a target that
            // is no longer the current editor is left alone.
            if (!target || target != editor_) return;
            QScrollArea* scroll = nullptr;
            for (QWidget* w = parentWidget(); w && !scroll; w = w->parentWidget())
                scroll = qobject_cast<QScrollArea*>(w);
            if (!scroll) return;
            // Delivers the waiting layout requests now. Otherwise the scroll area would measure
            // the editor at its old place, or before it has one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            scroll->ensureWidgetVisible(target, 0, 8);
        },
        Qt::QueuedConnection);
}

void PlanList::place(const std::vector<QWidget*>& widgets) {
    const std::set<QWidget*> wanted(widgets.begin(), widgets.end());
    // shown_ still lists last time's widgets, including those just retired, so retiring must leave
    // them alive until this loop is done.
    for (QWidget* widget : shown_)
        if (!wanted.count(widget) && widget) {
            column_->removeWidget(widget);
            widget->hide();
        }
    bool fills = false;
    for (int i = 0; i < static_cast<int>(widgets.size()); ++i) {
        QWidget* widget = widgets[static_cast<std::size_t>(i)];
        // After step i the first i + 1 items are right. From A B C to A C B, C moves from 2 to 1,
        // and B is then already in place. Widgets that have not moved are not taken out and put
        // back.
        if (column_->indexOf(widget) != i) {
            column_->removeWidget(widget);
            column_->insertWidget(i, widget);
        }
        const bool filler = widget == placesList_;
        fills |= filler;
        // Set at each position, because a widget inserted anew starts without a stretch.
        column_->setStretch(i, filler ? 1 : 0);
        if (widget->isHidden()) widget->show();
    }
    // The stretch after the last widget takes the height nothing fills.
    column_->setStretch(column_->count() - 1, fills ? 0 : 1);
    // Replaced last, as the first loop needs the old list to find what has to go.
    shown_ = widgets;
}

}  // namespace pathwright::app
