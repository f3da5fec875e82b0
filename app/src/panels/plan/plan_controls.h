// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>

class QLabel;
class QVBoxLayout;

namespace pathwright::app {

class AppModel;

/// The plan tab's send button: the title in capitals on signal (faint ink while there is
/// nothing to send), a lighter signal under the pointer.
class PlanSendButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PlanSendButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hovering() const { return hovering_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

/// The plan tab's footer: with the places shown and no trip open, the places' own footer;
/// otherwise the button that puts the open trip's days in to send, with a note under it.
class PlanControls : public QWidget {
    Q_OBJECT
  public:
    PlanControls(AppModel& model, QWidget* parent = nullptr);

    /// The send button's title for the open trip's number of days (0 without an open trip).
    static QString title(std::size_t days, bool working);
    /// The note under the button; empty without days.
    static QString note(std::size_t days);

    PlanSendButton* sendButton() const { return send_; }
    QLabel* noteLabel() const { return note_; }
    /// The places' footer while it stands in for the button.
    QWidget* placesControls() const { return places_; }

    /// Shows what the app state asks for now.
    void refresh();

  private:
    AppModel& model_;
    QVBoxLayout* layout_;
    QWidget* sendPart_ = nullptr;
    PlanSendButton* send_ = nullptr;
    QLabel* note_ = nullptr;
    QPointer<QWidget> places_;
    bool pending_ = false;
};

}  // namespace pathwright::app
