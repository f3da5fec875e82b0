// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::testkit {

/// A web server on 127.0.0.1 at a free port (Python's http.server) serving a folder, for as long
/// as it lives. Besides the files, /status/N answers HTTP N, /stall never answers,
/// /redirect?to=URL sends on to URL and /trickle?bytes=N&every=MS says N bytes and sends one
/// every MS milliseconds. With a certificate and key it speaks https.
class UpdateServer {
  public:
    explicit UpdateServer(const std::filesystem::path& folder,
                          const std::optional<std::filesystem::path>& certificate = std::nullopt,
                          const std::optional<std::filesystem::path>& key = std::nullopt);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    /// 0 when the server did not start.
    int port() const { return port_; }
    /// "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string url(const std::string& path) const;
    /// The paths asked for so far, in order (with their queries).
    std::vector<std::string> requests() const;

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    bool tls_ = false;
};

/// One entry of a tar archive, name and mode as given, so a test can make hostile ones.
struct TarEntry {
    enum class Type { file, folder, link };
    std::string name;
    Type type = Type::file;
    std::string data;    ///< a file's bytes
    unsigned mode = 0;   ///< 0: 0644 for a file, 0755 otherwise
    std::string target;  ///< a link's target

    static TarEntry file(std::string name, std::string data, unsigned mode = 0) {
        return {std::move(name), Type::file, std::move(data), mode, {}};
    }
    static TarEntry link(std::string name, std::string target) {
        return {std::move(name), Type::link, {}, 0, std::move(target)};
    }
};

/// Writes a plain ustar archive of the entries.
void writeTarArchive(const std::filesystem::path& out, const std::vector<TarEntry>& entries);

}  // namespace pathwright::testkit
