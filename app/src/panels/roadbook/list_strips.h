// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

/// The thin heading over a section of a list: title, an optional action, and a note.
class SubStrip : public QWidget {
  public:
    struct Action {
        QString title;
        std::function<void()> run;
    };
    SubStrip(const QString& title, const QString& note, std::optional<Action> action = {},
             QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The orange block that warns inside a list; its text wraps and is never cut.
class WarningStrip : public QWidget {
  public:
    WarningStrip(const QString& title, const QString& text, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// What the empty TO SEND list says: drop a file, or choose one.
class DropInvitation : public QWidget {
  public:
    explicit DropInvitation(AppModel& model, QWidget* parent = nullptr);

    static QString explanation();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pathwright::app::roadbook
