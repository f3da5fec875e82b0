// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "call/dispatch.h"

namespace pathwright::bridge::call {

/// The body of pw_call and pw_call_bytes over the given tables: name made UTF-8, arguments read,
/// the dispatch run inside the fault guard, and the outcome turned into the C result.
char* call(Tables tables, const char* command, const char* arguments, File file, char** error,
           Progress progress = {}) noexcept;

/// The file pw_call_bytes hands on: the bytes, or an empty (present) file for NULL or a zero count.
File fileOf(const std::uint8_t* bytes, std::size_t count);

}  // namespace pathwright::bridge::call
