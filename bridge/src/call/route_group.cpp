#include <vector>

#include "call/groups.h"

namespace pathwright::bridge::call {

Table routeGroup() {
    // Asked first: route names, gpx.read/write/fileName/uniqueFileName/constants, editor.*
    // To add one: include the handler's header and add a line like {"gpx.read", gpx::read},
    static const std::vector<Command> commands{
    };
    return commands;
}

}  // namespace pathwright::bridge::call
