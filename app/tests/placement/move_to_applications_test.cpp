// SPDX-License-Identifier: GPL-3.0-or-later
#include "placement/move_to_applications.h"

#include <gtest/gtest.h>

#include "finder/environment_roots.h"
#include "log/app_log.h"
#include "log/machine_facts.h"

namespace pathwright::app {
namespace {

TEST(MoveToApplications, APlainExecutableIsOfferedNothingAndLogsNothing) {
    EXPECT_FALSE(MoveToApplications::runsFromInstallFolder());
    const auto before = kit::AppLog::size();
    MoveToApplications::offerIfNeeded();
    kit::AppLog::flush();
    EXPECT_EQ(kit::AppLog::size(), before);
}

TEST(MoveToApplications, TheLocationIsWhereTheProgramRunsFromWithHomeAsTilde) {
    const std::string location = MoveToApplications::locationText();
    EXPECT_EQ(location, kit::MachineFacts::read(kit::EnvironmentRoots::fromEnvironment()).location);
    EXPECT_NE(location.find("pathwright-app-tests"), std::string::npos) << location;
}

}  // namespace
}  // namespace pathwright::app
