/*
 * Keeps one table of call pointers for the whole process, which useWriteCalls overwrites in place,
 * so references from writeCalls see the change.
 */
#include "img_build/write_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace pathwright::core::img_build {
namespace {

// ::open is variadic, so its own address does not fit the three-argument pointer.
int systemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

WriteCalls& current() {
    static WriteCalls calls{&systemOpen, &::write, &::fsync, &::rename};
    return calls;
}

}  // namespace

const WriteCalls& writeCalls() { return current(); }

WriteCalls useWriteCalls(WriteCalls calls) {
    const WriteCalls before = current();
    current() = calls;
    return before;
}

}  // namespace pathwright::core::img_build
