// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "support/iso_time.h"
#include "support/uuid.h"
#include "trip/trip_records.h"

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;

/// One trip in the trips list: its name, a note of days, driving and first day, and its
/// distance; a click opens it, and while the pointer is over it DELETE offers to delete it.
class TripRow : public QWidget {
    Q_OBJECT
  public:
    /// What a row shows, worked out from the trip's days.
    struct Facts {
        QString name;
        QString note;
        QString km;
        friend bool operator==(const Facts&, const Facts&) = default;
    };

    TripRow(AppModel& model, const kit::Uuid& trip, Facts facts, QWidget* parent = nullptr);

    /// The row's note: "no places yet", "1 place", "1 day", "3 days", then the driving time when
    /// every day has one, then "from Mon 5 Jan" for a dated trip, " · " between the parts.
    static QString note(const std::vector<kit::TripDay>& days, std::size_t stops,
                        std::optional<kit::SystemTime> firstDay);
    /// The distance figure: the days' kilometres as the roadbook writes them, "–" without days.
    static QString figure(const std::vector<kit::TripDay>& days);
    /// Both, for a trip, from one answer of its days.
    static Facts facts(const kit::Trip& trip, const std::vector<kit::TripDay>& days);

    const kit::Uuid& trip() const { return trip_; }
    const Facts& shownFacts() const { return facts_; }
    void setFacts(Facts facts);
    bool hovering() const { return hovering_; }
    /// DELETE, made when the pointer first comes over the row; none before.
    look::PlainLabelButton* deleteButton() const { return delete_; }
    /// The delete alert while it is up.
    QMessageBox* alert() const { return alert_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setHovering(bool on);
    void placeDelete();
    void confirmDelete();
    /// The label's rectangle: the whole row, less DELETE while it shows.
    QRect labelRect() const;

    AppModel& model_;
    kit::Uuid trip_;
    Facts facts_;
    bool hovering_ = false;
    bool pressed_ = false;
    look::PlainLabelButton* delete_ = nullptr;
    QPointer<QMessageBox> alert_;
};

}  // namespace pathwright::app
