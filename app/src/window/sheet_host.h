// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "panels/shared/view_slots.h"

class QWidget;

namespace pathwright::app {

class AppModel;

/// Presents the main window's sheets and alerts: each opened by a flag of the app state, one
/// at a time in the order of the table, the slot's content in a window-modal dialog. However a
/// dialog closes, its flag is cleared; a flag cleared by the app state closes its dialog.
class SheetHost : public QObject {
    Q_OBJECT
  public:
    struct Sheet {
        const char* name;
        std::function<bool(const AppModel&)> wanted;
        ViewSlots::Factory ViewSlots::*slot;
        std::function<void(AppModel&)> clear;
    };
    /// The sheets in the order they are offered.
    static const std::vector<Sheet>& sheets();

    SheetHost(AppModel& model, QWidget* window);
    ~SheetHost() override;

    /// The name of the sheet shown now, or nullptr.
    const char* shownName() const;
    QDialog* dialog() const { return dialog_; }
    /// Looks at the flags now (the host also does after every change of the app state).
    void check();

  private:
    void closed();

    AppModel& model_;
    QWidget* window_;
    QPointer<QDialog> dialog_;
    const Sheet* shown_ = nullptr;
    bool closing_ = false;
};

}  // namespace pathwright::app
