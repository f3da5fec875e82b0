#include "base/archive_library.h"

#include <dlfcn.h>

namespace pathwright::base {
namespace {

std::string loaderText(const char* fallback) {
    const char* said = ::dlerror();
    return std::string("could not load libarchive: ") + (said != nullptr ? said : fallback);
}

template <class Function>
bool take(void* handle, const char* name, Function& slot) {
    ::dlerror();
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

Result<ArchiveLibrary, std::string> loadArchiveLibrary(const char* file) {
    void* handle = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return loaderText(file);
    ArchiveLibrary library;
    // A function missing means another library under that name: none of it is used.
#define PW_ARCHIVE_TAKE(name)                               \
    if (!take(handle, #name, library.name)) {               \
        std::string why = loaderText("no function " #name); \
        ::dlclose(handle);                                  \
        return why;                                         \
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
