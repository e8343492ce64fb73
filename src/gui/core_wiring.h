// The windowed program's link to the core: the start-up hooks and the operation of each
// command that the core provides. Commands whose operation the core does not provide
// stay out of the table, and the frame keeps them disabled.
#pragma once

#include "app/commands.h"
#include "gui/startup.h"

StartupHooks MakeStartupHooks();
