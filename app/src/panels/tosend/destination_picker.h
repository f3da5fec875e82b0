// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "device/device_records.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::tosend {

/// One storage's segment of the picker: its name in capitals, ink on paper, paper on ink when
/// chosen.
class StorageChoice : public QAbstractButton {
    Q_OBJECT
  public:
    StorageChoice(const kit::DeviceStorage& storage, QWidget* parent = nullptr);
    std::uint32_t storage() const { return storage_; }
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::uint32_t storage_;
    bool chosen_ = false;
};

/// "SEND TO" and one segment per storage of the unit, in the unit's order; a click on another
/// storage makes it the one routes and maps go to.
class DestinationPicker : public QWidget {
    Q_OBJECT
  public:
    explicit DestinationPicker(AppModel& model, QWidget* parent = nullptr);

    const std::vector<StorageChoice*>& choices() const { return choices_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void rebuild();

    AppModel& model_;
    QWidget* segments_;
    std::vector<StorageChoice*> choices_;
    std::vector<kit::DeviceStorage> shown_;
};

}  // namespace pathwright::app::tosend
