// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <time.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>

#include "async/background.h"
#include "gpx/garmin_gpx_writer.h"
#include "gpx/gpx_export.h"
#include "history/track_history.h"
#include "places/places.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "support/file_read.h"
#include "trip/trip_planner.h"

namespace pathwright::app {

namespace fs = std::filesystem;
namespace ex = kit::GPXExport;

namespace {

// Both history places save tracks. The return after the switch covers a value outside the enum.
ex::What whatOf(GPXSavePlace place) {
    switch (place) {
        case GPXSavePlace::history:
        case GPXSavePlace::table:
            return ex::What::tracks;
        case GPXSavePlace::onGPS:
            return ex::What::gpsFiles;
        case GPXSavePlace::trip:
            return ex::What::tripDays;
        case GPXSavePlace::places:
            return ex::What::places;
    }
    return ex::What::tracks;
}

// A unit calls every recording "Active Log"; such files are named after their start instead.
std::string trackFileName(const kit::HistoryEntry& entry) {
    // A name of its own is kept as it is. Otherwise the local start time is used, with a dot
    // between hour and minute because some systems do not allow a colon in file names: eight
    // minutes past seven ends in "07.08".
    if (!entry.name.empty() && !HistoryText::isGenericName(entry.name)) return entry.name;
    const auto at = HistoryText::local(entry.start);
    return fmt::format("Track {:04}-{:02}-{:02} {:02}.{:02}", at.year, at.month, at.day, at.hour,
                       at.minute);
}

/// What the items of a place are made from, taken on the main thread.
struct SaveInputs {
    ex::What what = ex::What::tracks;
    // Only names and paths; itemsOf reads the bytes later, off the main thread.
    std::vector<std::pair<std::string, fs::path>> trackFiles;  // history
    std::vector<ex::Item> ready;                               // the unit's files
    // Set only when a trip is saved and the open one was found.
    std::optional<kit::Trip> trip;
    kit::RouteOptions options;
    std::vector<kit::UserPlace> places;
};

// Turns the inputs into named GPX contents. It runs in the background and works from the inputs
// alone, not from the model. When it fails, problem holds the sentence and the list is empty,
// which is how saveGPX recognises it.
std::vector<ex::Item> itemsOf(const SaveInputs& in, std::string& problem) {
    std::vector<ex::Item> items = in.ready;
    for (const auto& [name, path] : in.trackFiles) {
        auto read = kit::readWholeFile(path);
        if (!read) {
            problem = "Could not read " + HistoryText::homeShort(path) + ": " + read.reason();
            // One unreadable file ends the whole save, so the person is not left with a set that
            // lacks a track.
            return {};
        }
        items.push_back({name, std::move(read.bytes)});
    }
    if (in.trip) {
        // Taken once, so the days of one trip carry the same time.
        const auto now = kit::Instant(std::chrono::system_clock::now());
        for (const auto& day : *in.trip->sharedDays()) {
            // Each day as the list to send would build it, so the file is the route sent.
            const auto source = kit::TripPlanner::forGPS(day.number, *in.trip);
            // A day that gives no source, route or bytes is passed over, unlike an unreadable
            // track. Only when no day is left does the trip count as a problem.
            if (!source) continue;
            const auto route = kit::RouteBuilder::route(source->track, source->name, {}, in.options,
                                                        source->holding);
            if (!route) continue;
            auto bytes = kit::GarminGPXWriter::gpx({*route}, {}, {}, now);
            if (bytes.empty()) continue;
            items.push_back({route->name, std::move(bytes)});
        }
        if (items.empty()) problem = "No day of the trip could be made into a route";
    }
    for (const auto& place : in.places) {
        // Each place becomes a GPX of its own; whether they end up in one file is decided later by
        // ex::save.
        auto bytes = kit::Places::gpx({place});
        if (!bytes) {
            problem = "The place " + place.name + " could not be written as GPX";
            return {};
        }
        items.push_back({place.name, std::move(*bytes)});
    }
    return items;
}

}  // namespace

// Counts what a save from this place would cover right now. Zero keeps the question from opening,
// and one leads to a file dialog instead of a folder dialog.
std::size_t HistoryKeeper::gpxSaveCount(GPXSavePlace place) const {
    switch (place) {
        case GPXSavePlace::history:
        case GPXSavePlace::table:
            return chosenHistory().size();
        case GPXSavePlace::onGPS:
            return gpxTickedFiles().size();
        case GPXSavePlace::trip: {
            if (!model_.planner().state().openTripID) return 0;
            const auto trip = std::find_if(
                model_.planner().state().trips.begin(), model_.planner().state().trips.end(),
                [&](const auto& t) { return t.id == *model_.planner().state().openTripID; });
            // The open trip's id may no longer be in the list, and that counts as nothing to save.
            return trip == model_.planner().state().trips.end() ? 0 : trip->sharedDays()->size();
        }
        case GPXSavePlace::places:
            // Counts the places that are there and ticked, not the ticks, so a tick left behind by
            // a removed place adds nothing.
            return static_cast<std::size_t>(
                std::count_if(model_.drawnMap().state().places.begin(),
                              model_.drawnMap().state().places.end(), [&](const auto& p) {
                                  return model_.drawnMap().state().placesTicked.contains(p.id);
                              }));
    }
    return 0;
}

// Works as a switch: asking again for the same place closes the question, while another place
// replaces it. A place with nothing to save changes nothing, not even an open question.
void HistoryKeeper::askToSaveGPX(GPXSavePlace place) {
    if (model_.historyKeeper().state().gpxSaveAsk &&
        model_.historyKeeper().state().gpxSaveAsk->place == place) {
        model_.historyKeeper().edit([](HistoryState& s) { s.gpxSaveAsk.reset(); });
        return;
    }
    if (gpxSaveCount(place) == 0) return;
    model_.historyKeeper().edit([&](HistoryState& s) {
        s.gpxSaveAsk = GPXSaveAsk{place, false};
        // The result of an earlier save goes when a new question opens.
        s.gpxSaveDone.reset();
    });
}

void HistoryKeeper::setGPXOneFile(bool oneFile) {
    if (!model_.historyKeeper().state().gpxSaveAsk) return;
    model_.historyKeeper().edit([&](HistoryState& s) { s.gpxSaveAsk->oneFile = oneFile; });
}

void HistoryKeeper::chooseWhereToSaveGPX() {
    if (!model_.historyKeeper().state().gpxSaveAsk) return;
    // A copy, because the answer comes later and has to be compared with the question it was asked
    // for.
    const auto ask = *model_.historyKeeper().state().gpxSaveAsk;
    const std::size_t count = gpxSaveCount(ask.place);
    // The selection or ticks may have been emptied since the question opened.
    if (count == 0) return;
    FileRequest request;
    request.directory = QString::fromStdString(kit::AppFolders::home().string());
    // Four chosen tracks give a folder dialog, or a save dialog offering "Tracks.gpx" when one
    // file is wanted. A single track gets a save dialog with its own name.
    if (count == 1 || ask.oneFile) {
        request.kind = FileRequest::Kind::save;
        request.title = "Save as GPX";
        // Stays for trips and places, and for several unit files joined into one.
        std::string name = "Pathwright.gpx";
        if (ask.place == GPXSavePlace::history || ask.place == GPXSavePlace::table) {
            const auto chosen = chosenHistory();
            if (count == 1)
                name = ex::fileName(trackFileName(chosen.front()));
            else
                name = "Tracks.gpx";
        } else if (count == 1 && ask.place == GPXSavePlace::onGPS) {
            name = gpxTickedFiles().front().name;
        }
        request.fileName = QString::fromStdString(name);
        request.nameFilters = {"GPX files (*.gpx)"};
    } else {
        request.kind = FileRequest::Kind::folder;
        request.title = "Choose a folder for the GPX files";
        request.acceptLabel = "Save Here";
    }
    FileDialogs::current().ask(request, [this, ask](const QStringList& paths) {
        // Drops a cancelled dialog, and also an answer whose question was closed or changed
        // meanwhile, for instance by switching to one file: the path was picked as a file or a
        // folder for the old choice.
        if (paths.isEmpty() || model_.historyKeeper().state().gpxSaveAsk != ask) return;
        saveGPX(fs::path(paths.front().toStdString()));
    });
}

// Gathers what is needed on the main thread, then reads, builds and writes in the background. The
// target is a file or a folder, as chooseWhereToSaveGPX asked for it.
void HistoryKeeper::saveGPX(const std::filesystem::path& target) {
    model_.assertMain();
    if (!model_.historyKeeper().state().gpxSaveAsk) return;
    const auto ask = *model_.historyKeeper().state().gpxSaveAsk;
    SaveInputs in;
    in.what = whatOf(ask.place);
    switch (ask.place) {
        case GPXSavePlace::history:
        case GPXSavePlace::table:
            if (trackHistory_)
                for (const auto& entry : chosenHistory())
                    in.trackFiles.push_back({trackFileName(entry), trackHistory_->url(entry)});
            break;
        case GPXSavePlace::onGPS:
            in.ready = gpxTickedFiles();
            break;
        case GPXSavePlace::trip:
            for (const auto& trip : model_.planner().state().trips)
                if (model_.planner().state().openTripID &&
                    trip.id == *model_.planner().state().openTripID)
                    in.trip = trip;
            // Taken from the send list so that routes are built with the options used for sending.
            in.options = model_.sendList().routeOptions();
            break;
        case GPXSavePlace::places:
            for (const auto& place : model_.drawnMap().state().places)
                if (model_.drawnMap().state().placesTicked.contains(place.id))
                    in.places.push_back(place);
            break;
    }
    const std::size_t count = gpxSaveCount(ask.place);
    const bool single = count == 1 || ask.oneFile;
    // The label shown to the person names a folder, so a single file gives its parent:
    // "trips/day.gpx" gives "trips".
    const fs::path folder = single ? target.parent_path() : target;
    const std::string label = HistoryText::homeShort(folder);
    Background::run(
        &model_, "saving as GPX",
        [in = std::move(in), ask, target, label]() -> ex::Outcome {
            std::string problem;
            auto items = itemsOf(in, problem);
            // Returns before ex::save is reached, which is what makes "Nothing was saved" true.
            if (!problem.empty() && items.empty())
                return ex::Failed{problem + ". Nothing was saved."};
            return ex::save(in.what, items, ask.oneFile, target, label);
        },
        [this, ask](Background::Value<ex::Outcome> outcome) {
            // Starts with no files. The branches below fill in the text, and only a finished save
            // fills in files.
            GPXSaveDone done{ask.place, std::nullopt, {}, {}};
            if (!outcome) {
                done.text = "The files could not be saved: " + outcome.error().line();
            } else if (const auto* saved = std::get_if<ex::Saved>(&*outcome)) {
                done.title = saved->title;
                done.text = saved->text;
                done.files = saved->files;
            } else {
                done.text = std::get<ex::Failed>(*outcome).sentence;
            }
            model_.historyKeeper().edit([&](HistoryState& s) {
                // Closes only the question this save began with. One opened or changed while it
                // ran stays open, but the result is shown all the same.
                if (s.gpxSaveAsk == ask) s.gpxSaveAsk.reset();
                s.gpxSaveDone = std::move(done);
            });
        });
}

// A failed save leaves files empty, so there is nothing to show. If no file manager can be opened,
// the message carries the first path instead.
void HistoryKeeper::showSavedGPX() {
    if (!model_.historyKeeper().state().gpxSaveDone ||
        model_.historyKeeper().state().gpxSaveDone->files.empty())
        return;
    QStringList paths;
    for (const auto& file : model_.historyKeeper().state().gpxSaveDone->files)
        paths << QString::fromStdString(file.string());
    if (!Desktop::current().showFiles(paths))
        model_.show("No file manager showed the saved files.", true, paths.front().toStdString());
}

}  // namespace pathwright::app
