// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "async/numbered_job.h"
#include "route/route_builder.h"
#include "state/app_model.h"

namespace pathwright::app {

struct StartSettings;

/// The memory free for opening a file now, in bytes; none when it is not known.
using AvailableMemory = std::function<std::optional<std::uint64_t>()>;

/// Puts another source of the free memory in place (tests); an empty one puts the system's back.
void setAvailableMemory(AvailableMemory source);

/// How many bytes of memory a byte of a track file takes as it opens into the list to send,
/// with a margin over what the largest files measure.
inline constexpr std::uint64_t openingBytesPerFileByte = 5;

/// The list to send: opening files into stages, stop sets and map stages, building their
/// routes under the unit's rules, the maps' queue, and sending it all: the lists, which views
/// read, with their actions and working data. Lives on the main thread, owned by the model.
class SendList {
  public:
    using SystemTime = AppModel::SystemTime;

    SendList(AppModel& model, const StartSettings& start);
    ~SendList();
    SendList(const SendList&) = delete;
    SendList& operator=(const SendList&) = delete;

    // The lists; each setter signals sendListChanged.
    const std::vector<Stage>& stages() const { return stages_; }
    void setStages(std::vector<Stage> stages);
    const std::vector<StopSet>& stopSets() const { return stopSets_; }
    void setStopSets(std::vector<StopSet> sets);
    const std::vector<MapStage>& mapStages() const { return mapStages_; }
    void setMapStages(std::vector<MapStage> stages);
    /// The spacing and rules the stages are built with (see routeOptions()).
    const kit::RouteOptions& options() const { return options_; }

    /// What the send and the rows need of a stage's route under the current rules, kept per
    /// stage and made again when its route, its name or the rules change.
    struct StageFacts {
        kit::RouteOptions options;
        std::string name;
        Route route;
        std::vector<Route> parts;  ///< the parts the unit accepts
        std::optional<std::string> pinWarning;
        std::optional<Track> trackToFollow;
    };
    /// What a stage's caption needs of the core, kept per stage and route rules.
    struct StageCaption {
        bool follows = false;  ///< a track to follow goes with it
        std::size_t parts = 1;
        std::optional<std::string> pinWarning;
        std::string routeText;  ///< handheldRouteText
    };
    const StageCaption& stageCaption(const Stage& stage) const;

    // The unit's rules for sending and the counts of what goes.
    /// options() with handheld from the model's readsGPXFolderAsIs().
    kit::RouteOptions routeOptions() const;
    /// A different value writes spacingKm and rebuilds every stage.
    void setOptions(kit::RouteOptions options);
    /// Builds again when the unit's handheld rule changed since the stages were built.
    void rebuildIfRulesChanged();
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

    // The maps the routes need, remembered per GPS unit and route.
    std::vector<std::string> mapsNeeded(const std::string& routeName) const;
    std::vector<std::string> neededMapsMissing() const;
    std::vector<std::string> neededMapsMissingForSend() const;
    std::string mapAdviceText(const PlannerRoute& route) const;
    /// Adds the present maps to each sent route's record (called by the send).
    void recordMapsNeeded(const std::vector<std::string>& routes,
                          const std::vector<std::string>& present);

