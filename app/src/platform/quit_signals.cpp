// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <string>

#include "log/app_log.h"

namespace pathwright::app {
namespace {

// Turns the quit signals into an ordinary end of the event loop. The handler writes the signal's
// number into one end of a socket pair, the notifier wakes on the other end, and arrived() logs
// the name and quits from normal code. The pair is shared by the process, and the object that made
// it is the one that takes it down.
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to a descriptor; the event loop reads the other end.
int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
    // The write may change errno under the code that was interrupted, so the value is put back.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : quitSignals) ::sigaction(number, &action, nullptr);
}

std::string signalName(int number) {
    switch (number) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
    }
    return "signal " + std::to_string(number);
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // A pair already open belongs to another object; this one keeps a null notifier, and its
    // destructor then leaves everything alone.
    if (pipeEnds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        kit::AppLog::error("quit signals: no socket pair (" + std::to_string(errno) +
                           "); a SIGTERM ends the program without its clean-up");
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::arrived);
    // Installed last, when the pair and its reader are ready for the first byte.
    handleWith(&onSignal);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    // The default action returns before the descriptors close, so the handler cannot write to a
    // closed one.
    handleWith(SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::arrived() {
    char byte = 0;
    if (::read(pipeEnds[1], &byte, 1) != 1) return;
    // A second signal while the clean-up runs is the user insisting.
    handleWith(SIG_DFL);
    kit::AppLog::note("quitting on " + signalName(static_cast<unsigned char>(byte)));
    QCoreApplication::quit();
}

}  // namespace pathwright::app
