// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>

namespace pathwright::app {

/// What the system tells the app about itself: the computer woke up, mounts changed. The base
/// class only carries the signals, so tests raise them by hand.
class SystemEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    /// Raises mountsChanged when the mount table changed without telling: a table given as a
    /// plain file raises no event. Cheap; called on every poll.
    virtual void lookAtMounts() {}

  signals:
    /// The computer woke from sleep.
    void woke();
    /// A volume was mounted, unmounted or renamed.
    void mountsChanged();
};

/// The system's: logind's PrepareForSleep(false) on the system bus, and the mount table under
/// a socket notifier (the kernel flags a change of mountinfo as an exceptional condition).
class LinuxSystemEvents final : public SystemEvents {
    Q_OBJECT
  public:
    /// Watches the mount table at `mountInfo` (PATHWRIGHT_MOUNTINFO, else /proc/self/mountinfo);
    /// waking from sleep once watchSleep() has run.
    explicit LinuxSystemEvents(std::filesystem::path mountInfo = defaultMountInfo(),
                               QObject* parent = nullptr);
    ~LinuxSystemEvents() override;

    static std::filesystem::path defaultMountInfo();
    /// Whether the mount table could be opened for watching.
    bool watchingMounts() const { return notifier_ != nullptr; }
    /// Joins the system bus to hear of waking from sleep; until then no wake is noticed.
    void watchSleep();
    void lookAtMounts() override;

  private slots:
    void prepareForSleep(bool starting);

  private:
    void mountTableChanged();

    /// The plain file's size, change time and inode; none for the kernel's table.
    std::optional<std::tuple<std::int64_t, std::int64_t, std::uint64_t>> fileMark() const;

    std::filesystem::path mountInfo_;
    std::optional<std::tuple<std::int64_t, std::int64_t, std::uint64_t>> seenMark_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pathwright::app
