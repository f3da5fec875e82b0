// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <optional>

namespace pathwright::kit {
class Settings;
}

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::app {

/// The map's last view, kept between runs under the setting `mapView`, so a start opens where
/// the rider left the map instead of on the whole world.
class MapViewMemory : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* key = "mapView";

    /// Where the map looked and how near, as a web zoom.
    struct View {
        double lat = 0;
        double lon = 0;
        double zoom = 0;
        friend bool operator==(const View&, const View&) = default;
    };
    /// The stored view; nothing when there is none or it is not a view.
    static std::optional<View> read(const kit::Settings& settings);
    static View of(const map::OfflineCamera& camera);
    /// Puts the camera's centre and scale at the view.
    static void apply(const View& view, map::OfflineCamera& camera);

    MapViewMemory(kit::Settings& settings, QObject* parent = nullptr);
    /// Keeps the camera's view once it has rested a moment, written off the main thread.
    void follow(map::OfflineCamera& camera);
    /// Writes a view still waiting for its rest, at once (the window is closing).
    ~MapViewMemory() override;

  private:
    void write(bool atOnce);

    kit::Settings& settings_;
    QTimer rest_;
    std::optional<View> waiting_;
    std::optional<View> written_;
};

}  // namespace pathwright::app
