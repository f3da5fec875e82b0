// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/unit_builders.h"

#include <fmt/format.h>

namespace pathwright::testkit {
namespace {

// Builds simulated Garmin drive units inside a FixtureTree and small GPX texts to put on them.
// addDriveUnit() optionally registers the USB device and its two disks, then makes and mounts the
// unit's volume, creates the folders its kind uses and, where there is one, adds the card. The
// minor numbers of disks and mounts must agree, since they link a volume to its device. The gpx
// functions return fragments that document() wraps into one file.
void mountVolume(FixtureTree& tree, const fs::path& volume, unsigned minor) {
    tree.addMount(volume, 8, minor, "vfat",
                  fmt::format("/dev/sd{}1", static_cast<char>('b' + minor / 16 - 1)));
}

// Each step is about 100 m north and 30 m east; index 3 gives 46.950700, 7.448200.
std::string point(int index) {
    return fmt::format("lat=\"{:.6f}\" lon=\"{:.6f}\"", 46.948 + index * 0.0009,
                       7.447 + index * 0.0004);
}

}  // namespace

DriveUnit addDriveUnit(FixtureTree& tree, DriveKind kind, bool cardOnUsb) {
    DriveUnit unit{kind, {}, {}, {}, {}, {}, {}, {}, {}};
    const bool withCard = kind == DriveKind::handheldWithCard;
    const char* description = kind == DriveKind::automotive ? "DriveSmart 55"
                              : kind == DriveKind::watch    ? "Forerunner 255"
                              : withCard                    ? "GPSMAP 66s"
                                                            : "eTrex 32x";
    unit.model = std::string("Garmin ") + description;
    const std::string xml = deviceXML(description, "3998765432");
    // Both disks hang off the same USB device, 1-2, which is what ties the card to the unit.
    if (cardOnUsb) {
        tree.addUsb({"1-2", "091e", "0003", description, "3339", 1, 5, ""});
        tree.addBlock("1-2", "sdb", "sdb1", 8, 17);
        tree.addBlock("1-2", "sdc", "sdc1", 8, 33);
    }
    unit.volume = tree.addVolumeFolder("GARMIN", xml);
    // Minor 17 gives 17 / 16 = 1 and so /dev/sdb1; the card's 33 gives 2 and so /dev/sdc1,
    // matching the blocks above.
    mountVolume(tree, unit.volume, 17);
    switch (kind) {
        case DriveKind::automotive:
            unit.gpxPath = "GPX";
            unit.mapPath = "Map";
            break;
        case DriveKind::handheld:
        case DriveKind::handheldWithCard:
            unit.gpxPath = "Garmin/GPX";
            unit.mapPath = "Garmin";
            fs::create_directories(unit.volume / "Garmin" / "GPX" / "Current");
            fs::create_directories(unit.volume / "Garmin" / "GPX" / "Archive");
            break;
        // mapPath stays empty here, so the map folder step below is skipped.
        case DriveKind::watch:
            unit.gpxPath = "Garmin/NewFiles";
            fs::create_directories(unit.volume / "Garmin" / "Activity");
            fs::create_directories(unit.volume / "Garmin" / "Courses");
            break;
    }
    unit.gpx = unit.volume / unit.gpxPath;
    fs::create_directories(unit.gpx);
    if (!unit.mapPath.empty()) {
        unit.maps = unit.volume / unit.mapPath;
        fs::create_directories(unit.maps);
    }
    if (withCard) {
        // Without cardOnUsb the card carries the unit's own XML, and with it the same unit ID.
        unit.card = tree.addVolumeFolder("GARMIN SD", cardOnUsb ? std::string() : xml);
        unit.cardGPX = unit.card / "Garmin" / "GPX";
        fs::create_directories(unit.cardGPX);
        mountVolume(tree, unit.card, 33);
    }
    return unit;
}

namespace gpx {

// Points are named from 1, as in "Name 1". The name goes in as given, so it must already be valid
// XML text.
std::string route(const std::string& name, int points) {
    std::string text = "  <rte><name>" + name + "</name>\n";
    for (int i = 0; i < points; ++i)
        text += "    <rtept " + point(i) + "><name>" + fmt::format("{} {}", name, i + 1) +
                "</name></rtept>\n";
    return text + "  </rte>\n";
}

// Times advance a minute per point and wrap within the hour: index 59 gets 08:59 and index 60 gets
// 08:00 again.
std::string track(const std::string& name, int points) {
    std::string text = "  <trk><name>" + name + "</name><trkseg>\n";
    for (int i = 0; i < points; ++i)
        text += "    <trkpt " + point(i) + "><ele>540</ele><time>" +
                fmt::format("2026-06-01T08:{:02}:00Z", i % 60) + "</time></trkpt>\n";
    return text + "  </trkseg></trk>\n";
}

// Every waypoint sits at index 3, the position of the fourth point of a route or track.
std::string waypoint(const std::string& name) {
    return "  <wpt " + point(3) + "><name>" + name + "</name></wpt>\n";
}

// Parts are joined in the order given; GPX 1.1 expects waypoints, then routes, then tracks, so the
// caller must pass them that way.
std::string document(const std::string& creator, const std::vector<std::string>& parts) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" + creator +
        "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const auto& part : parts) text += part;
    return text + "</gpx>\n";
}

}  // namespace gpx

}  // namespace pathwright::testkit
