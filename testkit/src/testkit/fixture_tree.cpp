// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/fixture_tree.h"

#include <fmt/format.h>

namespace pathwright::testkit {
namespace fs = std::filesystem;

namespace {

// Spaces, tabs and backslashes as the kernel writes them in mountinfo.
std::string mountEscaped(const std::string& path) {
    // The backslash is escaped as well, so a path that really contains the text \040 can't be read
    // back as a space. "/media/My Disk" becomes "/media/My\040Disk".
    std::string out;
    for (char c : path) {
        if (c == ' ')
            out += "\\040";
        else if (c == '\t')
            out += "\\011";
        else if (c == '\\')
            out += "\\134";
        else
            out += c;
    }
    return out;
}

}  // namespace

FixtureTree::FixtureTree() : folder_("pw-finder") {
    fs::create_directories(sysfs() / "bus" / "usb" / "devices");
    fs::create_directories(sysfs() / "dev" / "block");
    fs::create_directories(proc());
    fs::create_directories(dev() / "disk");
    fs::create_directories(mountRoot());
    write(mountInfo(), "");
}

void FixtureTree::write(const fs::path& file, const std::string& text) { writeFile(file, text); }

// A port that was never added, or was removed, throws std::out_of_range.
fs::path FixtureTree::usbFolder(const std::string& port) const { return usbFolders_.at(port); }

// A hub has to be added before the devices behind it, because the parent folder is looked up by
// port and an unknown one throws. Port "1-3.1" with parent "1-3" ends up in usb1/1-3/1-3.1. The
// folder recorded at the end is what addBlock and removeUsb later work from.
fs::path FixtureTree::addUsb(const Usb& usb) {
    const fs::path parent = usb.parentPort.empty()
                                ? root() / "sys" / "devices" / "pci0000:00" / "0000:00:14.0" /
                                      fmt::format("usb{}", usb.bus)
                                : usbFolders_.at(usb.parentPort);
    const fs::path folder = parent / usb.port;
    fs::create_directories(folder);
    write(folder / "idVendor", usb.vendor + "\n");
    write(folder / "idProduct", usb.product + "\n");
    // An empty name or serial leaves the file out altogether, rather than writing a blank line.
    if (!usb.name.empty()) write(folder / "product", usb.name + "\n");
    if (!usb.serial.empty()) write(folder / "serial", usb.serial + "\n");
    write(folder / "busnum", fmt::format("{}\n", usb.bus));
    write(folder / "devnum", fmt::format("{}\n", usb.device));
    // The target is relative to the directory that holds the link, so it resolves inside this
    // tree: ../../../devices/pci0000:00 and so on. Adding a port that is still linked throws here.
    fs::create_symlink(fs::relative(folder, root() / "sys" / "bus" / "usb" / "devices"),
                       root() / "sys" / "bus" / "usb" / "devices" / usb.port);
    usbFolders_[usb.port] = folder;
    return folder;
}

void FixtureTree::removeUsb(const std::string& port) {
    // A copy, since the map entry it comes from is erased below while the predicate still compares
    // against it.
    const fs::path folder = usbFolders_.at(port);
    fs::remove_all(folder);
    fs::remove(root() / "sys" / "bus" / "usb" / "devices" / port);
    // Has to run after the folder is gone: exists() follows symlinks, so links that led into the
    // removed folder now count as missing, while those of other devices still resolve.
    for (const auto& entry : fs::directory_iterator(root() / "sys" / "dev" / "block"))
        if (!fs::exists(entry.path())) fs::remove(entry.path());
    // Devices behind a removed hub are forgotten with it. The added slash limits the prefix match
    // to folders below this one, so removing "1-3" leaves a sibling "1-30" alone.
    std::erase_if(usbFolders_, [&](const auto& known) {
        return known.second == folder || known.second.string().starts_with(folder.string() + "/");
    });
}

void FixtureTree::removeMount(const fs::path& mountPoint) {
    // The spaces on both sides make the comparison cover the whole field: "/media/user/A" does not
    // match "/media/user/AB". The path is escaped just as addMount wrote it.
    const std::string field = " " + mountEscaped(mountPoint.string()) + " ";
    std::string kept;
    for (std::size_t at = 0; at < mountInfo_.size();) {
        std::size_t end = mountInfo_.find('\n', at);
        end = end == std::string::npos ? mountInfo_.size() : end + 1;
        const std::string line = mountInfo_.substr(at, end - at);
        // The fifth field is the mount point: after "id parent maj:min root ".
        std::size_t fields = 0, cut = 0;
        while (fields < 4 && (cut = line.find(' ', cut)) != std::string::npos) ++fields, ++cut;
        // After four spaces cut stands on the first character of the mount point, so cut - 1 is
        // the space that field begins with. In "100 1 8:1 / /m rw" cut is 12 and the comparison
        // starts at 11. Every line with this mount point is dropped, and lines with fewer fields
        // are kept.
        if (fields < 4 || line.compare(cut - 1, field.size(), field) != 0) kept += line;
        at = end;
    }
    mountInfo_ = std::move(kept);
    write(mountInfo(), mountInfo_);
}

void FixtureTree::addBlock(const std::string& usbPort, const std::string& disk,
                           const std::string& partition, unsigned major, unsigned minor) {
    // The USB device must already have been added, or at() throws; an empty port skips the lookup.
    const fs::path base = usbPort.empty() ? root() / "sys" / "devices" / "virtual" / "block"
                                          : usbFolders_.at(usbPort) / (usbPort + ":1.0") / "host6" /
                                                "target6:0:0" / "6:0:0:0" / "block";
    const fs::path folder = base / disk / partition;
    fs::create_directories(folder);
    write(folder / "dev", fmt::format("{}:{}\n", major, minor));
    // For 8:17 the link is sys/dev/block/8:17, leading to the partition's folder, whose dev file
    // holds the same pair.
    const fs::path link = root() / "sys" / "dev" / "block" / fmt::format("{}:{}", major, minor);
    fs::create_symlink(fs::relative(folder, link.parent_path()), link);
}

void FixtureTree::addMount(const fs::path& mountPoint, unsigned major, unsigned minor,
                           const std::string& fsType, const std::string& source,
                           const std::string& options, const std::string& superOptions) {
    // The text is kept in memory and the file rewritten whole on each change. One number serves as
    // both mount ID and shared group, starting at 100, and is not reused after removeMount.
    mountInfo_ += fmt::format("{} 1 {}:{} / {} {} shared:{} - {} {} {}\n", nextMountID_, major,
                              minor, mountEscaped(mountPoint.string()), options, nextMountID_,
                              fsType, mountEscaped(source), superOptions);
    ++nextMountID_;
    write(mountInfo(), mountInfo_);
}

fs::path FixtureTree::addVolumeFolder(const std::string& name, const std::string& xml) {
    const fs::path folder = mountRoot() / name;
    fs::create_directories(folder);
    // Empty text leaves a bare folder. Mountinfo is not touched here; that takes addMount.
    if (!xml.empty()) write(folder / "Garmin" / "GarminDevice.xml", xml);
    return folder;
}

void FixtureTree::addDiskLink(const std::string& kind, const std::string& linkName,
                              const std::string& partition) {
    const fs::path folder = root() / "dev" / "disk" / kind;
    fs::create_directories(folder);
    // From dev/disk/kind the two steps up reach dev, so "sdb1" resolves to dev/sdb1. The link is
    // made whether or not that exists.
    fs::create_symlink(fs::path("../..") / partition, folder / linkName);
}

void FixtureTree::addProcess(int pid, const std::string& comm,
                             const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& fds) {
    const fs::path folder = root() / "proc" / std::to_string(pid);
    write(folder / "comm", comm + "\n");
    std::string commandLine;
    for (const auto& argument : arguments) {
        commandLine += argument;
        // The last argument gets its NUL too: "a" and "b" make four bytes.
        commandLine.push_back('\0');
    }
    write(folder / "cmdline", commandLine);
    fs::create_directories(folder / "fd");
    for (const auto& [fd, target] : fds) fs::create_symlink(target, folder / "fd" / fd);
}

std::string deviceXML(const std::string& description, const std::string& unitID) {
    // Both values go in unescaped, so they must already be valid XML text.
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Device xmlns=\"http://www.garmin.com/xmlschemas/GarminDevice/v2\">\n"
        "  <Model>\n    <PartNumber>006-B1234-00</PartNumber>\n"
        "    <SoftwareVersion>730</SoftwareVersion>\n"
        "    <Description>{}</Description>\n  </Model>\n"
        "  <Id>{}</Id>\n</Device>\n",
        description, unitID);
}

}  // namespace pathwright::testkit
