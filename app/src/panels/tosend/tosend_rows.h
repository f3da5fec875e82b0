// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "look/roadbook_row.h"
#include "state/app_records.h"

class QLabel;

namespace pathwright::look {
class CheckSquare;
class StatusGlyph;
}  // namespace pathwright::look

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::tosend {

/// What every row of one refresh reads of the app state, read once for the whole list.
struct RowContext {
    bool watch = false;
    bool ready = false;
    std::vector<std::string> blocking;  ///< oldRoutesBlockingSend
    std::string mapPlace;

    static RowContext of(const AppModel& model);
};

/// The leading column of a row of the list to send: its tick, then a number or a symbol.
class TickColumn : public QWidget {
  public:
    TickColumn(QWidget* parent = nullptr);
    look::CheckSquare* tick() const { return tick_; }
    QLabel* number() const { return number_; }
    look::StatusGlyph* glyph() const { return glyph_; }
    void showNumber(int number, bool selected);
    void showSymbol(const QString& symbol);

  private:
    look::CheckSquare* tick_;
    QLabel* number_ = nullptr;
    look::StatusGlyph* glyph_ = nullptr;
};

/// A route on the list to send.
class StageRow : public look::RoadbookRow {
    Q_OBJECT
  public:
    StageRow(AppModel& model, const Uuid& id, QWidget* parent = nullptr);
    const Uuid& id() const { return id_; }
    TickColumn* column() const { return column_; }
    /// Shows the fields in place when they differ from those shown; an open rename field keeps
    /// its text.
    void present(Fields fields, bool include, int number);

    static Fields fieldsOf(AppModel& model, const Stage& stage, const RowContext& context);

  private:
    AppModel& model_;
    Uuid id_;
    TickColumn* column_;
};

/// A set of stops to send as saved places.
class StopSetRow : public look::RoadbookRow {
    Q_OBJECT
  public:
    StopSetRow(AppModel& model, const Uuid& id, QWidget* parent = nullptr);
    const Uuid& id() const { return id_; }
    TickColumn* column() const { return column_; }
    void present(Fields fields, bool include);

    static Fields fieldsOf(AppModel& model, const StopSet& set, const RowContext& context);

  private:
    AppModel& model_;
    Uuid id_;
    TickColumn* column_;
};

/// A map to send.
class MapStageRow : public look::RoadbookRow {
    Q_OBJECT
  public:
    MapStageRow(AppModel& model, const Uuid& id, QWidget* parent = nullptr);
    const Uuid& id() const { return id_; }
    TickColumn* column() const { return column_; }
    void present(Fields fields, bool include);

    static Fields fieldsOf(AppModel& model, const MapStage& stage, const RowContext& context);

  private:
    AppModel& model_;
    Uuid id_;
    TickColumn* column_;
};

/// Whether two fields show the same; the calls they hold always name the same record.
bool sameShown(const look::RoadbookRow::Fields& a, const look::RoadbookRow::Fields& b);

/// Flips the tick of the first record with the id in its list; none has it, nothing happens.
void toggleStage(AppModel& model, const Uuid& id);
void toggleStopSet(AppModel& model, const Uuid& id);
void toggleMapStage(AppModel& model, const Uuid& id);

}  // namespace pathwright::app::tosend
