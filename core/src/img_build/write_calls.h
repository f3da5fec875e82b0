#pragma once

#include <sys/types.h>

#include <cstddef>

namespace pathwright::core::img_build {

/// The system calls the image writer makes on its output, so tests can fail them (a full disk,
/// a failed rename) without filling a real one.
struct WriteCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

/// The calls in use: the system's own unless a test put others in.
const WriteCalls& writeCalls();

/// Puts other calls in (tests only); gives back the ones that were in use.
WriteCalls useWriteCalls(WriteCalls calls);

}  // namespace pathwright::core::img_build
