// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace pathwright::map {

class MapMotion;
class OfflineCamera;

/// − + FIT beside the drawn map: zoom about the anchor, and frame what is chosen.
class OfflineZoomControls : public QWidget {
    Q_OBJECT

  public:
    /// `fit` frames the preview (the map's fitPreview); zooms animate through the motion.
    OfflineZoomControls(OfflineCamera& camera, MapMotion& motion, std::function<void()> fit,
                        QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPushButton* button(const QString& label, const QString& help, std::function<void()> action);
};

}  // namespace pathwright::map
