// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_read.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;

// Writes small files into a temporary folder and reads them back whole, checking the cap and how
// failures are told apart. The folder path is taken from temp, so temp must stay declared before
// it.
class FileReadTest : public ::testing::Test {
  protected:
    testkit::TempFolder temp{"pw-read"};
    const fs::path folder = temp.path();
    fs::path put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is returned.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST_F(FileReadTest, WholeFilesUpToTheCapAndFailuresSayWhich) {
    const std::string big(200000, 'x');
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t cap;
        FileRead::Failure failure;
    };
    const Case cases[] = {
        {"empty", "", 10, FileRead::Failure::none},
        {"exactly the cap", "0123456789", 10, FileRead::Failure::none},
        {"one byte over", "0123456789A", 10, FileRead::Failure::tooBig},
        {"larger than one read", big, big.size(), FileRead::Failure::none},
        {"far over", big, 1000, FileRead::Failure::tooBig},
    };
    for (const auto& c : cases) {
        // Each row overwrites the same file "f", since opening it for output empties it first.
        const FileRead read = readWholeFile(put("f", c.bytes), c.cap);
        EXPECT_EQ(read.failure, c.failure) << c.name;
        // A file over the cap gives no partial text.
        EXPECT_EQ(read.text(), c.failure == FileRead::Failure::none ? c.bytes : "") << c.name;
    }
}

TEST_F(FileReadTest, AMissingFileAndAFolderCarryTheSystemsReason) {
    const FileRead missing = readWholeFile(folder / "missing");
    EXPECT_EQ(missing.failure, FileRead::Failure::open);
    EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
    // A folder can be opened, and only reading from it fails, so the failure is read where the
    // missing file gave open.
    const FileRead directory = readWholeFile(folder);
    EXPECT_EQ(directory.failure, FileRead::Failure::read);
    EXPECT_EQ(directory.error, std::errc::is_a_directory);
}

}  // namespace
}  // namespace pathwright::kit