    /// None for a stage that is not on the list.
    const StageFacts* stageFacts(const Uuid& stage) const;
    /// A stage's route as built for the unit, with its line and the stray places it holds.
    struct BuiltRoute {
        Route route;
        std::vector<Coordinate> line;
        std::int64_t held = 0;
    };
    /// Asks for files and folders and opens what was chosen.
    void chooseFiles();
    /// GPX files become stages and stop sets; maps, zips and bundles become map stages.
    void open(const std::vector<std::filesystem::path>& urls);
    /// The GPX files given to open() still being read; their rows come in the order given.
    std::size_t filesOpening() const;
    /// Builds every stage's route again now; a pending background rebuild is dropped.
    void rebuildStages();
    /// Rebuilds once per turn of the event loop, off the main thread, with the last rules.
    void requestRebuild();
    std::optional<BuiltRoute> build(const Stage::Origin& origin, const std::string& name,
                                    const std::vector<Coordinate>& pinned) const;
    /// Names the stage as a later version than the newest Route Planner route of its base.
    void giveFreeName(const Uuid& stage);
    void rename(const Uuid& stage, const std::string& name);
    void remove(const Uuid& stage);
    void removeStopSet(const Uuid& set);
    void setStageIncluded(const Uuid& stage, bool include);
    void setStopSetIncluded(const Uuid& set, bool include);
    void setMapIncluded(const Uuid& map, bool include);
    void clearOutbox();
    /// A planned day as a stage, replacing its earlier version from the same source once the
    /// new one is built; its id, or none when no route could be built.
    std::optional<Uuid> stagePlannedDay(const Track& line, const std::vector<Coordinate>& pinned,
                                        const std::string& name, const std::string& source);
    void stageFix(const PlannerRoute& planner);
    void sendAgain(const std::string& base);
    /// An IMG file, or the IMG inside a zip, as a map stage; waits in the queue while work runs.
    void stageMap(const std::filesystem::path& url);
    /// A map bundle or map folder packed into one IMG; waits in the queue while work runs.
    void packMap(const std::filesystem::path& url);
    /// The maps waiting for the work under way to end, in the order given.
    std::vector<std::filesystem::path>& queuedMaps() { return queuedMaps_; }
    void takeNextMap();
    void removeMapStage(const Uuid& map);
    /// The scratch folders of every map stage (at quit).
    void removeScratch();
    /// The free bytes of the scratch folder's file system; none when it cannot be read.
    using FreeSpace = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
    void setFreeSpace(FreeSpace freeSpace);
    void send();
    /// The ticked stages as FIT courses to a watch (the send on a watch).
    void sendCourses(const std::vector<Stage>& stages);
    /// The storage routes and maps go to; remembered per model.
    void setDestination(const DeviceStorage& storage);
    std::string mapPlace() const;
    /// Ticked stages that also lie in files on another storage: (stage name, storage name).
    std::vector<std::pair<std::string, std::string>> routesAlsoElsewhere() const;
    /// The number of whole rebuilds of the stages so far.
    std::int64_t rebuilds() const { return rebuilds_; }
    /// The number of the map job or send under way, if any.
    const std::optional<std::uint64_t>& currentJob() const { return job_.current(); }
    /// Sets `working` to the text and a percentage, only while that job runs, so that a step
    /// arriving after its job is dropped; thinned to ten steps a second.
    void reportProgress(std::uint64_t job, const std::string& text, double fraction);

  private:
    void queueMap(const std::filesystem::path& url);
    void replaceMapStage(MapStage stage);
    std::uint64_t startJob(std::string text);
    void endJob(std::uint64_t job);
    std::filesystem::path scratchFolder() const;
    std::string freeFileName(const std::string& name, SystemTime at,
                             std::set<std::string>& taken) const;
    void failDeviceWork(const kit::DeviceError& error, const std::string& prefix);
    void rebuildNow();
    void rememberLine(const Stage& stage) const;
    void storeSpacing();
    // Files being opened.
    struct OpeningFile;
    struct OpenBatch;
    static void readOpened(OpeningFile& into);
    void takeOpenedFiles();
    void applyOpened(OpeningFile& file);
    void finishOpen(const OpenBatch& batch);

    AppModel& model_;
    std::vector<Stage> stages_;
    std::vector<StopSet> stopSets_;
    std::vector<MapStage> mapStages_;
    kit::RouteOptions options_;
    mutable std::map<Uuid, StageFacts> stageFacts_;
    /// The stages' origins as the background rebuild reads them, shared so that a step of the
    /// spacing slider copies no track on the main thread; an origin never changes once made.
    std::map<Uuid, std::shared_ptr<const Stage::Origin>> origins_;
    std::vector<std::filesystem::path> queuedMaps_;
    /// The map job or send under way: its progress shows only while it runs.
    NumberedJob job_{model_.parts_.timers, [this] { return model_.now(); },
                     [this](std::string text) {
                         if (model_.working_) model_.setWorking(std::move(text));
                     }};
    bool rebuildPosted_ = false;
    bool rebuildRunning_ = false;
    std::shared_ptr<class LatestTask> rebuildTask_;
    std::int64_t rebuilds_ = 0;
    FreeSpace freeSpace_;
    std::deque<std::shared_ptr<OpeningFile>> opening_;
    /// The handheld rule the stages were last built under.
    bool builtForHandheld_ = false;
    bool spacingWriting_ = false;
    bool spacingPending_ = false;
    struct StageCaptionMemo;
    mutable std::shared_ptr<StageCaptionMemo> stageCaptions_;
};

}  // namespace pathwright::app
