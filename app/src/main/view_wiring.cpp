#include "main/view_wiring.h"

#include <QObject>

#include "panels/edit/change_controls.h"
#include "panels/edit/change_sheet.h"
#include "panels/edit/change_strip.h"
#include "panels/edit/edit_pictures.h"
#include "panels/history/change_line.h"
#include "panels/history/history_controls.h"
#include "panels/history/history_panel.h"
#include "platform/network_watch.h"
#include "scripted/snapshot.h"
#include "sheets/history/history_sheets.h"
#include "sheets/update/whats_new_sheet.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/update/whats_new.h"
#include "window/content_view.h"
#include "window/view_slots.h"

namespace pathwright::app {

void joinViews() {
    ViewSlots& views = ViewSlots::table();

    views.historyBody = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new HistoryPanel(model, parent);
    };
    views.historyControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new HistoryControls(model, parent);
    };
    views.settingsSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new SettingsSheet(model, parent);
    };
    views.groupSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new GroupSheet(model, parent);
    };
    views.renameGroupSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new RenameGroupSheet(model, parent);
    };
    views.whatsNewSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new WhatsNewSheet(model, parent);
    };

    views.calls.eject = [](AppModel& model) { model.eject(); };
    views.calls.quitOwner = [](AppModel& model) { model.quitOwner(); };
    views.calls.chooseFiles = [](AppModel& model) { model.chooseFiles(); };
    views.calls.installUpdate = [](AppModel& model) { model.installUpdate(); };
    views.calls.postponeUpdate = [](AppModel& model) { model.postponeUpdate(); };
    views.calls.whatsNewAfterUpdate = [](AppModel& model) { WhatsNew::showAfterUpdate(model); };
    views.calls.watchNetwork = [](QObject* context, std::function<void(bool online)> changed) {
        NetworkWatch& watch = NetworkWatch::shared();
        QObject::connect(&watch, &NetworkWatch::onlineChanged, context, changed);
        watch.start();
        changed(watch.online());
    };

    views.reads.updatesInPlace = [](const AppModel& model) { return model.updatesInPlace(); };
    views.reads.preview = [](const AppModel& model) { return model.preview(); };
    views.reads.planPreview = [](const AppModel& model) { return model.planPreview(); };
    views.reads.shownPanelWidth = [](const AppModel& model, double window) {
        return model.shownPanelWidth(window);
    };
    views.reads.garminTiles = [](const AppModel& model) {
        return model.places().garminTiles != nullptr;
    };

    Snapshot::Features& pictures = Snapshot::features();
    pictures.open = [](AppModel& model, const std::vector<std::filesystem::path>& paths) {
        model.open(paths);
    };
    pictures.goOffline = [] { NetworkWatch::shared().setOnline(false); };
    pictures.stageFix = [](AppModel& model, std::size_t index) {
        if (index < model.plannerRoutes().size()) model.stageFix(model.plannerRoutes()[index]);
    };
    pictures.stagePlannedDay = [](AppModel& model, const Track& line,
                                  const std::vector<Coordinate>& pinned, const std::string& name,
                                  const std::string& source) {
        model.stagePlannedDay(line, pinned, name, source);
    };
    pictures.keepFigures = [](AppModel& model,
                              const std::map<std::string, kit::TrackFigures>& figures) {
        model.editHistory([&](HistoryState& s) {
            for (const auto& [id, figure] : figures) s.historyFigures[id] = figure;
        });
    };
    pictures.selectFirstMonth = [](AppModel& model) {
        const auto months = model.historyMonths();
        if (!months.empty()) model.selectHistory(months.front().entries);
    };
    pictures.showSave = [](AppModel& model, const Snapshot::SaveWord& word) {
        // The two lists of places are in one order.
        const auto place = static_cast<GPXSavePlace>(word.place);
        model.editHistory([&](HistoryState& s) {
            if (word.asking)
                s.gpxSaveAsk = GPXSaveAsk{place, word.oneFile};
            else
                s.gpxSaveDone = GPXSaveDone{place, word.title, word.text, {}};
        });
    };
    pictures.sheets["settings"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new SettingsSheet(model, nullptr);
    };
    pictures.sheets["groupsheet"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new GroupSheet(model, nullptr);
    };
    pictures.sheets["whatsnew"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        if (!model.update().whatsNew) WhatsNew::showEverything(model);
        return new WhatsNewSheet(model, nullptr);
    };

    Snapshot::contentFactory() = [](AppModel& model, bool isSnapshot, QWidget* parent) -> QWidget* {
        return new ContentView(model, isSnapshot, parent);
    };

    // Changing tracks.
    views.changeSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new ChangeSheet(model, parent);
    };
    views.changeControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new ChangeControls(model, parent);
    };
    views.changeStrip = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new ChangeStrip(model, parent);
    };
    ChangeLine::Actions& changeLine = ChangeLine::Actions::table();
    changeLine.startPointEdit = [](AppModel& model) { TrackEditing::of(model).startPointEdit(); };
    changeLine.startChange = [](AppModel& model, const std::string& kind) {
        if (kind == "trim") TrackEditing::of(model).startChange(TrackChange::Kind::trim);
        if (kind == "split") TrackEditing::of(model).startChange(TrackChange::Kind::split);
        if (kind == "join") TrackEditing::of(model).startChange(TrackChange::Kind::join);
    };
    pictures.edit = [](AppModel& model, const Snapshot::Request& request) {
        if (request.edit) prepareEditPicture(model, *request.edit);
    };
}

}  // namespace pathwright::app
