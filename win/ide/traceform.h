// The trace form's window procedure: what an edit or trace window's form does when it is
// minimised, restored, maximised, moved, focused or closed. Until the forms get their
// container, bars and outline pane, a form is one window that is also the row's text window.
//
// Routines: trace_form_proc (minimise and restore of the stack windows as a group, closing rules,
// focus, move and the view size), trace_form_class, trace_is_form, trace_form_is_tracer.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The window procedure of the form class (the creation parameter is the window-table row).
int64_t trace_form_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// The form class, registered on first use.
extern const char16_t TRACE_FORM_CLASS[];
const char16_t *trace_form_class();
// Whether the window is a form (or its text window) of this class.
bool trace_is_form(QwHwnd h);
// Whether the form shows a stack window: a tracer, or an editor a frame still holds.
bool trace_form_is_tracer(QwHwnd form);

// The last active top-level IDE window (0 when none); cleared when that window goes.
extern QwHwnd trace_last_active;

// Whether the interpreter is busy running code (a tracer then may not be closed). Null: busy
// whenever the key loop is not waiting for a key.
extern bool (*trace_form_busy_hook)();

// The text shown when a tracer is closed while code runs.
extern const char16_t TRACE_CLOSE_BUSY_TEXT[];
