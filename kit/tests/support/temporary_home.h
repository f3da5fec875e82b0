#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace pathwright::kit::testing {

/// A fresh home and XDG folders under the temporary folder for as long as it lives; the earlier
/// variables come back afterwards. Tests never see the user's real home through it.
class TemporaryHome {
  public:
    TemporaryHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pathwright-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        put("HOME", root_ / "home");
        put("XDG_DATA_HOME", root_ / "data");
        put("XDG_STATE_HOME", root_ / "state");
        put("XDG_CONFIG_HOME", root_ / "config");
        put("XDG_RUNTIME_DIR", root_ / "runtime");
        for (const char* folder : {"home", "runtime"})
            std::filesystem::create_directories(root_ / folder);
    }
    ~TemporaryHome() {
        for (const auto& [name, value] : earlier_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

    /// Sets a variable for this home's lifetime (nothing unsets it).
    void put(const std::string& name, const std::optional<std::filesystem::path>& value) {
        if (!earlier_.count(name)) {
            const char* was = std::getenv(name.c_str());
            earlier_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> earlier_;
};

}  // namespace pathwright::kit::testing
