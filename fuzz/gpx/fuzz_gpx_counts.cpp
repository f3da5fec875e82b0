// SPDX-License-Identifier: GPL-3.0-or-later
// The counting scan against the reader: where the scan answers, it must be the reader's answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gpx/gpx_counts.h"
#include "gpx/gpx_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace gpx = pathwright::core::gpx_read;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto scanned = gpx::scanCounts(bytes);
    if (!scanned) return 0;
    const gpx::ReadResult read = gpx::read(bytes);
    if (bool(read) != bool(*scanned)) std::abort();
    if (!read) {
        if (read.error->text() != scanned->error->text()) std::abort();
        return 0;
    }
    const gpx::Counts expected{read.file->routes.size(), read.file->tracks.size(),
                               read.file->waypoints.size()};
    if (!(expected == *scanned->counts)) std::abort();
    return 0;
}
