// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <string>

class QMessageBox;

namespace pathwright::app {

/// A label of the plan tab: always plain text, since trip, map and file names come from files
/// and must never be read as markup.
class PlanLabel : public QLabel {
  public:
    PlanLabel(const QString& text, const QFont& font, QColor colour, bool wrap,
              QWidget* parent = nullptr);

    /// A tooltip that shows `text` exactly as it stands, markup characters included.
    static QString plainTip(const QString& text);
    /// Makes both texts of an alert plain: they name trips, maps and folders.
    static void plainAlert(QMessageBox& alert);
    /// A path as the user reads it: the home folder as "~", no trailing "/".
    static QString homePath(const std::string& path);

    /// One line, cut in the middle when it is too long.
    void setElideMiddle(bool on);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool elideMiddle_ = false;
};

}  // namespace pathwright::app
