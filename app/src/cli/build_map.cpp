// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <chrono>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "maps/garmin_image_builder.h"

namespace pathwright::app {

void CLI::buildMap(const Args& args) {
    if (args.size() < 2) throw UsageError();
    // A zipped bundle is unpacked to be read; nothing of it stays once the run is done.
    struct RemoveUnpacked {
        // Declared before the bundle is inspected, so the destructor also runs when inspect or
        // build fails and value() throws.
        ~RemoveUnpacked() { kit::GarminImageBuilder::removeUnpacked(); }
    } removeUnpacked;
    const kit::GarminMapBundle bundle = value(kit::GarminImageBuilder::inspect(args[0]));
    std::cout << fmt::format("{}: family {}, product {}, {} tiles, {} bytes of map data\n",
                             bundle.name, bundle.familyID, bundle.productID, bundle.tileCount(),
                             bundle.payloadBytes);
    for (const auto& tile : bundle.tiles) {
        std::string extensions;
        for (const auto& file : tile.files) {
            if (!extensions.empty()) extensions += ' ';
            const std::string extension = file.extension().string();
            // Drops the leading dot, so ".abc" prints as "abc". A file without an extension is
            // kept apart because substr(1) on an empty string throws std::out_of_range.
            extensions += extension.empty() ? extension : extension.substr(1);
        }
        std::cout << "  " << tile.name << "  " << tile.description << "  " << extensions << '\n';
    }
    const auto lastOf = [](const std::optional<std::filesystem::path>& path,
                           const std::string& none) {
        return path ? path->filename().string() : none;
    };
    std::cout << "  index: " << lastOf(bundle.mdr, "none") << ' ' << lastOf(bundle.srt, "")
              << "  style: " << lastOf(bundle.typ, "none") << '\n';

    const auto started = std::chrono::steady_clock::now();
    const kit::GarminImage image =
        value(kit::GarminImageBuilder::build(bundle, args[1], [](double fraction) {
            progress(fmt::format("packing {}%   ", static_cast<int>(fraction * 100)));
        }));
    // endProgress() writes the line feed only if a progress line was open; when the build reported
    // no progress it is written here, so the summary follows a line feed either way.
    if (!endProgress()) std::cout << '\n';
    // Covers the build alone, without the inspection, on a clock that changes to the system time
    // do not move. The cast drops the fraction: 59.9 s prints as 59.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << fmt::format("wrote {}: {} bytes, \"{}\", in {} s\n", image.fileName, image.bytes,
                             image.description, seconds.count());
}

}  // namespace pathwright::app
