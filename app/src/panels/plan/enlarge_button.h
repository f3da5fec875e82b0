// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>

namespace pathwright::app {

class AppModel;

/// At the end of the trip's name row: gives the plan the panel's whole height, or brings the
/// header and the tabs back. The header slides away rather than vanishing.
class EnlargeButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int height = 21;
    /// How long the header takes to slide away or back, in milliseconds.
    static constexpr int slide = 250;

    EnlargeButton(AppModel& model, QWidget* parent = nullptr);

    bool hovering() const { return hovering_; }
    /// "SMALLER" while enlarged, else "ENLARGE".
    QString word() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool enlarged() const;
    void toggle();
    void slideHeader();

    AppModel& model_;
    bool hovering_ = false;
};

}  // namespace pathwright::app
