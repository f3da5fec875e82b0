// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "lines/line_store.h"

namespace pathwright::app::test {

/// The plan states and the run point the line store at their scratch folder; this puts the
/// store back on the data folder when the test ends, so later tests in the process see theirs.
struct LineStoreBack {
    LineStoreBack() = default;
    LineStoreBack(const LineStoreBack&) = delete;
    LineStoreBack& operator=(const LineStoreBack&) = delete;
    ~LineStoreBack() { kit::LineStore::setDirectoryOverride(std::nullopt); }
};

}  // namespace pathwright::app::test
