// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "device/device_records.h"
#include "log/app_log.h"
#include "service/watch_files.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app {

using kit::AppLog;

// Turns the given routes into course files and uploads them to a watch in one job. Names are made
// unique against the files already on the device and against each other before the upload starts,
// and a route that cannot be converted stops the whole send. The upload's callback takes the sent
// routes off the list or reports the failure, then ends the job and reads the device again. Ticked
// maps and stops are not sent; the messages say so.
void SendList::sendCourses(const std::vector<Stage>& stages) {
    model_.assertMain();
    const bool stopTicked =
        std::any_of(stopSets_.begin(), stopSets_.end(), [](const StopSet& s) { return s.include; });
    const bool mapTicked = !mapsToSend().empty();
    if (stages.empty()) {
        model_.show(
            stopTicked || mapTicked
                ? "This watch takes courses only: tick a route to send it as a course. Maps and "
                  "stops are not sent to a watch."
                : "Nothing to send: tick a route to send it as a course.",
            false, std::nullopt);
        return;
    }
    // Names are compared in lower case, so Loop.fit and loop.FIT count as the same file.
    std::set<std::string> taken;
    for (const auto& f : model_.read_.deviceFiles)
        taken.insert(kit::DeviceRules::lowerCased(f.file.name));
    std::vector<DeviceCalls::NamedData> files;
    std::vector<std::string> logParts;
    std::set<Uuid> sent;
    for (const auto& stage : stages) {
        auto course = kit::WatchFiles::course(stage.name, stage.line);
        // Returning here leaves nothing half sent, as the upload starts after the loop.
        if (!course) {
            const std::string why = course.error().message;
            AppLog::error("watch: could not make a course of " + stage.name + ": " + why +
                          "; not sent");
            model_.show(stage.name + " could not be made into a course: " + why, true,
                        std::nullopt);
            return;
        }
        std::string name = course->fileName;
        if (taken.contains(kit::DeviceRules::lowerCased(name))) {
            const std::string stem =
                name.size() > 4 && kit::DeviceRules::lowerCased(name).ends_with(".fit")
                    ? name.substr(0, name.size() - 4)
                    : name;
            // With Loop.fit and Loop 2.fit taken, another Loop.fit has the stem Loop, tries Loop
            // 2.fit and ends as Loop 3.fit.
            for (int j = 2; taken.contains(kit::DeviceRules::lowerCased(name)); ++j)
                name = fmt::format("{} {}.fit", stem, j);
        }
        taken.insert(kit::DeviceRules::lowerCased(name));
        logParts.push_back(fmt::format("{} ({} points)", name, course->points));
        // The name is moved away here, so the set of taken names and the log text use it first.
        files.push_back({std::move(name), std::move(course->data)});
        sent.insert(stage.id);
    }
    std::string note = fmt::format("sending {} courses to the watch: ", files.size());
    for (std::size_t i = 0; i < logParts.size(); ++i) note += (i ? ", " : "") + logParts[i];
    if (mapTicked) note += "; the ticked maps are not sent (a watch takes none)";
    if (stopTicked) note += "; the ticked stops are not sent (a watch takes none)";
    AppLog::note(note);
    const auto job = startJob("Sending");
    // Counted now, since files is moved into the upload before the callback runs.
    const auto count = files.size();
    model_.calls_.upload(
        &model_, std::move(files), {}, std::nullopt,
        [this, job, sent, count, other = mapTicked || stopTicked](kit::Result<void> result) {
            if (!result) {
                failDeviceWork(result.error(), {});
            } else {
                // Matched by id, so a route added to the list during the upload stays.
                std::erase_if(stages_, [&](const Stage& s) { return sent.contains(s.id); });
                model_.emitGroup(&AppModel::sendListChanged);
                model_.pruneSelection();
                model_.show(
                    "Sent " +
                        (count == 1 ? std::string("1 course") : fmt::format("{} courses", count)) +
                        " to the watch. Unplug it: it takes them in, and they are "
                        "under Navigation \u2192 Courses (on some watches, start an "
                        "activity first, then Navigation)." +
                        (other ? " Maps and stops are not sent to a watch." : ""),
                    false, std::nullopt);
                if (stages_.empty() && mapStages_.empty()) model_.setTab(Tab::onGPS);
            }
            // refreshDevice returns at once while the model is working, so the job ends first.
            endJob(job);
            model_.refreshDevice();
        });
}

}  // namespace pathwright::app
