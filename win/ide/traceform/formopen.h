// Trace forms made, placed and laid out: the frame window of every edit and trace view with its
// container (id 99, owning the text's scroll bars), the text window (id 1 inside it), and as
// asked the ruler (9), the tool bar (5), the status bar (4) and the class outline pane (6). A
// new form goes into the editor's MDI client or the Debugger's tracer, or floats owned by the
// session form in classic mode; it is placed (cascaded from a reference, at the first position
// or at its kind's saved rectangle) and sized so that its text window shows the wanted columns
// and rows of the APL cell. The session form's own text window is made here too.
//
// Routines: TraceFormFlags, TraceFormCreate, trace_classes_register (the decorated classes),
// trace_form_open, trace_form_create, trace_form_place, trace_form_move, fit_window_to_monitor,
// trace_form_create_children, trace_create_container, trace_create_text_window,
// trace_form_layout, trace_container_layout, trace_bars_rect, trace_form_caption,
// trace_tree_pane_show, trace_tree_pane_toggle, trace_tree_size_store, trace_is_trace_class,
// trace_form_text_window, trace_text_window_form, trace_move_group, trace_saved_rects,
// session_create_text_window, session_font_zoom, trace_container_proc.
#pragma once

#include <cstdint>

#include "host/window/user.h"

enum TraceFormFlags : uint32_t {
    TF_NO_FOCUS = 0x8,
    TF_CHILD = 0x10,
    TF_CLASSIC = 0x20,
    TF_POPUP = 0x40,
    TF_NO_SHOW = 0x80,
    TF_TREE_PANE = 0x100,
    TF_NO_TOOLBAR = 0x200,
    TF_NO_STATUS = 0x400,
    TF_NO_RULER = 0x800,
    TF_MAXIMISED = 0x1000,
    TF_NO_PLACE = 0x2000,
    TF_EDIT_ONLY = 0x10000,
    TF_NO_BORDER = 0x40000,
};
// The children of a form.
const int32_t TRACE_TEXT_ID = 1, TRACE_STATUS_ID = 4, TRACE_TOOLBAR_ID = 5, TRACE_TREE_ID = 6, TRACE_RULER_ID = 9,
              TRACE_CONTAINER_ID = 99;
// The form's private messages: the container's scroll bars from the view, the tool bar rebuilt
// after a menu change, its buttons' states refreshed, the band between the bars (lParam a QwRect).
const uint32_t TRACE_SCROLLBARS = 2290, TRACE_MENU_CHANGED = 2291, TRACE_TOOLBAR_REFRESH = 2292,
               TRACE_BARS_RECT = 2293;
// The window property of the form holding its outline pane's record.
const int32_t WPROP_TREE_PANE = 100;
// The text window's extra word: bit 0 is set once its form is sized.
const uint32_t TRACE_VIEW_READY = 1;

// A form's creation parameter: its window-table row and flags.
struct TraceFormCreate {
    int32_t row;
    uint32_t flags;
};
// The parameter of the form being made now (a form made without one builds no children).
extern const TraceFormCreate *trace_form_pending;

// The decorated classes of the forms, the container and the text window, each registered on
// first use with its procedure.
void trace_classes_register();
const char16_t *trace_class_name(const char16_t *base, char16_t *buf, int size);

// Opens the form of the row: kind 1 trace form, 2 edit form; cols and rows the text wanted
// (0: the size it is made with); parent null chooses by kind; reference null is the session
// form. Answers the form, 0 when it could not be made.
QwHwnd trace_form_open(int kind, int row, int cols, int rows, const char16_t *name, QwHwnd parent, QwHwnd reference,
                       uint32_t flags, int32_t child_id);
QwHwnd trace_form_create(int row, const char16_t *name, QwHwnd parent, uint32_t flags, int32_t child_id,
                         bool *maximised);
void trace_form_place(QwHwnd form, QwHwnd reference, int kind, int cols, int rows, int keep_position, uint32_t flags);
void trace_form_move(QwHwnd form, const QwRect *screen);
void fit_window_to_monitor(QwHwnd window);
void trace_form_create_children(QwHwnd form, int row, uint32_t flags);
QwHwnd trace_create_container(QwHwnd form, uint32_t flags);
QwHwnd trace_create_text_window(QwHwnd container, int row, uint32_t flags);
void trace_form_layout(QwHwnd form);
void trace_container_layout(QwHwnd container);
int trace_bars_rect(QwHwnd form, QwRect *r);
const char16_t *trace_form_caption(const char16_t *name);
void trace_tree_pane_show(QwHwnd text_window);
void trace_tree_pane_toggle(QwHwnd text_window);
// A splitter move of the outline pane: its width stored as Editor\TreeSize.
void trace_tree_size_store(int32_t width);
bool trace_is_trace_class(QwHwnd window);
// The text window of a form (0: none), and the form of a text window or any window inside one.
QwHwnd trace_form_text_window(QwHwnd form);
QwHwnd trace_text_window_form(QwHwnd window);
void trace_move_group(QwHwnd form, int64_t offset);
// The saved placements: slot 0 edit forms, 1 trace forms (screen coordinates; empty at first).
extern QwRect trace_saved_rects[2];

// Tests make the session text window's creation fail this many times.
extern int session_text_refusals;
QwHwnd session_create_text_window(QwHwnd session_form);
void session_font_zoom(int larger);

int64_t trace_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
