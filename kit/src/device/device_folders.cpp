// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_folders.h"

#include <algorithm>

#include "device/device_records.h"
#include "support/text.h"

namespace pathwright::kit {

namespace {

using Entries = std::vector<DeviceFolders::Entry>;

// The first folder whose whole name, lower-cased, is the key.
const DeviceFolders::Entry* findKey(const Entries& folders, std::string_view key) {
    // The key must already be lower case, as only the folder's name is lowered here. The pointer
    // returned points into the vector, so it is valid only while that vector lives unchanged.
    for (const auto& folder : folders)
        if (DeviceRules::lowerCased(folder.name) == key) return &folder;
    return nullptr;
}

// Keeps the unit's own spelling of both names: "GARMIN" and "gpx" give "GARMIN/gpx".
std::string joined(const std::string& parent, const std::string& name) {
    return parent + "/" + name;
}

Result<void> handheldSteps(DeviceFolders& found, const DeviceFolders::Entry& garmin,
                           const Entries& insideGarmin, const DeviceFolders::Inside& inside) {
    found.layout = DeviceLayout::handheld;
    // On a handheld the Garmin folder itself takes the maps, so map is set even when there is no
    // GPX folder inside.
    found.map = garmin.id;
    found.mapPath = garmin.name;
    if (const auto* gpx = findKey(insideGarmin, "gpx")) {
        found.gpx = gpx->id;
        found.gpxPath = joined(garmin.name, gpx->name);
        auto insideGPX = inside(gpx->id);
        // A failed listing ends the whole search, so that current and archive are not reported as
        // absent when they were merely unreadable.
        if (!insideGPX) return std::move(insideGPX).error();
        if (const auto* current = findKey(*insideGPX, "current")) found.current = current->id;
        if (const auto* archive = findKey(*insideGPX, "archive")) found.archive = archive->id;
    }
    return {};
}

void watchSteps(DeviceFolders& found, const DeviceFolders::Entry& garmin,
                const Entries& insideGarmin) {
    // The map fields stay empty for a watch, which matches mapFolderToMake() refusing one.
    found.layout = DeviceLayout::watch;
    if (const auto* newFiles = findKey(insideGarmin, "newfiles")) {
        found.gpx = newFiles->id;
        found.gpxPath = joined(garmin.name, newFiles->name);
    }
    if (const auto* courses = findKey(insideGarmin, "courses")) found.courses = courses->id;
    if (const auto* activity = findKey(insideGarmin, "activity")) found.archive = activity->id;
}

void automotiveSteps(DeviceFolders& found, const Entries& top) {
    const auto* gpx = findKey(top, "gpx");
    const auto* map = findKey(top, "map");
    if (gpx) {
        found.gpx = gpx->id;
        found.gpxPath = gpx->name;
    }
    if (map) {
        found.map = map->id;
        found.mapPath = map->name;
    }
    // The layout is set only if one of the two folders exists, so a search for an automotive unit
    // that finds neither returns no layout.
    if (gpx || map) found.layout = DeviceLayout::automotive;
}

}  // namespace

std::string_view DeviceFolders::fileSuffix() const noexcept {
    return layout == DeviceLayout::watch ? ".fit" : ".gpx";
}

Result<DeviceFolders> DeviceFolders::find(const std::vector<Entry>& top, const Inside& inside,
                                          std::optional<DeviceLayout> layout) {
    DeviceFolders found;
    // The Garmin folder's id is kept for each layout, even where the folder plays no further part
    // in the search.
    const Entry* garmin = findKey(top, "garmin");
    if (garmin) found.garmin = garmin->id;

    // Dereferences garmin, so it may be called only after garmin was found non-null.
    auto listGarmin = [&]() { return inside(garmin->id); };

    if (!layout) {
        // Without a given layout, a GPX folder at the top decides first: a unit with both GPX and
        // Garmin there is automotive, and inside is not called at all.
        if (findKey(top, "gpx")) {
            automotiveSteps(found, top);
            return found;
        }
        if (garmin) {
            auto insideGarmin = listGarmin();
            if (!insideGarmin) return std::move(insideGarmin).error();
            const bool handheld = findKey(*insideGarmin, "gpx") != nullptr;
            const bool watch =
                findKey(*insideGarmin, "newfiles") || findKey(*insideGarmin, "activity");
            // GPX inside Garmin outranks the watch folders. A Garmin folder holding none of the
            // three names is taken as a handheld, with a map folder but no gpx.
            if (!handheld && watch) {
                watchSteps(found, *garmin, *insideGarmin);
                return found;
            }
            if (auto steps = handheldSteps(found, *garmin, *insideGarmin, inside); !steps)
                return std::move(steps).error();
            return found;
        }
        // A Map folder alone is recognised last, only when the top has neither GPX nor Garmin.
        if (const Entry* map = findKey(top, "map")) {
            found.layout = DeviceLayout::automotive;
            found.map = map->id;
            found.mapPath = map->name;
        }
        return found;
    }

    // A given layout is followed without checking it against the contents: asked for a watch, the
    // search looks for NewFiles even if Garmin holds a GPX folder.
    switch (*layout) {
        case DeviceLayout::automotive:
            automotiveSteps(found, top);
            break;
        case DeviceLayout::handheld:
        case DeviceLayout::watch: {
            // Without a Garmin folder the result keeps an absent layout, although the caller named
            // one.
            if (!garmin) break;
            auto insideGarmin = listGarmin();
            if (!insideGarmin) return std::move(insideGarmin).error();
            if (*layout == DeviceLayout::watch) {
                watchSteps(found, *garmin, *insideGarmin);
            } else if (auto steps = handheldSteps(found, *garmin, *insideGarmin, inside); !steps) {
                return std::move(steps).error();
            }
            break;
        }
    }
    return found;
}

bool DeviceFolders::isGarminsOwnMap(std::string_view fileName) {
    const std::string name = DeviceRules::lowerCased(fileName);
    // The exception is a prefix as well, so "gmapsupp2.img" is excluded just as "gmapsupp.img" is,
    // while "GMAPBMAP.IMG" matches.
    return name.starts_with("gmap") && !name.starts_with("gmapsupp") && name.ends_with(".img");
}

DeviceFolders::ToMake DeviceFolders::gpxFolderToMake(DeviceLayout layout) noexcept {
    switch (layout) {
        case DeviceLayout::automotive:
            return {Place::top, "GPX"};
        case DeviceLayout::handheld:
            return {Place::insideGarmin, "GPX"};
        case DeviceLayout::watch:
            return {Place::insideGarmin, "NewFiles"};
    }
    return {Place::top, "GPX"};
}

Result<DeviceFolders::ToMake> DeviceFolders::mapFolderToMake(DeviceLayout layout) {
    switch (layout) {
        case DeviceLayout::automotive:
            return ToMake{Place::top, "Map"};
        case DeviceLayout::handheld:
            // The place is the Garmin folder itself, not a folder inside it; the name serves when
            // that folder has to be made.
            return ToMake{Place::garminItself, garminFolderName};
        case DeviceLayout::watch:
            return DeviceError::watchTakesNoMaps();
    }
    return ToMake{Place::top, "Map"};
}

std::string DeviceFolders::summary(std::vector<std::string> topNames) const {
    // The list was taken by value, so sorting leaves the caller's order alone. The order is by
    // bytes, with capitals before small letters.
    std::sort(topNames.begin(), topNames.end());
    return "routes in " + gpxPath.value_or("no GPX folder") + ", maps in " +
           mapPath.value_or("no Map folder") + "; at the top: " +
           (topNames.empty() ? std::string("nothing") : kit::joined(topNames, ", "));
}

}  // namespace pathwright::kit
