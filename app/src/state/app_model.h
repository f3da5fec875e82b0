#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/device_calls.h"
#include "device/drive_pairing.h"
#include "finder/usb_owner.h"
#include "gpx/gpx_reader.h"
#include "lines/planned_lines.h"
#include "maps/maps_needed.h"
#include "route/route_builder.h"
#include "service/device_service.h"
#include "state/app_records.h"
#include "state/subsystem_states.h"
#include "support/settings.h"

namespace pathwright::kit {
class TrackHistory;
}

namespace pathwright::app {

class SystemEvents;
class Timer;
class Timers;

/// The modifier keys of a click; command is Ctrl here.
struct Modifiers {
    bool shift = false;
    bool command = false;
};

/// A snapshot with its GPX files parsed and Current.gpx's tracks cut into files, made off the
/// main thread so that apply() only takes it in.
struct ReadSnapshot {
    kit::DeviceSnapshot snapshot;
    /// One per snapshot file, in order: its contents, or none when it did not parse.
    std::vector<std::optional<kit::GPXFile>> parsed;
    /// The index of the Current.gpx taken (the first that parsed), if any.
    std::optional<std::size_t> current;
    /// That file's tracks, each as a GPX file of its own; empty when cutting failed.
    std::vector<std::vector<std::uint8_t>> currentTracks;
    /// The stray and banned places remembered for each route's base name, read here so that
    /// marking a skipped route's hold pins reads no file on the main thread.
    std::map<std::string, kit::PlannedLines::Strays> strays;

