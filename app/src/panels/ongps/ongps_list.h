// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "look/keyed_rows.h"
#include "look/roadbook_row.h"
#include "panels/ongps/ongps_texts.h"

class QScrollArea;
class QScrollBar;

namespace pathwright::look {
class QuietLine;
}

namespace pathwright::app {

class AppModel;
class PlannerRow;
class DeletedTripRow;
class TripLogRow;
class DeviceItemRow;
class MapRow;
class UnitItems;

/// The body of the ON THE GPS tab: why the unit cannot be listed, or what it holds, each kind
/// under its heading. The list knows every row's height from its texts, so it is as tall as
/// all its rows, but it makes widgets only for the rows in view and a margin around them,
/// kept by record id and recycled as they scroll out. A re-read costs what the texts cost and
/// the few rows in view; an open rename field stays, and so does the row in view.
class OnGpsList : public QWidget {
    Q_OBJECT
  public:
    explicit OnGpsList(AppModel& model, QWidget* parent = nullptr);
    ~OnGpsList() override;

    /// Builds what the state says now (the list also does, once per turn, after a change).
    void refresh();

    /// What is shown, in order, for tests and pictures.
    struct Shown {
        std::optional<std::string> quietLine;  ///< the line standing for the whole body
        std::optional<ongps::StripText> warning;
        std::vector<ongps::StripText> strips;
        std::vector<std::string> lines;  ///< the quiet lines under the headings
    };
    const Shown& shown() const { return shown_; }
    /// The headings and lines, in their order.
    const std::vector<QWidget*>& furniture() const { return furniture_; }
    /// The rows that have a widget now, from the top down.
    std::vector<QWidget*> rows();
    /// How many rows the list holds, with a widget or not.
    int rowCount() const { return static_cast<int>(entries_.size()) - furnitureCount_; }
    /// The row's widget while it has one (in view, in the margin, or being renamed).
    /// A list not yet shown makes them when asked.
    PlannerRow* plannerRow(const std::string& id);
    DeletedTripRow* deletedTripRow(const std::string& base);
    TripLogRow* tripLogRow(const std::string& id);
    DeviceItemRow* itemRow(const std::string& id);
    MapRow* mapRow(const std::string& key);
    /// Where an item's row stands in the list, made or not; none when the unit holds no such
    /// item.
    std::optional<QRect> itemRect(const std::string& id) const;
    /// The list's full height at its width, from the row heights.
    int contentHeight() const;

    /// How many full builds, how many row widgets were made so far, and how many were put in
    /// place (made, taken from the spares, or moved).
    int builds() const { return builds_; }
    int rowsMade() const { return rowsMade_; }
    int placements() const { return placements_; }

    /// What a row's height depends on (beside the width): rows that share it share one
    /// measure.
    static QString heightKey(const look::RoadbookRow::Fields& fields);

    /// The range of rows to have widgets, given each entry's top in order and the list's
    /// height: those that reach into [from, to). Gives [first, last).
    static std::pair<std::size_t, std::size_t> inRange(const std::vector<int>& tops, int total,
                                                       int from, int to);

  private:
    enum class Kind { furniture, planner, deleted, log, item, map };
    static constexpr std::size_t kinds = 6;

    /// One line of the list: a heading or a row.
    struct Entry {
        Kind kind = Kind::furniture;
        std::string key;            ///< the kind and the record's id
        std::size_t record = 0;     ///< the index in the model's list of its kind
        QWidget* widget = nullptr;  ///< a heading's widget
        QString heightKey;          ///< a row's; empty for a heading
    };

    /// A heading or line, kept while what it says stays the same.
    struct Furniture {
        std::string said;
        QWidget* widget = nullptr;
    };

    /// Row heights by height key, at one width.
    struct Heights {
        int width = -1;
        QHash<QString, int> byKey;
    };

    class Sheet;

    void schedule();
    QWidget* furniture(const std::string& slot, const std::string& said,
                       const std::function<QWidget*()>& make);
    void addStrip(const std::string& slot, const ongps::StripText& text,
                  std::function<void()> action);
    void addLine(const std::string& slot, const std::string& text);
    void addRow(Kind kind, std::string key, std::size_t record,
                const look::RoadbookRow::Fields& fields);
    void buildReady();
    void readPlannedLengths();

    /// Calls act with the entry's record while it is still where the entry found it.
    template <class F>
    bool withRecord(const Entry& entry, F&& act) const;
    std::optional<look::RoadbookRow::Fields> fieldsOf(const Entry& entry) const;
    int measuredWidth() const;
    int rowHeight(const Entry& entry, int width,
                  const look::RoadbookRow::Fields* known = nullptr) const;
    /// Every entry's top and height at the width.
    void measureAt(int width) const;
    int contentHeightFor(int width) const;

    /// Makes, reuses or lets go of row widgets for what is in view now.
    void place();
    QWidget* rowFor(const Entry& entry);
    bool presentRow(QWidget* row, const Entry& entry);
    void spare(Kind kind, QWidget* row);
    QWidget* builtRow(const std::string& key);
    /// The stretch of the sheet to have rows for.
    std::pair<int, int> viewWindow() const;
    QScrollArea* enclosingScroll() const;
    void watchScroll(QScrollArea* scroll);

    // The row kept in view across a re-read.
    void noteAnchor();
    int anchorTarget() const;
    void applyAnchor();
    void holdAnchor();
    void releaseAnchor();
    void remeasure();
    int listOffset() const;

    AppModel& model_;
    look::QuietLine* quiet_;
    /// What a ready unit holds; hidden while it is not ready, its rows waiting for the next
    /// read.
    Sheet* sheet_;
    bool scheduled_ = false;
    Shown shown_;
    std::unordered_map<std::string, Furniture> slots_;
    std::vector<QWidget*> furniture_;

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
    int furnitureCount_ = 0;
    std::unique_ptr<UnitItems> unitIndex_;
    mutable std::vector<int> tops_;
    mutable std::vector<int> heights_;
    mutable int total_ = 0;
    mutable int measuredAt_ = -1;
    mutable std::array<Heights, 3> heightCache_;
    mutable std::size_t nextCache_ = 0;

    /// The row widgets by entry key, and the spares of each kind waiting to be reused.
    look::KeyedRows<std::string, QWidget> built_;
    std::array<std::vector<QWidget*>, kinds> spares_;
    /// The keys whose row shows the last read.
    std::unordered_set<std::string> presented_;
    /// A deleted trip's planned length, read off the main thread once per name.
    std::unordered_map<std::string, std::optional<double>> plannedKm_;
    bool placing_ = false;
    bool placeDue_ = false;

    QPointer<QScrollBar> watched_;
    bool wasReady_ = false;
    /// The entry that stood at the pointer (or the top of the view) and how far below the
    /// view's top it stood, while the unit was last listed; without one, the bar's value.
    std::optional<std::string> anchor_;
    int anchorOffset_ = 0;
    QMetaObject::Connection restoring_, userScrolled_;
    int builds_ = 0;
    int rowsMade_ = 0;
    int placements_ = 0;
};

}  // namespace pathwright::app
