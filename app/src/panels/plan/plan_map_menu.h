// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QString>
#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

#include "support/uuid.h"

class QMenu;

namespace pathwright::app {

class AppModel;

/// The menu of maps to plan on, under a face drawn like an OutlineButton: paper on ink when
/// `ink`, else ink on clear, the same under the pointer. Its items are read from the app state
/// each time it opens, and again while open when the state's answers about the files change.
class PlanMapMenu : public QAbstractButton {
    Q_OBJECT
  public:
    /// One line of the menu.
    struct Item {
        enum class Kind { heading, known, installed, separator, chooseFile };
        Kind kind;
        QString text;
        bool enabled = true;
        std::optional<kit::Uuid> map;                 ///< known: the map to use
        std::optional<std::filesystem::path> bundle;  ///< installed: the bundle to add
    };

    PlanMapMenu(AppModel& model, const QString& title, bool ink, QWidget* parent = nullptr);

    /// The lines of the menu for the app state now.
    static std::vector<Item> items(AppModel& model);
    /// "DNW_Roamveld_8020.gmapi" → "DNW Roamveld 8020".
    static QString installedName(const std::filesystem::path& bundle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The menu made for the last opening, while it is open.
    QMenu* shownMenu() const { return shown_; }
    /// Fills a menu with items(); each action calls the app state.
    void fill(QMenu& menu);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void popUp();
    /// What the lines show, to tell whether the open menu needs filling again.
    static std::vector<std::tuple<int, QString, bool>> lines(const std::vector<Item>& items);

    AppModel& model_;
    bool ink_;
    QMenu* shown_ = nullptr;
    std::vector<std::tuple<int, QString, bool>> filled_;
};

}  // namespace pathwright::app
