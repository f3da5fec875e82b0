// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_library.h"

#include <dlfcn.h>

#include <mutex>

#include "log/app_log.h"

namespace pathwright::kit::net {

Library* library(std::string* why) {
    static std::once_flag once;
    static Library* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // Found through the RUNPATH of the code that asks: the window's library and the test
        // programs both carry the folder libpathwright lies in. Not RTLD_DEEPBIND as the
        // window's library: its few references to Qt are found soon enough in the global scope,
        // and the sanitizers refuse that flag (the kit's tests run under them).
        void* handle = ::dlopen(libraryFile, RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            failure = std::string("could not load the network's library: ") + ::dlerror();
        } else if (auto* entry = reinterpret_cast<LibraryEntry*>(::dlsym(handle, libraryEntry))) {
            loaded = entry();
        } else {
            failure = std::string("the network's library has no entry: ") + ::dlerror();
        }
        if (!loaded) AppLog::error(failure);
    });
    if (!loaded && why) *why = failure;
    return loaded;
}

}  // namespace pathwright::kit::net
