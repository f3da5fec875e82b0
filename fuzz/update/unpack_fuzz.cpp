// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking any bytes as an archive: whatever it holds, nothing lands beside the target folder
// and no link inside points out of it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // The process id keeps fuzzers running side by side out of each other's folder; within one
    // process every input reuses it, hence the wipe below.
    static const fs::path root =
        fs::temp_directory_path() / ("pathwright-fuzz-unpack-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path archive = root / "download.zip";
    // The temporary stream closes at the end of this statement, so the archive is complete before
    // it is unpacked.
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    pathwright::kit::UnpackLimits limits;
    limits.totalBytes = 1 << 20;
    (void)pathwright::kit::unpackArchive(archive, root / "unpacked", limits);
    // Lists direct children only: an entry named ../x that got through would show up here as a
    // third name.
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path() != archive && entry.path() != root / "unpacked") std::abort();
    std::error_code error;
    // Links to folders are listed but not followed; a missing unpacked folder sets error and skips
    // the loop.
    for (fs::recursive_directory_iterator it(root / "unpacked", error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_symlink()) continue;
        const auto resolved = fs::weakly_canonical(it->path(), error);
        const auto inside = fs::weakly_canonical(root / "unpacked");
        if (!error && resolved.string().rfind(inside.string(), 0) != 0) std::abort();
    }
    return 0;
}
