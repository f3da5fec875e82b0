// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "state/app_records.h"

class QScrollArea;
class QVBoxLayout;

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

class ConnectionGraphic;
class ConnectionLine;
class FileModeHelp;
class TabStrip;
class UpdateStrip;

/// The paper card beside the map: the wordmark, the connection picture and line, the update
/// strip, the tabs, the chosen tab's list and its footer with the version line. It sets no
/// width of its own; the window gives it one.
class RoadbookPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RoadbookPanel(AppModel& model, QWidget* parent = nullptr);

    /// The plan fills the panel: the PLAN tab, enlarged, with a trip open.
    static bool enlarged(const AppModel& model);

    QWidget* header() const { return header_; }
    TabStrip* tabStrip() const { return tabs_; }
    ConnectionGraphic* graphic() const { return graphic_; }
    ConnectionLine* connectionLine() const { return line_; }
    /// The body and footer controls now shown; null for an empty slot.
    QWidget* body() const { return body_; }
    QWidget* controls() const { return controls_; }
    /// Where the card's outline runs, for the shadow under it.
    static constexpr double corner = 5;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void refreshHeader();
    void refreshContent();
    void refreshUpdate();
    /// Slides a strip in under the header, or out and away.
    void unfold(QWidget* strip, bool in);

    AppModel& model_;
    bool painted_ = false;
    QVBoxLayout* layout_;
    QWidget* header_;
    ConnectionGraphic* graphic_;
    ConnectionLine* line_;
    QWidget* headerRule_;
    UpdateStrip* update_ = nullptr;
    TabStrip* tabs_;
    FileModeHelp* fileMode_ = nullptr;
    QScrollArea* scroll_;
    QWidget* footer_;
    QVBoxLayout* footerLayout_;
    QWidget* body_ = nullptr;
    QWidget* controls_ = nullptr;
    struct Shown {
        Tab tab = Tab::toSend;
        bool changing = false;
        bool made = false;
    } shown_;
};

}  // namespace pathwright::app::roadbook
