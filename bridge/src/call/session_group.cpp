#include <vector>

#include "call/groups.h"

namespace pathwright::bridge::call {

Table sessionGroup() {
    // The trim, split and join session names: track.open, track.close, track.trim, ...
    // To add one: include the handler's header and add a line like {"track.open", edits::open},
    static const std::vector<Command> commands{};
    return commands;
}

}  // namespace pathwright::bridge::call
