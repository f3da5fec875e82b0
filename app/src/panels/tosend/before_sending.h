// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace pathwright::app::tosend {

/// The steps to take before a fixed route can go, while old versions of it are still in the
/// unit's Route Planner: delete them on the unit's screen, plug it in, send.
class BeforeSending : public QWidget {
  public:
    BeforeSending(std::vector<std::string> trips, bool handheld, QWidget* parent = nullptr);

    /// The step to do now: the first name, then "Then the same for" the others.
    static QString firstStep(const std::vector<std::string>& trips, bool handheld);
    static QString heading(std::size_t trips);
    static QString secondStep(std::size_t trips);

    /// The texts of the heading, the three steps and the note, in their order.
    QStringList texts() const;

  private:
    std::vector<QLabel*> labels_;
};

}  // namespace pathwright::app::tosend
