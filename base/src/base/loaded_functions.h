// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dlfcn.h>

#include <string>

// For the libraries loaded on first use with dlopen, each function taken by its name.
namespace pathwright::base {

/// Points `slot` at the function `name` of the library `handle`, typed as the slot; false when
/// the library has none of that name (the loader's reason is then in dlerror()).
template <class Function>
bool takeFunction(void* handle, const char* name, Function& slot) {
    ::dlerror();
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    return slot != nullptr;
}

/// "could not load LIBRARY: " and the loader's last reason, or `otherwise` when it gave none.
inline std::string loadFailure(const char* library, const char* otherwise) {
    const char* said = ::dlerror();
    return std::string("could not load ") + library + ": " + (said != nullptr ? said : otherwise);
}

}  // namespace pathwright::base
