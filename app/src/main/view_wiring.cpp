#include "main/view_wiring.h"

#include <QObject>

#include "platform/network_watch.h"
#include "scripted/snapshot.h"
#include "sheets/update/whats_new_sheet.h"
#include "state/app_model.h"
#include "state/update/whats_new.h"
#include "window/content_view.h"
#include "window/view_slots.h"

namespace pathwright::app {

void joinViews() {
    ViewSlots& views = ViewSlots::table();

    views.whatsNewSheet = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new WhatsNewSheet(model, parent);
    };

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
    pictures.sheets["whatsnew"] = [](AppModel& model, const Snapshot::Request&) -> QWidget* {
        if (!model.update().whatsNew) WhatsNew::showEverything(model);
        return new WhatsNewSheet(model, nullptr);
    };

    Snapshot::contentFactory() = [](AppModel& model, bool isSnapshot, QWidget* parent) -> QWidget* {
        return new ContentView(model, isSnapshot, parent);
    };
}

}  // namespace pathwright::app
