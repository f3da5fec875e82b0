#include <vector>

#include "call/groups.h"
#include "editor/editor_commands.h"
#include "gpx/gpx_commands.h"

namespace pathwright::bridge::call {

Table routeGroup() {
    // Asked first: route names, gpx.read/write/fileName/uniqueFileName/constants, editor.*
    // To add one: include the handler's header and add a line like {"gpx.read", gpx::read},
    static const std::vector<Command> commands{
        {"gpx.read", gpx::read},
        {"gpx.write", gpx::write},
        {"gpx.fileName", gpx::fileName},
        {"gpx.uniqueFileName", gpx::uniqueFileName},
        {"gpx.constants", gpx::constants},
        {"editor.rename", editor::rename},
        {"editor.remove", editor::remove},
        {"editor.tracksAsFiles", editor::tracksAsFiles},
        {"editor.outings", editor::outings},
    };
    return commands;
}

}  // namespace pathwright::bridge::call
