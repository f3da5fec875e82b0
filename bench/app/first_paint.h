// SPDX-License-Identifier: GPL-3.0-or-later
// Timing a start of a program to its first paint, for the benchmarks that compare the program's
// windows with a bare Qt window.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "testkit/peers.h"

namespace pathwright::bench {

/// A step of a start as the program marks it: when it was reached, in milliseconds from the
/// start, and the main thread's processor time by then.
struct StartStep {
    double sinceStartMs = 0;
    double mainCpuMs = 0;
};
using StartSteps = std::map<std::string, StartStep>;

inline double monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// The "step NAME MS CPU" lines of a start's output, against the clock's reading at the start.
inline void readStartSteps(const QByteArray& output, double startMs, StartSteps& steps) {
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words[0] != "step") continue;
        bool at = false, cpu = false;
        const StartStep step{words[2].toDouble(&at) - startMs, words[3].toDouble(&cpu)};
        if (at && cpu) steps[words[1].toStdString()] = step;
    }
}

/// Starts the program in the environment (which asks it to mark its first paint) and waits for
/// that line: the seconds from the start, or nothing when it never painted. Adds the program's
/// own processor time, to the kill just after its first paint, to childCpu; the steps it marked
/// on the way go to steps.
inline std::optional<double> secondsToFirstPaint(const char* program,
                                                 const QProcessEnvironment& environment,
                                                 double& childCpu, StartSteps* steps = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment);
    const double cpuBefore = testkit::childCpuSeconds();
    QElapsedTimer clock;
    const double startMs = monotonicMs();
    clock.start();
    process.start(QString::fromUtf8(program), {});
    QByteArray output;
    bool painted = false;
    while (!painted && process.waitForReadyRead(10000)) {
        output += process.readAllStandardOutput();
        painted = output.contains("first paint");
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    process.kill();
    process.waitForFinished(5000);
    childCpu += testkit::childCpuSeconds() - cpuBefore;
    if (!painted) return std::nullopt;
    if (steps) readStartSteps(output, startMs, *steps);
    return seconds;
}

}  // namespace pathwright::bench
