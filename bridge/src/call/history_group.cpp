#include <vector>

#include "call/groups.h"
#include "history/archive_key_command.h"

namespace pathwright::bridge::call {

Table historyGroup() {
    // Asked third: the track history (history.*), handlers in bridge/src/history.
    // To add one: include the handler's header and add a line like {"history.open", history::open},
    static const std::vector<Command> commands{
        {"history.archiveKey", history::archiveKey},
    };
    return commands;
}

}  // namespace pathwright::bridge::call
