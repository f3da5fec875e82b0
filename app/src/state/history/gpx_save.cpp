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
#include "state/history/history_text.h"
#include "support/app_folders.h"
#include "support/file_read.h"
#include "trip/trip_planner.h"

namespace pathwright::app {

namespace fs = std::filesystem;
namespace ex = kit::GPXExport;

namespace {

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
    if (!entry.name.empty() && !HistoryText::isGenericName(entry.name)) return entry.name;
    const auto at = HistoryText::local(entry.start);
    return fmt::format("Track {:04}-{:02}-{:02} {:02}.{:02}", at.year, at.month, at.day, at.hour,
                       at.minute);
}

/// What the items of a place are made from, taken on the main thread.
struct SaveInputs {
    ex::What what = ex::What::tracks;
    std::vector<std::pair<std::string, fs::path>> trackFiles;  // history
    std::vector<ex::Item> ready;                               // the unit's files
    std::optional<kit::Trip> trip;
    kit::RouteOptions options;
    std::vector<kit::UserPlace> places;
};

std::vector<ex::Item> itemsOf(const SaveInputs& in, std::string& problem) {
    std::vector<ex::Item> items = in.ready;
    for (const auto& [name, path] : in.trackFiles) {
        auto read = kit::readWholeFile(path);
        if (!read) {
            problem = "Could not read " + HistoryText::homeShort(path) + ": " + read.reason();
            return {};
        }
        items.push_back({name, std::move(read.bytes)});
    }
    if (in.trip) {
        const auto now = kit::Instant(std::chrono::system_clock::now());
        for (const auto& day : *in.trip->sharedDays()) {
            // Each day as the list to send would build it, so the file is the route sent.
            const auto source = kit::TripPlanner::forGPS(day.number, *in.trip);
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

std::size_t AppModel::gpxSaveCount(GPXSavePlace place) const {
    switch (place) {
        case GPXSavePlace::history:
        case GPXSavePlace::table:
            return chosenHistory().size();
        case GPXSavePlace::onGPS:
            return gpxTickedFiles().size();
        case GPXSavePlace::trip: {
            if (!plan_.openTripID) return 0;
            const auto trip =
                std::find_if(plan_.trips.begin(), plan_.trips.end(),
                             [&](const auto& t) { return t.id == *plan_.openTripID; });
            return trip == plan_.trips.end() ? 0 : trip->sharedDays()->size();
        }
        case GPXSavePlace::places:
            return static_cast<std::size_t>(
                std::count_if(places_.places.begin(), places_.places.end(),
                              [&](const auto& p) { return places_.placesTicked.contains(p.id); }));
    }
    return 0;
}

void AppModel::askToSaveGPX(GPXSavePlace place) {
    if (history_.gpxSaveAsk && history_.gpxSaveAsk->place == place) {
        editHistory([](HistoryState& s) { s.gpxSaveAsk.reset(); });
        return;
    }
    if (gpxSaveCount(place) == 0) return;
    editHistory([&](HistoryState& s) {
        s.gpxSaveAsk = GPXSaveAsk{place, false};
        s.gpxSaveDone.reset();
    });
}

void AppModel::setGPXOneFile(bool oneFile) {
    if (!history_.gpxSaveAsk) return;
    editHistory([&](HistoryState& s) { s.gpxSaveAsk->oneFile = oneFile; });
}

void AppModel::chooseWhereToSaveGPX() {
    if (!history_.gpxSaveAsk) return;
    const auto ask = *history_.gpxSaveAsk;
    const std::size_t count = gpxSaveCount(ask.place);
    if (count == 0) return;
    FileRequest request;
    request.directory = QString::fromStdString(kit::AppFolders::home().string());
    if (count == 1 || ask.oneFile) {
        request.kind = FileRequest::Kind::save;
        request.title = "Save as GPX";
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
        if (paths.isEmpty() || history_.gpxSaveAsk != ask) return;
        saveGPX(fs::path(paths.front().toStdString()));
    });
}

void AppModel::saveGPX(const std::filesystem::path& target) {
    assertMain();
    if (!history_.gpxSaveAsk) return;
    const auto ask = *history_.gpxSaveAsk;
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
            for (const auto& trip : plan_.trips)
                if (plan_.openTripID && trip.id == *plan_.openTripID) in.trip = trip;
            in.options = routeOptions();
            break;
        case GPXSavePlace::places:
            for (const auto& place : places_.places)
                if (places_.placesTicked.contains(place.id)) in.places.push_back(place);
            break;
    }
    const std::size_t count = gpxSaveCount(ask.place);
    const bool single = count == 1 || ask.oneFile;
    const fs::path folder = single ? target.parent_path() : target;
    const std::string label = HistoryText::homeShort(folder);
    Background::run(
        this, "saving as GPX",
        [in = std::move(in), ask, target, label]() -> ex::Outcome {
            std::string problem;
            auto items = itemsOf(in, problem);
            if (!problem.empty() && items.empty())
                return ex::Failed{problem + ". Nothing was saved."};
            return ex::save(in.what, items, ask.oneFile, target, label);
        },
        [this, ask](Background::Value<ex::Outcome> outcome) {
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
            editHistory([&](HistoryState& s) {
                if (s.gpxSaveAsk == ask) s.gpxSaveAsk.reset();
                s.gpxSaveDone = std::move(done);
            });
        });
}

void AppModel::showSavedGPX() {
    if (!history_.gpxSaveDone || history_.gpxSaveDone->files.empty()) return;
    QStringList paths;
    for (const auto& file : history_.gpxSaveDone->files)
        paths << QString::fromStdString(file.string());
    if (!Desktop::current().showFiles(paths))
        show("No file manager showed the saved files.", true, paths.front().toStdString());
}

}  // namespace pathwright::app
