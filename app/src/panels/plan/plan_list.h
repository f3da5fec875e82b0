// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "look/keyed_rows.h"
#include "support/uuid.h"

class QVBoxLayout;

namespace pathwright::app {

class AddStopHint;
class AppModel;
class DayRow;
class FirstPlaces;
class StopEditor;
class StopRow;
class TripHead;

/// The PLAN tab's body: the trips (or the saved places) when no trip is open; else the open
/// trip's head, its days and, under the open day, its stops. It is built again once per turn
/// of the event loop after the plan or the places change, keeping its rows by id so that an
/// open rename field or a typed stop name lives through the rebuild.
class PlanList : public QWidget {
    Q_OBJECT
  public:
    PlanList(AppModel& model, QWidget* parent = nullptr);

    /// Builds now, rather than at the end of this turn.
    void rebuild();
    /// How many builds ran so far.
    std::int64_t builds() const { return builds_; }

    /// What is shown now, top to bottom, for tests.
    const std::vector<QWidget*>& shown() const { return shown_; }
    TripHead* head() const { return head_; }
    FirstPlaces* firstPlaces() const;
    AddStopHint* hint() const;
    StopEditor* editor() const { return editor_; }
    std::vector<DayRow*> dayRows() const;
    std::vector<StopRow*> stopRows() const;

  private:
    void schedule();
    /// The widget of a slot, made on first use and kept.
    QWidget* slotView(QPointer<QWidget>& kept, int slot, const char* name);
    void place(const std::vector<QWidget*>& widgets);
    /// Scrolls the panel so the widget shows whole, once it is laid out.
    void reveal(QWidget* widget);

    AppModel& model_;
    QVBoxLayout* column_;
    bool pending_ = false;
    std::int64_t builds_ = 0;
    std::vector<QWidget*> shown_;
    QPointer<QWidget> switchStrip_, placesList_, tripsList_, notice_, placeSearch_;
    TripHead* head_ = nullptr;
    FirstPlaces* first_ = nullptr;
    AddStopHint* hint_ = nullptr;
    StopEditor* editor_ = nullptr;
    look::KeyedRows<kit::Uuid, DayRow> days_;
    look::KeyedRows<kit::Uuid, StopRow> stops_;
};

}  // namespace pathwright::app
