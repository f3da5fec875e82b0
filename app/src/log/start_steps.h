// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up bench's marks of a start's steps, beside its mark of the first paint (both under
// PATHWRIGHT_MARK_FIRST_PAINT): which step a slow start spends its time in, and how much of it
// the main thread was running. Header-only, as the program, the window's library and the bench's
// bare window each print them.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace pathwright::app {

inline bool startStepsMarked() {
    static const bool marked = std::getenv("PATHWRIGHT_MARK_FIRST_PAINT") != nullptr;
    return marked;
}

/// Prints "step NAME MS CPU": the monotonic clock and this thread's processor time, in
/// milliseconds. NAME is one word.
inline void markStartStep(const char* name) {
    if (!startStepsMarked()) return;
    timespec now{}, cpu{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    auto ms = [](const timespec& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    std::printf("step %s %.3f %.3f\n", name, ms(now), ms(cpu));
    std::fflush(stdout);
}

}  // namespace pathwright::app
