// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/usb_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "finder/process_table.h"
#include "finder/usb_device.h"
#include "finder/usb_holders.h"
#include "log/app_log.h"

namespace pathwright::kit {
namespace {

// Finds a Garmin on USB, names the process that holds its device node, lists running programs that
// may compete for it, and asks a process to quit. A probe goes from sysfs to the node's path, then
// to a memo of what each process holds open, and last to the proc files for the holder's name.
// Probes and the early preparation share that one memo, so both refresh it under its mutex.
// Quitting does not use the memo: it sends SIGTERM at once and again after a delay, with a pidfd
// to keep hold of the right process.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool containsIgnoringCase(const std::string& name, std::string_view text) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .contains(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  Qt::CaseInsensitive);
}

// The programs that may hold a Garmin: the makers' own tools and other platforms' MTP programs
// (under Wine), then the ones that hold MTP units on Linux desktops.
constexpr std::array<std::string_view, 13> rivalNames = {
    "Garmin",  "BaseCamp", "MapInstall",    "Android File Transfer",
    "OpenMTP", "MacDroid", "Image Capture", "gvfsd-mtp",
    "kiod",    "kio_mtp",  "jmtpfs",        "simple-mtpfs",
    "go-mtpfs"};

// The result is the process's own name, not the list's entry: "GarminExpress.exe" contains
// "Garmin" and is returned whole. The program name is tried before comm because comm may be cut
// short. Only the KDE worker gets a fixed name, since its host's name would tell the user nothing.
std::optional<std::string> rivalName(const ProcessInfo& process) {
    for (const std::string* name : {&process.programName, &process.comm}) {
        if (name->empty()) continue;
        for (std::string_view text : rivalNames)
            if (containsIgnoringCase(*name, text)) return *name;
    }
    // KDE runs its MTP worker inside a generic host program; only the arguments tell.
    if (process.commandLine.find("kio_mtp") != std::string::npos ||
        ((process.programName.rfind("kioslave", 0) == 0 ||
          process.programName.rfind("kioworker", 0) == 0) &&
         process.commandLine.find("/mtp.so") != std::string::npos))
        return std::string("kio_mtp");
    return std::nullopt;
}

// Gives a descriptor, or -1 with errno set, as on a kernel without this call. The descriptor goes
// on meaning the same process even after its id is given to another.
int pidfdOpen(std::int32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
}

// Signal 0 delivers nothing and only tells whether the process can still be signalled, which the
// second step of quit relies on.
int pidfdSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// Walking every process's open files is most of a probe, so what each process was seen holding
// under /dev/bus/usb is kept, and its fd folder is walked again only when the folder changed (its
// size is the count of open files on /proc; its time and inode change with the links of a fixture
// tree and with a new process under a reused id). A process can swap one open file for another
// without changing any of that, so each is also walked again within ten seconds, a few at each
// probe, and the holder found last at every probe.
struct FdFolderMark {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FdFolderMark&) const = default;
};

// usbNodes dates from the last walk and is carried from probe to probe while the mark stays equal,
// until a recheck walks the folder again.
struct SeenProcess {
    int pid = 0;
    FdFolderMark mark;
    std::vector<std::string> usbNodes;
};

// What is kept between probes, read and changed only with the mutex held. The ids mean something
// only together with proc, the root they were read from.
struct HolderMemo {
    std::mutex mutex;
    std::string proc;
    std::vector<SeenProcess> processes;  // ascending ids
    std::optional<std::chrono::steady_clock::time_point> probed;
    // The part of a recheck left over from earlier probes, below 1 between calls.
    double rechecksOwed = 0;
    // An id and not an index, because positions shift as processes come and go.
    int recheckedUpTo = 0;
    std::optional<int> holder;
};

constexpr auto recheckEvery = std::chrono::seconds(10);
constexpr std::string_view usbNodeFolder = "/dev/bus/usb/";

HolderMemo& holderMemo() {
    static HolderMemo memo;
    return memo;
}

