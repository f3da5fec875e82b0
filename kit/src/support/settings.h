// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/iso_time.h"

namespace pathwright::kit {

/// How one type of setting is kept in the JSON file: `read` gives nothing for a value of another
/// type, so a setting someone wrote by hand with the wrong type counts as not set.
template <class T, class = void>
struct SettingsValue;

/// The user's settings: one JSON object in a file, read when it changed on disk and written
/// through a temporary file and rename on every change. A file that cannot be read is set aside
/// under ".unreadable" and the defaults come back. Safe to use from any thread.
class Settings {
  public:
    /// The bundle identifier the settings file is named after.
    static constexpr std::string_view identifier = "com.pathwright.mac";

    /// The store of AppFolders::config()/com.pathwright.mac.json. It follows XDG_CONFIG_HOME, so a
    /// test that points the variable elsewhere gets a store of its own.
    static Settings& shared();

    explicit Settings(std::filesystem::path file);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    const std::filesystem::path& file() const { return file_; }

    template <class T>
    std::optional<T> value(std::string_view key) const {
        auto stored = raw(key);
        if (!stored) return std::nullopt;
        return SettingsValue<T>::read(*stored);
    }

    template <class T>
    T value(std::string_view key, T fallback) const {
        return value<T>(key).value_or(std::move(fallback));
    }

    /// Stores the value and writes the file; returns false when the file could not be written
    /// (the value is kept for this run all the same).
    template <class T>
    bool set(std::string_view key, const T& value) {
        return setRaw(key, SettingsValue<T>::write(value));
    }

    std::optional<nlohmann::json> raw(std::string_view key) const;
    bool setRaw(std::string_view key, nlohmann::json value);
    bool remove(std::string_view key);
    bool contains(std::string_view key) const { return raw(key).has_value(); }
    std::vector<std::string> keys() const;

    /// What went wrong last with the file (reading, setting aside or writing), for the log.
    std::optional<std::string> lastProblem() const;

  private:
    struct Stamp {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Stamp& other) const;
    };

    Stamp stampNow() const;
    void refresh() const;
    bool write();
    void report(std::string problem) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable nlohmann::json values_ = nlohmann::json::object();
    mutable std::optional<Stamp> loaded_;
    // Set when an unreadable file could not be moved aside: writing would lose it, so we don't.
    mutable bool frozen_ = false;
    mutable std::optional<std::string> problem_;
};

template <>
struct SettingsValue<bool> {
    static std::optional<bool> read(const nlohmann::json& j) {
        if (!j.is_boolean()) return std::nullopt;
        return j.get<bool>();
    }
    static nlohmann::json write(bool v) { return v; }
};

template <class T>
struct SettingsValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::optional<T> read(const nlohmann::json& j) {
        using Limits = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
            return static_cast<T>(v);
        }
        if (j.is_number_integer()) {
            auto v = j.get<std::int64_t>();
            if (v < 0 && !Limits::is_signed) return std::nullopt;
            if constexpr (Limits::is_signed) {
                if (v < static_cast<std::int64_t>(Limits::min()) ||
                    v > static_cast<std::int64_t>(Limits::max()))
                    return std::nullopt;
            } else if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max())) {
                return std::nullopt;
            }
            return static_cast<T>(v);
        }
        return std::nullopt;
    }
    static nlohmann::json write(T v) { return v; }
};

template <>
struct SettingsValue<double> {
    static std::optional<double> read(const nlohmann::json& j) {
        if (!j.is_number()) return std::nullopt;
        return j.get<double>();
    }
    static nlohmann::json write(double v) { return v; }
};

template <>
struct SettingsValue<std::string> {
    static std::optional<std::string> read(const nlohmann::json& j) {
        if (!j.is_string()) return std::nullopt;
        return j.get<std::string>();
    }
    static nlohmann::json write(const std::string& v) { return v; }
};

template <>
struct SettingsValue<std::vector<std::string>> {
    static std::optional<std::vector<std::string>> read(const nlohmann::json& j) {
        if (!j.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : j) {
            if (!item.is_string()) return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    static nlohmann::json write(const std::vector<std::string>& v) { return v; }
};

/// Instants are kept as ISO 8601 text in UTC with the fraction of the second, so they read back
/// exactly and compare exactly with file times.
template <>
struct SettingsValue<SystemTime> {
    static std::optional<SystemTime> read(const nlohmann::json& j) {
        if (!j.is_string()) return std::nullopt;
        return parseIso(j.get_ref<const std::string&>());
    }
    static nlohmann::json write(SystemTime v) { return isoPrecise(v); }
};

template <>
struct SettingsValue<nlohmann::json> {
    static std::optional<nlohmann::json> read(const nlohmann::json& j) { return j; }
    static nlohmann::json write(const nlohmann::json& v) { return v; }
};

}  // namespace pathwright::kit
