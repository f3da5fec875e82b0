#include "history_world.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "state/history/history_hooks.h"

namespace pathwright::app::test {

std::string walkGPX(const std::string& creator, const std::string& name, std::time_t start,
                    int points, int step) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" + creator +
        "\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>" + name + "</name><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        const std::time_t at = start + static_cast<std::time_t>(i) * step;
        std::tm parts{};
        gmtime_r(&at, &parts);
        text += fmt::format(
            "<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"><ele>{}</ele><time>{:04}-{:02}-{:02}T{:02}:{:02}:"
            "{:02}Z</time></trkpt>\n",
            -33.982 + 0.0004 * i, 25.655 + 0.0003 * (i % 7), 20 + (i % 5) * 3, parts.tm_year + 1900,
            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text + "</trkseg></trk></gpx>\n";
}

std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return timegm(&parts);
}

TimeZone::TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
        old_ = old;
        had_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
}

TimeZone::~TimeZone() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

HistoryWorld::HistoryWorld() : saved_(AppModel::Hooks::table()) { installHistoryHooks(); }

HistoryWorld::~HistoryWorld() {
    world_.dropModel();
    world_.settle();
    AppModel::Hooks::table() = saved_;
}

AppModel& HistoryWorld::model() {
    AppModel& made = world_.model(false);
    return made;
}

std::filesystem::path HistoryWorld::write(const std::string& relative, const std::string& text) {
    const auto path = std::filesystem::path(std::getenv("HOME")) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void HistoryWorld::add(const std::vector<std::filesystem::path>& paths) {
    model().addToHistory(paths);
    world_.settle();
}

const kit::HistoryEntry& HistoryWorld::entry(const std::string& name) {
    for (const auto& e : model().history().history)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

}  // namespace pathwright::app::test
