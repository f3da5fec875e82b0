// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit_folders.h"

#include "testkit/temp_folder.h"

namespace pathwright::kit::testing {

using testkit::writeFile;

// Describes the volume without writing a GarminDevice.xml: passing no description leaves both the
// flag and the info unset, whatever the folder holds. The lay functions below write files but make
// no volume, so a test that needs both calls both.
DriveVolume volumeAt(const std::filesystem::path& root, const std::string& key,
                     std::optional<std::string> description) {
    std::filesystem::create_directories(root);
    DriveVolume volume;
    volume.url = root;
    // The last part of the path, so a root of /tmp/x/GARMIN is named "GARMIN".
    volume.name = root.filename().string();
    volume.key = key;
    if (description) {
        volume.hasDeviceXML = true;
        volume.info = GarminDeviceInfo{description, "006-B1234-00", "730", "3981234567"};
    }
    return volume;
}

void layHandheld(const std::filesystem::path& root) {
    writeFile(root / "Garmin/GarminDevice.xml", "<Device/>");
    writeFile(root / "Garmin/GPX/Route 10.gpx", "<gpx>10</gpx>");
    writeFile(root / "Garmin/GPX/Route 9.gpx", "<gpx>9</gpx>");
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    writeFile(root / "Garmin/GPX/._Route 9.gpx", std::string("\x00\x05\x16\x07", 4));
    writeFile(root / "Garmin/GPX/.Hidden.gpx", "<gpx/>");
    writeFile(root / "Garmin/GPX/notes.txt", "not a route");
    writeFile(root / "Garmin/GPX/Current/Current.gpx", "<gpx>current</gpx>");
    writeFile(root / "Garmin/GPX/Current/Other.gpx", "<gpx>other</gpx>");
    writeFile(root / "Garmin/GPX/Archive/1.gpx", "<gpx>track 1</gpx>");
    writeFile(root / "Garmin/gmapsupp.img", "map");
    writeFile(root / "Garmin/gmapbmap.img", "base map");
}

// The upper-case .GPX ending gives tests a name that a case-sensitive match on ".gpx" would miss.
void layAutomotive(const std::filesystem::path& root) {
    writeFile(root / "GPX/Trip.GPX", "<gpx>trip</gpx>");
    writeFile(root / "Map/gmapsupp.img", "map");
    writeFile(root / "Garmin/GarminDevice.xml", "<Device/>");
}

// NewFiles holds both a .fit and a .gpx, and Courses an upper-case .FIT, so a filter by ending has
// something to tell apart.
void layWatch(const std::filesystem::path& root) {
    writeFile(root / "Garmin/GarminDevice.xml", "<Device/>");
    writeFile(root / "Garmin/NewFiles/Ride.fit", "fit ride");
    writeFile(root / "Garmin/NewFiles/Ride.gpx", "<gpx/>");
    writeFile(root / "Garmin/Courses/Loop.FIT", "fit loop");
    writeFile(root / "Garmin/Activity/2024-05-01.fit", "fit activity");
}

}  // namespace pathwright::kit::testing
