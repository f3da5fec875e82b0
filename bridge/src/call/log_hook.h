// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "pathwright.h"

namespace pathwright::bridge::logging {

/// Keeps the app's log function; the first one given stays.
void setApp(pw_log_function log) noexcept;

/// The sink of the core: forwards a line to the app's function, NUL bytes left out.
void write(std::uint32_t level, const char* text, std::size_t length) noexcept;

}  // namespace pathwright::bridge::logging
