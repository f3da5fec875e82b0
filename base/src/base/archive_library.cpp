// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/archive_library.h"

#include <dlfcn.h>

#include "base/loaded_functions.h"

namespace pathwright::base {

Result<ArchiveLibrary, std::string> loadArchiveLibrary(const char* file) {
    void* handle = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return loadFailure("libarchive", file);
    ArchiveLibrary library;
    // A function missing means another library under that name: none of it is used.
#define PW_ARCHIVE_TAKE(name)                                              \
    if (!takeFunction(handle, #name, library.name)) {                      \
        std::string why = loadFailure("libarchive", "no function " #name); \
        ::dlclose(handle);                                                 \
        return why;                                                        \
    }
    PW_ARCHIVE_FUNCTIONS(PW_ARCHIVE_TAKE)
#undef PW_ARCHIVE_TAKE
    return library;
}

const ArchiveLibrary* archiveLibrary(std::string* why) {
    // Never closed, so the pointers stay good for the process.
    static const Result<ArchiveLibrary, std::string> loaded =
        loadArchiveLibrary(archiveLibraryFile);
    if (!loaded) {
        if (why != nullptr) *why = loaded.error();
        return nullptr;
    }
    return &loaded.value();
}

}  // namespace pathwright::base
