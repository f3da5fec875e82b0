// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

#include "state/update/whats_new.h"

class QVBoxLayout;
class QScrollArea;
class QLabel;

namespace pathwright::app {

class AppModel;

/// The sheet of release notes: the page the app state shows, with a CLOSE that puts it away.
/// Return and Escape close it too.
class WhatsNewSheet : public QWidget {
    Q_OBJECT

  public:
    WhatsNewSheet(AppModel& model, QWidget* parent = nullptr);

    /// The notes' scroll area, at most 380 high.
    QScrollArea* notesArea() const { return area_; }
    const QLabel* subtitle() const { return subtitle_; }

  signals:
    /// After the sheet put its page away.
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showPage(const std::optional<WhatsNew::Page>& page);
    void closePage();

    AppModel& model_;
    std::optional<WhatsNew::Page> shown_;
    QLabel* subtitle_ = nullptr;
    QScrollArea* area_ = nullptr;
    QVBoxLayout* notes_ = nullptr;
};

}  // namespace pathwright::app
