// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "device/device_records.h"
#include "drive/drive_session.h"

namespace pathwright::kit {

// Builds the report on an opened session: what the unit is, where it is mounted, how much room
// each storage has, and notes on what was found there. The first volume speaks for the whole unit,
// while storages and notes are gathered place by place. The notes draw on the top folder kept with
// each place and on the counts entries() left in appleDouble_, so the volumes must have been added
// before this is called.
DeviceIdentity DriveSession::identity(const std::filesystem::path&) {
    const DriveVolume& unit = volumes_.front();
    DeviceIdentity identity;
    identity.vendorID = unit.usbDevice ? 0x091E : 0;
    identity.productID = unit.usbProductID.value_or(0);
    identity.garmin = unit.info;
    identity.garminSource = unit.hasDeviceXML ? "Garmin/GarminDevice.xml on " + unit.name
                                              : std::string("no GarminDevice.xml found");
    identity.layout = places_[primaryIndex()].folders.layout;

    std::string drive = "GPS as a USB drive: ";
    // places_ and volumes_ run in parallel, so one index serves both; a unit with one card gives
    // two paths joined by " and ".
    for (std::size_t index = 0; index < places_.size(); ++index)
        drive += (index == 0 ? "" : " and ") + volumes_[index].url.string();
    if (unit.usbDevice) {
        drive += ", on USB";
        // Padded to four hex digits, so a product ID of 0x3c shows as 003c.
        if (unit.usbProductID) drive += fmt::format(" 091e:{:04x}", *unit.usbProductID);
        if (unit.usbProductName) drive += " \"" + *unit.usbProductName + "\"";
    } else {
        drive += ", not on a Garmin USB device (a card reader or a disk image)";
    }
    identity.drive = drive;

    for (const Place& place : places_) {
        identity.storages.push_back({place.name, place.freeBytes, place.totalBytes,
                                     volumeOf(place).url.string() + ", " +
                                         volumeOf(place).format.value_or("format unknown") + "; " +
                                         tree_.describe(place)});
        const std::string& name = volumeOf(place).name;

        std::vector<std::string> made;
        for (const Entry& entry : place.top) {
            // systemFolders holds lower-cased names, so a lowered copy is compared while the note
            // keeps the spelling found on the volume.
            const std::string lower = DeviceRules::lowerCased(entry.name);
            if (lower == ".system") continue;
            if (std::find(DriveFiles::systemFolders.begin(), DriveFiles::systemFolders.end(),
                          lower) != DriveFiles::systemFolders.end())
                made.push_back(entry.name);
        }
        if (!made.empty()) {
            // A listing comes in the file system's order; sorting keeps the note's wording
            // independent of it.
            std::sort(made.begin(), made.end());
            std::string joined;
            for (const std::string& folder : made) joined += (joined.empty() ? "" : ", ") + folder;
            identity.notes.push_back("GPS drive " + name + ": macOS has made " + joined +
                                     " at the top, as it does on any drive; the GPS ignores " +
                                     (made.size() == 1 ? "it" : "them") +
                                     " and this app never writes there");
        }

        const DeviceFolders& folders = place.folders;
        for (const auto& [id, path] :
             {std::pair{folders.gpx, folders.gpxPath}, std::pair{folders.map, folders.mapPath}}) {
            if (!id || !path) continue;
            // The key must be built just as entries() builds it, from storage id, slash and path:
            // "65537/Garmin/GPX" for that folder on the first volume. A folder that was not listed
            // has no count and gets no note.
            auto count = appleDouble_.find(std::to_string(place.id) + "/" + *path);
            if (count == appleDouble_.end() || count->second < 1) continue;
            identity.notes.push_back("GPS drive " + name + ": " + std::to_string(count->second) +
                                     " ._ files (Finder's) in " + *path +
                                     ", left alone; the GPS ignores them");
        }

        if (volumeOf(place).readOnly)
            identity.notes.push_back("GPS drive " + name +
                                     " is mounted read-only: nothing can be sent to it");
    }
    return identity;
}

}  // namespace pathwright::kit
