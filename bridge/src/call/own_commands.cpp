#include <vector>

#include "call/groups.h"
#include "editor/editor_commands.h"
#include "fit/fit_commands.h"
#include "storages/storages_commands.h"

namespace pathwright::bridge::call {

Table ownCommands() {
    // The dispatcher's own: fit.*, gpx.save(Words), maps.*, places.*, storages.check, track.*
    // To add one: include the handler's header and add a line like {"fit.course", fit::course},
    static const std::vector<Command> commands{
        {"fit.course", fit::course},          {"fit.courseGPX", fit::courseGpx},
        {"fit.activity", fit::activity},      {"gpx.save", editor::save},
        {"gpx.saveWords", editor::saveWords}, {"storages.check", storages::check},
    };
    return commands;
}

}  // namespace pathwright::bridge::call
