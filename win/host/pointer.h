// qwin's mouse pointer: one position on the one screen, moved only by the program (nothing is
// shown); tests read it back.
#pragma once

#include "host/user.h"

bool qw_get_cursor_pos(QwPoint *p);
bool qw_set_cursor_pos(int32_t x, int32_t y);
