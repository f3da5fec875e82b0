// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>
#include <cstdint>
#include <optional>

#include "trip/trip_records.h"

namespace pathwright::app {

class AppModel;

/// One day of the open trip: its number, where it goes, its note, its distance. A click opens
/// the day. It paints itself and keeps only the texts of the day it was last given.
class DayRow : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int height = 52;

    DayRow(AppModel& model, QWidget* parent = nullptr);

    /// Takes the day to show; the texts are worked out again only when the day changed.
    void setDay(const kit::Trip& trip, const kit::TripDay& day, bool selected);

    std::int64_t number() const { return number_; }
    bool selected() const { return selected_; }
    const QString& title() const { return title_; }
    const QString& noteText() const { return note_; }
    const QString& distance() const { return distance_; }
    const QString& unit() const { return unit_; }

    /// The day's date, its times and its driving, " · " between them.
    static QString note(const kit::Trip& trip, const kit::TripDay& day);
    /// At least two digits: "01", "10", "100".
    static QString numberText(std::int64_t number);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Shown {
        kit::TripDay day;
        std::optional<std::string> firstDay;
        bool selected = false;
        bool operator==(const Shown&) const = default;
    };

    AppModel& model_;
    std::optional<Shown> shown_;
    std::int64_t number_ = 0;
    bool selected_ = false;
    QString title_, note_, distance_, unit_;
};

}  // namespace pathwright::app
