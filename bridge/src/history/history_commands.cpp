#include "history/history_commands.h"

#include "history/archive_key_command.h"

namespace pathwright::bridge::history {

call::Table commands() {
    static constexpr call::Command names[] = {
        {"history.archiveKey", archiveKey},
    };
    return {"history.", call::Step::history, names};
}

}  // namespace pathwright::bridge::history
