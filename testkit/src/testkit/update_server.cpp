// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/update_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testkit/temp_folder.h"

// Runs a Python script as a child process that serves a folder on the loopback address, and
// separately builds tar archives in memory. The constructor spawns the child with pipes on its
// stdin and stdout, then blocks until the child's first line names the port. url() builds on that
// port, and requests() rereads a log file in the folder on each call. When a pipe or the spawn
// fails, the constructor returns with port_ at 0, so check port() before using url().
extern char** environ;

namespace pathwright::testkit {
namespace {

std::string script() {
    return std::string(PW_SOURCE_DIR) + "/testkit/src/testkit/update_server.py";
}

}  // namespace

UpdateServer::UpdateServer(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& certificate,
                           const std::optional<std::filesystem::path>& key)
    : folder_(folder), tls_(certificate.has_value()) {
    std::vector<std::string> words{"/usr/bin/python3", script(), "serve", folder.string()};
    if (certificate && key) {
        words.push_back(certificate->string());
        words.push_back(key->string());
    }
    // The pointers refer to the strings inside words, so words must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the copies dup2 makes lose that flag
    // and survive as its stdin and stdout.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    // The parent's copy of the write end is closed by now, so a child that exits silently ends
    // this loop instead of hanging it.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
}

UpdateServer::~UpdateServer() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string UpdateServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> UpdateServer::requests() const {
    std::vector<std::string> paths;
    std::ifstream in(folder_ / ".requests");
    for (std::string line; std::getline(in, line);) paths.push_back(line);
    return paths;
}

void writeTarArchive(const std::filesystem::path& out, const std::vector<TarEntry>& entries) {
    std::string bytes;
    const auto octal = [](char* field, std::size_t width, unsigned long value) {
        char text[32];
        // Width 8 gives seven zero-padded digits, 0644 becoming "0000644"; the zeroed header
        // supplies the closing NUL.
        std::snprintf(text, sizeof text, "%0*lo", static_cast<int>(width - 1), value);
        std::memcpy(field, text, width - 1);
    };
    for (const auto& entry : entries) {
        // ustar header: name 0 (100), mode 100 (8), uid 108, gid 116, size 124 (12), mtime 136
        // (12), checksum 148 (8), type 156, link name 157 (100), magic 257 ("ustar\0" "00").
        char header[512] = {};
        if (entry.name.size() > 100 || entry.target.size() > 100)
            throw std::runtime_error("a tar name longer than 100 bytes");
        std::memcpy(header, entry.name.data(), entry.name.size());
        const bool file = entry.type == TarEntry::Type::file;
        octal(header + 100, 8, entry.mode ? entry.mode : (file ? 0644 : 0755));
        octal(header + 108, 8, 0);
        octal(header + 116, 8, 0);
        octal(header + 124, 12, file ? entry.data.size() : 0);
        octal(header + 136, 12, 1700000000);
        header[156] = file ? '0' : entry.type == TarEntry::Type::folder ? '5' : '2';
        std::memcpy(header + 157, entry.target.data(), entry.target.size());
        std::memcpy(header + 257,
                    "ustar\0"
                    "00",
                    8);
        // The checksum counts its own field as eight spaces, so they must be in place before
        // summing.
        std::memset(header + 148, ' ', 8);
        unsigned long sum = 0;
        for (unsigned char c : header) sum += c;
        // Width 7 writes six digits and leaves two of the spaces; the largest possible sum, 512 *
        // 255, still fits.
        octal(header + 148, 7, sum);
        bytes.append(header, sizeof header);
        if (file) {
            bytes += entry.data;
            // Pads data to whole 512-byte blocks: 5 bytes get 507 zeros, while 0 or 512 bytes get
            // none.
            bytes.append((512 - entry.data.size() % 512) % 512, '\0');
        }
    }
    bytes.append(1024, '\0');
    writeFile(out, bytes);
}

}  // namespace pathwright::testkit
