// qwin's caret: the one caret of each thread (window, size, position, shown). Nothing is
// drawn; tests read the record.
//
// Holds: the thread's one caret (qw_create_caret, qw_set_caret_pos, qw_show_caret…, qw_caret for
// tests); the fields that have one draw it themselves (ctlface_caret).
#pragma once

#include <cstdint>

#include "host/window/user.h"

struct QwCaret {
    QwHwnd window;  // 0: no caret
    int32_t width, height;
    int32_t x, y;   // client coordinates of the window
    int32_t shown;  // the show count: visible when above 0
};

// Makes the caret (replacing the thread's previous one) in a live window of the calling thread;
// it starts hidden at (0, 0).
bool qw_create_caret(QwHwnd h, int32_t width, int32_t height);
bool qw_destroy_caret();
bool qw_set_caret_pos(int32_t x, int32_t y);
// Show and hide count up and down; h 0 or the caret's own window.
bool qw_show_caret(QwHwnd h);
bool qw_hide_caret(QwHwnd h);
// The calling thread's caret record.
const QwCaret *qw_caret();
