// qwin's mouse pointer position.
#include "host/pointer.h"

static QwPoint pointer_position = {0, 0};

bool qw_get_cursor_pos(QwPoint *p) {
    if (!p) return false;
    *p = pointer_position;
    return true;
}

bool qw_set_cursor_pos(int32_t x, int32_t y) {
    pointer_position = {x, y};
    return true;
}
