// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/app_records.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::tosend {

class FittedLabel;

/// The big button at the foot of TO SEND: its title says what a click sends, or why it cannot.
class SendBar : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int barHeight = 46;

    /// What the title and the enabled state are worked out from.
    struct Facts {
        Connection connection;
        std::optional<std::string> working;
        std::vector<std::string> blocking;    ///< old routes that keep the send from going
        std::int64_t routes = 0;              ///< ticked stages
        std::int64_t stops = 0;               ///< new stops of the ticked stop sets
        std::vector<std::uint64_t> mapBytes;  ///< of each ticked map
        bool watch = false;
        /// The list holds a route or a map, ticked or not.
        bool listHoldsRoutesOrMaps = false;
    };
    static Facts facts(const AppModel& model);
    static QString title(const Facts& facts);
    static bool enabled(const Facts& facts);

    explicit SendBar(AppModel& model, QWidget* parent = nullptr);

    FittedLabel* label() const { return label_; }
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    FittedLabel* label_;
    bool hovering_ = false;
};

}  // namespace pathwright::app::tosend