// Closes the descriptor on every way out of the scope. It cannot be copied, as two owners would
// close the same number twice. It may hold -1 after a failed open, so fd() has to be checked.
class FolderHandle {
  public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

std::vector<int> processIDs(int procFD) {
    std::vector<int> ids;
    // The listing gets a descriptor of its own, because closedir closes the one it was given while
    // procFD is still needed for the lookups that follow. Opening "." anew also starts the listing
    // at the beginning.
    const int listed = ::openat(procFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return ids;
    DIR* folder = ::fdopendir(listed);
    // When fdopendir fails it has not taken over the descriptor, so it is closed by hand.
    if (!folder) {
        ::close(listed);
        return ids;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        int pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // from_chars accepts a minus sign, hence the test for a positive id besides the one for a
        // full match.
        if (error == std::errc() && end == name.data() + name.size() && pid > 0) ids.push_back(pid);
    }
    ::closedir(folder);
    // lookAtProcesses steps through this list alongside the last one and later searches it by
    // halves; both need ascending ids.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Costs one stat and no reading of links, which is what makes keeping the nodes worthwhile.
// Nothing means that the folder could not be looked at, usually because the process has ended.
std::optional<FdFolderMark> fdFolderMark(int procFD, int pid) {
    const std::string folder = std::to_string(pid) + "/fd";
    struct stat info {};
    if (::fstatat(procFD, folder.c_str(), &info, 0) != 0) return std::nullopt;
    return FdFolderMark{
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        static_cast<std::uint64_t>(info.st_ino)};
}

// The process's open files that are USB nodes; none when its fd folder cannot be read.
std::vector<std::string> usbNodesOpen(int procFD, int pid) {
    std::vector<std::string> nodes;
    const std::string path = std::to_string(pid) + "/fd";
    const int fds = ::openat(procFD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return nodes;
    DIR* folder = ::fdopendir(fds);
    if (!folder) {
        ::close(fds);
        return nodes;
    }
    std::array<char, 4096> target{};
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        // The folder stream now owns fds, but the number stays valid for these lookups until
        // closedir.
        const ssize_t got = ::readlinkat(fds, entry->d_name, target.data(), target.size());
        // A target that fills the buffer may be cut short, so it is skipped.
        if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) continue;
        const std::string_view link(target.data(), static_cast<std::size_t>(got));
        if (link.starts_with(usbNodeFolder)) nodes.emplace_back(link);
    }
    ::closedir(folder);
    return nodes;
}

// Brings the memo up to date with the processes under the proc root.
void lookAtProcesses(HolderMemo& memo, const std::filesystem::path& proc,
                     std::chrono::steady_clock::time_point now) {
    const FolderHandle procFolder(::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Under another root the same ids are other processes, so nothing seen may carry over.
    // Clearing probed means that this call owes no rechecks; every process is walked anyway.
    // recheckedUpTo can stay, as it only says where a round goes on.
    if (memo.proc != proc.string()) {
        memo.proc = proc.string();
        memo.processes.clear();
        memo.probed.reset();
        memo.rechecksOwed = 0;
        memo.holder.reset();
    }
    // With no proc folder to read, the list is emptied so that no holder is reported from an
    // earlier look.
    if (procFolder.fd() < 0) {
        memo.processes.clear();
        return;
    }
    const std::vector<int> ids = processIDs(procFolder.fd());
    std::size_t rechecks = 0;
    // The first look, and a clock that has not moved on, add no rechecks.
    if (memo.probed && now > *memo.probed) {
        const double since = std::chrono::duration<double>(now - *memo.probed).count();
        // The share of the ten seconds gone by, times the processes: 300 processes 2 seconds after
        // the last probe owe 300 * 2 / 10 = 60. The cap keeps a long pause from owing more than
        // one full round.
        memo.rechecksOwed =
            std::min(memo.rechecksOwed + static_cast<double>(ids.size()) * since /
                                             std::chrono::duration<double>(recheckEvery).count(),
                     static_cast<double>(ids.size()));
        rechecks = static_cast<std::size_t>(memo.rechecksOwed);
        // The fraction is kept for the next probe. With 200 processes probed every 20 ms each
        // probe adds 0.4, so the third reaches 1.2 and makes one recheck; dropping fractions would
        // mean none ever happened.
        memo.rechecksOwed -= static_cast<double>(rechecks);
    }
    memo.probed = now;

    std::vector<SeenProcess> seen;
    seen.reserve(ids.size());
    // Marks what this call has already walked, so that no folder is walked twice in one probe.
    std::vector<bool> walked;
    walked.reserve(ids.size());
    // Both lists ascend by id, so one pass moving forward through each is enough to match them.
    auto before = memo.processes.begin();
    for (const int pid : ids) {
        // Taken before the walk on purpose. A file opened between the two then makes the next mark
        // differ and brings a new walk; in the other order the newer mark would be stored with the
        // older nodes and hide the change.
        const auto mark = fdFolderMark(procFolder.fd(), pid);
        if (!mark) continue;  // gone since the listing
        while (before != memo.processes.end() && before->pid < pid) ++before;
        SeenProcess process{pid, *mark, {}};
        const bool known =
            before != memo.processes.end() && before->pid == pid && before->mark == *mark;
        // Moving the nodes out leaves the old entry empty, which does no harm because the old list
        // is replaced at the end.
        if (known)
            process.usbNodes = std::move(before->usbNodes);
        else
            process.usbNodes = usbNodesOpen(procFolder.fd(), pid);
        seen.push_back(std::move(process));
        walked.push_back(!known);
    }
    const auto walkAgain = [&](std::size_t at) {
        if (walked[at]) return;
        seen[at].usbNodes = usbNodesOpen(procFolder.fd(), seen[at].pid);
        walked[at] = true;
    };
    if (!seen.empty() && rechecks > 0) {
        // The first process after the one rechecked last, or the end of the list, from which the
        // loop wraps to the start. With ids 10, 20 and 30, recheckedUpTo 20 and two rechecks, it
        // takes 30 and then 10.
        std::size_t at = static_cast<std::size_t>(
            std::upper_bound(seen.begin(), seen.end(), memo.recheckedUpTo,
                             [](int pid, const SeenProcess& p) { return pid < p.pid; }) -
            seen.begin());
        for (std::size_t k = 0; k < std::min(rechecks, seen.size()); ++k, ++at) {
            if (at == seen.size()) at = 0;
            walkAgain(at);
            // Moves on past a process that walkAgain skipped, too: its folder was walked in this
            // call, which serves as its recheck.
            memo.recheckedUpTo = seen[at].pid;
        }
    }
    // A holder that has ended is not in the new list, and holderOf then looks for another one.
    if (memo.holder) {
        const auto found =
            std::lower_bound(seen.begin(), seen.end(), *memo.holder,
                             [](const SeenProcess& p, int pid) { return p.pid < pid; });
        if (found != seen.end() && found->pid == *memo.holder)
            walkAgain(static_cast<std::size_t>(found - seen.begin()));
    }
    memo.processes = std::move(seen);
}

// The process holding the node, another one before our own.
std::optional<int> holderOf(const std::filesystem::path& proc, const std::string& node,
                            std::chrono::steady_clock::time_point now) {
    HolderMemo& memo = holderMemo();
    // Held through both the refresh and the search, so that another thread cannot replace the list
    // in between.
    std::lock_guard lock(memo.mutex);
    lookAtProcesses(memo, proc, now);
    const int ourPID = static_cast<int>(::getpid());
    std::optional<int> holder;
    for (const auto& process : memo.processes) {
        if (std::find(process.usbNodes.begin(), process.usbNodes.end(), node) ==
            process.usbNodes.end())
            continue;
        holder = process.pid;
        // Our own process is noted but the search goes on: if we are 50 and 80 holds the node too,
        // the result is 80. Another process ends the search at once.
        if (process.pid != ourPID) break;
    }
    // Stored even when empty, so that the next probe does not walk a former holder again without
    // cause.
    memo.holder = holder;
    return holder;
}

void reportError(const UsbOwnerLog& log, const std::string& line) {
    // The callback may be left unset, and calling an empty std::function throws.
    if (log.error) log.error(line);
}

// Sends SIGTERM now and hands back the pidfd for the second step, or -1 when none could be had.
int terminate(std::int32_t pid, const UsbOwnerLog& log) {
    const int pidfd = pidfdOpen(pid);
    // Without a pidfd the signal goes by id. Both ways set errno on failure, which the message
    // below reads.
    const int sent = pidfd >= 0 ? pidfdSignal(pidfd, SIGTERM) : ::kill(pid, SIGTERM);
    if (sent != 0)
        reportError(log,
                    fmt::format("could not ask pid {} to quit: {}", pid, std::strerror(errno)));
    // Handed back even when the signal failed; the caller has to close it.
    return pidfd;
}

}  // namespace

std::string UsbProbe::summary() const {
    if (!present) return "no Garmin on USB";
    std::string text = "Garmin on USB: " + productName.value_or("unnamed");
    // The vendor part is fixed text because a probe fills in Garmin devices only. Product 3 shows
    // as 091e:0003.
    if (productID)
        text += fmt::format(", 091e:{:04x}", static_cast<unsigned>(*productID) & 0xFFFFu);
    if (serial) text += ", serial " + *serial;
    if (ownerPID) {
        if (*ownerPID == static_cast<std::int32_t>(::getpid()))
            text += "; held by this app";
        else
            text += fmt::format("; held by {} (pid {})", ownerName.value_or("another program"),
                                *ownerPID);
    }
    return text;
}

// "pid 123, Some Name" gives 123 and "Some Name". The name is all that follows the first comma,
// later commas included, and may be empty.
std::optional<std::pair<std::int32_t, std::string>> UsbOwner::parse(std::string_view text) {
    if (text.rfind("pid ", 0) != 0) return std::nullopt;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view number = trimmed(text.substr(4, comma - 4));
    if (number.empty()) return std::nullopt;
    // from_chars takes no plus sign, so it is removed first. A lone "+" leaves nothing, which the
    // test below refuses.
    if (number.front() == '+') number.remove_prefix(1);
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return std::pair{pid, std::string(trimmed(text.substr(comma + 1)))};
}

UsbProbe UsbOwner::probe(const EnvironmentRoots& roots, const UsbOwnerLog& log) {
    return UsbHolders::probeAt(roots, log, std::chrono::steady_clock::now());
}

UsbProbe UsbHolders::probeAt(const EnvironmentRoots& roots, const UsbOwnerLog& log,
                             std::chrono::steady_clock::time_point now) {
    UsbProbe probe;
    const auto devices = roots.sysfs / "bus" / "usb" / "devices";
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path());
    // This also catches a listing that broke off midway; the entries found so far are then given
    // up. The result looks like that of no Garmin, and only the log tells the two apart.
    if (error) {
        if (log.errorOnChange)
            log.errorOnChange(
                "usb-probe",
                fmt::format("USB: {} could not be read ({}); no GPS is seen until it answers",
                            devices.string(), error.message()));
        return probe;
    }
    // Forgets the topic, so that the same failure is logged again if it comes back.
    if (log.errorOnChange) log.errorOnChange("usb-probe", std::nullopt);
    // A folder lists its entries in no set order. Sorting makes each probe pick the same device
    // when several Garmins are attached.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        auto device = usb_device::read(entry);
        // Interface folders such as "1-2:1.0" have no idVendor and drop out here along with other
        // makers' devices.
        if (!device || !device->isGarmin()) continue;
        probe.present = true;
        probe.productName = device->productName;
        if (device->productID) probe.productID = *device->productID;
        probe.serial = device->serial;
        probe.registryID = device->attachmentID();
        if (auto node = device->nodePath()) {
            if (const std::optional<int> holder = holderOf(roots.proc, *node, now)) {
                probe.ownerPID = static_cast<std::int32_t>(*holder);
                // The holder may have ended since or hide its name. Its id is still reported, and
                // the summary calls it "another program".
                const auto info = process_table::read(roots.proc, *holder);
                const std::string shown = info ? info->displayName() : std::string();
                if (const std::string_view name = trimmed(shown); !name.empty())
                    probe.ownerName = std::string(name);
            }
        }
        break;
    }
    return probe;
}

