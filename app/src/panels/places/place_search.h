// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "maps/garmin_map.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;

/// One place found on the drawn Garmin map: its category dot, name and detail line, SAVE (or
/// SAVED ✓) and, with a trip open, + ADD. A click focuses the map on it.
class PlaceRow : public QWidget {
    Q_OBJECT
  public:
    PlaceRow(AppModel& model, kit::FoundPlace place, QWidget* parent = nullptr);
    const kit::FoundPlace& place() const { return place_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* detailLabel() const { return detail_; }
    look::PlainLabelButton* saveButton() const { return save_; }
    QLabel* savedLabel() const { return saved_; }
    look::PlainLabelButton* addButton() const { return add_; }
    bool focused() const;
    void refresh();

    /// "fuel and car · near Aosta · 9.9 km": the category (lower case, "place" when the map
    /// does not list it), the town and the distance, each when known.
    static QString detail(const kit::FoundPlace& place,
                          const std::vector<kit::PlaceCategory>& categories);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    AppModel& model_;
    kit::FoundPlace place_;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    look::PlainLabelButton* save_ = nullptr;
    QLabel* saved_ = nullptr;
    look::PlainLabelButton* add_ = nullptr;
};

/// The search bar over the drawn Garmin map's places, with its results under it. Ctrl+F
/// focuses it, Esc empties it, the clear button empties it and lets go of the map's place.
class PlaceSearch : public QWidget {
    Q_OBJECT
  public:
    PlaceSearch(AppModel& model, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QAbstractButton* clearButton() const { return clear_; }
    QScrollArea* results() const { return results_; }
    /// The line under the bar when there are no results; hidden otherwise.
    QLabel* message() const { return message_; }
    /// The note under the results while the map's places are still being read.
    QLabel* stillReading() const { return stillReading_; }
    std::vector<PlaceRow*> rows() const { return rows_; }

    /// The tallest the results grow before they scroll.
    static constexpr int mostResultsHeight = 240;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    QLineEdit* field_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QScrollArea* results_ = nullptr;
    QWidget* resultsBody_ = nullptr;
    QVBoxLayout* resultsColumn_ = nullptr;
    QLabel* stillReading_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<PlaceRow*> rows_;
    std::vector<kit::FoundPlace> shown_;
};

}  // namespace pathwright::app
