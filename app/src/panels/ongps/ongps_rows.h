// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "look/roadbook_row.h"
#include "panels/ongps/ongps_texts.h"
#include "state/app_records.h"

namespace pathwright::look {
class CheckSquare;
class StatusGlyph;
}  // namespace pathwright::look

namespace pathwright::app {

namespace ongps {
/// A text of ours as the widgets take it.
inline QString qtText(const std::string& text) { return QString::fromStdString(text); }
inline std::optional<QString> qtText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}
}  // namespace ongps

class AppModel;
class UnitItems;

// The rows of the ON THE GPS tab. Each is kept by its record's id, so a newer read of the same
// record is put in place, so an open rename field and the row's hover survive a re-read.
// present() shows a newer read of the record, or another record when the list reuses the row.
// Their callbacks find the record by id when they run, so a row never acts on a stale copy.

/// Whether two fields look the same: what the row paints and which gestures it offers.
bool sameLook(const look::RoadbookRow::Fields& a, const look::RoadbookRow::Fields& b);

/// A route in the unit's Route Planner, with the route check's verdict and its FIX.
class PlannerRow : public look::RoadbookRow {
  public:
    PlannerRow(AppModel& model, const PlannerRoute& planner, QWidget* parent = nullptr);
    void present(const PlannerRoute& planner);
    static Fields fieldsFor(AppModel& model, const PlannerRoute& planner);

  private:
    AppModel& model_;
    std::string id_;
};

/// A trip gone from Route Planner whose route the app still has.
class DeletedTripRow : public look::RoadbookRow {
  public:
    DeletedTripRow(AppModel& model, const std::string& base, QWidget* parent = nullptr);
    /// Shows another trip, or the same again, with its planned line's length when known.
    void present(const std::string& base, std::optional<double> km);
    /// The planned line's length, once it is read off the main thread; none without a line.
    void showLength(std::optional<double> km);
    static Fields fieldsFor(AppModel& model, const std::string& base, std::optional<double> km);
    /// The length of the planned line remembered for the base name; none without one.
    static std::optional<double> plannedKm(const std::string& base);

  private:
    AppModel& model_;
    std::string base_;
    std::optional<double> km_;
};

/// A trip log the unit recorded.
class TripLogRow : public look::RoadbookRow {
  public:
    TripLogRow(AppModel& model, const TripLog& log, QWidget* parent = nullptr);
    void present(const TripLog& log);
    static Fields fieldsFor(AppModel& model, const TripLog& log);

  private:
    AppModel& model_;
    std::string id_;
};

/// A route, track or set of places in the unit's GPX files (a course on a watch).
class DeviceItemRow : public look::RoadbookRow {
  public:
    /// `index` answers which tracks follow a route; one is built per list, not per row.
    DeviceItemRow(AppModel& model, const DeviceItem& item, const UnitItems& index,
                  QWidget* parent = nullptr);
    void present(const DeviceItem& item, const UnitItems& index);
    static Fields fieldsFor(AppModel& model, const DeviceItem& item, const UnitItems& index);
    static ongps::ItemFacts facts(const AppModel& model, const DeviceItem& item,
                                  const UnitItems& index);

    look::CheckSquare* tick() const { return tick_; }
    look::StatusGlyph* glyph() const { return glyph_; }

  private:
    AppModel& model_;
    look::CheckSquare* tick_;
    look::StatusGlyph* glyph_;
    std::string id_;
};

/// A map file on the unit.
class MapRow : public look::RoadbookRow {
  public:
    MapRow(AppModel& model, const DeviceFile& file, QWidget* parent = nullptr);
    void present(const DeviceFile& file);
    static Fields fieldsFor(AppModel& model, const DeviceFile& file);

  private:
    AppModel& model_;
    DeviceFile file_;
};

/// The key a map row is kept by: a file's id is unique only on its storage.
std::string mapKey(const DeviceFile& file);

}  // namespace pathwright::app
