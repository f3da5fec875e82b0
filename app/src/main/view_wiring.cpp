// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/view_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "joins/graph_wiring.h"
#include "joins/map_join.h"
#include "log/app_log.h"
#include "map/caption/map_caption.h"
#include "map/place_filter_button.h"
#include "panels/edit/change_controls.h"
#include "panels/edit/change_sheet.h"
#include "panels/edit/change_strip.h"
#include "panels/edit/edit_pictures.h"
#include "panels/history/change_line.h"
#include "panels/history/history_controls.h"
#include "panels/history/history_panel.h"
#include "panels/ongps/delete_controls.h"
#include "panels/ongps/ongps_list.h"
#include "panels/places/place_search.h"
#include "panels/places/places_controls.h"
#include "panels/places/places_list.h"
#include "panels/places/plan_switch_strip.h"
#include "panels/plan/plan_controls.h"
#include "panels/plan/plan_list.h"
#include "panels/plan/plan_map_notice.h"
#include "panels/plan/trips_list.h"
#include "panels/shared/view_slots.h"
#include "panels/tosend/send_controls.h"
#include "panels/tosend/tosend_list.h"
#include "platform/network_watch.h"
#include "scripted/snapshot.h"
#include "sheets/history/history_sheets.h"
#include "sheets/plan/keep_map_sheet.h"
#include "sheets/plan/new_trip_sheet.h"
#include "sheets/plan/trip_settings_sheet.h"
#include "sheets/update/whats_new_sheet.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/update/updates.h"
#include "state/update/whats_new.h"
#include "support/app_folders.h"
#include "window/after_first_paint.h"
#include "window/content_view.h"
#include "window/delete_confirmations.h"

