// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>
#include <cstddef>
#include <optional>

#include "support/uuid.h"
#include "trip/trip_records.h"

namespace pathwright::app {

class AppModel;

/// One visit of the open day: its time, its mark, the stop's name and what happens there. A
/// click selects the stop, or deselects it when it is the selected one.
class StopRow : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int height = 27;

    StopRow(AppModel& model, QWidget* parent = nullptr);

    /// Takes the visit to show; the texts are worked out again only when it changed.
    void setVisit(const kit::TripDay& day, std::size_t position, bool selected);

    const kit::Uuid& stopID() const { return stop_; }
    bool selected() const { return selected_; }
    const QString& timeText() const { return time_; }
    const QString& markText() const { return mark_; }
    const QString& name() const { return name_; }
    const QString& whatText() const { return what_; }

    /// ○ for a through stop, ■ at either end of the day, else ●.
    static QString mark(const kit::TripDay& day, std::size_t position);
    /// leave, night, arrive, passes through, stop, or the stay.
    static QString what(const kit::TripDay& day, std::size_t position);
    /// The leave time of the first visit, the arrive time of the others; "–" without one.
    static QString time(const kit::TripDay& day, std::size_t position);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Shown {
        kit::TripDay::Visit visit;
        std::size_t position = 0;
        bool last = false;
        bool selected = false;
        bool operator==(const Shown&) const = default;
    };

    AppModel& model_;
    std::optional<Shown> shown_;
    kit::Uuid stop_;
    bool selected_ = false;
    bool through_ = false;
    QString time_, mark_, name_, what_;
};

}  // namespace pathwright::app
