// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "device/device_error.h"

namespace pathwright::app {

/// The host of the product's web site, named in the usage text.
inline constexpr std::string_view productSiteHost = "pathwright.app";

/// The window-less commands: one run per process, output on standard output, failures as one
/// "error: " line on standard error with status 1.
class CLI {
  public:
    CLI() = delete;
    using Args = std::vector<std::string>;

    /// Missing or malformed arguments; its text is the whole usage text.
    class UsageError : public std::runtime_error {
      public:
        UsageError();
    };

    /// A failure of the device service on its way to the "error: " line; its text is the
    /// sentence the user sees.
    class DeviceFailure : public std::runtime_error {
      public:
        explicit DeviceFailure(kit::DeviceError error);
        const kit::DeviceError& error() const { return error_; }

      private:
        kit::DeviceError error_;
    };

    /// A failure the kit answered as a value, on its way to the "error: " line as it stands.
    class Failure : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    static const std::string& usage();

    /// A leg's driving time as the window shows it, "0 h 39" for 2,332 s: to the nearest
    /// minute, by the planner's one rule.
    static std::string drivingTime(double seconds);

    /// Nothing when `args` is empty or its first element names no command; otherwise the
    /// command's exit status.
    static std::optional<int> run(const Args& args);

    /// A process that runs one command: the start-up steps, the command (`args[0]` names one),
    /// the settings flag the steps left and the log flushed. Gives the exit status.
    static int runAsProcess(const Args& args);

    /// True for the names run() answers.
    static bool isCommand(std::string_view name);
    /// True for a command that needs no network, which the program runs without the window's
    /// library; the update commands run in that library.
    static bool runsWithoutNetwork(std::string_view name);

    /// The bodies of the update commands, which reach the network: whoever links them installs
    /// them (installUpdateCommands), so the command line alone carries no Qt Network.
    struct UpdateCommands {
        void (*check)() = nullptr;
        void (*install)() = nullptr;
    };
    static UpdateCommands& updateCommands();

    /// Writes "error: " + text + a line feed to standard error in one write.
    static void printError(std::string_view text);

    /// Prints a progress line: a carriage return, the text, no line feed, flushed.
    static void progress(std::string_view text);
    /// Ends an open progress line with its line feed; false when none was open.
    static bool endProgress();

    /// Waits for work of the device service, which runs on the service's own thread, and gives
    /// its value or throws its failure as DeviceFailure.
    template <class T>
    static T blocking(std::future<kit::Result<T>> work);

    /// The value of a kit call, or its failure's sentence thrown as Failure.
    template <class T, class E>
    static T value(base::Result<T, E> result);

    /// The id of the storage with that name in any letter case; nothing for no name, without
    /// asking the unit.
    static std::optional<std::uint32_t> storage(const std::optional<std::string>& name);

    // The device commands; each prints its lines and throws on failure.
    static void showDevice();
    static void pull(const Args& args);
    static void send(const Args& args);
    static void sendCourse(const Args& args);
    static void remove(const Args& args);
    static void tree();
    static void maps();
    static void sendMap(const Args& args);
    static void pullMap(const Args& args);
    static void resendWaiting();

    /// --convert: the routes and tracks of a GPX file as route files for the unit.
    static void convert(const Args& args);
    // The map commands; they need no unit.
    static void buildMap(const Args& args);
    static void imageInfo(const Args& args);
    /// --route: the map, then two or more points "lat,lon".
    static void route(const Args& args);
    /// --remember: the planned lines of the tracks of GPX files.
    static void remember(const Args& args);

    /// --update-check: one look at the version file, and what the window would offer.
    static void updateCheck();
    /// --install-update: the newest version fetched, checked and swapped in for this app folder.
    static void installUpdate();
};

/// Puts CLI::updateCheck and CLI::installUpdate into CLI::updateCommands().
void installUpdateCommands();

template <class T>
T CLI::blocking(std::future<kit::Result<T>> work) {
    kit::Result<T> result = work.get();
    if (!result) throw DeviceFailure(std::move(result).error());
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

template <class T, class E>
T CLI::value(base::Result<T, E> result) {
    if (!result) {
        const E& error = result.error();
        if constexpr (requires { error.sentence(); })
            throw Failure(std::string(error.sentence()));
        else
            throw Failure(std::string(error.description()));
    }
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace pathwright::app
