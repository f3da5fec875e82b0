// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/device_calls.h"
#include "device/drive_pairing.h"
#include "finder/usb_owner.h"
#include "service/device_service.h"
#include "state/app_records.h"
#include "state/unit_read.h"
#include "support/settings.h"

namespace pathwright::kit {
class TrackHistory;
}

namespace pathwright::app {

class SystemEvents;
class Timer;
class Timers;
class Planner;
class SendList;
class UnitChanges;
class HistoryKeeper;
class Graph;
class Updates;
class DrawnMap;
class Previews;

struct ReadSnapshot;

/// The app's one state object: the connection, what was read from the unit, the tab, the
/// selection, the notice and the busy state, and the subsystems, which keep their own state and
/// signal through the model's groups. Lives on the main thread; every setter asserts it.
class AppModel : public QObject {
    Q_OBJECT
  public:
    using SystemTime = std::chrono::system_clock::time_point;

    /// What the model is built from; the program's come from systemParts().
    struct Parts {
        kit::DeviceService& devices;
        kit::Settings& settings;
        Timers& timers;
        std::function<SystemTime()> clock;
        SystemEvents& events;
        std::function<kit::UsbProbe()> probe;
        std::function<kit::DrivePairing::Result()> scanDrives;
        /// The private root of scratch folders (ScratchRoot); empty: none is removed.
        std::filesystem::path scratchRoot;
        /// The process id a probe's owner is compared with.
        std::int32_t ownPID = 0;
        /// Makes the history the model keeps into; empty: the one on the history folder.
        std::function<std::shared_ptr<kit::TrackHistory>(AppModel&)> makeTrackHistory = {};
    };

    /// With monitoring the model polls, follows the system's events, loads the plan and the
    /// history, removes old scratch folders and checks for updates; without it, it only keeps
    /// state for its maker.
    AppModel(Parts parts, bool monitoring, QObject* parent = nullptr);
    ~AppModel() override;

    /// The program's parts: the shared device service and settings, QTimer, the system clock,
    /// LinuxSystemEvents, the environment's probe and drive scan, the private scratch root.
    static Parts systemParts();
    /// The window program's instance; make() it after QApplication, release() it before.
    static AppModel& shared();
    static AppModel& makeShared();
    static void releaseShared();
    static bool hasShared();

    bool monitoring() const { return monitoring_; }
    kit::Settings& settings() const { return parts_.settings; }
    kit::DeviceService& devices() const { return parts_.devices; }
    SystemTime now() const { return parts_.clock(); }

    // Window and panel.
    double panelWidth() const { return panelWidth_; }
    /// Stores and writes the setting at once.
    void setPanelWidth(double width);
    /// Stores now, writes the setting at commitPanelWidth() (a drag writes once, at release).
    void setPanelWidthLater(double width);
    void commitPanelWidth();
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    const std::set<Selection>& selection() const { return selection_; }
    void setSelection(std::set<Selection> selection);
    const std::optional<Notice>& notice() const { return notice_; }
    /// Dismissing: none hides the card.
    void setNotice(std::optional<Notice> notice);

    // Notices.
    /// Logs the text and shows it; a plain one goes after 14 s (40 s with a path to copy), an
    /// error one stays until dismissed or replaced.
    void show(const std::string& text, bool isError, std::optional<std::string> copyPath);

    // Selection.
    std::vector<Selection> rows(RowList list) const;
    void select(const Selection& row);
    void click(const Selection& row, Modifiers modifiers);
    void toggleTick(const Selection& row);
    void selectAll(RowList list);
    void pruneSelection();
    const std::optional<Selection>& anchor() const { return anchor_; }

    // Connection.
    const Connection& connection() const { return connection_; }
    void setConnection(Connection connection);
    const std::optional<std::string>& working() const { return working_; }
    void setWorking(std::optional<std::string> working);
    /// Starts a read unless one runs or device work is under way; returns at once.
    void refreshDevice();
    /// Asks for a read at the next poll although nothing changed on USB.
    void setNeedsReread();
    /// One look at the unit (the timer's, at start, on wake).
    void poll();
    /// Looks for the drive volumes of a Garmin off the main thread, then polls.
    void noticeDrives();
    /// Takes a parsed read into the state; the trip logs' files are moved out of it.
    void apply(ReadSnapshot& read);
    void apply(ReadSnapshot&& read) { apply(read); }

