// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pathwright::clitest {

/// What one run of a program left: its exit status and everything it wrote.
struct RunResult {
    int status = -1;  ///< the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::string>;

/// Runs the program with exactly these arguments and this environment (nothing inherited) in
/// the working directory, standard input empty. No shell sees the arguments. A run that takes
/// longer than `limit` is killed and reported with status 128 + SIGKILL.
RunResult runProgram(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const Environment& environment,
                     const std::filesystem::path& workingDirectory,
                     std::chrono::seconds limit = std::chrono::seconds(120));

/// The lines of a text split at line feeds, without a last empty one.
std::vector<std::string> lines(const std::string& text);

}  // namespace pathwright::clitest
