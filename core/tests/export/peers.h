#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gpx/gpx_read.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::export_test {

inline int runQuiet(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Checks a written GPX text with xmllint, gpsbabel and our own reader.
inline void expectReadable(const std::string& text, const std::string& folder) {
    std::string path = folder + "/peer-check-XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(runQuiet("xmllint --noout --nonet '" + path + "'"), 0) << text;
    EXPECT_EQ(runQuiet("gpsbabel -i gpx -f '" + path + "' -o gpx -F /dev/null"), 0) << text;
    EXPECT_TRUE(gpx_read::read(text)) << text;
    std::remove(path.c_str());
}

/// A fresh folder, removed with the test.
class TempFolder : public testing::Test {
  protected:
    testkit::TempFolder temp_{"pw-export"};
    const std::string folder_ = temp_.string();
};

}  // namespace pathwright::core::export_test
