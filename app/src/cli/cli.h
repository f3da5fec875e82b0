#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

    static const std::string& usage();

    /// Nothing when `args` is empty or its first element names no command; otherwise the
    /// command's exit status.
    static std::optional<int> run(const Args& args);

    /// True for the names run() answers.
    static bool isCommand(std::string_view name);

    /// Writes "error: " + text + a line feed to standard error in one write.
    static void printError(std::string_view text);

    /// Prints a progress line: a carriage return, the text, no line feed, flushed.
    static void progress(std::string_view text);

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
};

}  // namespace pathwright::app
