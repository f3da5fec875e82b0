// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

namespace pathwright::map {

/// The dark label over the drawn map: which map it draws and what the pointer can do.
class OfflineBadge : public QWidget {
    Q_OBJECT

  public:
    explicit OfflineBadge(QWidget* parent = nullptr);

    /// The Garmin map drawn, or nothing while only the world outline is; whether planning.
    void setState(std::optional<QString> mapName, bool planning);

    static QString title(const std::optional<QString>& mapName);
    static QString subtitle(const std::optional<QString>& mapName, bool planning);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QString> mapName_;
    bool planning_ = false;
};

/// The key swatch of a line: one straight segment across the middle of the rectangle, to stroke.
QPainterPath linePath(const QRectF& rect);

}  // namespace pathwright::map
