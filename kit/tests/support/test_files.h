#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pathwright::kit::testing {

/// Writes a whole file, making its folder first.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pathwright::kit::testing
