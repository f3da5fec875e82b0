// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "gpx/gpx_error.h"

namespace pathwright::core::gpx_read {

/// How many routes, tracks and waypoints read() would give for a file.
struct Counts {
    std::size_t routes = 0;
    std::size_t tracks = 0;
    std::size_t waypoints = 0;
    bool operator==(const Counts&) const = default;
};

struct CountsResult {
    std::optional<Counts> counts;
    std::optional<GpxError> error;
    explicit operator bool() const { return counts.has_value(); }
};

/// What read() would count, or its error, without building the file's records: a scan of the
/// plain XML most files are, and read() itself for anything the scan does not vouch for (a
/// fault, a DOCTYPE, a reference it does not know), so the answer is read()'s in every case.
/// Points left out are not logged, as no point is read.
CountsResult counts(std::string_view bytes);

/// The scan alone: none where it cannot vouch for the answer (for tests).
std::optional<CountsResult> scanCounts(std::string_view text);

/// The scan's quick pass over plain markup alone: none where it leaves the file to the whole
/// scan (for tests). `narrow` compares repeated records sixteen bytes at a time even where the
/// processor has wider compares, so that tests take both ways.
std::optional<CountsResult> quickCounts(std::string_view text, bool narrow = false);

}  // namespace pathwright::core::gpx_read
