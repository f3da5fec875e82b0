// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/drive_finder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "device/device_records.h"
#include "device/garmin_device_info.h"
#include "finder/mount_table.h"
#include "finder/sysfs_files.h"
#include "finder/usb_device.h"
#include "log/app_log.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

// udev writes characters outside its safe set in link names as \xHH.
std::string udevDecoded(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // More than three characters must be left for the backslash, the x and two digits to be
        // there. "GARMIN\x20SD" becomes "GARMIN SD"; a sequence that is not valid hex is copied as
        // it stands.
        if (name[i] == '\\' && name.size() - i > 3 && name[i + 1] == 'x') {
            if (auto value = sysfs_files::parseHex(std::string_view(name).substr(i + 2, 2))) {
                out.push_back(static_cast<char>(*value));
                // Three here and one from the loop step past the four characters of the escape.
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

// Kernel device name ("sdb1") -> the decoded link name of /dev/disk/<kind>.
std::map<std::string, std::string> diskLinks(const fs::path& dev, const char* kind) {
    std::map<std::string, std::string> links;
    std::error_code error;
    // A folder that is missing or cannot be read sets the error and gives an empty map; an error
    // midway keeps the links found so far.
    for (fs::directory_iterator it(dev / "disk" / kind, error), end; !error && it != end;
         it.increment(error)) {
        if (auto target = sysfs_files::readLink(it->path())) {
            const std::string device = fs::path(*target).filename().string();
            // emplace() keeps the first link met when several lead to one device.
            if (!device.empty()) links.emplace(device, udevDecoded(it->path().filename().string()));
        }
    }
    return links;
}

// True only for paths strictly below a root. With the root "/media", "/media/GARMIN" matches,
// while "/media" itself and "/media2/GARMIN" do not.
bool isUnder(const fs::path& path, const std::vector<fs::path>& roots) {
    const std::string text = path.lexically_normal().string();
    for (const auto& root : roots) {
        std::string prefix = root.lexically_normal().string();
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        // An empty root would become "/" below and match every absolute path.
        if (prefix.empty()) continue;
        if (prefix != "/") prefix.push_back('/');
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Types without a name here pass through unchanged, so "ext4" stays "ext4".
std::string formatDescription(const std::string& fsType) {
    if (fsType == "vfat" || fsType == "msdos") return "FAT";
    if (fsType == "exfat") return "exFAT";
    if (fsType == "ntfs" || fsType == "ntfs3") return "NTFS";
    if (fsType == "hfsplus") return "HFS+";
    return fsType;
}

// The bytes of a file, or nothing; a missing file leaves the problem as it was.
std::optional<std::string> readDeviceFile(const fs::path& file,
                                          std::optional<std::string>& problem) {
    std::string reason;
    auto bytes = sysfs_files::readFile(file, GarminDeviceInfo::maxBytes, reason);
    // readFile() reports its reason as text, so it is compared with the system's wording. ENOTDIR
    // counts as missing too: it is what comes back when "Garmin" is a file and not a folder.
    if (!bytes && reason != std::strerror(ENOENT) && reason != std::strerror(ENOTDIR))
        problem = "drives: could not read " + file.string() + ": " + reason;
    return bytes;
}

}  // namespace

// The order counts: the same volumes listed the other way round give a different key. No volumes
// give an empty text.
std::string DriveFinder::key(const std::vector<fs::path>& volumes) {
    std::string text;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (i > 0) text += ';';
        text += volumes[i].string();
    }
    return text;
}

// Goes from the mount table to the volumes that may belong to a unit, joining each mount with its
// label, UUID and USB device. An unreadable table is logged and gives an empty list.
std::vector<DriveVolume> DriveFinder::candidates(const EnvironmentRoots& roots,
                                                 const DriveFinderLog& log) {
    std::string reason;
    auto entries = mount_table::read(roots.mountInfo, reason);
    if (log.errorOnChange)
        log.errorOnChange("drive-mounts", entries ? std::nullopt
                                                  : std::optional<std::string>(
                                                        "drives: could not read " +
                                                        roots.mountInfo.string() + ": " + reason));
    if (!entries) return {};

    // A mount point mounted twice shows only the later mount.
    std::map<fs::path, const MountEntry*> visible;
    // The map points into `entries`, which must stay unchanged while it is in use. Later entries
    // overwrite earlier ones for the same normalized path.
    for (const auto& entry : *entries)
        if (isUnder(entry.mountPoint, roots.mountRoots))
            visible[entry.mountPoint.lexically_normal()] = &entry;

    const auto labels = diskLinks(roots.dev, "by-label");
    const auto uuids = diskLinks(roots.dev, "by-uuid");
    std::vector<DriveVolume> volumes;
    for (const auto& [mountPoint, entry] : visible) {
        if (entry->isNetwork()) continue;
        std::optional<std::string> device =
            usb_device::blockDeviceName(roots.sysfs, entry->major, entry->minor);
        // Without a name from sysfs, the mount's source serves: "/dev/sdb1" gives "sdb1", the form
        // the link maps use as key.
        if (!device && entry->source.rfind("/dev/", 0) == 0)
            device = fs::path(entry->source).filename().string();
        DriveVolume volume;
        volume.url = mountPoint;
        volume.name = mountPoint.filename().string();
        if (device)
            if (auto label = labels.find(*device); label != labels.end() && !label->second.empty())
                volume.name = label->second;
        // The name is only the fallback. Object ids are hashed from this key, so with a UUID they
        // do not depend on a label the user can change.
        volume.key = volume.name;
        if (device)
            if (auto uuid = uuids.find(*device); uuid != uuids.end() && !uuid->second.empty())
                volume.key = uuid->second;
        if (!entry->fsType.empty()) volume.format = formatDescription(entry->fsType);
        // The USB fields stay empty for other makers' devices, and isCandidate() below is told
        // whether they were filled.
        if (auto usb = usb_device::aboveBlockDevice(roots.sysfs, entry->major, entry->minor);
            usb && usb->isGarmin()) {
            volume.usbDevice = usb->attachmentID();
            volume.usbProductID = usb->productID;
            volume.usbProductName = usb->productName;
        }
        volume.readOnly = entry->readOnly();
        if (DrivePairing::isCandidate(volume.name, volume.usbDevice.has_value()))
            volumes.push_back(std::move(volume));
    }
    // The map orders paths part by part, which differs from their order as text: "/media/a/c"
    // comes before "/media/a-b" there, but after it here, since '-' sorts before '/'.
    std::stable_sort(
        volumes.begin(), volumes.end(),
        [](const DriveVolume& a, const DriveVolume& b) { return a.url.string() < b.url.string(); });
    return volumes;
}

// Tries the usual spelling first and searches the folder only when that gives nothing, as a mount
// that tells upper from lower case may hold the file under another spelling.
DriveVolume DriveFinder::withDeviceXML(DriveVolume volume, const DriveFinderLog& log) {
    const fs::path garmin = volume.url / "Garmin";
    std::optional<std::string> problem;
    auto bytes = readDeviceFile(garmin / "GarminDevice.xml", problem);
    std::error_code error;
    // A volume without a "Garmin" entry is no problem to report, so the search is skipped.
    if (!bytes && fs::exists(fs::symlink_status(garmin, error))) {
        std::optional<fs::path> other;
        fs::directory_iterator it(garmin, error);
        if (error)
            problem = "drives: could not look in " + garmin.string() + ": " + error.message();
        for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
            if (DeviceRules::lowerCased(it->path().filename().string()) == "garmindevice.xml") {
                other = it->path();
                break;
            }
        }
        if (other) bytes = readDeviceFile(*other, problem);
    }
    // Each volume has its own topic, so units do not overwrite each other's problem. It is called
    // without a text as well when nothing went wrong.
    if (log.errorOnChange) log.errorOnChange("drive-xml:" + volume.url.string(), problem);
    if (bytes) {
        // Set because the file could be read, whatever parse() makes of its contents.
        volume.hasDeviceXML = true;
        volume.info = GarminDeviceInfo::parse(std::string_view(*bytes), log.log);
    }
    return volume;
}

// Every candidate gets its device file read before pairing starts, since pair() works on all
// volumes at once.
DrivePairing::Result DriveFinder::scan(const EnvironmentRoots& roots, const DriveFinderLog& log) {
    std::vector<DriveVolume> volumes;
    for (auto& volume : candidates(roots, log))
        volumes.push_back(withDeviceXML(std::move(volume), log));
    return DrivePairing::pair(volumes);
}

DrivePairing::Result DriveFinder::scan() {
    return scan(EnvironmentRoots::fromEnvironment(), DriveFinderLog::app());
}

DriveFinderLog DriveFinderLog::app() {
    DriveFinderLog log;
    log.errorOnChange = [](const std::string& topic, const std::optional<std::string>& text) {
        // The view points into `text`, so it holds only for the length of this call.
        AppLog::errorOnChange(topic, text ? std::optional<std::string_view>(*text) : std::nullopt);
    };
    log.log = DeviceLog([](const std::string& line) { AppLog::note(line); },
                        [](const std::string& line) { AppLog::error(line); });
    return log;
}

}  // namespace pathwright::kit
