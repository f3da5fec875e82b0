// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gpx/gpx_read.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::export_test {

/// Checks a written GPX text with xmllint, gpsbabel and our own reader.
inline void expectReadable(const std::string& text) {
    const testkit::TempFolder folder("pw-peer-check");
    const auto path = folder / "check.gpx";
    testkit::writeFile(path, text);
    EXPECT_TRUE(gpx_read::read(text)) << text;
    PW_NEED_PEER("xmllint");
    PW_NEED_PEER("gpsbabel");
    EXPECT_TRUE(testkit::xmllint(path).ok()) << text;
    EXPECT_TRUE(testkit::gpsbabel({"-i", "gpx", "-f", path, "-o", "gpx", "-F", "/dev/null"}).ok())
        << text;
}

/// A fresh folder, removed with the test.
class TempFolder : public testing::Test {
  protected:
    testkit::TempFolder temp_{"pw-export"};
    const std::string folder_ = temp_.string();
};

}  // namespace pathwright::core::export_test
