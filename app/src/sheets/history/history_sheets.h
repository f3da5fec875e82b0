// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "history/history_records.h"

class QLabel;
class QLineEdit;

namespace pathwright::look {
class CheckSquare;
class InkButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;

/// The settings sheet: the history folder ("~" for home), its size, SHOW, CHOOSE ANOTHER
/// FOLDER…, BACK TO THE DEFAULT, what went wrong, "Check for updates", and DONE.
class SettingsSheet : public QWidget {
    Q_OBJECT
  public:
    SettingsSheet(AppModel& model, QWidget* parent = nullptr);

    QLabel* folderLabel() const { return folder_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* problemLabel() const { return problem_; }
    look::PlainLabelButton* showButton() const { return show_; }
    look::InkButton* chooseButton() const { return choose_; }
    look::PlainLabelButton* defaultButton() const { return default_; }
    look::InkButton* doneButton() const { return done_; }
    look::CheckSquare* checkUpdatesBox() const { return checkUpdates_; }

    /// "12 tracks · 1.4 MB" of what the folder holds; "Not there" when it is missing.
    static std::string folderSize(const std::filesystem::path& folder);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void measure();

    AppModel& model_;
    std::string measured_;
    QLabel* folder_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* problem_ = nullptr;
    look::PlainLabelButton* show_ = nullptr;
    look::InkButton* choose_ = nullptr;
    look::PlainLabelButton* default_ = nullptr;
    look::InkButton* done_ = nullptr;
    look::CheckSquare* checkUpdates_ = nullptr;
};

/// Puts the chosen tracks into a group: one of the groups there is, or a new one named here.
class GroupSheet : public QWidget {
    Q_OBJECT
  public:
    GroupSheet(AppModel& model, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    look::InkButton* makeButton() const { return make_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppModel& model_;
    QLineEdit* name_ = nullptr;
    look::InkButton* make_ = nullptr;
};

/// Renames the group the app state is renaming (renamingGroup).
class RenameGroupSheet : public QWidget {
    Q_OBJECT
  public:
    RenameGroupSheet(AppModel& model, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    look::InkButton* renameButton() const { return rename_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppModel& model_;
    std::optional<kit::HistoryGroup> group_;
    QLineEdit* name_ = nullptr;
    look::InkButton* rename_ = nullptr;
};

}  // namespace pathwright::app
