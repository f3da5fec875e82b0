// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/usb_device.h"

#include <fmt/format.h>

#include <system_error>

#include "finder/sysfs_files.h"

namespace pathwright::kit {
namespace {

// Leads from a mounted volume's block device number to the USB device that carries it, and reads
// that device from sysfs. The MAJ:MIN link is resolved and its parents are climbed until a folder
// has an idVendor, the one attribute a device must have. The others may stay unset, so the methods
// that need bus and device number handle their absence.
std::filesystem::path blockLink(const std::filesystem::path& sysfs, unsigned major,
                                unsigned minor) {
    return sysfs / "dev" / "block" / fmt::format("{}:{}", major, minor);
}

}  // namespace

std::uint64_t UsbDevice::attachmentID() const {
    // The bus fills the upper 32 bits and the device number the lower: bus 1, device 5 gives
    // 4294967296 + 5 = 4294967301.
    if (busNumber && deviceNumber)
        return (static_cast<std::uint64_t>(*busNumber) << 32) | *deviceNumber;
    // The 64-bit FNV-1a hash, which wraps on overflow. The same path gives the same value, so here
    // a device plugged in again at that path is not told apart.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : sysPath.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<std::string> UsbDevice::nodePath() const {
    // Larger numbers do not fit the three-digit parts. Bus 1, device 12 gives
    // /dev/bus/usb/001/012.
    if (!busNumber || !deviceNumber || *busNumber > 999 || *deviceNumber > 999) return std::nullopt;
    return fmt::format("/dev/bus/usb/{:03}/{:03}", *busNumber, *deviceNumber);
}

namespace usb_device {

std::optional<UsbDevice> read(const std::filesystem::path& folder) {
    auto vendor = sysfs_files::readAttribute(folder / "idVendor");
    if (!vendor) return std::nullopt;
    UsbDevice device;
    device.sysPath = folder;
    // A value over 16 bits is left unset, since cutting it could make it Garmin's: 0x1091E would
    // become 0x091E.
    if (auto value = sysfs_files::parseHex(*vendor); value && *value <= 0xFFFF)
        device.vendorID = static_cast<std::uint16_t>(*value);
    if (auto product = sysfs_files::readAttribute(folder / "idProduct"))
        if (auto value = sysfs_files::parseHex(*product))
            device.productID = static_cast<std::uint16_t>(*value & 0xFFFF);
    device.productName = sysfs_files::readAttribute(folder / "product");
    device.serial = sysfs_files::readAttribute(folder / "serial");
    if (auto bus = sysfs_files::readAttribute(folder / "busnum"))
        device.busNumber = sysfs_files::parseDecimal(*bus);
    if (auto number = sysfs_files::readAttribute(folder / "devnum"))
        device.deviceNumber = sysfs_files::parseDecimal(*number);
    return device;
}

std::optional<UsbDevice> aboveBlockDevice(const std::filesystem::path& sysfs, unsigned major,
                                          unsigned minor) {
    std::error_code error;
    // The entry is a link, so its own parents are only dev/block and dev; the resolved path has
    // the USB device among its parents.
    auto folder = std::filesystem::canonical(blockLink(sysfs, major, minor), error);
    if (error) return std::nullopt;
    // Resolved as well, so that the loop recognises the top when the sysfs root is itself reached
    // through a link.
    const auto top = std::filesystem::canonical(sysfs, error);
    if (error) return std::nullopt;
    for (int looked = 0; looked < 40; ++looked) {
        if (auto device = read(folder)) return device;
        if (folder == top || !folder.has_relative_path() || folder.parent_path() == folder)
            return std::nullopt;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

std::optional<std::string> blockDeviceName(const std::filesystem::path& sysfs, unsigned major,
                                           unsigned minor) {
    // Only the link's text is used, so its target need not exist.
    auto target = sysfs_files::readLink(blockLink(sysfs, major, minor));
    if (!target) return std::nullopt;
    auto name = std::filesystem::path(*target).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace usb_device
}  // namespace pathwright::kit
