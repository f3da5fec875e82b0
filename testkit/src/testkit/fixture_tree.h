// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"

namespace pathwright::testkit {

/// A throw-away system tree (sysfs, proc, mountinfo, /dev links, mount roots) in a temporary
/// folder, removed again when the fixture goes: the world the unit finder and the USB owner
/// look at, for the kit's tests and the program's black-box runs alike.
class FixtureTree {
  public:
    FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path sysfs() const { return root() / "sys"; }
    std::filesystem::path proc() const { return root() / "proc"; }
    std::filesystem::path mountInfo() const { return root() / "mountinfo"; }
    std::filesystem::path dev() const { return root() / "dev"; }
    /// The one mount root: root()/media/user.
    std::filesystem::path mountRoot() const { return root() / "media" / "user"; }

    struct Usb {
        std::string port;  // "1-2", "1-3.1" (behind a hub on port 3)
        std::string vendor;
        std::string product;
        std::string name;
        std::string serial;
        unsigned bus = 1;
        unsigned device = 2;
        std::string parentPort;  // empty: on the root hub
    };
    /// A USB device folder under sys/devices, linked from sys/bus/usb/devices; returns its folder.
    std::filesystem::path addUsb(const Usb& usb);
    /// Takes the USB device off the bus as a pulled cable does: its folder with the block devices
    /// below it, its bus link, and the /sys/dev/block links that led into it.
    void removeUsb(const std::string& port);
    /// A hub: a USB device whose folder holds further devices.
    std::filesystem::path usbFolder(const std::string& port) const;

    /// A block device partition below the USB device at `usbPort` (empty: a virtual device on no
    /// USB at all), linked from sys/dev/block/MAJ:MIN.
    void addBlock(const std::string& usbPort, const std::string& disk, const std::string& partition,
                  unsigned major, unsigned minor);

    /// One mountinfo line; mountPoint is written with the kernel's escapes.
    void addMount(const std::filesystem::path& mountPoint, unsigned major, unsigned minor,
                  const std::string& fsType, const std::string& source,
                  const std::string& options = "rw,nosuid,nodev",
                  const std::string& superOptions = "rw");
    /// Drops the mount's line from mountinfo, as an unmount does; the folder stays.
    void removeMount(const std::filesystem::path& mountPoint);
    /// A folder under the mount root, optionally holding Garmin/GarminDevice.xml.
    std::filesystem::path addVolumeFolder(const std::string& name,
                                          const std::string& deviceXML = {});

    void addDiskLink(const std::string& kind, const std::string& linkName,
                     const std::string& partition);

    /// A process folder with comm, cmdline (arguments separated by NUL) and fd links.
    void addProcess(int pid, const std::string& comm, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& fds = {});

    /// Writes the text as the whole file, making its folders.
    static void write(const std::filesystem::path& file, const std::string& text);

  private:
    TempFolder folder_;
    std::string mountInfo_;
    std::map<std::string, std::filesystem::path> usbFolders_;
    unsigned nextMountID_ = 100;
};

/// A GarminDevice.xml naming a model, part number, software version and unit ID.
std::string deviceXML(const std::string& description, const std::string& unitID);

}  // namespace pathwright::testkit
