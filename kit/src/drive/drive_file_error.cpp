// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/drive_file_error.h"

#include <cctype>
#include <system_error>
#include <utility>

namespace pathwright::kit {

// Builds the failures of file operations on a mounted unit: each named maker writes the whole
// sentence once and hands it to this private constructor, so asking for the description later does
// no work.
DriveFileError::DriveFileError(Kind kind, std::string subject, int number, std::string text)
    : kind_(kind), subject_(std::move(subject)), number_(number), text_(std::move(text)) {}

DriveFileError DriveFileError::posix(std::string what, int number) {
    std::string text = what;
    // An empty text has no first character to change. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text += ": " + systemMessage(number) + ".";
    // Moved only now that the text is built: the subject stays "could not write" while the text
    // begins "Could not write: ".
    return DriveFileError(Kind::posix, std::move(what), number, std::move(text));
}

DriveFileError DriveFileError::exists(std::string name) {
    std::string text = name + " is already there.";
    return DriveFileError(Kind::exists, std::move(name), 0, std::move(text));
}

DriveFileError DriveFileError::notAFile(std::string name) {
    std::string text = name + " is not a file.";
    return DriveFileError(Kind::notAFile, std::move(name), 0, std::move(text));
}

DriveFileError DriveFileError::shortCopy(std::uint64_t written, std::uint64_t expected) {
    std::string text = "Only " + std::to_string(written) + " of " + std::to_string(expected) +
                       " bytes were copied.";
    return DriveFileError(Kind::shortCopy, {}, 0, std::move(text));
}

std::string systemMessage(int number) { return std::generic_category().message(number); }

}  // namespace pathwright::kit
