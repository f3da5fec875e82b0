// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "places/places.h"
#include "scripted/scripted_run.h"
#include "scripted/snapshot_request.h"
#include "state/app_records.h"
#include "track/track_figures.h"

class QImage;
class QWidget;

namespace pathwright::app {

class AppModel;

/// --snapshot: the main window, the log window or a sheet drawn in a named demo state into a
/// PNG picture, with nothing shown on the screen.
namespace Snapshot {

/// The run: the output path, then the words. Gives the exit status.
int run(const ScriptedRun::Args& args);

/// Makes the main window's content; the placeholder content until the content view is wired.
using ContentFactory = std::function<QWidget*(AppModel&, bool isSnapshot, QWidget* parent)>;
ContentFactory& contentFactory();

/// Where a save as GPX was asked from, as the note after it names it.
enum class SavePlace { history, table, onGPS, trip, places };

/// The question or note a save word shows.
struct SaveWord {
    SavePlace place = SavePlace::history;
    /// True for the question, false for the note after a save.
    bool asking = false;
    bool oneFile = false;
    std::optional<std::string> title;
    std::string text;
    friend bool operator==(const SaveWord&, const SaveWord&) = default;
};

/// What the features a snapshot shows do for it. Each feature fills its entries; until then an
/// entry is empty and its words change nothing.
struct Features {
    /// File words: the files opened as a user opens them.
    std::function<void(AppModel&, const std::vector<std::filesystem::path>&)> open;
    /// "offline": the network watch never started and offline.
    std::function<void()> goOffline;
    /// "history:month": the entries of the first month of the by-date list chosen.
    std::function<void(AppModel&)> selectFirstMonth;
    /// "fix:n": a fixed copy of Route Planner route n on the list to send.
    std::function<void(AppModel&, std::size_t)> stageFix;
    /// The point-edit and change words, each with its own waits.
    std::function<void(AppModel&, const Request&)> edit;
    /// The graph for the open band, worked out (its waits included).
    std::function<void(AppModel&)> refreshGraph;
    /// The samples of the first graph track; none without a track.
    std::function<std::optional<std::int64_t>(const AppModel&)> firstGraphSamples;
    /// Points the graph at sample `index` of track 0.
    std::function<void(AppModel&, std::int64_t index)> pointGraph;
    /// The save question or note.
    std::function<void(AppModel&, const SaveWord&)> showSave;

    // The planner's and the places' actions the sample plan uses.
    std::function<void(AppModel&)> closeTrip;
    std::function<void(AppModel&, std::optional<std::pair<double, double>>)> snapshotLineDrag;
    std::function<void(AppModel&)> dropLine;
    std::function<void(AppModel&, const std::string& id)> deletePlace;
    std::function<std::vector<kit::UserPlace>(const AppModel&)> placesInOrder;
    std::function<void(AppModel&, const Track&, const std::vector<Coordinate>& pinned,
                       const std::string& name, const std::string& source)>
        stagePlannedDay;

    /// The sheets by state word ("groupsheet", "settings", "keepmap", "newtrip",
    /// "tripsettings", "whatsnew"); a sheet not listed is drawn as the main window.
    std::map<std::string, std::function<QWidget*(AppModel&, const Request&)>> sheets;

    /// The figures of the sample history's tracks, by entry id.
    std::function<void(AppModel&, const std::map<std::string, kit::TrackFigures>&)> keepFigures;

    /// True while the window has drawing work under way (tiles, maps); the picture waits for it.
    std::function<bool()> drawing;
};
Features& features();

/// Brings the model into the requested state; returns when its own waits have ended.
void prepare(AppModel& model, const Request& request);

/// The rows of the table of sample units: the state a word names, or none for the states that
/// leave the unit alone here (the history, plan and live states have their own steps).
struct SampleUnit {
    Connection connection;
    std::optional<std::vector<DeviceStorage>> storages;
    std::optional<std::vector<DeviceFile>> maps;
    std::optional<std::vector<std::filesystem::path>> driveVolumes;
    std::optional<std::uint32_t> destination;
};
std::optional<SampleUnit> sampleUnit(const std::string& state);

/// Every state a picture can be drawn in, in the order the usage lists them.
const std::vector<std::string>& knownStates();
/// The line that ends a run given a state no picture has, naming them all.
std::string unknownStateText(const std::string& state);
/// The mount root a sample drive and the sample texts name ("/media/user").
inline constexpr const char* sampleMountRoot = "/media/user";

/// The selection a word such as "item:2" makes on the model (nothing for a word that names no
/// row); history:month and fix:n go to their features.
void select(AppModel& model, const std::string& word);

/// The sample of a save word at the place the model's tab and history view give; none for
/// another word.
std::optional<SaveWord> saveWord(const std::string& word, const AppModel& model);

/// The pointed graph sample held within a track of `samples` samples; none without samples.
std::optional<std::int64_t> heldSample(std::int64_t asked, std::int64_t samples);

/// The sample history of 39 walks laid into a new scratch folder and loaded into the model.
void sampleHistory(AppModel& model);

/// One sample walk as the history keeps it: its GPX text and source.
struct SampleWalk {
    std::string gpx;
    std::string source;
};
/// The 39 walks in their order (a walk the calendar cannot place is left out).
std::vector<SampleWalk> sampleWalks();

/// The sample trips, map, places and unit of the plan states.
void samplePlan(AppModel& model, const std::string& state);

/// 900 × 700 for "log", else 1300 × 820.
QSize pictureSize(const std::string& state);
/// PATHWRIGHT_SNAPSHOT_NOW, a UTC time in ISO 8601 ("2026-11-12T09:00:00Z"), as the picture's
/// clock, so dates said relative to today read the same on any day; none when unset or unreadable.
std::optional<std::chrono::system_clock::time_point> fixedNow(const char* text);

/// PATHWRIGHT_SNAPSHOT_WAIT as seconds, waited on top of the settle of the window: none when
/// unset, not a number, zero or less.
std::chrono::milliseconds settleWait(const char* text);

/// The view to draw, by the table of sheets, the log window and the main window.
QWidget* rootView(const Request& request, AppModel& model);

/// Writes the picture as PNG through a temporary file and a rename; the error's text when it
/// could not.
std::optional<std::string> writePng(const QImage& image, const std::string& path);

}  // namespace Snapshot
}  // namespace pathwright::app
