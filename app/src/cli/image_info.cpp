// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "base/stored_read.h"
#include "cli/cli.h"
#include "maps/garmin_image_builder.h"
#include "operations/pulled_files.h"

namespace pathwright::app {

using kit::shownName;
namespace {

// What the entry's own numbers make impossible in a file of `fileBytes`, as a note for its line;
// empty when the entry could be as it says. The numbers come from the file: no product is formed
// before it is known to fit.
std::string impossibility(const kit::GarminImageReader::Entry& entry, std::int64_t blockSize,
                          std::uint64_t fileBytes) {
    constexpr const char* kPastTheEnd = "  (past the end of the file)";
    if (entry.size > fileBytes) return kPastTheEnd;
    std::uint64_t left = entry.size;
    if (left > 0 && blockSize <= 0) return "  (in blocks of a size a file cannot have)";
    const auto block = static_cast<std::uint64_t>(blockSize);
    for (const std::int64_t number : entry.blocks) {
        if (left == 0) break;
        const std::uint64_t held = std::min(left, block);
        if (number < 0 || held > fileBytes ||
            static_cast<std::uint64_t>(number) > (fileBytes - held) / block)
            return kPastTheEnd;
        left -= held;
    }
    return left > 0 ? "  (more than its blocks hold)" : "";
}

// The header checked alone: a broken directory is what this listing is there to show, so only
// sending refuses one.
base::Result<kit::GarminImage, kit::GarminImageError> checkedHeader(const std::string& path) {
    const base::StoredRead head = base::readStoredHead(path, 512);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    if (head.found != base::StoredRead::Found::read || error) return kit::GarminImage::check(path);
    const auto* first = reinterpret_cast<const std::uint8_t*>(head.bytes.data());
    return kit::GarminImage::check(std::span(first, head.bytes.size()),
                                   std::filesystem::path(path).filename().string(), bytes);
}

}  // namespace

void CLI::imageInfo(const Args& args) {
    if (args.empty()) throw UsageError();
    const kit::GarminImage image = value(checkedHeader(args[0]));
    const auto contents = value(kit::GarminImageReader::contents(args[0]));
    // Names and the description are bytes of the file; written raw, a control sequence in one
    // would drive the terminal.
    std::cout << fmt::format("{}: {} bytes, \"{}\", block size {}, {} entries\n",
                             shownName(image.fileName), image.bytes, shownName(image.description),
                             contents.blockSize, contents.entries.size());
    for (const auto& entry : contents.entries) {
        const long long first = entry.blocks.empty() ? -1 : entry.blocks.front();
        std::cout << fmt::format("  {}.{}  {:11} bytes  {:5} blocks from {}{}\n",
                                 shownName(entry.name), shownName(entry.ext), entry.size,
                                 entry.blocks.size(), first,
                                 impossibility(entry, contents.blockSize, image.bytes));
    }
}

}  // namespace pathwright::app
