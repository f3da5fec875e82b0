// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace pathwright::app::roadbook {

/// The watch's file-mode screen, drawn: ring, battery, the triangle and the clip.
class WatchFileModeDrawing : public QWidget {
  public:
    explicit WatchFileModeDrawing(QWidget* parent = nullptr);
    /// The drawing's unit for a canvas: the smaller of 0.33 H and 0.44 W.
    static double unit(QSizeF size);
    static void draw(QPainter& painter, QSizeF size);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// How to put a watch into file mode, shown while a Garmin offers neither MTP nor a drive.
class FileModeHelp : public QWidget {
  public:
    explicit FileModeHelp(std::optional<int> productID, QWidget* parent = nullptr);

    void setProductID(std::optional<int> productID);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* first_;
};

}  // namespace pathwright::app::roadbook
