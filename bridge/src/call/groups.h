#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::call {

// Each table lives in its own file beside this one, so commands of different concerns are added
// without touching the same lines.
Table routeGroup();
Table imageGroup();
Table historyGroup();
Table linesGroup();
Table ownCommands();
Table sessionGroup();
Table pointsGroup();

}  // namespace pathwright::bridge::call
