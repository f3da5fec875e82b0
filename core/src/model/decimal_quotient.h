#pragma once

#include <cstdint>

namespace pathwright::core::model {

/// significand / 10^fraction as the nearest double (ties to even), exactly as a correct decimal
/// conversion rounds it, for a significand of at most 19 digits and a fraction of 0 to 22.
/// Integer arithmetic only, so it gives the same bits on every machine and under emulators.
double decimalQuotient(std::uint64_t significand, int fraction);

}  // namespace pathwright::core::model
