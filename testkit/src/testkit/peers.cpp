// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/peers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

// Runs an outside command-line tool as a child process and collects what it prints and how it
// ends. The tool is looked up on PATH, then started with its three standard streams joined to
// pipes; one poll loop moves the bytes, and the child is reaped after it. The xmllint and gpsbabel
// wrappers only choose arguments and pass the same result on. A failure before the tool runs is
// told in the error text, with the status left at its initial value.
extern char** environ;

namespace pathwright::testkit {

namespace fs = std::filesystem;

namespace {

// Gives the full path of the first executable match in PATH order, or an empty string when there
// is none.
std::string foundOnPath(std::string_view tool) {
    const char* variable = std::getenv("PATH");
    const std::string path = variable ? variable : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        // After the last colon find gives npos, which min turns into the string's size; start then
        // becomes size + 1 and the loop ends.
        const std::size_t end = std::min(path.find(':', start), path.size());
        const fs::path candidate = fs::path(path.substr(start, end - start)) / tool;
        // An empty PATH entry leaves the bare tool name, whose parent path is empty, so it is
        // passed over.
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

// Owns both ends of a pipe; -1 marks an end that is closed or was never opened, so closing twice
// does nothing. Close-on-exec matters: a copy of the input's write end left in the child would
// keep the tool from seeing the end of its input.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Feeds the input and drains both outputs together, so that a tool writing much before it has
// read everything never stalls on a full pipe.
void exchange(Pipe& in, Pipe& out, Pipe& err, std::string_view input, PeerRun& run) {
    std::size_t written = 0;
    if (input.empty()) in.closeWrite();
    std::array<char, 65536> buffer;
    while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
        // poll ignores negative descriptors and clears their revents, so closed ends can keep
        // their fixed places here.
        pollfd fds[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event counts, because hang-ups and errors arrive unasked; the write that follows
        // then fails and closes the end.
        if (in.write >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                in.closeWrite();
            }
        }
        Pipe* outputs[2] = {&out, &err};
        std::string* into[2] = {&run.out, &run.err};
        for (int i = 0; i < 2; ++i) {
            if (outputs[i]->read < 0 || fds[i + 1].revents == 0) continue;
            const ssize_t n = ::read(outputs[i]->read, buffer.data(), buffer.size());
            if (n > 0) {
                into[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                outputs[i]->closeRead();
            }
        }
    }
}

}  // namespace

bool onPath(std::string_view tool) { return !foundOnPath(tool).empty(); }

PeerRun runPeer(const std::string& tool, const std::vector<std::string>& arguments,
                std::string_view input) {
    PeerRun run;
    const std::string program = foundOnPath(tool);
    if (program.empty()) {
        run.err = tool + " is not installed";
        return run;
    }
    Pipe in, out, err;
    if (in.read < 0 || out.read < 0 || err.read < 0) {
        run.err = "could not make pipes";
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lack close-on-exec, so they stay open in the tool while the original
    // ends vanish.
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    pid_t child = 0;
    const int failed =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: its reads meet end of file only once no write end is
    // open.
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    // Poll decides when to write; a blocking write of a large input would wait for the tool while
    // the tool waits for us to read its output.
    ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
    if (failed != 0) {
        run.err = "could not start " + program;
        return run;
    }
    // A tool that stops reading early must not end the test with SIGPIPE.
    struct sigaction ignore {
    }, earlier{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &earlier);
    exchange(in, out, err, input, run);
    ::sigaction(SIGPIPE, &earlier, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

PeerRun xmllint(const fs::path& file) { return runPeer("xmllint", {"--noout", "--nonet", file}); }

PeerRun xmllintText(std::string_view xml) {
    return runPeer("xmllint", {"--noout", "--nonet", "-"}, xml);
}

PeerRun gpsbabel(const std::vector<std::string>& arguments) {
    return runPeer("gpsbabel", arguments);
}

PeerRun gpsbabelToGpx(const fs::path& file, const std::string& format) {
    return gpsbabel({"-i", format, "-f", file, "-o", "gpx", "-F", "-"});
}

// Counts only children already waited for, and the total keeps growing, so one run's cost is the
// difference between calls before and after it.
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace pathwright::testkit
