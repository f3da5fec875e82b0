// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "call/base64.h"
#include "call/request.h"

namespace pathwright::bridge::edits {

/// An array of handles, in the caller's order.
inline call::Read<std::vector<std::uint64_t>> handles(const call::Request& request) {
    // Each element goes through readCount, and nothing here looks for repeats or asks whether a
    // handle is open; OpenTable::with finds that out later.
    return request.list("handles", &core::model::readCount);
}

/// A point index that may be missing or null.
inline call::Read<std::optional<std::uint64_t>> optionalIndex(const call::Request& request,
                                                              std::string_view key) {
    // The result has two layers: a failed read, and a good read that may hold no index. Callers
    // test the outer one first, then the inner.
    const call::Json& value = request.at(key);
    if (value.is_null()) return std::optional<std::uint64_t>();
    auto read = core::model::readCount(value);
    if (!read) return call::Failure{std::string(key) + ": " + read.reason()};
    return std::optional<std::uint64_t>(*read);
}

// A view of the file's own bytes, not a copy, so it must not outlive the file, and the file must
// not be null.
inline std::string_view fileText(const call::File& file) {
    return {reinterpret_cast<const char*>(file->data()), file->size()};
}

inline std::string base64Text(std::string_view text) {
    return call::base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace pathwright::bridge::edits
