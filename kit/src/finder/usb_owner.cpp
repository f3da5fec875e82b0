#include "finder/usb_owner.h"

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
#include "log/app_log.h"

namespace pathwright::kit {
namespace {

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

int pidfdOpen(std::int32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
}

int pidfdSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// Walking every process's open files is most of a poll, so the answer is kept while nothing it
// rests on has changed: the device node, the set of processes and each one's fd folder (its size
// is the count of open files on /proc, its time changes with the links of a fixture tree). A full
// walk still runs now and then, for a process that swapped one open file for the unit.
struct FdFolderMark {
    std::int64_t size = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FdFolderMark&) const = default;
};

struct HolderKey {
    std::filesystem::path proc;
    std::string node;
    dev_t nodeDevice = 0;
    ino_t nodeInode = 0;
    dev_t nodeRdev = 0;
    std::vector<int> pids;
    std::vector<FdFolderMark> marks;
    bool operator==(const HolderKey&) const = default;
};

struct HolderCache {
    std::mutex mutex;
    std::optional<HolderKey> key;
    std::optional<int> holder;
    std::chrono::steady_clock::time_point walked;
};

constexpr auto fullWalkEvery = std::chrono::seconds(10);

HolderCache& holderCache() {
    static HolderCache cache;
    return cache;
}

HolderKey holderKey(const std::filesystem::path& proc, const std::string& node) {
    HolderKey key;
    key.proc = proc;
    key.node = node;
    if (struct stat info{}; ::stat(node.c_str(), &info) == 0) {
        key.nodeDevice = info.st_dev;
        key.nodeInode = info.st_ino;
        key.nodeRdev = info.st_rdev;
    }
    key.pids = process_table::pids(proc);
    key.marks.reserve(key.pids.size());
    const std::string base = proc.string() + "/";
    for (int pid : key.pids) {
        FdFolderMark mark{-1, -1};
        const std::string folder = base + std::to_string(pid) + "/fd";
        if (struct stat info{}; ::stat(folder.c_str(), &info) == 0)
            mark = {static_cast<std::int64_t>(info.st_size),
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                        info.st_mtim.tv_nsec};
        key.marks.push_back(mark);
    }
    return key;
}

// The process holding the node, another one before our own.
std::optional<int> findHolder(const std::filesystem::path& proc, const std::string& node,
                              const std::vector<int>& pids) {
    const int ourPID = static_cast<int>(::getpid());
    std::optional<int> holder;
    for (int pid : pids) {
        if (!process_table::holdsOpen(proc, pid, node)) continue;
        holder = pid;
        if (pid != ourPID) break;
    }
    return holder;
}

std::optional<int> holderOf(const std::filesystem::path& proc, const std::string& node) {
    HolderKey key = holderKey(proc, node);
    HolderCache& cache = holderCache();
    std::lock_guard lock(cache.mutex);
    const auto now = std::chrono::steady_clock::now();
    // A holder found before must still hold the node: one process's fds are cheap to check.
    if (cache.key && *cache.key == key && now - cache.walked < fullWalkEvery &&
        (!cache.holder || process_table::holdsOpen(proc, *cache.holder, node)))
        return cache.holder;
    cache.holder = findHolder(proc, node, key.pids);
    cache.key = std::move(key);
    cache.walked = now;
    return cache.holder;
}

void reportError(const UsbOwnerLog& log, const std::string& line) {
    if (log.error) log.error(line);
}

// Sends SIGTERM now and hands back the pidfd for the second step, or -1 when none could be had.
int terminate(std::int32_t pid, const UsbOwnerLog& log) {
    const int pidfd = pidfdOpen(pid);
    const int sent = pidfd >= 0 ? pidfdSignal(pidfd, SIGTERM) : ::kill(pid, SIGTERM);
    if (sent != 0)
        reportError(log,
                    fmt::format("could not ask pid {} to quit: {}", pid, std::strerror(errno)));
    return pidfd;
}

}  // namespace

std::string UsbProbe::summary() const {
    if (!present) return "no Garmin on USB";
    std::string text = "Garmin on USB: " + productName.value_or("unnamed");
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

std::optional<std::pair<std::int32_t, std::string>> UsbOwner::parse(std::string_view text) {
    if (text.rfind("pid ", 0) != 0) return std::nullopt;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view number = trimmed(text.substr(4, comma - 4));
    if (number.empty()) return std::nullopt;
    if (number.front() == '+') number.remove_prefix(1);
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return std::pair{pid, std::string(trimmed(text.substr(comma + 1)))};
}

UsbProbe UsbOwner::probe(const EnvironmentRoots& roots, const UsbOwnerLog& log) {
    UsbProbe probe;
    const auto devices = roots.sysfs / "bus" / "usb" / "devices";
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path());
    if (error) {
        if (log.errorOnChange)
            log.errorOnChange(
                "usb-probe",
                fmt::format("USB: {} could not be read ({}); no GPS is seen until it answers",
                            devices.string(), error.message()));
        return probe;
    }
    if (log.errorOnChange) log.errorOnChange("usb-probe", std::nullopt);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        auto device = usb_device::read(entry);
        if (!device || !device->isGarmin()) continue;
        probe.present = true;
        probe.productName = device->productName;
        if (device->productID) probe.productID = *device->productID;
        probe.serial = device->serial;
        probe.registryID = device->attachmentID();
        if (auto node = device->nodePath()) {
            if (const std::optional<int> holder = holderOf(roots.proc, *node)) {
                probe.ownerPID = static_cast<std::int32_t>(*holder);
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

std::vector<std::string> UsbOwner::rivalsRunning(const EnvironmentRoots& roots) {
    std::vector<std::string> names;
    const int ourPID = static_cast<int>(::getpid());
    for (int pid : process_table::pids(roots.proc)) {
        if (pid == ourPID) continue;
        if (auto info = process_table::read(roots.proc, pid))
            if (auto name = rivalName(*info)) names.push_back(std::move(*name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void UsbOwner::quit(std::int32_t pid, const UsbOwnerLog& log, const DelayedRun& later) {
    const std::int32_t ourPID = static_cast<std::int32_t>(::getpid());
    if (pid <= 1 || pid == ourPID) return;
    // Signals reach real processes, so the names they go by come from the real /proc.
    const std::filesystem::path proc = "/proc";
    const auto target = process_table::read(proc, pid);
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
    later(std::chrono::milliseconds(2500), [pid, pidfd, log] {
        if (pidfdSignal(pidfd, 0) == 0 && pidfdSignal(pidfd, SIGTERM) != 0)
            reportError(log, fmt::format("could not ask pid {} to quit a second time: {}", pid,
                                         std::strerror(errno)));
        ::close(pidfd);
    });
}

void UsbOwner::quit(std::int32_t pid) {
    quit(pid, UsbOwnerLog::app(), [](std::chrono::milliseconds delay, std::function<void()> task) {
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
                AppLog::errorOnChange(topic,
                                      text ? std::optional<std::string_view>(*text) : std::nullopt);
            }};
}

}  // namespace pathwright::kit
