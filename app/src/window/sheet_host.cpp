// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sheet_host.h"

#include <QDialog>
#include <QVBoxLayout>

#include "look/light_palette.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/unit_changes.h"
#include "state/update/updates.h"

namespace pathwright::app {

// Shows the model's requested sheets as window-modal dialogs, one at a time. Each table row pairs
// a test of the model with the view slot that makes the content and a function that withdraws the
// request. Every model change runs check(), which opens the first wanted row or closes the shown
// dialog once its request is gone; closed() then withdraws a request still standing and checks for
// the next. Row order is therefore priority: with settings and whatsNew both wanted, settings
// comes first. The table is static, so shown_ can point into it.
const std::vector<SheetHost::Sheet>& SheetHost::sheets() {
    static const std::vector<Sheet> table{
        {"settings", [](const AppModel& m) { return m.historyKeeper().state().showSettings; },
         &ViewSlots::settingsSheet,
         [](AppModel& m) {
             m.historyKeeper().edit([](HistoryState& s) { s.showSettings = false; });
         }},
        {"groupSheet", [](const AppModel& m) { return m.historyKeeper().state().showGroupSheet; },
         &ViewSlots::groupSheet,
         [](AppModel& m) {
             m.historyKeeper().edit([](HistoryState& s) { s.showGroupSheet = false; });
         }},
        {"newTrip", [](const AppModel& m) { return m.planner().state().showNewTrip; },
         &ViewSlots::newTripSheet,
         [](AppModel& m) { m.planner().edit([](PlanState& s) { s.showNewTrip = false; }); }},
        {"tripSettings", [](const AppModel& m) { return m.planner().state().showTripSettings; },
         &ViewSlots::tripSettingsSheet,
         [](AppModel& m) { m.planner().edit([](PlanState& s) { s.showTripSettings = false; }); }},
        {"keepMap", [](const AppModel& m) { return m.planner().state().keepingMap.has_value(); },
         &ViewSlots::keepMapSheet,
         [](AppModel& m) { m.planner().edit([](PlanState& s) { s.keepingMap.reset(); }); }},
        {"renameGroup",
         [](const AppModel& m) { return m.historyKeeper().state().renamingGroup.has_value(); },
         &ViewSlots::renameGroupSheet,
         [](AppModel& m) {
             m.historyKeeper().edit([](HistoryState& s) { s.renamingGroup.reset(); });
         }},
        {"deleteGroup",
         [](const AppModel& m) { return m.historyKeeper().state().deletingGroup.has_value(); },
         &ViewSlots::deleteGroupAlert,
         [](AppModel& m) {
             m.historyKeeper().edit([](HistoryState& s) { s.deletingGroup.reset(); });
         }},
        {"whatsNew", [](const AppModel& m) { return m.updates().state().whatsNew.has_value(); },
         &ViewSlots::whatsNewSheet,
         [](AppModel& m) { m.updates().edit([](UpdateState& s) { s.whatsNew.reset(); }); }},
        {"deleteItems", [](const AppModel& m) { return !m.unitChanges().pendingDelete().empty(); },
         &ViewSlots::deleteAlert, [](AppModel& m) { m.unitChanges().setPendingDelete({}); }},
        {"deleteMap",
         [](const AppModel& m) { return m.unitChanges().pendingMapDelete().has_value(); },
         &ViewSlots::deleteMapAlert,
         [](AppModel& m) { m.unitChanges().setPendingMapDelete(std::nullopt); }},
    };
    return table;
}

SheetHost::SheetHost(AppModel& model, QWidget* window)
    : QObject(window), model_(model), window_(window) {
    connect(&model_, &AppModel::changed, this, &SheetHost::check);
}

SheetHost::~SheetHost() {
    // Set before the delete, so a check() reached while the dialog goes down returns at once
    // instead of opening another sheet.
    closing_ = true;
    delete dialog_;
}

// The name belongs to the static table, so the pointer stays valid after the sheet closes; it is
// null while none is shown.
const char* SheetHost::shownName() const { return shown_ ? shown_->name : nullptr; }

void SheetHost::check() {
    if (closing_) return;
    if (shown_) {
        // The app state closed it: an action cleared the flag.
        if (!shown_->wanted(model_) && dialog_) dialog_->close();
        // Other wanted sheets wait here; closed() calls check() again to pick them up.
        return;
    }
    const ViewSlots& views = ViewSlots::table();
    for (const Sheet& sheet : sheets()) {
        // A sheet no part has joined yet shows nothing and holds up no other.
        if (!sheet.wanted(model_) || !(views.*sheet.slot)) continue;
        auto* dialog = new QDialog(window_);
        dialog->setObjectName(QString::fromUtf8(sheet.name));
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog deletes itself when closed, which is why closed() only drops the pointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        look::useLightPalette(dialog);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* content = ViewSlots::make(views.*sheet.slot, model_, dialog, sheet.name);
        if (!content) {
            delete dialog;
            // The request is withdrawn because it would otherwise stay wanted, and each later
            // change would try the same sheet again ahead of those after it. The finished signal
            // is not connected yet, so closed() does not do this.
            sheet.clear(model_);
            return;
        }
        layout->addWidget(content);
        // Recorded before open(), so a model change arriving while the dialog is being shown finds
        // a sheet in place and does not open a second.
        shown_ = &sheet;
        dialog_ = dialog;
        connect(dialog, &QDialog::finished, this, &SheetHost::closed);
        dialog->open();
        return;
    }
}

// Reached both when the user closes the dialog and when check() does.
void SheetHost::closed() {
    const Sheet* sheet = shown_;
    // Both are reset before clear(), since a change it sets off may run check() again, which must
    // not see the finished dialog as still shown.
    shown_ = nullptr;
    dialog_ = nullptr;
    // If the model closed the sheet, the request is already gone and is left alone; if the user
    // did, it still stands and would reopen the sheet in the check() below.
    if (sheet && sheet->wanted(model_)) sheet->clear(model_);
    check();
}

}  // namespace pathwright::app