void UsbHolders::prepare(const EnvironmentRoots& roots) {
    HolderMemo& memo = holderMemo();
    std::lock_guard lock(memo.mutex);
    // The mutex is held for the whole walk, so a probe that starts meanwhile waits and then finds
    // the memo filled.
    lookAtProcesses(memo, roots.proc, std::chrono::steady_clock::now());
}

void UsbHolders::prepare() { prepare(EnvironmentRoots::fromEnvironment()); }

std::vector<std::string> UsbOwner::rivalsRunning(const EnvironmentRoots& roots) {
    std::vector<std::string> names;
    const int ourPID = static_cast<int>(::getpid());
    for (int pid : process_table::pids(roots.proc)) {
        if (pid == ourPID) continue;
        if (auto info = process_table::read(roots.proc, pid))
            if (auto name = rivalName(*info)) names.push_back(std::move(*name));
    }
    // unique removes only neighbours that are equal, so the names are sorted first; two gvfsd-mtp
    // processes give one entry.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void UsbOwner::quit(std::int32_t pid, const UsbOwnerLog& log, const DelayedRun& later) {
    const std::int32_t ourPID = static_cast<std::int32_t>(::getpid());
    // To kill, 0 and negative ids mean whole groups of processes, and 1 is the init process, so
    // none of these may get through.
    if (pid <= 1 || pid == ourPID) return;
    // Signals reach real processes, so the names they go by come from the real /proc.
    const std::filesystem::path proc = "/proc";
    const auto target = process_table::read(proc, pid);
    // The other processes of that name are asked as well, but only once: their pidfds are closed
    // at once, and the second step below is for pid alone.
    if (target && target->displayName().find("Garmin Express") != std::string::npos) {
        for (int other : process_table::pids(proc)) {
            if (other == pid || other <= 1 || other == ourPID) continue;
            auto info = process_table::read(proc, other);
            if (info && info->displayName().find("Garmin Express") != std::string::npos)
                if (int pidfd = terminate(other, log); pidfd >= 0) ::close(pidfd);
        }
    }
    const int pidfd = terminate(pid, log);
    // Without a pidfd the id may belong to another process by the time the second step runs.
    if (pidfd < 0) return;
    // The task owns the pidfd from here on, so later has to run it exactly once: never running it
    // leaks the descriptor, and a second run would close a number that may be in use again. The
    // log is copied because the caller's may be gone by then.
    later(std::chrono::milliseconds(2500), [pid, pidfd, log] {
        // A process that has quit in the meantime fails the signal 0 test, so it is sent nothing
        // and no error is logged.
        if (pidfdSignal(pidfd, 0) == 0 && pidfdSignal(pidfd, SIGTERM) != 0)
            reportError(log, fmt::format("could not ask pid {} to quit a second time: {}", pid,
                                         std::strerror(errno)));
        ::close(pidfd);
    });
}

void UsbOwner::quit(std::int32_t pid) {
    quit(pid, UsbOwnerLog::app(), [](std::chrono::milliseconds delay, std::function<void()> task) {
        // Detached so that the caller need not wait out the delay. If the program ends sooner, the
        // second signal is not sent.
        std::thread([delay, task = std::move(task)] {
            std::this_thread::sleep_for(delay);
            task();
        }).detach();
    });
}

UsbProbe UsbOwner::probe() {
    return probe(EnvironmentRoots::fromEnvironment(), UsbOwnerLog::app());
}

std::vector<std::string> UsbOwner::rivalsRunning() {
    return rivalsRunning(EnvironmentRoots::fromEnvironment());
}

UsbOwnerLog UsbOwnerLog::app() {
    return {[](const std::string& line) { AppLog::error(line); },
            [](const std::string& topic, const std::optional<std::string>& text) {
                // The view points into the caller's string and holds only during this call.
                AppLog::errorOnChange(topic,
                                      text ? std::optional<std::string_view>(*text) : std::nullopt);
            }};
}

}  // namespace pathwright::kit
