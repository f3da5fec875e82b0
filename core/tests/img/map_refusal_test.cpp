// SPDX-License-Identifier: GPL-3.0-or-later
// Locked and NT maps told apart by the common header of their loose sub-files.
#include "img/map_refusal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "img/locked_maps.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using pathwright::core::img::MapRefusal;
using pathwright::core::img::refusalOfTileFolder;
using pathwright::testkit::TempFolder;
using pathwright::testkit::writeFile;

namespace {

// A sub-file's common header: 21 bytes, the lock flag in byte 0x0D.
std::string header(bool locked) {
    std::string head(21, '\0');
    head[0] = 21;
    head.replace(2, 10, "GARMIN TRE");
    if (locked) head[0x0D] = static_cast<char>(0x80);
    return head;
}

TEST(MapRefusal, aTileFolderIsJudgedByItsTreAndGmpFiles) {
    struct Case {
        const char* what;
        const char* file;
        bool locked;
        MapRefusal says;
    };
    const Case cases[] = {
        {"an open tile", "00000001.TRE", false, MapRefusal::none},
        {"a locked tile", "00000001.TRE", true, MapRefusal::locked},
        {"a locked tile, lower case", "00000001.tre", true, MapRefusal::locked},
        {"an NT tile", "00000001.GMP", false, MapRefusal::ntFormat},
        {"a locked NT tile", "00000001.GMP", true, MapRefusal::locked},
        {"a locked file of another kind", "00000001.RGN", true, MapRefusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tile("pw-refusal");
        writeFile(tile / c.file, header(c.locked));
        EXPECT_EQ(refusalOfTileFolder(tile.path()), c.says);
        EXPECT_EQ(pathwright::core::img_check::tileIsLocked({(tile / c.file).string()}),
                  c.says == MapRefusal::locked);
    }
}

// A pipe named like a sub-file has no writer: reading it must not wait for one.
TEST(MapRefusal, aPipeNamedLikeASubFileDoesNotHangTheCheck) {
    TempFolder tile("pw-refusal");
    const fs::path pipe = tile / "00000001.TRE";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto judged = std::async(std::launch::async, [&] { return refusalOfTileFolder(tile.path()); });
    const bool answered = judged.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
        // Lets the waiting open through so the test can end.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(answered) << "the check waits on the pipe";
    EXPECT_EQ(judged.get(), MapRefusal::none);
}

}  // namespace
