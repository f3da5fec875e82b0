// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <cstdlib>

#include "log/app_log.h"

namespace pathwright::app {

// Turns two things the system reports, a changed mount table and the end of a sleep, into the
// signals mountsChanged and woke. The table is watched in two ways: a notifier on the open
// descriptor runs mountTableChanged, and lookAtMounts compares the file's mark with the last one
// seen, for a table that is a plain file. Sleep is heard of only once watchSleep has connected
// prepareForSleep.
std::filesystem::path LinuxSystemEvents::defaultMountInfo() {
    const char* set = std::getenv("PATHWRIGHT_MOUNTINFO");
    return set && *set ? std::filesystem::path(set) : "/proc/self/mountinfo";
}

LinuxSystemEvents::LinuxSystemEvents(std::filesystem::path mountInfo, QObject* parent)
    : SystemEvents(parent), mountInfo_(std::move(mountInfo)) {
    // Taken before the file is opened, so the first lookAtMounts reports only what changed since
    // this point.
    seenMark_ = fileMark();
    fd_ = ::open(mountInfo_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        kit::AppLog::error("could not watch the mount table " + mountInfo_.string());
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
    // The notifier goes before the descriptor is closed, so it never watches a number that is
    // closed or already given to another file.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::tuple<std::int64_t, std::int64_t, std::uint64_t>> LinuxSystemEvents::fileMark()
    const {
    struct stat info {};
    // The kernel's table (size 0, on procfs) tells of changes itself.
    if (::stat(mountInfo_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return std::nullopt;
    return std::tuple{
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
        static_cast<std::uint64_t>(info.st_ino)};
}

void LinuxSystemEvents::lookAtMounts() {
    // The kernel's table gives no mark either time, so nothing is raised for it here. A plain file
    // that is deleted goes from a mark to none, which counts as one change.
    auto mark = fileMark();
    if (mark == seenMark_) return;
    seenMark_ = mark;
    emit mountsChanged();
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
