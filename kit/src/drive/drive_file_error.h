// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace pathwright::kit {

/// A failure of a file operation on a mounted unit; `errorDescription()` is its sentence.
class DriveFileError {
  public:
    enum class Kind { posix, exists, notAFile, shortCopy };

    /// "<What>: <strerror>." with the first character of `what` upper-cased.
    static DriveFileError posix(std::string what, int number);
    /// "<name> is already there."
    static DriveFileError exists(std::string name);
    /// "<name> is not a file."
    static DriveFileError notAFile(std::string name);
    /// "Only <written> of <expected> bytes were copied."
    static DriveFileError shortCopy(std::uint64_t written, std::uint64_t expected);

    Kind kind() const { return kind_; }
    /// The system's error number of a posix error, 0 otherwise.
    int number() const { return number_; }
    /// The operation of a posix error ("could not write"), the name of exists and notAFile.
    const std::string& subject() const { return subject_; }
    const std::string& errorDescription() const { return text_; }

  private:
    DriveFileError(Kind kind, std::string subject, int number, std::string text);

    Kind kind_;
    std::string subject_;
    int number_;
    std::string text_;
};

/// The system's message for an error number (strerror).
std::string systemMessage(int number);

}  // namespace pathwright::kit
