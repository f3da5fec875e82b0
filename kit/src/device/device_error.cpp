// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_error.h"

#include <limits>

#include "device/byte_count.h"

namespace pathwright::kit {

// Builds the errors of the GPS connection and turns them into the sentences the user reads. Named
// factories either store a kind with a short payload, which errorDescription() later wraps in
// fixed wording, or compose a whole sentence and pass it through failed(). An unplugged unit has
// no kind of its own: unplugged() and isUnplugged() share the opening words of the sentence
// instead.
DeviceError DeviceError::inUse(std::string program) { return {Kind::inUse, std::move(program)}; }

DeviceError DeviceError::protectedName(std::string fileName) {
    return {Kind::protectedName, std::move(fileName)};
}

DeviceError DeviceError::failed(std::string sentence) {
    return {Kind::failed, std::move(sentence)};
}

namespace {
// Both the wording shown to the user and the mark isUnplugged() looks for, so the two stay in step
// when it is edited.
constexpr std::string_view unpluggedStart = "The GPS was unplugged ";
}  // namespace

DeviceError DeviceError::unplugged(std::string_view onTheGPS, std::string_view again) {
    // The caller's two parts go in the middle of sentences, so they carry no closing full stop.
    return failed(std::string(unpluggedStart) + std::string(onTheGPS) +
                  ". Nothing on this computer was lost; " + std::string(again) + ".");
}

std::string DeviceError::howFar(std::size_t done, std::size_t total, std::string_view doneWord) {
    // Only a single file that was not done gets the short form; one of one reads "1 of the 1 file
    // was deleted", and one of three "1 of the 3 files was deleted".
    if (total == 1 && done == 0) return "the file was not " + std::string(doneWord);
    return std::to_string(done) + " of the " + std::to_string(total) +
           (total == 1 ? " file " : " files ") + (done == 1 ? "was " : "were ") +
           std::string(doneWord);
}

DeviceError DeviceError::unpluggedDeleting(std::size_t done, std::size_t total) {
    return unplugged("during the delete: " + howFar(done, total, "deleted"),
                     "each deleted file has its copy in Backups, and deleting again once the GPS "
                     "is back removes the rest");
}

bool DeviceError::isUnplugged() const noexcept {
    // The kind is tested first because a payload may also be a program or file name. A sentence
    // passed straight to failed() with the same opening counts as unplugged too.
    return kind_ == Kind::failed && payload_.starts_with(unpluggedStart);
}

DeviceError DeviceError::notConnected() { return {Kind::notConnected, {}}; }

DeviceError DeviceError::noGPXFolder() { return {Kind::noGPXFolder, {}}; }

DeviceError DeviceError::changed() { return {Kind::changed, {}}; }

DeviceError DeviceError::storageGone() {
    return failed("That storage is not on the GPS any more. Choose where to send again.");
}

DeviceError DeviceError::noGPXFolderOn(std::string_view storageSuffix) {
    // The suffix brings its own leading space, as storageSuffix() makes it; an empty one gives
    // "There is no GPX folder."
    return failed("There is no GPX folder" + std::string(storageSuffix) + ".");
}

DeviceError DeviceError::noMapFolderOn(std::string_view storageSuffix) {
    return failed("There is no Map folder" + std::string(storageSuffix) + ".");
}

DeviceError DeviceError::watchTakesNoMaps() {
    return failed("This watch takes no maps from Pathwright. Courses go to it; maps do not.");
}

DeviceError DeviceError::notEnoughRoom(std::string_view fileName, std::uint64_t bytes,
                                       std::uint64_t availableBytes,
                                       std::optional<std::string_view> storageName) {
    std::string who = storageName ? "The " + std::string(*storageName) : std::string("The GPS");
    return failed(who + " does not have enough free space for " + std::string(fileName) + " (" +
                  formatByteCount(bytes) + ", " + formatByteCount(availableBytes) +
                  " available). Nothing was changed.");
}

std::string DeviceError::errorDescription() const {
    switch (kind_) {
        case Kind::inUse:
            return payload_ + " is using the GPS. Quit it and try again.";
        case Kind::protectedName:
            return payload_ + " belongs to the GPS and cannot be changed from here.";
        case Kind::failed:
            return payload_;
        case Kind::notConnected:
            return "The GPS is not connected.";
        case Kind::noGPXFolder:
            return "The GPS has no GPX folder.";
        case Kind::changed:
            return "The GPS changed since it was read, so nothing was changed on it. Reading it "
                   "again; then try once more.";
    }
    // Reached only if kind_ holds a value outside the enumeration; the switch has no default.
    return payload_;
}

std::string storageSuffix(std::string_view storageName, std::size_t storageCount) {
    if (storageCount <= 1) return {};
    return " on the " + std::string(storageName);
}

std::uint64_t addBytes(std::uint64_t a, std::uint64_t b) noexcept {
    const auto most = std::numeric_limits<std::uint64_t>::max();
    // The room left above a is compared before adding, since most - a cannot wrap. With a five
    // below the maximum and b = 10, 10 > 5 gives the maximum.
    return b > most - a ? most : a + b;
}

}  // namespace pathwright::kit
