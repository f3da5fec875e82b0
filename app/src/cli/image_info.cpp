#include <fmt/format.h>

#include <iostream>

#include "cli/cli.h"
#include "maps/garmin_image_builder.h"

namespace pathwright::app {

void CLI::imageInfo(const Args& args) {
    if (args.empty()) throw UsageError();
    const kit::GarminImage image = value(kit::GarminImage::check(args[0]));
    const auto contents = value(kit::GarminImageReader::contents(args[0]));
    std::cout << fmt::format("{}: {} bytes, \"{}\", block size {}, {} entries\n", image.fileName,
                             image.bytes, image.description, contents.blockSize,
                             contents.entries.size());
    for (const auto& entry : contents.entries) {
        const long long first = entry.blocks.empty() ? -1 : entry.blocks.front();
        std::cout << fmt::format("  {}.{}  {:11} bytes  {:5} blocks from {}\n", entry.name,
                                 entry.ext, entry.size, entry.blocks.size(), first);
    }
}

}  // namespace pathwright::app
