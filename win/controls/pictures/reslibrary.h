// What the build writes into the program file's resource table (resources.h): the resource
// library's menus, its dialog templates (the Event Viewer's options: SPYMESSAGES, WINDOWSELECT,
// WINDOWTYPES; the Find Objects pages SearchObjects, SearchWhen, SearchAdvanced) and the colour
// dialog's sample pictures under its own set of ids, and the program's own "SessionMenu",
// "DockerMenu" and the explorer's "#1203". The menus' command numbers are those their users
// answer; their texts are the library's own.
//
// Routines: reslib_add.
#pragma once

#include "host/system/resource.h"

// The program's own ids of "SessionMenu", "DockerMenu" and "#1203" (its names entry is RES_NAMES).
const uint32_t RESLIB_SESSION_MENU = 40, RESLIB_DOCKER_MENU = 41, RESLIB_EXPLORER_MENU = 42;

// Adds the library's names entry and menus, and the program's names entry and session menu, to
// an update (replacing what it held under those ids). False when an entry could not be added.
bool reslib_add(ResourceUpdate *u);
