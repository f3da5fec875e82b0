// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/pulled_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/stored_file.h"
#include "device/device_records.h"
#include "support/atomic_file.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

bool endsWithGPX(const std::string& name) {
    return name.size() >= 4 && DeviceRules::sameName(name.substr(name.size() - 4), ".gpx");
}

/// Storage names come from the unit too; inside brackets they must not make a path either,
/// nor take the room the count after them needs.
std::string plainStorageName(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\0') c = '-';
    return DeviceRules::fitted(name, 64);
}

}  // namespace

std::string shownName(std::string_view name) {
    const std::string text = repairedUtf8(name);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\x{:02X}", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the other control set, which terminals obey as well.
            out += fmt::format("\\u{:04X}", next);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool PullNames::take(const std::string& name) {
    return taken_.insert(DeviceRules::lowerCased(name)).second;
}

std::optional<std::string> PullNames::next(const std::string& unitName,
                                           const std::string& storageName, bool gpxContent) {
    if (!DeviceRules::isPlainName(unitName) || unitName.size() > DeviceRules::longestName)
        return std::nullopt;
    std::string stem = unitName;
    std::string extension;
    if (const auto dot = unitName.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = unitName.substr(0, dot);
        extension = unitName.substr(dot);
    }
    if (gpxContent && !endsWithGPX(unitName)) extension = ".gpx";
    // A name that only just fits on the unit can pass the limit here with ".gpx" or the
    // storage's name added; the stem gives way.
    auto fit = [&](const std::string& tail) {
        // An extension too long to leave room for the brackets gives way itself, from its end,
        // so the count stays in the name.
        if (tail.size() >= DeviceRules::longestName)
            return DeviceRules::fitted(stem + tail, DeviceRules::longestName);
        return DeviceRules::fitted(stem, DeviceRules::longestName - tail.size()) + tail;
    };
    if (std::string name = fit(extension); take(name)) return name;
    const std::string storage = plainStorageName(storageName);
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? fit(fmt::format(" [{}]{}", storage, extension))
                                  : fit(fmt::format(" [{} {}]{}", storage, n, extension));
        if (take(name)) return name;
    }
}

Result<PulledFile> PulledFile::beside(const std::filesystem::path& destination) {
    HeldPath held;
    if (auto problem = HeldPath::makeFile(destination.parent_path(), held))
        return DeviceError::failed("Could not write " + shownName(destination.string()) + ": " +
                                   *problem + ".");
    return PulledFile(destination, std::move(held));
}

PulledFile::~PulledFile() {
    if (placed_) return;
    std::error_code ignored;
    std::filesystem::remove(held_.path(), ignored);
}

DeviceError PulledFile::failure(const std::string& reason) const {
    return DeviceError::failed("Could not write " + shownName(destination_.string()) + ": " +
                               reason + ".");
}

Result<void> PulledFile::write(std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int problem = fd < 0 ? errno : 0;
    if (problem == 0 &&
        !base::writeAll(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
        problem = errno;
    if (fd >= 0 && ::close(fd) != 0 && problem == 0) problem = errno;
    if (problem != 0) return failure(std::strerror(problem));
    return putInPlace();
}

Result<void> PulledFile::putInPlace() {
    const auto problem = kit::putInPlace(path(), destination_, 0644);
    placed_ = true;
    if (problem) return failure(*problem);
    return {};
}

void removeStalePulls(const std::filesystem::path& folder) {
    removeLeftovers(folder, DeviceRules::isTemporaryName, "an unfinished copy", DeviceLog::silent(),
                    LeftoverKind::files);
}

}  // namespace pathwright::kit
