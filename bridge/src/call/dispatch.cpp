#include "call/dispatch.h"

#include "call/groups.h"

namespace pathwright::bridge::call {

namespace {

Handler find(Table table, std::string_view name) {
    for (const Command& command : table) {
        if (command.name == name) return command.handler;
    }
    return nullptr;
}

Failure noSuchCall(std::string_view name) { return {"no such call: " + std::string(name)}; }

}  // namespace

const Groups& commandGroups() {
    static const Groups groups{routeGroup(),  imageGroup(),   historyGroup(), linesGroup(),
                               ownCommands(), sessionGroup(), pointsGroup()};
    return groups;
}

Answer callWith(const Groups& groups, const Request& request) {
    const std::string_view name = request.name();
    for (const Table group : {groups.routes, groups.images, groups.history}) {
        if (const Handler handler = find(group, name)) return handler(request);
    }
    if (name.starts_with("lines.")) {
        if (const Handler handler = find(groups.lines, name)) return handler(request);
        return noSuchCall(name);
    }
    for (const Table group : {groups.own, groups.sessions}) {
        if (const Handler handler = find(group, name)) return handler(request);
    }
    if (name.starts_with("points.")) {
        if (const Handler handler = find(groups.points, name)) return handler(request);
        return noSuchCall(name);
    }
    return noSuchCall(name);
}

Answer callWith(const Request& request) { return callWith(commandGroups(), request); }

}  // namespace pathwright::bridge::call