namespace pathwright::app {

namespace {

// Fills the program's tables of callbacks, through which the window and the scripted pictures make
// panels and sheets and start actions. joinViews takes the tables by reference and stores small
// functions in them: some make a widget, others hand the call on to the part of AppModel that does
// the work. The model comes in as an argument when a slot is called, so the tables themselves hold
// none. Pictures use Snapshot's features, to which graphPictures adds the entries that need the
// graph. The tables have to be filled before a window or picture reads them.
constexpr qint64 longestSnapshotRead = 30000;

// What a still picture asks of the graph: read it to the end, its first samples, a pointer on it.
void graphPictures() {
    Snapshot::Features& pictures = Snapshot::features();
    // Starts the read and then waits for it here. The wait keeps handling this thread's events,
    // since work queued on the thread could not run otherwise and graphLoading might never clear;
    // other handlers may therefore run before this returns.
    pictures.refreshGraph = [](AppModel& model) {
        model.graph().refreshGraph();
        QElapsedTimer waited;
        waited.start();
        while (model.graph().state().graphLoading) {
            // Looked at before each turn of the loop, so a read that never ends can't hold the run
            // for ever: past 30,000 ms the error is logged and the call returns with graphLoading
            // still set. The caller gets no other sign of it.
            if (waited.elapsed() > longestSnapshotRead) {
                kit::AppLog::error("graph: the tracks were still being read after 30 s");
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    };
    // No tracks gives no value, while a first track without samples gives 0, so the two can be
    // told apart. The count is of the tracks held at that moment, so call this after refreshGraph
    // has returned.
    pictures.firstGraphSamples = [](const AppModel& model) -> std::optional<std::int64_t> {
        const auto& tracks = model.graph().state().graphTracks;
        if (tracks.empty()) return std::nullopt;
        return std::int64_t(tracks.front().profile.samples.size());
    };
    pictures.pointGraph = [](AppModel& model, std::int64_t index) {
        model.graph().setGraphPointer(GraphPointer{0, int(index)});
    };
}

}  // namespace

void joinViews() {
    ViewSlots& views = ViewSlots::table();

    // The new widget is handed the caller's parent, and Qt deletes children along with their
    // parent; the slot keeps no pointer. The slots below that make a widget work the same way, and
    // a second call makes a second widget.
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

    views.calls.eject = [](AppModel& model) { model.unitChanges().eject(); };
    views.calls.quitOwner = [](AppModel& model) { model.unitChanges().quitOwner(); };
    views.calls.chooseFiles = [](AppModel& model) { model.sendList().chooseFiles(); };
    views.calls.installUpdate = [](AppModel& model) { model.updates().installUpdate(); };
    views.calls.postponeUpdate = [](AppModel& model) { model.updates().postponeUpdate(); };
    views.calls.whatsNewAfterUpdate = [](AppModel& model) { WhatsNew::showAfterUpdate(model); };
    // Gives the caller its first answer and the later ones through one function: it is joined to
    // the signal, called at once with the state known now, and called again when the watch reports
    // a change. Connecting comes before the start, so the system's answer can't slip past.
    views.calls.watchNetwork = [](QObject* context, std::function<void(bool online)> changed) {
        NetworkWatch& watch = NetworkWatch::shared();
        // The context bounds the connection: once that object is destroyed Qt drops it, and
        // changed is no longer called with whatever it captured.
        QObject::connect(&watch, &NetworkWatch::onlineChanged, context, changed);
        changed(watch.online());
        // Asking the system loads Qt's network plugins with GLib and D-Bus behind them (tens of
        // milliseconds); the map takes the computer as online until the answer, which comes
        // as a change.
        AfterFirstPaint::run([] { NetworkWatch::shared().start(); });
    };

    views.calls.onlineNow = [] { return NetworkWatch::shared().online(); };

    Snapshot::Features& pictures = Snapshot::features();
    pictures.open = [](AppModel& model, const std::vector<std::filesystem::path>& paths) {
        model.sendList().open(paths);
    };
    pictures.goOffline = [] { NetworkWatch::shared().setOnline(false); };
    pictures.stageFix = [](AppModel& model, std::size_t index) {
        // An index past the end is passed over: with 2 planned routes, 0 and 1 stage a fix and 2
        // does nothing.
        if (index < model.plannerRoutes().size())
            model.sendList().stageFix(model.plannerRoutes()[index]);
    };
    pictures.stagePlannedDay = [](AppModel& model, const Track& line,
                                  const std::vector<Coordinate>& pinned, const std::string& name,
                                  const std::string& source) {
        model.sendList().stagePlannedDay(line, pinned, name, source);
    };
    pictures.keepFigures = [](AppModel& model,
                              const std::map<std::string, kit::TrackFigures>& figures) {
        model.historyKeeper().edit([&](HistoryState& s) {
            for (const auto& [id, figure] : figures) s.historyFigures[id] = figure;
        });
    };
    pictures.selectFirstMonth = [](AppModel& model) {
        const auto months = model.historyKeeper().historyMonths();
        if (!months.empty()) model.historyKeeper().selectHistory(months.front().entries);
    };
    // Sets one of two states by word.asking, the question or the report of a finished save, and
    // leaves the other field as it stands. The place is cast by its number, so a place added to or
    // moved in one enum must change in the other too; the compiler would not notice a mismatch.
    pictures.showSave = [](AppModel& model, const Snapshot::SaveWord& word) {
        // The two lists of places are in one order.
        const auto place = static_cast<GPXSavePlace>(word.place);
        model.historyKeeper().edit([&](HistoryState& s) {
            if (word.asking)
                s.gpxSaveAsk = GPXSaveAsk{place, word.oneFile};
            else
                s.gpxSaveDone = GPXSaveDone{place, word.title, word.text, {}};
        });
    };
    // Sheets for pictures are found by these names and made with no parent, so no parent will
    // delete them: that falls to whoever called the function.
    pictures.sheets["settings"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new SettingsSheet(model, nullptr);
    };
    pictures.sheets["groupsheet"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new GroupSheet(model, nullptr);
    };
    pictures.sheets["whatsnew"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        // Notes already picked stay as they are; only when none are set is everything put up, and
        // that comes before the sheet is made from the model.
        if (!model.updates().state().whatsNew) WhatsNew::showEverything(model);
        return new WhatsNewSheet(model, nullptr);
    };

    Snapshot::contentFactory() = [](AppModel& model, bool isSnapshot, QWidget* parent) -> QWidget* {
        return new ContentView(model, isSnapshot, parent);
    };

    // The PLAN tab: the open trip.
    views.planBody = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlanList(model, parent);
    };

    // The TO SEND tab.
    views.toSendBody = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new tosend::ToSendList(model, parent);
    };
    views.sendControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new tosend::SendControls(model, parent);
    };

