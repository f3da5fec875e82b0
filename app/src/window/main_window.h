// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <functional>

namespace pathwright::app {

/// The main window: "Pathwright", with the menus and the content view. Until the content view
/// lands it shows the paper with the log button.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr QSize defaultSize{1300, 820};
    static constexpr QSize smallest{1040, 680};

    explicit MainWindow(QWidget* parent = nullptr);

    /// Puts the content in place of what the window shows (it takes the widget).
    void setContent(QWidget* content);

    /// Makes the window's picture on the screen now, at its size, and has the pool bring its
    /// pages into memory while the content is built, so the first paint does not fault each one
    /// in on the main thread. Call before the content is made; the window need not be shown.
    void prepareFirstPaint();

  signals:
    /// The content's first paint, once per window.
    void firstPainted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool painted_ = false;
};

/// The stand-in for the content view: paper, and the log button in its corner.
QWidget* makePlaceholderContent(std::function<void()> openLog);

}  // namespace pathwright::app
