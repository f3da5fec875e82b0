#include <vector>

#include "call/groups.h"

namespace pathwright::bridge::call {

Table pointsGroup() {
    // Every "points." name; one not listed here fails with "no such call".
    // To add one: include the handler's header and add a line like {"points.undo", edits::undo},
    static const std::vector<Command> commands{};
    return commands;
}

}  // namespace pathwright::bridge::call
