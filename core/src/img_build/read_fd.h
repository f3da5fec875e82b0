// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace pathwright::core::img_build {

/// A file opened for reading (with any further open flags), closed on every way out.
class ReadFd {
  public:
    explicit ReadFd(const std::string& path, int flags = 0)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags)) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace pathwright::core::img_build
