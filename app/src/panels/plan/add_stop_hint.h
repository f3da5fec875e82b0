// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace pathwright::app {

class AppModel;

/// Closes the open day's stops: where a click on the map puts the next one.
class AddStopHint : public QWidget {
    Q_OBJECT
  public:
    static constexpr int height = 28;

    explicit AddStopHint(QWidget* parent = nullptr);

    /// `lastDay`: the open day is the trip's last; `searchable`: the map's places can be found.
    void setHint(bool lastDay, bool searchable);
    const QString& hintText() const { return hint_; }

    static QString hint(bool lastDay, bool searchable);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString hint_;
};

}  // namespace pathwright::app
