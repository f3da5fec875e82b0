// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_model.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cassert>

#include "async/background.h"
#include "finder/drive_finder.h"
#include "finder/usb_holders.h"
#include "log/app_log.h"
#include "platform/scratch_root.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/planner/trip_saving.h"
#include "state/preview.h"
#include "state/send_list.h"
#include "state/start_later.h"
#include "state/unit_changes.h"
#include "state/unit_watch.h"
#include "state/update/updates.h"

namespace pathwright::app {

using kit::AppLog;

namespace {

// Holds the app's central state and tells its listeners about changes. The constructor builds the
// subsystems from one set of start settings and only then starts monitoring. The setters here
// store the value on the model's thread and go through emitGroup(), which sends the group's own
// signal at once and one changed() later for all the groups of that turn. This pointer is the
// program's single instance: makeShared() sets it, shared() hands it out, and the destructor or
// releaseShared() clears it.
AppModel* sharedModel = nullptr;

}  // namespace

// calls_ is built from parts_, so parts_ must stay declared before it in the class. The watch and
// the subsystems get a reference to a model that is still being built, and must not use in their
// constructors a subsystem made further down.
AppModel::AppModel(Parts parts, bool monitoring, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      monitoring_(monitoring),
      calls_(parts_.devices),
      watch_(std::make_unique<Watch>(*this)) {
    const StartSettings start = StartSettings::read(parts_.settings);
    panelWidth_ = start.panelWidth;
    historyKeeper_ = std::make_unique<HistoryKeeper>(*this, start);
    graph_ = std::make_unique<Graph>(*this, start);
    updates_ = std::make_unique<Updates>(*this);
    drawnMap_ = std::make_unique<DrawnMap>(*this, start);
    planner_ = std::make_unique<Planner>(*this, start);
    unitChanges_ = std::make_unique<UnitChanges>(*this);
    sendList_ = std::make_unique<SendList>(*this, start);
    previews_ = std::make_unique<Previews>(*this);
    // Comes last because monitoring may reach any subsystem, and all of them exist only now.
    if (monitoring_) watch_->startMonitoring();
}

AppModel::~AppModel() {
    // Cleared first, so that hasShared() already answers no while the rest is torn down. A model
    // that is not the shared one leaves the pointer alone.
    if (sharedModel == this) sharedModel = nullptr;
    // A trip's file still waiting to be written is written while its state is here.
    if (const auto& saving = planner_->state().tripSaving) saving->finish();
}

// The accessors dereference without a check: the pointers are filled once in the constructor and
// hold until the model goes.
Planner& AppModel::planner() { return *planner_; }
const Planner& AppModel::planner() const { return *planner_; }
SendList& AppModel::sendList() { return *sendList_; }
const SendList& AppModel::sendList() const { return *sendList_; }
UnitChanges& AppModel::unitChanges() { return *unitChanges_; }
const UnitChanges& AppModel::unitChanges() const { return *unitChanges_; }
HistoryKeeper& AppModel::historyKeeper() { return *historyKeeper_; }
const HistoryKeeper& AppModel::historyKeeper() const { return *historyKeeper_; }
Graph& AppModel::graph() { return *graph_; }
const Graph& AppModel::graph() const { return *graph_; }
Updates& AppModel::updates() { return *updates_; }
const Updates& AppModel::updates() const { return *updates_; }
DrawnMap& AppModel::drawnMap() { return *drawnMap_; }
const DrawnMap& AppModel::drawnMap() const { return *drawnMap_; }
const Previews& AppModel::previews() const { return *previews_; }

AppModel::Parts AppModel::systemParts() {
    // Parts keeps references to the timers and the events, so both must outlive this call. They
    // are static and made once; the events object is a child of the application.
    static QtTimers timers;
    static LinuxSystemEvents* events = [] {
        auto* made = new LinuxSystemEvents(LinuxSystemEvents::defaultMountInfo(),
                                           QCoreApplication::instance());
        // Joining the system bus waits on it, for nothing the first frame shows.
        if (const auto& hold = startLater())
            hold([made] { made->watchSleep(); });
        else
            made->watchSleep();
        return made;
    }();
    // If no root can be prepared the error is logged and the path stays empty, which turns off the
    // removal of old scratch folders.
    std::filesystem::path scratch;
    if (auto root = ScratchRoot::prepare())
        scratch = *root;
    else
        AppLog::error(root.error());
    // The values are matched to the fields by position, so their order must follow the struct. The
    // last field, makeTrackHistory, keeps its empty default.
    return Parts{kit::DeviceService::shared(),
                 kit::Settings::shared(),
                 timers,
                 [] { return std::chrono::system_clock::now(); },
                 *events,
                 [] { return kit::UsbOwner::probe(); },
                 [] { return kit::DriveFinder::scan(); },
                 scratch,
                 static_cast<std::int32_t>(::getpid())};
}

AppModel& AppModel::makeShared() {
    assert(QCoreApplication::instance() && !sharedModel);
    // The pointer is set only after the constructor has returned, so code that runs during
    // construction cannot call shared().
    sharedModel = new AppModel(systemParts(), true);
    // The first look at who holds a unit walks every process's open files; done now off the
    // main thread, it leaves the polls only what changed since.
    Background::run(
        sharedModel, "looking at the processes", [] { kit::UsbHolders::prepare(); },
        [](Background::Value<void>) {});
    return *sharedModel;
}

AppModel& AppModel::shared() {
    assert(sharedModel);
    return *sharedModel;
}

bool AppModel::hasShared() { return sharedModel != nullptr; }

void AppModel::releaseShared() {
    // Deleting null does nothing, so this may be called when no instance was made.
    delete sharedModel;
    sharedModel = nullptr;
}

void AppModel::assertMain() const { assert(QThread::currentThread() == thread()); }

// Emits the given group signal directly, then posts changed() unless one is already waiting. Three
// setters called in one turn give three group signals and a single changed().
void AppModel::emitGroup(void (AppModel::*group)()) {
    emit(this->*group)();
    if (changedPosted_) return;
    changedPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the signal, so that a change made by a listener of changed() posts
            // another one instead of being lost.
            changedPosted_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

// Window and panel.

void AppModel::setPanelWidth(double width) {
    assertMain();
    panelWidth_ = width;
    // This width is written here, so a commitPanelWidth() that follows has nothing left to write.
    panelWidthPending_ = false;
    parts_.settings.set(SettingKeys::panelWidth, width);
    emitGroup(&AppModel::panelChanged);
}

// The settings are left alone until the commit. A drag from 404 over 420 to 450 signals each
// width, but only 450 is written.
void AppModel::setPanelWidthLater(double width) {
    assertMain();
    panelWidth_ = width;
    panelWidthPending_ = true;
    emitGroup(&AppModel::panelChanged);
}

void AppModel::commitPanelWidth() {
    assertMain();
    // With no width pending, as when the handle is released without a drag, the settings are not
    // touched.
    if (!panelWidthPending_) return;
    panelWidthPending_ = false;
    parts_.settings.set(SettingKeys::panelWidth, panelWidth_);
}

void AppModel::setTab(Tab tab) {
    assertMain();
    const bool differs = tab != tab_;
    // Stored before the edits below, so listeners they signal already see the new tab.
    tab_ = tab;
    // Questions and results belonging to the tab being left are dropped on a real switch only.
    // Choosing the current tab again keeps them, though tabChanged still goes out.
    if (differs) {
        historyKeeper_->edit([](HistoryState& s) {
            s.gpxSaveAsk.reset();
            s.gpxSaveDone.reset();
        });
        graph_->edit([](EditingState& s) { s.changeDone.reset(); });
        // The plan tab shows whether the map's file is there: looked at again as it opens.
        if (tab == Tab::plan && planner_->state().planningMaps) planner_->refreshMapFiles();
    }
    emitGroup(&AppModel::tabChanged);
}

void AppModel::setSelection(std::set<Selection> selection) {
    assertMain();
    selection_ = std::move(selection);
    emitGroup(&AppModel::selectionChanged);
}

void AppModel::setNotice(std::optional<Notice> notice) {
    assertMain();
    // An equal notice sends no signal, so listeners are not made to redraw the same card.
    if (notice_ == notice) return;
    notice_ = std::move(notice);
    emitGroup(&AppModel::noticeChanged);
}

void AppModel::show(const std::string& text, bool isError, std::optional<std::string> copyPath) {
    assertMain();
    if (isError)
        AppLog::error(text);
    else
        AppLog::note(text);
    // Read before copyPath is moved into the notice, as the timer's length depends on it further
    // down.
    const bool withPath = copyPath.has_value();
    notice_ = Notice{text, isError, std::move(copyPath)};
    // The earlier notice's timer goes before the return for errors: its callback clears whatever
    // notice is up at the time, which would take down an error meant to stay.
    noticeTimer_.reset();
    emitGroup(&AppModel::noticeChanged);
    if (isError) return;
    noticeTimer_ = parts_.timers.make();
    noticeTimer_->start(std::chrono::seconds(withPath ? 40 : 14), false, [this] {
        notice_.reset();
        emitGroup(&AppModel::noticeChanged);
    });
}

// Connection and work.

void AppModel::setConnection(Connection connection) {
    assertMain();
    connection_ = std::move(connection);
    if (monitoring_) {
        // A line equal to the last one logged is skipped, so a connection set again and again to
        // the same state leaves one entry in the log.
        if (auto line = connection_.logText(); line && line != watch_->loggedConnection) {
            watch_->loggedConnection = line;
            if (connection_.is<Connection::Failed>())
                AppLog::error(*line);
            else
                AppLog::note(*line);
        }
    }
    emitGroup(&AppModel::connectionChanged);
}

void AppModel::setWorking(std::optional<std::string> working) {
    assertMain();
    // True only when work goes from something to nothing; replacing one text with another does not
    // count as an end.
    const bool ended = working_ && !working;
    working_ = std::move(working);
    emitGroup(&AppModel::workingChanged);
    // The next queued map is taken from the event loop, not from in here, so the caller that ended
    // its work can return before new work begins.
    if (ended && !sendList_->queuedMaps().empty())
        QMetaObject::invokeMethod(
            this, [this] { sendList_->takeNextMap(); }, Qt::QueuedConnection);
}

// Only raises the flag for a later poll; no signal goes out.
void AppModel::setNeedsReread() { watch_->needsReread = true; }

void AppModel::setDestination(std::optional<std::uint32_t> storage) {
    assertMain();
    read_.destination = storage;
    emitGroup(&AppModel::unitChanged);
}

}  // namespace pathwright::app
