#include <vector>

#include "call/groups.h"

namespace pathwright::bridge::call {

Table linesGroup() {
    // Every "lines." name; one not listed here fails with "no such call".
    // To add one: include the handler's header and add a line like {"lines.forget", lines::forget},
    static const std::vector<Command> commands{};
    return commands;
}

}  // namespace pathwright::bridge::call
