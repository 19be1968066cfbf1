// The trace form's window procedure: what an edit or trace window's form does when it is made
// (its children, docking, the dialog subclass), laid out, minimised, restored, maximised, moved
// (a tracer dragging the others along), focused, closed and re-created by docking; its commands
// (window-list items, the tool bar, the IDE's commands, an application's menu items), scroll
// bars, tool-bar tips and outline pane. A form made without a creation parameter (a bare form)
// is its own text window.
//
// Routines: trace_form_proc (minimise and restore of the stack windows as a group, closing rules,
// focus, move and the view size), trace_form_class, trace_is_form, trace_form_is_tracer,
// interp_busy, trace_form_busy.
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

// Whether the interpreter is busy: APL code runs or a line is being executed (the key loop is
// not waiting for a key).
bool interp_busy();
// Whether a tracer may not be closed now: the hook, else interp_busy (tests install their own).
extern bool (*trace_form_busy_hook)();
bool trace_form_busy();

// The text shown when a tracer is closed while code runs.
extern const char16_t TRACE_CLOSE_BUSY_TEXT[];
