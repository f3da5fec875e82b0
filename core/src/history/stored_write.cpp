#include "history/stored_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/stored_file.h"

namespace pathwright::core::history {

std::string systemText(int error) { return std::strerror(error); }

std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto stored = base::storeFile(path, bytes);
    if (stored) return std::nullopt;
    return stored.error().systemText();
}

CopyAside copyAside(const std::filesystem::path& from, const std::filesystem::path& to) {
    base::StoreOptions options;
    options.noReplace = true;
    std::filesystem::path target = to;
    for (int n = 2; n < 10000; ++n) {
        if (!isThere(target)) {
            const auto copied = base::storeCopy(from, target, options);
            if (copied) return {target, {}};
            const bool taken =
                copied.error().step == base::StoreStep::rename && copied.error().number == EEXIST;
            if (!taken) return {std::nullopt, copied.error().systemText()};
        }
        target = to.string() + "." + std::to_string(n);
    }
    return {std::nullopt, systemText(EEXIST)};
}

bool isThere(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace pathwright::core::history
