// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "maps/planning_maps.h"
#include "support/uuid.h"
#include "trip/trip_records.h"

class QLineEdit;

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;
class EnlargeButton;
class GPXSaveBlock;
class GPXSavedNotice;

/// The top of the plan list while a trip is open: its name (renamed in place), its distance,
/// days and driving time, one line of dates and map, and its buttons.
class TripHead : public QWidget {
    Q_OBJECT
  public:
    /// The three figures of the head, as shown.
    struct Figures {
        QString distance;  ///< "–" without days
        QString days;
        QString daysUnit;  ///< "DAY" or "DAYS"
        QString driving;   ///< H:MM, "–" when a leg has no driving time
        bool operator==(const Figures&) const = default;
    };
    static Figures figures(const std::vector<kit::TripDay>& days);
    /// The dates and the map, in capitals.
    static QString subline(const kit::Trip& trip, const std::vector<kit::TripDay>& days,
                           const kit::PlanningMap* map,
                           const std::optional<kit::PlanningMap>& missing);

    TripHead(AppModel& model, const kit::Uuid& trip, QWidget* parent = nullptr);

    /// Takes the trip anew with its days (asked for once by the list).
    void setTrip(const kit::Trip& trip, const std::vector<kit::TripDay>& days);

    const kit::Uuid& tripID() const { return trip_; }
    bool renaming() const { return renaming_; }
    const QString& nameText() const { return name_; }
    const Figures& shownFigures() const { return figures_; }
    const QString& sublineText() const { return subline_; }
    bool sublineAmber() const { return amber_; }

    QWidget* nameRow() const { return nameRow_; }
    QLineEdit* nameField() const { return field_; }
    look::PlainLabelButton* renameButton() const { return rename_; }
    look::PlainLabelButton* allTripsButton() const { return allTrips_; }
    look::PlainLabelButton* settingsButton() const { return settings_; }
    look::PlainLabelButton* saveButton() const { return save_; }
    EnlargeButton* enlargeButton() const { return enlarge_; }

    /// RENAME: the field takes the trip's name and the focus.
    void startRenaming();
    /// Return: a name with something left after trimming renames the trip; renaming ends.
    void finishRenaming();
    /// Esc: renaming ends, the name as it was.
    void cancelRenaming();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showRenaming();

    AppModel& model_;
    kit::Uuid trip_;
    bool renaming_ = false;
    QString name_;
    QString tripName_;
    Figures figures_;
    QString subline_;
    bool amber_ = false;
    QWidget* nameRow_;
    QWidget* title_;
    look::PlainLabelButton* rename_;
    QLineEdit* field_;
    EnlargeButton* enlarge_;
    QWidget* figuresView_;
    QWidget* sublineView_;
    look::PlainLabelButton* allTrips_;
    look::PlainLabelButton* settings_;
    look::PlainLabelButton* save_;
};

}  // namespace pathwright::app