    // Saved places.
    views.planSwitchStrip = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlanSwitchStrip(model, parent);
    };
    views.placesList = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlacesList(model, parent);
    };
    views.placesControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlacesControls(model, parent);
    };
    views.placeSearch = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlaceSearch(model, parent);
    };
    views.placeFilter = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new map::PlaceFilterButton(model, parent);
    };
    pictures.closeTrip = [](AppModel& model) { model.planner().closeTrip(); };
    pictures.placesInOrder = [](const AppModel& model) {
        return SavedPlaces::placesInOrder(model);
    };
    pictures.deletePlace = [](AppModel& model, const std::string& id) {
        SavedPlaces(model).deletePlace(id);
    };

    // The PLAN tab: trips, map, sheets.
    views.tripsList = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new TripsList(model, parent);
    };
    views.planMapNotice = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlanMapNotice(model, parent);
    };
    views.planControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new PlanControls(model, parent);
    };
    views.newTripSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new NewTripSheet(model, parent);
    };
    views.tripSettingsSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        // The date is read when the sheet is opened, not when the slots are joined, so a program
        // left running past midnight still gets the current day.
        return new TripSettingsSheet(model, false, QDate::currentDate(), 5.0, parent);
    };
    // Can give null, so a host has to check the pointer. The test stands before the dereference
    // below, which needs a map to be there.
    views.keepMapSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        // The host shows this sheet only while keepingMap holds a map.
        if (!model.planner().state().keepingMap) return nullptr;
        return new KeepMapSheet(model, *model.planner().state().keepingMap, true, parent);
    };
    pictures.sheets["newtrip"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new NewTripSheet(model, nullptr);
    };
    pictures.sheets["tripsettings"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        return new TripSettingsSheet(model, false, QDate::currentDate(), 5.0, nullptr);
    };
    pictures.sheets["keepmap"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        // The map asked about, else the map to plan on, else a download as a user has one.
        kit::PlanningMap map;
        if (model.planner().state().keepingMap) {
            map = *model.planner().state().keepingMap;
        } else if (const kit::PlanningMap* inUse = model.planner().planMap()) {
            map = *inUse;
        } else {
            // Reached only when nothing is being asked about and planMap gave null. The path is
            // built under this user's home folder, and no file is looked for here.
            map.name = "Duneway Namibia";
            map.path = (kit::AppFolders::home() / "Downloads" / "Duneway_Namibia.gmapi").string();
            map.bytes = 448'000'000;
        }
        return new KeepMapSheet(model, map, true, nullptr);
    };

    // The graph.
    joinGraph();
    graphPictures();

    // The ON THE GPS tab.
    views.onGPSBody = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new OnGpsList(model, parent);
    };
    views.deleteControls = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new DeleteControls(model, parent);
    };
    views.deleteAlert = &delete_confirmations::deleteItemsAlert;
    views.deleteMapAlert = &delete_confirmations::deleteMapAlert;
    views.deleteGroupAlert = &delete_confirmations::deleteGroupAlert;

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
    // The kind comes as a word and at most one test matches, so "trim" starts a trim and nothing
    // else. A word other than these three starts nothing and raises no error, so a new kind needs
    // its own line here as well as in TrackChange::Kind.
    changeLine.startChange = [](AppModel& model, const std::string& kind) {
        if (kind == "trim") TrackEditing::of(model).startChange(TrackChange::Kind::trim);
        if (kind == "split") TrackEditing::of(model).startChange(TrackChange::Kind::split);
        if (kind == "join") TrackEditing::of(model).startChange(TrackChange::Kind::join);
    };
    pictures.edit = [](AppModel& model, const Snapshot::Request& request) {
        if (request.edit) prepareEditPicture(model, *request.edit);
    };

    // The window's drawn map: a picture waits for its tiles.
    pictures.drawing = [] { return MapJoin::drawingUnderWay(); };

    // Dragging the planned line: its demo pictures.
    pictures.snapshotLineDrag = [](AppModel& model, std::optional<std::pair<double, double>> by) {
        model.planner().snapshotLineDrag(by);
    };
    pictures.dropLine = [](AppModel& model) { model.planner().dropLine(); };

    views.mapCaption = [](AppModel& model, QWidget* parent) -> QWidget* {
        // The card is made even with nothing selected, from an empty Preview, so that later
        // previews have a card to go to.
        auto* caption = new map::MapCaption(model.previews().preview().value_or(Preview{}), parent);
        // The card is also the connection's context, so Qt ends the connection when the card is
        // destroyed and the pointer captured here is not used after that.
        QObject::connect(&model, &AppModel::changed, caption, [&model, caption] {
            // The signal is the whole model's, so the preview is compared first, and a card that
            // already shows it isn't laid out and painted again. With no preview the card keeps
            // its last one; nothing here empties or hides it.
            if (auto preview = model.previews().preview();
                preview && *preview != caption->preview())
                caption->setPreview(std::move(*preview));
        });
        return caption;
    };
}

}  // namespace pathwright::app
