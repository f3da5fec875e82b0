// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "base/result.h"
#include "base/stored_read.h"

namespace pathwright::core::img {

/// The one error of the map reader: a message shown as it is, or a path with the system's error.
class RoadError {
  public:
    static RoadError message(std::string text) { return RoadError(std::move(text), false); }
    /// A short read is reported as the file ending early rather than as a bare errno text.
    static RoadError io(const std::string& path, std::error_code error) {
        if (error == std::errc::no_message_available)
            return RoadError(path + ": the file ends early", true);
        return RoadError(path + ": " + error.message(), true);
    }

    const std::string& text() const { return text_; }
    /// Whether the system failed to read (rather than the bytes being wrong or missing).
    bool isIo() const { return io_; }

  private:
    RoadError(std::string text, bool io) : text_(std::move(text)), io_(io) {}
    std::string text_;
    bool io_ = false;
};

/// A value or the RoadError that kept it from being made.
template <typename T>
using RoadResult = base::Result<T, RoadError>;

/// Opens a map file for reading without waiting, kept only when it is a regular file: a pipe or a
/// device under a map's or a sub-file's name never hangs or floods the reader. The descriptor,
/// which the caller closes.
inline RoadResult<int> openRegular(const std::filesystem::path& path) {
    auto opened = base::RegularFile::open(path);
    if (opened) return opened->release();
    if (opened.error() == base::notRegular)
        return RoadError::message(path.string() + ": " + base::readProblem(base::notRegular));
    return RoadError::io(path.string(), std::error_code(opened.error(), std::generic_category()));
}

}  // namespace pathwright::core::img
