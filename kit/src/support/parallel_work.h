// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace pathwright::kit {

/// Runs `each(0)` … `each(count - 1)` on up to `workers` threads, the caller's among them, and
/// returns once all have run. Each index runs once, in no set order; what one throws stops the
/// indexes not yet begun and is thrown here once the others are done.
void parallelWork(std::size_t count, std::size_t workers,
                  const std::function<void(std::size_t)>& each);

/// The threads a short burst of work on the files of a unit is worth: the cores this process
/// may run on, at most `most`.
std::size_t workThreads(std::size_t most);

}  // namespace pathwright::kit
