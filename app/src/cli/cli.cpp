// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "base/stored_file.h"
#include "cli/command_names.h"
#include "log/diagnostics.h"
#include "operations/pulled_files.h"

namespace pathwright::app {
namespace {

enum class Kind { noArguments, withArguments, help, diagnostics, update };

struct Command {
    std::string_view name;
    Kind kind;
    void (*plain)();
    void (*withArgs)(const CLI::Args&);
};

constexpr std::array<Command, 19> commands{{
    {"--convert", Kind::withArguments, nullptr, &CLI::convert},
    {"--device", Kind::noArguments, &CLI::showDevice, nullptr},
    {"--device-pull", Kind::withArguments, nullptr, &CLI::pull},
    {"--device-send", Kind::withArguments, nullptr, &CLI::send},
    {"--device-send-course", Kind::withArguments, nullptr, &CLI::sendCourse},
    {"--device-delete", Kind::withArguments, nullptr, &CLI::remove},
    {"--device-tree", Kind::noArguments, &CLI::tree, nullptr},
    {"--maps", Kind::noArguments, &CLI::maps, nullptr},
    {"--sendmap", Kind::withArguments, nullptr, &CLI::sendMap},
    {"--pullmap", Kind::withArguments, nullptr, &CLI::pullMap},
    {"--buildmap", Kind::withArguments, nullptr, &CLI::buildMap},
    {"--imginfo", Kind::withArguments, nullptr, &CLI::imageInfo},
    {"--route", Kind::withArguments, nullptr, &CLI::route},
    {"--remember", Kind::withArguments, nullptr, &CLI::remember},
    {"--resend-waiting", Kind::noArguments, &CLI::resendWaiting, nullptr},
    {"--help", Kind::help, nullptr, nullptr},
    {"--diagnostics", Kind::diagnostics, nullptr, nullptr},
    {"--update-check", Kind::update, nullptr, nullptr},
    {"--install-update", Kind::update, nullptr, nullptr},
}};

// The entry's list, which it reads before loading the kit, names the same commands.
constexpr bool namesMatch() {
    std::size_t withoutNetwork = 0;
    for (const auto& command : commands) {
        if (command.kind == Kind::update) {
            if (app::runsWithoutNetwork(command.name)) return false;
        } else {
            if (!app::runsWithoutNetwork(command.name)) return false;
            ++withoutNetwork;
        }
    }
    return withoutNetwork == commandsWithoutNetwork.size();
}
static_assert(namesMatch(), "command_names.h lists the table's commands without the network");

const Command* find(std::string_view name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

// Set while the last thing on standard output is a progress line without its line feed.
std::atomic<bool> progressOpen{false};

// What a command printed only counts once it is out: a full disk or a closed pipe behind standard
// output makes the run fail, with a line on standard error.
int finished(int status) {
    errno = 0;
    std::cout.flush();
    if (std::cout) return status;
    const int number = errno;
    std::cout.clear();
    std::string line = "error: could not write to standard output";
    if (number != 0) line += std::string(": ") + std::strerror(number);
    line += '\n';
    base::writeAll(STDERR_FILENO, line);
    return 1;
}

}  // namespace

bool CLI::isCommand(std::string_view name) { return find(name) != nullptr; }

bool CLI::runsWithoutNetwork(std::string_view name) {
    const Command* command = find(name);
    return command && command->kind != Kind::update;
}

CLI::UpdateCommands& CLI::updateCommands() {
    static UpdateCommands installed;
    return installed;
}

void CLI::printError(std::string_view text) {
    // The error goes on a line of its own, not behind a progress line on the same terminal.
    endProgress();
    std::cout.flush();
    std::string line = "error: ";
    line += text;
    line += '\n';
    base::writeAll(STDERR_FILENO, line);
}

void CLI::progress(std::string_view text) {
    std::cout << '\r' << text;
    std::cout.flush();
    progressOpen = true;
}

bool CLI::endProgress() {
    if (!progressOpen.exchange(false)) return false;
    std::cout << '\n' << std::flush;
    return true;
}

std::optional<int> CLI::run(const Args& args) {
    if (args.empty()) return std::nullopt;
    const Command* command = find(args[0]);
    if (!command) return std::nullopt;
    const Args rest(args.begin() + 1, args.end());
    switch (command->kind) {
        case Kind::diagnostics:
            std::cout << kit::Diagnostics::header() << '\n';
            return finished(0);
        case Kind::help:
            std::cout << usage() << '\n';
            return finished(0);
        case Kind::noArguments:
        case Kind::withArguments:
        case Kind::update:
            break;
    }
    try {
        if (command->kind == Kind::update) {
            const UpdateCommands& update = updateCommands();
            void (*body)() = command->name == "--update-check" ? update.check : update.install;
            if (!body) throw std::logic_error("the update commands are not installed");
            body();
        } else if (command->plain)
            command->plain();
        else
            command->withArgs(rest);
        return finished(0);
    } catch (const DeviceFailure& error) {
        // Its sentence may quote names and texts of the unit.
        printError(kit::shownName(error.what()));
    } catch (const Failure& error) {
        printError(error.what());
    } catch (const std::exception& error) {
        // A fault, not a failure the kit answered.
        printError(error.what());
    } catch (...) {
        printError("an unknown failure");
    }
    return finished(1);
}

}  // namespace pathwright::app
