// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::testkit {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// test ends, folders whose write permission a test took away included.
class TempFolder {
  public:
    /// The folder's name begins with `label` ("pw-gpx-Ab12Cd"), so a leftover says whose it was.
    explicit TempFolder(std::string_view label = "pw");
    /// The same under another folder, for a test that needs a second file system.
    TempFolder(std::string_view label, const std::filesystem::path& under);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

  private:
    std::filesystem::path path_;
};

/// Writes the bytes into the file, making its folders first; throws when it cannot.
void writeFile(const std::filesystem::path& file, std::string_view bytes);
/// The file's bytes, or "<absent>" when there is no such file.
std::string readFile(const std::filesystem::path& file);
/// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
/// Sets a file's modification time to whole seconds since 1970.
void setModified(const std::filesystem::path& file, long seconds);

}  // namespace pathwright::testkit
