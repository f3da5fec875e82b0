// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <cstdlib>

#include "log/app_log.h"

namespace pathwright::app {

std::filesystem::path LinuxSystemEvents::defaultMountInfo() {
    const char* set = std::getenv("PATHWRIGHT_MOUNTINFO");
    return set && *set ? std::filesystem::path(set) : "/proc/self/mountinfo";
}

LinuxSystemEvents::LinuxSystemEvents(std::filesystem::path mountInfo, QObject* parent)
    : SystemEvents(parent) {
    fd_ = ::open(mountInfo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        kit::AppLog::error("could not watch the mount table " + mountInfo.string());
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this,
            &LinuxSystemEvents::mountTableChanged);
}

void LinuxSystemEvents::watchSleep() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "PrepareForSleep",
                                           this, SLOT(prepareForSleep(bool))))
        kit::AppLog::note("the system bus is not there, so waking from sleep is not noticed");
}

LinuxSystemEvents::~LinuxSystemEvents() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void LinuxSystemEvents::prepareForSleep(bool starting) {
    if (!starting) emit woke();
}

void LinuxSystemEvents::mountTableChanged() {
    // The flag stays raised until the table is read again from its start.
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    ::lseek(fd_, 0, SEEK_SET);
    emit mountsChanged();
}

}  // namespace pathwright::app
