// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::testkit {

/// How a peer tool's run ended.
struct PeerRun {
    /// The exit status; -1 when the tool could not be started or was killed.
    int status = -1;
    std::string out;
    std::string err;

    bool ok() const { return status == 0; }
    /// Both outputs, for a failure message.
    std::string output() const { return out + err; }
};

/// Whether the tool is found on PATH.
bool onPath(std::string_view tool);

/// Runs the tool found on PATH with these arguments (no shell between), `input` on its standard
/// input, and captures both its outputs.
PeerRun runPeer(const std::string& tool, const std::vector<std::string>& arguments,
                std::string_view input = {});

/// xmllint --noout --nonet on the file: status 0 for well-formed XML.
/// User and system seconds of this process's ended children (a peer's own cost, for benches).
double childCpuSeconds();

PeerRun xmllint(const std::filesystem::path& file);
/// xmllint --noout --nonet on these bytes.
PeerRun xmllintText(std::string_view xml);
/// gpsbabel with these arguments.
PeerRun gpsbabel(const std::vector<std::string>& arguments);
/// gpsbabel reading the file in `format` and writing GPX to its standard output.
PeerRun gpsbabelToGpx(const std::filesystem::path& file, const std::string& format = "gpx");

}  // namespace pathwright::testkit

/// Skips the test, saying why, when the peer tool is not installed.
#define PW_NEED_PEER(tool)                                                                     \
    do {                                                                                       \
        if (!::pathwright::testkit::onPath(tool)) GTEST_SKIP() << tool << " is not installed"; \
    } while (false)
