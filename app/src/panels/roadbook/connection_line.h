// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "panels/roadbook/roadbook_texts.h"

class QHBoxLayout;

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

class TextLine;

/// The panel's first line: a dot, what the unit is doing, and the action the state allows.
class ConnectionLine : public QWidget {
    Q_OBJECT
  public:
    explicit ConnectionLine(AppModel& model, QWidget* parent = nullptr);

    QString title() const;
    /// The trailing buttons' and notes' object names, left to right, for tests.
    QStringList trailingNames() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void addNote(const QString& text, const char* name);
    QWidget* addButton(const QString& title, const QString& help, const char* name,
                       std::function<void()> run);

    AppModel& model_;
    LineHead head_;
    TextLine* title_;
    QWidget* trailing_;
    QHBoxLayout* trailingLayout_;
};

}  // namespace pathwright::app::roadbook
