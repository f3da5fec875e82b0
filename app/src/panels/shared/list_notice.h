// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

/// A small notice standing in a list or a footer: a capital title, a sentence, and an action
/// button when there is an action.
class ListNotice : public QWidget {
    Q_OBJECT
  public:
    ListNotice(QString title, QString text, QString action, std::function<void()> perform,
               QWidget* parent = nullptr);
    void set(QString title, QString text, QString action, std::function<void()> perform);
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    /// The action's button; null without an action.
    look::PlainLabelButton* actionButton() const { return button_; }
    /// Paints the title in the signal colour (a failure).
    void setWarning(bool warning);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int textWidth(int width) const;
    void place();

    QString title_;
    QString text_;
    std::function<void()> perform_;
    look::PlainLabelButton* button_ = nullptr;
    bool warning_ = false;
};

}  // namespace pathwright::app
