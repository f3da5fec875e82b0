// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph_reads.h"

#include <fmt/format.h>

#include "testkit/unit_builders.h"

namespace pathwright::app::test {

// Lets a test decide when the graph's reads finish, and builds the GPX texts, unit snapshots and
// log extracts the graph tests work with. The runner only queues a job; releasing it later runs
// the work and hands over the result on the calling thread. The runner keeps a pointer to this
// object, which must therefore outlive it.
GraphRunner HeldReads::runner() {
    return [this](QObject* context, std::function<GraphRead()> work,
                  std::function<void(GraphRead)> done) {
        ++started_;
        jobs_.push_back({context, std::move(work), std::move(done)});
    };
}

void HeldReads::releaseFirst() {
    if (jobs_.empty()) return;
    // Taken out of the queue before it runs, so its work or callback can queue another read
    // without disturbing this one.
    Job job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    GraphRead value = job.work();
    // The context pointer turns null when its object is destroyed. The work has run by then, but
    // its result is dropped.
    if (job.context) job.done(std::move(value));
}

void HeldReads::releaseAll() {
    while (!jobs_.empty()) releaseFirst();
}

std::string graphTrackGPX(const std::vector<std::string>& names, int points, bool heights,
                          int pauseAt) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">";
    for (const auto& name : names) {
        text += "<trk><name>" + name + "</name><trkseg>\n";
        for (int i = 0; i < points; ++i) {
            // With a pause at 15, point 14 is minute 14 and point 15 is minute 75, written as
            // 09:15.
            const int minutes = i + (pauseAt >= 0 && i >= pauseAt ? 60 : 0);
            // 0.0009 degrees of latitude is about 100 m.
            text += fmt::format("<trkpt lat=\"{:.6f}\" lon=\"7.45\">", 46.9 + 0.0009 * i);
            if (heights) text += fmt::format("<ele>{}</ele>", 500 + 10 * (i % 7));
            // Hours do not roll over to the next day, so minutes must stay below 960. Minute 960
            // would be written as hour 24.
            text += fmt::format("<time>2026-05-01T{:02}:{:02}:00Z</time></trkpt>\n",
                                8 + minutes / 60, minutes % 60);
        }
        text += "</trkseg></trk>";
    }
    return text + "</gpx>\n";
}

kit::DeviceSnapshot graphUnit(const std::vector<std::pair<std::string, std::string>>& files,
                              const std::string& current) {
    kit::DeviceSnapshot s;
    s.model = "Garmin DriveSmart 66";
    kit::DeviceStorage storage;
    storage.id = 1;
    storage.name = "Internal Storage";
    storage.primary = true;
    storage.layout = kit::DeviceLayout::automotive;
    storage.freeBytes = 1000;
    s.storages = {storage};
    std::uint32_t id = 10;
    const auto add = [&](const std::string& name, const std::string& text) {
        s.files.push_back(
            {{id++, name, text.size(), 1, 2}, std::vector<std::uint8_t>(text.begin(), text.end())});
    };
    add("Current.gpx",
        current.empty() ? gpxDocument("Garmin", {}, "2026-01-01T00:00:00Z") : current);
    for (const auto& [name, text] : files) add(name, text);
    return s;
}

std::vector<std::string> graphLines(AppHarness& world) {
    std::vector<std::string> out;
    for (auto& line : world.takeLog())
        if (line.find("graph: ") != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace pathwright::app::test
