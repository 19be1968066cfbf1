// The StatusBar's drawing services (statusbar.cpp): whether a bar shows a size grip, and where.
#pragma once

#include "host/window/user.h"
#include "memory/ws.h"

// 1 when the bar shows a size grip: its parent is Sizeable, not maximised and no CoolBand, and
// its client area is more than 14 pixels each way; the client rectangle then into *rect (when
// given). 0 otherwise, *rect left alone.
int sbar_grip_area(Word bar, QwRect *rect);
