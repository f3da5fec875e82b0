#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pathwright::kit::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

  private:
    std::filesystem::path path_;
};

/// Writes the bytes into the file, making its folders first.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
/// The file's bytes, or "<absent>" when there is no such file.
std::string readFile(const std::filesystem::path& file);
/// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
/// Sets a file's modification time to whole seconds since 1970.
void setModified(const std::filesystem::path& file, long seconds);

}  // namespace pathwright::kit::testing
