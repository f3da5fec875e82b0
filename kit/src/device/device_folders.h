// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_error.h"
#include "device/device_layout.h"

namespace pathwright::kit {

/// The folders found on one storage, in the session's numbering, paths in the unit's spelling.
struct DeviceFolders {
    /// A folder as listed: its id and name.
    struct Entry {
        std::uint32_t id = 0;
        std::string name{};
    };
    /// The folders directly inside a folder, in the unit's order; may fail.
    using Inside = std::function<Result<std::vector<Entry>>(std::uint32_t folder)>;

    std::optional<DeviceLayout> layout{};    ///< absent when none was recognised
    std::optional<std::uint32_t> gpx{};      ///< GPX, Garmin/GPX or Garmin/NewFiles
    std::optional<std::uint32_t> map{};      ///< Map at the top, or the Garmin folder of a handheld
    std::optional<std::uint32_t> current{};  ///< Current inside a handheld's GPX folder
    std::optional<std::uint32_t> archive{};  ///< Archive in a handheld's GPX, Activity on a watch
    std::optional<std::uint32_t> courses{};  ///< Courses inside a watch's Garmin folder
    std::optional<std::uint32_t> garmin{};   ///< the Garmin folder at the top, whatever the layout
    std::optional<std::string> gpxPath{};    ///< e.g. "GARMIN/gpx"
    std::optional<std::string> mapPath{};

    /// ".fit" on a watch, ".gpx" otherwise (also without a layout).
    std::string_view fileSuffix() const noexcept;

    /// Finds the folders of one storage from the top folders and the listing of folders inside,
    /// looking for the given layout or recognising one; fails only when `inside` fails.
    static Result<DeviceFolders> find(const std::vector<Entry>& top, const Inside& inside,
                                      std::optional<DeviceLayout> layout);

    /// One of Garmin's own maps: lower-cased, begins "gmap", not "gmapsupp", ends ".img".
    static bool isGarminsOwnMap(std::string_view fileName);

    /// Where a missing folder is made.
    enum class Place { top, insideGarmin, garminItself };
    /// A folder to make: where and under which name.
    struct ToMake {
        Place place;
        std::string_view name{};
        friend bool operator==(const ToMake&, const ToMake&) = default;
    };
    /// The name of the Garmin folder when it has to be made (at the top).
    static constexpr std::string_view garminFolderName = "Garmin";
    /// The GPX folder a layout makes: "GPX" at the top, "GPX" or "NewFiles" inside Garmin.
    static ToMake gpxFolderToMake(DeviceLayout layout) noexcept;
    /// The map folder a layout makes: "Map" at the top, the Garmin folder; refused on a watch.
    static Result<ToMake> mapFolderToMake(DeviceLayout layout);

    /// The storage for the log: "routes in GPX, maps in Map; at the top: GPX/, Map/" (the top
    /// level's names sorted, folders ending in "/"; "nothing" when it is empty).
    std::string summary(std::vector<std::string> topNames) const;

    friend bool operator==(const DeviceFolders&, const DeviceFolders&) = default;
};

}  // namespace pathwright::kit
