// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/map_view_memory.h"

#include <cmath>

#include "async/background.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "support/settings.h"

namespace pathwright::app {

// Keeps the map's last view in the settings and puts it back. follow() holds the newest view in
// waiting_ and restarts a timer at each camera change, so write() runs once the camera has been
// still for 1.5 seconds; the destructor writes what is still waiting. A stored value with a
// missing or out-of-range number is refused whole.
std::optional<MapViewMemory::View> MapViewMemory::read(const kit::Settings& settings) {
    const auto stored = settings.raw(key);
    if (!stored || !stored->is_object()) return std::nullopt;
    const auto number = [&](const char* name) -> std::optional<double> {
        const auto found = stored->find(name);
        if (found == stored->end() || !found->is_number()) return std::nullopt;
        const double value = found->get<double>();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    const auto lat = number("lat"), lon = number("lon"), zoom = number("zoom");
    if (!lat || !lon || !zoom || std::abs(*lat) > 90 || std::abs(*lon) > 180 || *zoom < 0 ||
        *zoom > 22)
        return std::nullopt;
    return View{*lat, *lon, *zoom};
}

MapViewMemory::View MapViewMemory::of(const map::OfflineCamera& camera) {
    const map::Coordinate c = map::projection::unproject(camera.center());
    return {c.lat, c.lon, map::projection::zoomOfScale(camera.scale())};
}

// The scale is clamped because a stored zoom may lie outside what this camera allows.
void MapViewMemory::apply(const View& view, map::OfflineCamera& camera) {
    camera.setView(map::projection::project({view.lat, view.lon}),
                   camera.clampedScale(map::projection::scaleOfZoom(view.zoom)));
}

// written_ starts as the stored view, so coming to rest on that same view writes nothing.
MapViewMemory::MapViewMemory(kit::Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), written_(read(settings)) {
    rest_.setSingleShot(true);
    rest_.setInterval(1500);
    connect(&rest_, &QTimer::timeout, this, [this] { write(false); });
}

MapViewMemory::~MapViewMemory() { write(true); }

void MapViewMemory::follow(map::OfflineCamera& camera) {
    connect(&camera, &map::OfflineCamera::changed, this, [this, &camera] {
        waiting_ = of(camera);
        rest_.start();
    });
}

void MapViewMemory::write(bool atOnce) {
    rest_.stop();
    if (!waiting_ || waiting_ == written_) return;
    const View view = *waiting_;
    // Noted before the write starts, so a later rest on the same view is not written twice.
    written_ = view;
    waiting_.reset();
    // The job holds the settings and not this object, so the settings must outlive it.
    kit::Settings* settings = &settings_;
    const nlohmann::json value{{"lat", view.lat}, {"lon", view.lon}, {"zoom", view.zoom}};
    if (atOnce) {
        settings->setRaw(key, value);
        return;
    }
    // A write to the settings file is no work for a frame.
    Background::run(
        this, "keeping the map's view", [settings, value] { return settings->setRaw(key, value); },
        [](const auto&) {});
}

}  // namespace pathwright::app
