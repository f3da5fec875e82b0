// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "look/controls.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

class TextLine;

/// A button of the strips: its title in a tracked capital face on its own ground, the ground
/// or the text faded a little under the pointer.
class StripButton : public look::HoverButton {
    Q_OBJECT
  public:
    StripButton(const QString& title, double pixels, QColor text, QColor ground, int padding,
                int height, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor text_, ground_;
    int padding_, height_;
};

/// The dark strip that offers the newer version: LATER, and UPDATE or DOWNLOAD.
class UpdateStrip : public QWidget {
    Q_OBJECT
  public:
    explicit UpdateStrip(AppModel& model, QWidget* parent = nullptr);

    /// The install button's title, help and whether it takes clicks, for the state now.
    QString installTitle() const;
    QString installHelp() const;
    QAbstractButton* installButton() const { return install_; }
    QAbstractButton* laterButton() const { return later_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    TextLine* heading_;
    TextLine* note_;
    StripButton* later_;
    StripButton* install_;
};

}  // namespace pathwright::app::roadbook
