// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "state/app_records.h"

namespace pathwright::app {

class AppModel;

/// The big button at the foot of ON THE GPS: its title says what a click would do or why it
/// cannot be clicked; a click hands the ticked items to the delete confirmation.
class DeleteBar : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int barHeight = 46;

    explicit DeleteBar(AppModel& model, QWidget* parent = nullptr);

    /// The first rule that holds: device work, no unit ready, nothing ticked, else the count.
    static std::string title(const Connection& connection,
                             const std::optional<std::string>& working, std::size_t ticked);
    static bool enabled(const Connection& connection, const std::optional<std::string>& working,
                        std::size_t ticked);

    /// How much a title `natural` pixels wide shrinks to fit `room`: not at all when it fits,
    /// never below 70 % (what is still too wide is then cut).
    static double titleScale(double natural, double room);

    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    bool hovering_ = false;
};

}  // namespace pathwright::app
