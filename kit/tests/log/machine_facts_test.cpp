// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/machine_facts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_files.h"
#include "testkit/xdg_home.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

using testing::writeFile;

// Checks what is read about the machine against a small tree of files in a temporary home instead
// of the real /sys and /proc. Each test writes only the files it needs and then reads through
// `roots` and a list of release files, so a file left out stands for a fact the machine does not
// give.
class MachineFactsTest : public ::testing::Test {
  protected:
    testkit::XdgHome home;
    // Built from `home`, so it must stay declared after it: members are initialised in the order
    // of declaration.
    EnvironmentRoots roots = [this] {
        EnvironmentRoots r;
        r.sysfs = home.root() / "sys";
        r.proc = home.root() / "proc";
        return r;
    }();
    fs::path release = home.root() / "os-release";
};

TEST_F(MachineFactsTest, ReadsTheFixtureTree) {
    writeFile(roots.sysfs / "class/dmi/id/sys_vendor", "LENOVO\n");
    writeFile(roots.sysfs / "class/dmi/id/product_name", "  20XW004GGE \n");
    // The first "model name" wins over the second processor's, and its value keeps the text after
    // the colon without the blanks around it.
    writeFile(roots.proc / "cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\n"
              "model name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n\n"
              "processor\t: 1\nmodel name\t: ignored\n");
    // PRETTY_NAME is preferred to NAME and VERSION. In the file its inner quotes are written as
    // \", and they must come back as plain quotes.
    writeFile(release,
              "# a comment\nNAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
              "PRETTY_NAME=\"Debian GNU/Linux 12 \\\"bookworm\\\"\"\n");
    // The first path does not exist, so the reader has to go on to the next one.
    MachineFacts facts = MachineFacts::read(roots, {home.root() / "missing", release});
    EXPECT_EQ(facts.vendor, "LENOVO");
    EXPECT_EQ(facts.model, "20XW004GGE");
    EXPECT_EQ(facts.processor, "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(facts.system, "Debian GNU/Linux 12 \"bookworm\"");
    // No fixture file sets these three, so the test asks only that they are there.
    EXPECT_TRUE(facts.kernel.has_value());
    EXPECT_FALSE(facts.architecture.empty());
    EXPECT_FALSE(facts.location.empty());
}

TEST_F(MachineFactsTest, WhatIsMissingStaysUnknown) {
    // A file holding just a line break counts as unknown, the same as the vendor file that is not
    // written at all.
    writeFile(roots.sysfs / "class/dmi/id/product_name", "\n");
    // Without a "model name" line the processor is taken from "Model".
    writeFile(roots.proc / "cpuinfo",
              "processor\t: 0\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n");
    // Without PRETTY_NAME the system is NAME and VERSION joined by a space; values without quotes
    // are accepted.
    writeFile(release, "NAME=Alpine\nVERSION=3.19\n");
    MachineFacts facts = MachineFacts::read(roots, {release});
    EXPECT_EQ(facts.vendor, std::nullopt);
    EXPECT_EQ(facts.model, std::nullopt);
    EXPECT_EQ(facts.processor, "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_EQ(facts.system, "Alpine 3.19");

    fs::remove(release);
    EXPECT_EQ(MachineFacts::read(roots, {release}).system, std::nullopt);
}

}  // namespace
}  // namespace pathwright::kit
