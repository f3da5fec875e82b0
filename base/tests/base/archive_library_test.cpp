// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/archive_library.h"

#include <gtest/gtest.h>

#include <string>

namespace pathwright::base {
namespace {

// A machine without libarchive, or a file of that name that is another library, is a failure
// with the loader's words, never a crash on the first call.
TEST(ArchiveLibrary, ALibraryThatCannotBeLoadedSaysWhy) {
    struct Case {
        const char* file;
        std::string said;
    };
    const Case cases[] = {
        {"libarchive-missing.so.13",
         "could not load libarchive: libarchive-missing.so.13: cannot open shared object file"},
        {"libc.so.6", ": undefined symbol: archive_read_new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto loaded = loadArchiveLibrary(c.file);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().rfind("could not load libarchive: ", 0), 0u) << loaded.error();
        EXPECT_NE(loaded.error().find(c.said), std::string::npos) << loaded.error();
    }
}

}  // namespace
}  // namespace pathwright::base
