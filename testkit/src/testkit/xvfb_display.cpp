// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

extern char** environ;

namespace pathwright::testkit {

namespace {

// A loaded machine can take a few seconds to start a server; a hung one must still end the test.
constexpr auto startLimit = std::chrono::seconds(20);

// Reads the display number the server writes once it accepts connections.
std::string readDisplayNumber(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return number;
        number += c;
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height, int depth) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error_ = "could not make a pipe for Xvfb";
        return;
    }
    // Only the server keeps the write end, so the read ends if the server dies before it answers.
    const int writeEnd = ends[1];
    ::fcntl(writeEnd, F_SETFD, 0);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // -displayfd: the server itself takes the first free display number and tells us which.
    std::vector<std::string> arguments = {"Xvfb",      "-displayfd", std::to_string(writeEnd),
                                          "-screen",   "0",          screen,
                                          "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        error_ = "could not start Xvfb (is it installed?)";
        return;
    }
    server_ = child;
    const std::string number = readDisplayNumber(ends[0]);
    ::close(ends[0]);
    if (number.empty()) {
        ::kill(server_, SIGKILL);
        while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
        }
        server_ = -1;
        error_ = "Xvfb did not report a display";
        return;
    }
    name_ = ":" + number;
    environment_.put("DISPLAY", name_);
    environment_.put("QT_QPA_PLATFORM", "xcb");
    environment_.put("WAYLAND_DISPLAY", std::nullopt);
    environment_.put("XAUTHORITY", std::nullopt);
}

XvfbDisplay::~XvfbDisplay() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace pathwright::testkit
