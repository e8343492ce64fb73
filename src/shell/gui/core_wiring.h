// The windowed program's link to the core: the start-up hooks and the operation of each
// command that the core provides. Commands whose operation the core does not provide
// stay out of the table, and the frame keeps them disabled.
#pragma once

#include "shell/gui/startup.h"

StartupHooks MakeStartupHooks();
// What the dialogs choose from: the loaded catalog, the server's users and databases,
// and the client library's date conversion.
CatalogView CurrentCatalogView();
