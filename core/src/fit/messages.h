// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fit/fit_error.h"
#include "fit/writer.h"

namespace pathwright::core::fit {

/// One number of a FIT field: integers (unsigned kept in the same 64 bits) or floats.
using Scalar = std::variant<std::int64_t, double>;
/// A decoded field value: integer, float, text, or the valid numbers of an array field.
using Value = std::variant<std::int64_t, double, std::string, std::vector<Scalar>>;

struct Field {
    Field(std::uint8_t n, Value v) : number(n), value(std::move(v)) {}
    std::uint8_t number;
    Value value;
};

/// A data message: its global number and the fields whose values were valid, in file order.
struct Message {
    std::uint16_t global = 0;
    std::vector<Field> fields;

    /// The first field with this number, if any.
    const Value* field(std::uint8_t number) const;
};

/// What a definition message says about the data messages of one local type.
struct Definition {
    std::uint16_t global = 0;
    bool littleEndian = true;
    std::vector<FieldDef> fields;
    std::vector<std::uint16_t> offsets;  // of each field within a data message
    std::size_t fieldsSize = 0;
    std::size_t developerSize = 0;
};

/// A value read as a whole number: floats cut towards zero, a list gives its first element.
std::optional<std::int64_t> wholeNumber(const Value& value);
/// The field's value as a whole number, when the field is there and reads as one.
std::optional<std::int64_t> wholeNumber(const Message& message, std::uint8_t number);

/// Every data message of the FIT file (or of several chained FIT files), in file order.
Result<std::vector<Message>> messages(std::span<const std::uint8_t> bytes);

/// The first message with this global number, if any.
const Message* firstMessage(const std::vector<Message>& messages, std::uint16_t global);

}  // namespace pathwright::core::fit
