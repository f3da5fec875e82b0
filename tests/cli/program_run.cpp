// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pathwright::clitest {
namespace {

// Starts a child program, gathers its standard output and error through two pipes until both reach
// their end or the time limit passes, then reaps it and turns its wait status into one number. The
// parent drops its own write ends right after the spawn, because neither pipe could reach its end
// while it held them. Destructors free the descriptors and spawn actions, so a thrown error
// releases them too.
struct Pipe {
    // -1 marks an end this object no longer holds, which the destructor skips.
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        // Close-on-exec keeps the original descriptors out of the child; the copies dup2 makes do
        // not carry the flag and stay open.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2: " + std::string(std::strerror(errno)));
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

RunResult runProgram(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const Environment& environment,
                     const std::filesystem::path& workingDirectory, std::chrono::seconds limit) {
    Pipe out, err;
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, err.write, STDERR_FILENO);
    const std::string folder = workingDirectory.string();
    posix_spawn_file_actions_addchdir_np(&files.actions, folder.c_str());

    // argv points into these strings, so the vector is filled before the first pointer is taken:
    // growing it could move them.
    std::vector<std::string> argumentTexts{program.string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argumentTexts[0].c_str(), &files.actions, nullptr,
                                      argv.data(), envp.data());
    if (spawned != 0)
        throw std::runtime_error("could not start " + program.string() + ": " +
                                 std::strerror(spawned));
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    RunResult run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    // Both pipes are watched at once, since a child blocked on a full error pipe would never
    // finish the output being read.
    pollfd watched[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed write end can show as POLLHUP without POLLIN, so any event leads to a read,
            // which then returns 0.
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips a negative descriptor; the Pipe still closes the real one.
                watched[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // As in a shell, death by signal 11 gives 139; a run cut off at the limit gives 128 + 9 = 137.
    if (killed || WIFSIGNALED(status))
        run.status = 128 + (killed ? SIGKILL : WTERMSIG(status));
    else
        run.status = WEXITSTATUS(status);
    return run;
}

// Blank lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b". Empty
// text gives no lines, and carriage returns stay in place.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace pathwright::clitest
