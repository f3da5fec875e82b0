#include <vector>

#include "call/groups.h"
#include "img/img_commands.h"

namespace pathwright::bridge::call {

Table imageGroup() {
    // Asked second: the map-image commands (img.*), handlers in bridge/src/img.
    // To add one: include the handler's header and add a line like {"img.check", img::check},
    static const std::vector<Command> commands{
        {"img.check", img::check},
        {"img.checkHeader", img::checkHeader},
        {"img.kind", img::kind},
        {"img.message", img::message},
    };
    return commands;
}

}  // namespace pathwright::bridge::call
