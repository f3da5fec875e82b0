#include <stdexcept>
#include <string>

#include "cli/cli.h"

namespace pathwright::app {
namespace {

[[noreturn]] void notYet(const char* name) {
    throw std::runtime_error(std::string(name) + " is not available in this version yet");
}

void need(const CLI::Args& args) {
    if (args.empty()) throw CLI::UsageError();
}

}  // namespace

void CLI::showDevice() { notYet("--device"); }
void CLI::pull(const Args& args) {
    need(args);
    notYet("--device-pull");
}
void CLI::send(const Args& args) {
    need(args);
    notYet("--device-send");
}
void CLI::sendCourse(const Args& args) {
    need(args);
    notYet("--device-send-course");
}
void CLI::remove(const Args& args) {
    need(args);
    notYet("--device-delete");
}
void CLI::tree() { notYet("--device-tree"); }
void CLI::maps() { notYet("--maps"); }
void CLI::sendMap(const Args& args) {
    need(args);
    notYet("--sendmap");
}
void CLI::pullMap(const Args& args) {
    need(args);
    notYet("--pullmap");
}
void CLI::resendWaiting() { notYet("--resend-waiting"); }

}  // namespace pathwright::app
