// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "support/uuid.h"
#include "trip/trip_records.h"

class QLabel;

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;

/// Stands in for the days while the open trip has fewer than two stops: where to click first,
/// then where next, with the start and a way to remove it.
class FirstPlaces : public QWidget {
    Q_OBJECT
  public:
    FirstPlaces(AppModel& model, QWidget* parent = nullptr);

    void setTrip(const kit::Trip& trip);

    static QString title(const kit::Trip& trip);
    static QString explanation(const kit::Trip& trip);

    QLabel* titleLabel() const { return title_; }
    QLabel* explanationLabel() const { return explanation_; }
    /// The start line: shown only when the trip has a stop.
    QWidget* startLine() const { return start_; }
    QLabel* startName() const { return startName_; }
    look::PlainLabelButton* removeButton() const { return remove_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppModel& model_;
    std::optional<kit::Uuid> first_;
    QLabel* title_;
    QLabel* explanation_;
    QWidget* start_;
    QLabel* startName_;
    look::PlainLabelButton* remove_;
};

}  // namespace pathwright::app
