// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace pathwright::app {

class AppModel;

/// The big button of the places face's footer: condensed capitals on the signal colour, or on
/// faint ink while it is disabled.
class SendPlacesButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SendPlacesButton(QWidget* parent);
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override { return {200, 46}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

/// The PLAN tab's footer on the places face: puts the ticked places in to send.
class PlacesControls : public QWidget {
    Q_OBJECT
  public:
    PlacesControls(AppModel& model, QWidget* parent = nullptr);
    SendPlacesButton* sendButton() const { return send_; }

    /// The button's title for this many ticked places.
    static QString title(std::size_t ticked);

  private:
    void refresh();

    AppModel& model_;
    SendPlacesButton* send_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace pathwright::app
