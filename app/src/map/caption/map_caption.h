// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "state/app_records.h"

namespace pathwright::map {

/// The card at the top right of the window's map: the selection's title, its key figures, its
/// caption, the lines shown together with their colours and lengths, and a key to the pins and
/// to the dashed line. Painted, 310 points wide, always in the light look.
class MapCaption : public QWidget {
    Q_OBJECT

  public:
    static constexpr int cardWidth = 310;
    static constexpr int maxMemberRows = 20;

    explicit MapCaption(app::Preview preview, QWidget* parent = nullptr);

    void setPreview(app::Preview preview);
    const app::Preview& preview() const { return preview_; }

    /// The figures shown, value and unit, in order.
    std::vector<std::pair<QString, QString>> figures() const;
    /// The title as laid out: at most two lines.
    QStringList titleLines() const;
    int memberRows() const;
    /// "and N more" under the grid, or nothing.
    QString moreLine() const;
    QColor swatch(int member) const;
    bool showsPinKey() const { return !preview_.pins.empty(); }
    /// The line key's text, or nothing when no reference line is shown.
    QString lineKey() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

    /// Paints the card into a painter at its own size.
    void paint(QPainter& painter) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void layOut() const;

    app::Preview preview_;
    mutable bool laidOut_ = false;
    mutable QStringList titleLines_;
    mutable int height_ = 0;
};

}  // namespace pathwright::map