    /// Parses every file and cuts the trip logs of the first Current.gpx that parses.
    static ReadSnapshot parse(kit::DeviceSnapshot snapshot);
};

/// The app's one state object: the unit and what was read from it, the list to send, the
/// selection, the notice and the busy state, and beside them the state the planner, places,
/// history, editing and updater keep. Lives on the main thread; every setter asserts it.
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
    };

    /// The calls into other subsystems. Those subsystems fill the table; until then each is a
    /// no-op, and the history is a TrackHistory on the default folder.
    struct Hooks {
        std::function<std::shared_ptr<kit::TrackHistory>(AppModel&)> makeTrackHistory;
        std::function<void(AppModel&)> loadPlan;
        std::function<void(AppModel&)> loadHistory;
        std::function<void(AppModel&)> checkHistoryFolder;
        std::function<void(AppModel&)> checkForUpdate;
        /// The parsed GPX files of a read (Current.gpx too), its archive and the model name.
        std::function<void(AppModel&, const ReadSnapshot&, const std::string& model)>
            keepRecordings;
        std::function<void(AppModel&)> garminMapChanged;
        std::function<void(AppModel&, bool debounce)> searchPlaces;
        /// Rebuilds the stages from their origins (the list to send).
        std::function<void(AppModel&)> rebuildStages;
        /// Gives a stage a name the unit does not use yet (the list to send).
        std::function<void(AppModel&, Stage&)> giveFreeName;
        /// Takes the next queued map once the device work is over (the maps to send).
        std::function<void(AppModel&)> takeNextMap;

        // What the preview takes of other subsystems (editing, places, the plan, the history);
        // each gives nothing until its subsystem fills it.
        std::function<std::optional<Preview>(const AppModel&)> changePreview;
        std::function<std::optional<Preview>(const AppModel&)> pointPreview;
        std::function<std::optional<Preview>(const AppModel&)> placesPreview;
        std::function<std::optional<Preview>(const AppModel&)> planPreview;
        std::function<std::optional<Preview::Strip>(const AppModel&)> lineDragStrip;
        /// The history's texts of an entry: its title, its caption, its day ("EEE d MMM").
        std::function<std::string(const kit::HistoryEntry&)> historyTitle;
        std::function<std::string(const kit::HistoryEntry&)> historyCaption;
        std::function<std::string(const kit::HistoryEntry&)> historyShortDay;
        /// "Made from …" of an entry, or nothing.
        std::function<std::optional<std::string>(const AppModel&, const kit::HistoryEntry&)>
            madeFromText;

        /// The process's table, with the defaults above.
        static Hooks& table();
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
    void setNeedsReread() { needsReread_ = true; }
    /// One look at the unit (the timer's, at start, on wake).
    void poll();
    /// Looks for the drive volumes of a Garmin off the main thread, then polls.
    void noticeDrives();
    /// Takes a parsed read into the state; the trip logs' files are moved out of it.
    void apply(ReadSnapshot& read);
    void apply(ReadSnapshot&& read) { apply(read); }

    // What was read from the unit.
    const std::vector<DeviceItem>& items() const { return items_; }
    const std::vector<PlannerRoute>& plannerRoutes() const { return plannerRoutes_; }
    const std::vector<std::string>& deletedTrips() const { return deletedTrips_; }
    const std::vector<Waypoint>& savedPlaces() const { return savedPlaces_; }
    const std::vector<TripLog>& logs() const { return logs_; }
    const std::vector<DeviceFile>& maps() const { return maps_; }
    const std::vector<DeviceStorage>& storages() const { return storages_; }
    const std::optional<std::uint32_t>& destination() const { return destination_; }
    void setDestination(std::optional<std::uint32_t> storage);
    const std::vector<std::filesystem::path>& driveVolumes() const { return driveVolumes_; }
    const std::optional<std::string>& gpsUnit() const { return gpsUnit_; }
    struct GPXFileRead {
        DeviceFile file;
        std::vector<std::uint8_t> data;
        std::optional<std::string> creator;
    };
    const std::vector<GPXFileRead>& deviceFiles() const { return deviceFiles_; }
    const std::set<std::uint32_t>& waitingCourses() const { return waitingCourses_; }
    /// The file was written by this program or an earlier version of it.
    bool isOurs(const DeviceFile& file) const;
    /// The storage's name when the unit has more than one.
    std::optional<std::string> storageLabel(const DeviceFile& file) const;
    void forgetDeletedTrip(const std::string& base);

    // The list to send.
    const std::vector<Stage>& stages() const { return stages_; }
    void setStages(std::vector<Stage> stages);
    const std::vector<StopSet>& stopSets() const { return stopSets_; }
    void setStopSets(std::vector<StopSet> sets);
    const std::vector<MapStage>& mapStages() const { return mapStages_; }
    void setMapStages(std::vector<MapStage> stages);
    const kit::RouteOptions& options() const { return options_; }
    /// A different value writes spacingKm and rebuilds every stage.
    void setOptions(kit::RouteOptions options);
    std::vector<std::filesystem::path>& queuedMaps() { return queuedMaps_; }
    /// Builds again when the unit's handheld rule changed since the stages were built.
    void rebuildIfRulesChanged();

    // Deleting.
    const std::vector<DeviceItem>& pendingDelete() const { return pendingDelete_; }
    void setPendingDelete(std::vector<DeviceItem> items);
    const std::set<std::string>& marked() const { return marked_; }
    void setMarked(std::set<std::string> ids);
    void toggleMark(const DeviceItem& item);
    const std::optional<DeviceFile>& pendingMapDelete() const { return pendingMapDelete_; }
    void setPendingMapDelete(std::optional<DeviceFile> file);

    // The unit's kind, names in use and counts.
    bool isHandheld() const;
    bool isWatch() const;
    bool readsGPXFolderAsIs() const;
    /// options() with handheld from readsGPXFolderAsIs().
    kit::RouteOptions routeOptions() const;
    /// "its list of saved routes" on a handheld, else "Apps → Route Planner".
    std::string plannerPlace() const;
    std::set<std::string> namesInUse(const std::optional<Uuid>& except) const;
    FixState fixState(const PlannerRoute& route) const;
    std::optional<Track> trackToFollow(const Stage& stage) const;
    std::string handheldRouteText(const Stage& stage) const;
    std::int64_t routesToSend() const;
    std::int64_t stopsToSend() const;
    std::vector<Waypoint> newStops(const StopSet& set) const;
    const DeviceStorage* destinationStorage() const;
    std::vector<std::string> oldRoutesBlockingSend() const;
    /// The ticked map stages.
    std::vector<MapStage> mapsToSend() const;

    // Maps the routes need.
    std::vector<std::string> mapsNeeded(const std::string& routeName) const;
    std::vector<std::string> neededMapsMissing() const;
    std::vector<std::string> neededMapsMissingForSend() const;
    std::string mapAdviceText(const PlannerRoute& route) const;
    /// Adds the present maps to each sent route's record (called by the send).
    void recordMapsNeeded(const std::vector<std::string>& routes,
                          const std::vector<std::string>& present);

    // The other subsystems' state.
    const PlanState& plan() const { return plan_; }
    const PlacesState& places() const { return places_; }
    const HistoryState& history() const { return history_; }
    const EditingState& editing() const { return editing_; }
    const UpdateState& update() const { return update_; }
    /// Changes a subsystem's state in one step and signals its group.
    void editPlan(const std::function<void(PlanState&)>& change);
    void editPlaces(const std::function<void(PlacesState&)>& change);
    void editHistory(const std::function<void(HistoryState&)>& change);
    void editEditing(const std::function<void(EditingState&)>& change);
    void editUpdate(const std::function<void(UpdateState&)>& change);
    /// The settings-backed members, each written on every assignment.
    void setPlanMapID(std::optional<Uuid> id);
    void setPlanEnlarged(bool enlarged);
    void setPlanBaseMap(BaseMapStyle style);
    void setOtherBaseMap(BaseMapStyle style);
    /// The PLAN tab's base map on that tab, the other one elsewhere.
    BaseMapStyle baseMap() const;
    void setBaseMap(BaseMapStyle style);
    void setHiddenPlaceCategories(std::optional<std::set<std::uint8_t>> codes);
    void setGraphOpen(bool open);
    void setHistoryView(HistoryView view);
    void setHistoryNewestFirst(bool newestFirst);
    void setHistoryOpen(std::optional<std::set<std::string>> open);
    void setPlaceQuery(std::string query);
    const std::shared_ptr<kit::TrackHistory>& trackHistory() const { return trackHistory_; }

    // Changing what is on the unit: deleting, renaming and re-sending, its maps, eject, the
    // holding program, trip logs, and the preview of the selection.
    /// The items of items() ticked for deleting, in their order, Current.gpx's left out.
    std::vector<DeviceItem> markedItems() const;
    /// Ticks every item that passes the test (the self-test's own), Current.gpx's left out.
    void mark(const std::function<bool(const DeviceItem&)>& test);
    /// The other items that leave the unit with these: the other parts, the tracks to follow.
    std::vector<DeviceItem> goingWith(const std::vector<DeviceItem>& items) const;
    /// Deletes the items and what goes with them; returns at once.
    void confirmDelete(std::vector<DeviceItem> items);
    /// Skipped routes alone in a file of ours and blocked by nothing.
    std::vector<DeviceItem> resendable() const;
    /// Sends resendable() again under fresh file names; returns at once.
    void resendSkipped();
    /// Renames a route or track on the unit, with its parts and track to follow.
    void rename(const DeviceItem& item, const std::string& to);
    void backUp(const DeviceFile& map);
    void confirmDeleteMap(const DeviceFile& map);
    /// Ejects the unit's drive volumes.
    void eject();
    /// Asks the program holding the unit to quit, if it still holds it.
    void quitOwner();
    /// Replaces how quitOwner() signals a process (tests record it); none: the system's.
    void useQuit(std::function<void(std::int32_t pid)> quit) { quit_ = std::move(quit); }
    /// The selected trip logs, or all of them when none is selected.
    std::vector<TripLog> logsToSave() const;
    /// Asks for a folder and writes each log there as the unit recorded it.
    void saveLogs(const std::vector<TripLog>& logs);
    /// What the window's map shows, worked out from the state on every read.
    std::optional<Preview> preview() const;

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

  private:
    void startMonitoring();
    void clearDevice();
    void readFinished(kit::Result<kit::DeviceSnapshot>& result);
    void readFailed(const kit::DeviceError& error);
    void emitGroup(void (AppModel::*group)());
    void assertMain() const;
    kit::UsbProbe probe() const { return parts_.probe(); }

    // Steps of apply(), in their order.
    void readPlanner(ReadSnapshot& read, const std::set<std::string>& mapNames);
    void checkStorages(const std::string& unit, const std::vector<std::string>& present);
    void updateDeletedTrips();
    void restartNotice(bool stampChanged);
    void dropUnkeyedMapsNeeded();
    void adoptUnkeyedMissingAtImport(kit::MapsNeeded::Dictionary& into,
                                     const std::set<std::string>& planner,
                                     const std::optional<std::string>& unit);
    PlannerRoute checked(PlannerRoute route, std::vector<std::string> missing,
                         std::int64_t addOnMaps) const;
    std::optional<std::uint32_t> rememberedDestination(const std::string& model) const;
    /// The import state kept per unit: the flat keys for a unit without an ID.
    struct ImportState {
        std::optional<std::string> currentStamp;
        std::set<std::string> waiting, skipped, imported;
    };
    ImportState importState() const;
    void storeImportState(const ImportState& state);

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
    std::optional<std::string> loggedConnection_;
    std::optional<std::string> loggedProbe_;
    std::unique_ptr<Timer> pollTimer_;
    std::optional<std::uint64_t> readDevice_;
    std::optional<std::string> readSerial_;
    /// None: the distant past.
    std::optional<SystemTime> readEnded_;
    std::optional<SystemTime> unidentifiedSince_;
    bool needsReread_ = false;
    bool drivePresent_ = false;
    std::string driveKey_;
    std::string readDriveKey_;
    std::optional<std::uint64_t> ejectedDevice_;
    std::int64_t driveLook_ = 0;

    std::vector<DeviceItem> items_;
    std::vector<PlannerRoute> plannerRoutes_;
    std::vector<std::string> deletedTrips_;
    std::vector<Waypoint> savedPlaces_;
    std::vector<TripLog> logs_;
    std::vector<DeviceFile> maps_;
    std::vector<DeviceStorage> storages_;
    std::optional<std::uint32_t> destination_;
    std::vector<std::filesystem::path> driveVolumes_;
    std::optional<std::string> gpsUnit_;
    std::optional<std::string> storagesCheckedFor_;
    std::vector<GPXFileRead> deviceFiles_;
    std::set<std::uint32_t> waitingCourses_;

    std::vector<Stage> stages_;
    std::vector<StopSet> stopSets_;
    std::vector<MapStage> mapStages_;
    kit::RouteOptions options_;
    bool builtForHandheld_ = false;
    std::vector<std::filesystem::path> queuedMaps_;

    std::optional<std::string> working_;
    std::vector<DeviceItem> pendingDelete_;
    std::set<std::string> marked_;
    std::optional<DeviceFile> pendingMapDelete_;

    PlanState plan_;
    PlacesState places_;
    HistoryState history_;
    EditingState editing_;
    UpdateState update_;
    std::shared_ptr<kit::TrackHistory> trackHistory_;
    std::unique_ptr<Timer> updateTimer_;

    DeviceCalls calls_;
    bool changedPosted_ = false;

    // Changing what is on the unit.
    /// Tests of the preview put read records in place without a unit.
    friend struct PreviewTestAccess;
    struct StageFactsMemo;
    struct StageFacts;
    /// The bytes of the item's file as last read.
    kit::GPXResult<std::vector<std::uint8_t>> fileData(const DeviceItem& item) const;
    /// The end of a failed unit action: needsReread on a change, the error notice.
    void unitActionFailed(const std::string& sentence, bool changed);
    std::optional<Preview> selectionPreview() const;
    std::optional<Preview> stagePreview(const Stage& stage) const;
    std::optional<Preview> plannerPreview(const PlannerRoute& route) const;
    Preview itemPreview(const DeviceItem& item) const;
    Preview logPreview(const TripLog& log) const;
    Preview together(const std::vector<Selection>& rows) const;
    std::string holdAdvice(const PlannerRoute& route, const kit::RouteCheck& check) const;
    const StageFacts& stageFactsFor(const Stage& stage) const;
    std::function<void(std::int32_t)> quit_;
    /// Numbers the map jobs, so that progress posted after a job ended is dropped.
    std::int64_t unitJob_ = 0;
    mutable std::shared_ptr<StageFactsMemo> stageFacts_;
};

}  // namespace pathwright::app