    // What was read from the unit.
    const std::vector<DeviceItem>& items() const { return read_.items; }
    const std::vector<PlannerRoute>& plannerRoutes() const { return read_.plannerRoutes; }
    const std::vector<std::string>& deletedTrips() const { return read_.deletedTrips; }
    const std::vector<Waypoint>& savedPlaces() const { return read_.savedPlaces; }
    const std::vector<TripLog>& logs() const { return read_.logs; }
    const std::vector<DeviceFile>& maps() const { return read_.maps; }
    const std::vector<DeviceStorage>& storages() const { return read_.storages; }
    const std::optional<std::uint32_t>& destination() const { return read_.destination; }
    void setDestination(std::optional<std::uint32_t> storage);
    const std::vector<std::filesystem::path>& driveVolumes() const { return read_.driveVolumes; }
    const std::optional<std::string>& gpsUnit() const { return read_.gpsUnit; }
    using GPXFileRead = app::GPXFileRead;
    const std::vector<GPXFileRead>& deviceFiles() const { return read_.deviceFiles; }
    const std::set<std::uint32_t>& waitingCourses() const { return read_.waitingCourses; }
    bool isWaitingCourse(const DeviceItem& item) const;
    /// The file was written by this program or an earlier version of it.
    bool isOurs(const DeviceFile& file) const;
    /// The storage's name when the unit has more than one.
    std::optional<std::string> storageLabel(const DeviceFile& file) const;
    void forgetDeletedTrip(const std::string& base);

    // The unit's kind.
    bool isHandheld() const;
    bool isWatch() const;
    bool readsGPXFolderAsIs() const;

    // Scripted runs: the unit's lists and the history put in place directly, each through the
    // effects the read gives them (a stage rebuild for storages and drive volumes).
    void setItems(std::vector<DeviceItem> items);
    void setMaps(std::vector<DeviceFile> maps);
    void setStorages(std::vector<DeviceStorage> storages);
    void setDriveVolumes(std::vector<std::filesystem::path> volumes);

    // The subsystems, each a class of its own in its folder that keeps its state; each change
    // of it signals its group below.
    /// Trips, stops, legs, plan maps, days to send, the plan preview, the line drag.
    Planner& planner();
    const Planner& planner() const;
    /// Opening, building and sending the list, and its reads under the unit's rules.
    SendList& sendList();
    const SendList& sendList() const;
    /// Deleting, renaming and re-sending, the unit's maps, eject, the holding program, trip logs.
    UnitChanges& unitChanges();
    const UnitChanges& unitChanges() const;
    HistoryKeeper& historyKeeper();
    const HistoryKeeper& historyKeeper() const;
    Graph& graph();
    const Graph& graph() const;
    Updates& updates();
    const Updates& updates() const;
    /// The Garmin map on the window, its base maps and place search.
    DrawnMap& drawnMap();
    const DrawnMap& drawnMap() const;
    /// What the window's map shows.
    const Previews& previews() const;

  signals:
    void connectionChanged();
    void unitChanged();
    void sendListChanged();
    void selectionChanged();
    void noticeChanged();
    void workingChanged();
    void tabChanged();
    void panelChanged();
    void planChanged();
    void placesChanged();
    void historyChanged();
    void editingChanged();
    void updateChanged();
    /// Once per turn of the event loop after any of the above.
    void changed();
    // Dragging the planned line: every change of the handle (each pointer move), so the plan's
    // views are not built again for it; planChanged too only when a drag starts or ends.
    void lineDragChanged();

  private:
    /// The watch on the unit: the poll's timer and probe, what the probes and reads saw, and
    /// the steps of the poll and of the read (state/unit_watch.h).
    struct Watch;
    void emitGroup(void (AppModel::*group)());
    void assertMain() const;

    Parts parts_;
    const bool monitoring_;

    double panelWidth_ = 404;
    bool panelWidthPending_ = false;
    Tab tab_ = Tab::toSend;
    std::set<Selection> selection_;
    std::optional<Selection> anchor_;
    std::optional<Notice> notice_;
    std::unique_ptr<Timer> noticeTimer_;

    Connection connection_;
    std::optional<std::string> working_;
    UnitRead read_;

    DeviceCalls calls_;
    bool changedPosted_ = false;
    std::unique_ptr<Watch> watch_;

    /// Tests of the preview put read records in place without a unit.
    friend struct PreviewTestAccess;
    friend class Planner;
    friend class SendList;
    friend class UnitChanges;
    friend class HistoryKeeper;
    friend class Graph;
    friend class Updates;
    friend class DrawnMap;
    // The subsystems: after every other member, so they go first, while the model still stands.
    std::unique_ptr<Updates> updates_;
    std::unique_ptr<DrawnMap> drawnMap_;
    std::unique_ptr<Planner> planner_;
    std::unique_ptr<UnitChanges> unitChanges_;
    std::unique_ptr<HistoryKeeper> historyKeeper_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<SendList> sendList_;
    std::unique_ptr<Previews> previews_;
};

}  // namespace pathwright::app
