// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/app_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/app_folders.h"
#include "support/file_read.h"
#include "support/iso_time.h"

namespace pathwright::kit {
namespace {

void toSyslog(int priority, const char* text) {
    static std::once_flag opened;
    // Never LOG_PERROR: the system-log copy must not echo onto standard error, which the library
    // capture reads back into this very log.
    std::call_once(opened, [] { ::openlog("com.pathwright.mac", LOG_PID, LOG_USER); });
    ::syslog(priority, "%s", text);
}

struct Entry {
    std::string bytes;
    std::uint64_t number;
    // The system-log copy, sent by the writer too: syslog(3) costs a caller tens of microseconds,
    // more where no log daemon listens.
    AppLog::SystemLog sink;
    int priority;
    std::string message;
};

// The writer's shared state. Made once and never destroyed, so the writer thread may outlive the
// statics that are torn down at exit.
struct Writer {
    std::mutex lock;
    std::condition_variable wake;     // the writer waits for entries
    std::condition_variable written;  // flush waits for the writer
    std::deque<Entry> queue;
    std::uint64_t queued = 0;
    std::uint64_t done = 0;
    bool running = false;
    std::filesystem::path folder;
    std::atomic<AppLog::SystemLog> systemLog{toSyslog};

    std::mutex topicLock;
    std::map<std::string, std::string, std::less<>> lastOnTopic;

    std::filesystem::path currentFile() {
        std::lock_guard guard(lock);
        return folderLocked() / "Pathwright.log";
    }
    std::filesystem::path oldFile() {
        std::lock_guard guard(lock);
        return folderLocked() / "Pathwright.old.log";
    }
    std::filesystem::path folderLocked() {
        if (folder.empty()) folder = AppFolders::state();
        return folder;
    }

    void startLocked();
    void run();
};

Writer& writer();

void writeAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// One entry: every step ignores its own failure; a log that logged its own faults would loop.
void writeEntry(const std::filesystem::path& folder, const std::string& bytes) {
    std::filesystem::path current = folder / "Pathwright.log";
    struct stat info {};
    if (::stat(current.c_str(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) > AppLog::rotationBytes) {
        std::filesystem::path old = folder / "Pathwright.old.log";
        ::unlink(old.c_str());
        ::rename(current.c_str(), old.c_str());
    }
    int fd = ::open(current.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        // Appending even here: a file that could not be opened a moment ago may exist now, and
        // truncating it would lose what another writer just put there.
        fd = ::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
    }
    writeAll(fd, bytes);
    ::close(fd);
}

void Writer::startLocked() {
    if (running) return;
    running = true;
    std::thread([this] { run(); }).detach();
}

void Writer::run() {
    pthread_setname_np(pthread_self(), "app log");
    // A batch thread never preempts the thread that woke it: a line queued on the main thread or
    // beside a calculation waits for a free moment instead of taking the CPU from them.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock guard(lock);
    while (true) {
        wake.wait(guard, [this] { return !queue.empty() || !running; });
        if (!running) return;
        Entry entry = std::move(queue.front());
        queue.pop_front();
        std::filesystem::path target = folderLocked();
        guard.unlock();
        entry.sink(entry.priority, entry.message.c_str());
        writeEntry(target, entry.bytes);
        guard.lock();
        done = entry.number;
        written.notify_all();
    }
}

// After fork only the forking thread lives on in the child: its copy of the queue belongs to the
// parent's writer, and a new writer starts with the child's first entry.
void prepareFork() { writer().lock.lock(); }
void parentAfterFork() { writer().lock.unlock(); }
void childAfterFork() {
    Writer& w = writer();
    w.queue.clear();
    w.done = w.queued;
    w.running = false;
    w.lock.unlock();
}

Writer& writer() {
    static Writer* made = [] {
        auto* w = new Writer;
        ::pthread_atfork(prepareFork, parentAfterFork, childAfterFork);
        // Entries still queued at an orderly exit reach the file.
        std::atexit([] { AppLog::flush(); });
        return w;
    }();
    return *made;
}

// The file gets `prefix` + message; the system log the message alone, through the sink in use
// now.
void append(std::string message, int priority, std::string_view prefix) {
    std::string bytes = isoSeconds(std::chrono::system_clock::now());
    bytes.reserve(bytes.size() + prefix.size() + message.size() + 3);
    bytes += "  ";
    bytes += prefix;
    bytes += message;
    bytes += '\n';
    Writer& w = writer();
    const AppLog::SystemLog sink = w.systemLog.load();
    {
        std::lock_guard guard(w.lock);
        w.queue.push_back(Entry{std::move(bytes), ++w.queued, sink, priority, std::move(message)});
        w.startLocked();
    }
    w.wake.notify_one();
}

std::string readText(const std::filesystem::path& path) { return readWholeFile(path).text(); }

std::uint64_t sizeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

void AppLog::note(std::string_view text) { append(std::string(text), LOG_NOTICE, ""); }

void AppLog::error(std::string_view text) { append(std::string(text), LOG_ERR, "ERROR "); }

void AppLog::errorOnChange(std::string_view topic, std::optional<std::string_view> text) {
    Writer& w = writer();
    bool changed = false;
    {
        std::lock_guard guard(w.topicLock);
        auto found = w.lastOnTopic.find(topic);
        if (!text) {
            if (found != w.lastOnTopic.end()) w.lastOnTopic.erase(found);
        } else if (found == w.lastOnTopic.end()) {
            w.lastOnTopic.emplace(std::string(topic), std::string(*text));
            changed = true;
        } else if (found->second != *text) {
            found->second = std::string(*text);
            changed = true;
        }
    }
    if (changed) error(*text);
}

void AppLog::remove(const std::filesystem::path& path, std::string_view what) {
    std::error_code failure;
    std::filesystem::remove_all(path, failure);
    if (failure && failure != std::errc::no_such_file_or_directory)
        error("could not remove " + std::string(what) + " " + path.string() + ": " +
              failure.message());
}

void AppLog::flush() {
    Writer& w = writer();
    std::unique_lock guard(w.lock);
    std::uint64_t target = w.queued;
    w.written.wait(guard, [&] { return w.done >= target || !w.running; });
}

std::string AppLog::contents() {
    flush();
    return readText(oldFile()) + readText(file());
}

std::uint64_t AppLog::size() { return sizeOf(file()) + sizeOf(oldFile()); }

std::filesystem::path AppLog::file() { return writer().currentFile(); }

std::filesystem::path AppLog::oldFile() { return writer().oldFile(); }

void AppLog::useFolder(const std::filesystem::path& folder) {
    flush();
    Writer& w = writer();
    std::lock_guard guard(w.lock);
    w.folder = folder;
}

void AppLog::useSystemLog(SystemLog sink) { writer().systemLog.store(sink ? sink : toSyslog); }

}  // namespace pathwright::kit
