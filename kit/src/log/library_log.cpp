// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/library_log.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "log/app_log.h"
#include "log/library_log_filter.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

// Puts a pipe in place of standard error and drains it on a detached thread. start() sets up the
// descriptors once, and the thread then runs read(), which echoes the raw bytes and cuts them into
// lines. Each line goes to take(), where the filter comes first, then the repeat guard, then
// AppLog. The guard lives on that thread's stack, so it needs no lock.
constexpr std::size_t readSize = 4096;
constexpr std::size_t rememberedTexts = 200;

std::string systemText(int number) {
    return std::error_code(number, std::generic_category()).message();
}

// The earlier standard error may be a terminal or a pipe that nobody drains; the echo must never
// hold up the reader, so bytes it cannot take at once are dropped. A pipe that polls writable has
// room for a whole read of ours.
void echo(int to, const char* bytes, std::size_t count) {
    if (to < 0) return;
    while (count > 0) {
        pollfd ready{to, POLLOUT, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return;
        ssize_t written = ::write(to, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Filtering comes first, so the guard compares the trimmed and shortened text and noise takes up
// no place in its map.
void take(LibraryLog::RepeatGuard& guard, std::string_view line) {
    auto text = LibraryLogFilter::filtered(line);
    if (!text) return;
    if (!guard.admit(*text, std::chrono::steady_clock::now())) return;
    AppLog::note("libmtp/libusb: " + *text);
}

}  // namespace

bool LibraryLog::RepeatGuard::admit(const std::string& text,
                                    std::chrono::steady_clock::time_point now) {
    auto found = lastSeen_.find(text);
    // A refused text keeps its old time, so a steady stream of one message still shows up: logged
    // at 0 s, refused at 300 s, admitted again at 600 s.
    if (found != lastSeen_.end() && now - found->second < repeatWindow) return false;
    // Bounds the memory. The check runs before the insert, so the map holds at most 201 texts;
    // clearing it also forgets their windows, so a text may then be logged again early.
    if (lastSeen_.size() > rememberedTexts) lastSeen_.clear();
    lastSeen_[text] = now;
    return true;
}

std::string LibraryLog::read(int from, int echoTo,
                             const std::function<void(std::string_view)>& takeLine) {
    std::string pending;
    char buffer[readSize];
    while (true) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return systemText(errno);
        }
        if (got == 0) return "the pipe closed";
        echo(echoTo, buffer, static_cast<std::size_t>(got));
        pending.append(buffer, static_cast<std::size_t>(got));
        // Marks the first byte not yet handed over. With "ab\ncd" pending, "ab" is handed over,
        // three bytes are erased and "cd" waits for the next read. Repair works on whole lines, so
        // a character split between two reads is joined first.
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1)
            takeLine(repairedUtf8(std::string_view(pending).substr(start, end - start)));
        pending.erase(0, start);
        if (pending.size() > partialLineLimit) {
            takeLine(repairedUtf8(pending));
            pending.clear();
        }
    }
}

void LibraryLog::start() {
    static std::atomic<bool> started{false};
    // Only the first caller gets past this, and a setup that fails below is not tried again.
    if (started.exchange(true)) return;

    // libusb reads it at its first initialisation, which comes later with the first device work.
    if (std::getenv("LIBUSB_DEBUG") == nullptr) ::setenv("LIBUSB_DEBUG", "2", 0);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        AppLog::error("libmtp/libusb messages will not reach the log: no pipe for them (" +
                      systemText(errno) + ")");
        return;
    }
    // Must come before dup2, which closes the earlier standard error at descriptor 2. The copy
    // gets number 3 or higher, clear of the standard descriptors. If this fails, kept is negative
    // and echo() does nothing.
    int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (::dup2(ends[1], STDERR_FILENO) < 0) {
        // Saved at once, because the close calls below may change errno.
        int number = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        if (kept >= 0) ::close(kept);
        AppLog::error(
            "libmtp/libusb messages will not reach the log: standard error could not be caught (" +
            systemText(number) + ")");
        return;
    }
    ::close(ends[1]);

    int from = ends[0];
    std::thread([from, kept] {
        pthread_setname_np(pthread_self(), "library log");
        RepeatGuard guard;
        std::string reason =
            read(from, kept, [&guard](std::string_view line) { take(guard, line); });
        AppLog::error("libmtp/libusb messages stop reaching the log: reading them failed (" +
                      reason + ")");
    }).detach();
}

}  // namespace pathwright::kit
