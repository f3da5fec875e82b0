// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fit/messages.h"

namespace pathwright::core::fit {

/// One data message as it stands in the file: its definition and its field bytes, not yet decoded.
struct DataRecord {
    const Definition& definition;
    const std::uint8_t* bytes;  // the definition's fields, in order, at their offsets
    /// Set for a compressed time stamp header that had a time stamp to count from: the message's
    /// one field 253, in place of any it holds itself.
    std::optional<std::int64_t> time;
};

/// Receives every whole data message of a file, in file order.
class RecordVisitor {
  public:
    virtual void data(const DataRecord& record) = 0;

  protected:
    ~RecordVisitor() = default;
};

/// How a decoding went when it did not fail.
struct Decoded {
    /// The first file ended before its records did; only the whole messages before the damage
    /// were visited.
    bool cutShort = false;
};

/// Walks the FIT file (or several joined end to end) and hands each data message to `visitor`.
/// A first file cut short gives its whole messages; a later file that is not whole and right
/// is left out with everything after it.
Result<Decoded> decode(std::span<const std::uint8_t> bytes, RecordVisitor& visitor);

/// The field's value as wholeNumber() of the decoded message would read it, without decoding
/// the rest of the message.
std::optional<std::int64_t> wholeField(const DataRecord& record, std::uint8_t number);

/// The whole message, every valid field decoded.
Message message(const DataRecord& record);

}  // namespace pathwright::core::fit
