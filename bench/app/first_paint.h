// Timing a start of a program to its first paint, for the benchmarks that compare the program's
// windows with a bare Qt window.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

#include "testkit/peers.h"

namespace pathwright::bench {

/// Starts the program in the environment (which asks it to mark its first paint) and waits for
/// that line: the seconds from the start, or nothing when it never painted. Adds the program's
/// own processor time, to the kill just after its first paint, to childCpu.
inline std::optional<double> secondsToFirstPaint(const char* program,
                                                 const QProcessEnvironment& environment,
                                                 double& childCpu) {
    QProcess process;
    process.setProcessEnvironment(environment);
    const double cpuBefore = testkit::childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromUtf8(program), {});
    bool painted = false;
    while (!painted && process.waitForReadyRead(10000))
        painted = process.readAllStandardOutput().contains("first paint");
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    process.kill();
    process.waitForFinished(5000);
    childCpu += testkit::childCpuSeconds() - cpuBefore;
    if (!painted) return std::nullopt;
    return seconds;
}

}  // namespace pathwright::bench
