// The trace form's window procedure. A form shows one row of the window table; the stack
// windows (tracers, and editors a frame of the state indicator still holds) go as a group: the
// innermost tracer's form minimised hides the older ones, restored shows them again, and a
// minimised tracer form closes from the outermost traced window.
#include "ide/traceform.h"

#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "gui/windows/popups.h"
#include "host/com/dragdrop.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "ide/droptarget.h"
#include "session/pump.h"
#include "session/selection.h"
#include "threads/thread_table.h"

QwHwnd trace_last_active;
bool (*trace_form_busy_hook)();
const char16_t TRACE_CLOSE_BUSY_TEXT[] = u"Can't close while function executing";

static const char16_t TRACE_FORM_TITLE[] = u"Quorva Marlix-64";
static const int32_t TRACE_KEY_CLOSE = -84;

static bool traceform_busy() {
    return trace_form_busy_hook ? trace_form_busy_hook() : jwm_key_waits == 0;
}

static int traceform_row(QwHwnd h) { return jwm_table() ? jwm_index_of_hwnd((int32_t)h) : -1; }

// The form of a row's window (0 when it has none).
static QwHwnd traceform_of_row(int row) {
    if (row <= 0 || row >= jwm_state.count) return 0;
    QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
    return h ? qw_get_ancestor_root(h) : 0;
}

const char16_t TRACE_FORM_CLASS[] = u"QuorvaTraceForm";

const char16_t *trace_form_class() {
    if (!qw_class_exists(TRACE_FORM_CLASS)) {
        static const QwClassInfo cls = {TRACE_FORM_CLASS, trace_form_proc, 0, 0};
        qw_register_class(&cls);
    }
    return TRACE_FORM_CLASS;
}

bool trace_is_form(QwHwnd h) {
    char16_t name[64];
    int n = qw_get_class_name(h, name, 64);
    for (int i = 0; i < n || TRACE_FORM_CLASS[i]; i++)
        if (i >= n || name[i] != TRACE_FORM_CLASS[i]) return false;
    return true;
}

bool trace_form_is_tracer(QwHwnd form) {
    int row = traceform_row(form);
    return row > 0 && jwm_is_traced(jwm_row_values(row)[WR_ID]);
}

// SC_MINIMIZE: the innermost tracer's form goes down first, taking the older tracers with it.
static int64_t traceform_minimise(QwHwnd h) {
    if (trace_form_is_tracer(h)) {
        int inner = jwm_traced_window();
        QwHwnd form = traceform_of_row(inner);
        if (form && form != h) {
            qw_send(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return 0;
        }
        qw_set_focus(h);
        if (inner > 0) jwm_show_traced(-inner, 0);
    }
    qw_show_window(h, SW_MINIMIZE);
    return 0;
}

// SC_RESTORE and SC_MAXIMIZE: a minimised stack form brings the hidden tracers back.
static int64_t traceform_restore(QwHwnd h, uint64_t command) {
    qw_invalidate_rect(h, nullptr, false);
    int show = command == SC_MAXIMIZE ? SW_SHOWMAXIMIZED : SW_RESTORE;
    if (qw_is_iconic(h) && trace_form_is_tracer(h)) {
        if (QwHwnd outer = traceform_of_row(jwm_outer_traced_row())) trace_last_active = outer;
        int inner = jwm_traced_window();
        if (inner > 0) jwm_show_traced(-inner, 1);
        trace_last_active = h;
        if (!qw_is_window_visible(h) || qw_is_iconic(h)) qw_show_window(h, command == SC_MAXIMIZE ? show : SW_SHOWNORMAL);
        return 0;
    }
    qw_show_window(h, show);
    return 0;
}

// WM_CLOSE: a tracer closes only while the interpreter waits (a minimised one from the outermost
// traced window); an editor closes at once unless ⎕ED waits for it; everything else is closed by
// the key loop.
static int64_t traceform_close(QwHwnd h) {
    int row = traceform_row(h);
    int kind = row >= 0 ? jwm_window_kind(row) : -1;
    if (kind == WINDOW_KIND_TRACER) {
        if (qw_is_iconic(h)) {
            QwHwnd outer = traceform_of_row(jwm_outer_traced_row());
            if (outer && outer != h) {
                qw_send(outer, WM_CLOSE, 0, 0);
                return 0;
            }
        }
        if (traceform_busy()) {
            gui_message_box((uint64_t)h, TRACE_CLOSE_BUSY_TEXT, TRACE_FORM_TITLE, MB_OK, IDOK);
            return 0;
        }
    }
    if (kind == WINDOW_KIND_EDITOR && jwm_state.modal_edits == 0) {
        jwm_run_command(row, TRACE_KEY_CLOSE);
        return 0;
    }
    kbd_queue_push(TRACE_KEY_CLOSE);
    return 0;
}

// WM_SIZE: once the form shows its row, the view's rows and columns follow its client size.
static void traceform_view_size(QwHwnd h) {
    int row = traceform_row(h);
    if (row <= 0) return;
    QwRect c;
    qw_get_client_rect(h, &c);
    SelWindowMetrics m;
    sel_metrics(h, &m);
    if (m.char_width <= 0 || m.line_height <= 0) return;
    int cols = (c.right - c.left) / m.char_width, rows = (c.bottom - c.top) / m.line_height;
    if (cols <= 0 || rows <= 0) return;
    Word *rec = ws_ptr(jwm_record_word(row));
    editrec_set_int(rec, ER_VIS_ROWS, rows);
    editrec_set_int(rec, ER_VIS_COLS, cols);
}

int64_t trace_form_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_NCCREATE:
        // The APL thread the form was made in (its caption and commands run in it).
        qw_set_window_long(h, GWL_USERDATA, (int64_t)thread_current_tid());
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_CREATE:
        trace_last_active = h;
        text_drop_attach(h);
        return 0;
    case WM_NCDESTROY:
        if (trace_last_active == h) trace_last_active = 0;
        qw_revoke_drag_drop(h);
        return 0;
    case WM_MOVE: {
        int row = traceform_row(h);
        if (row >= 0) {
            jwm_row_values(row)[WR_ORIGIN_ROW] = (int16_t)(uint16_t)((uint64_t)lp >> 16);
            jwm_row_values(row)[WR_ORIGIN_COL] = (int16_t)(uint16_t)lp;
        }
        return 0;
    }
    case WM_SIZE: traceform_view_size(h); return 0;
    case WM_SETFOCUS:
        trace_last_active = h;
        if (traceform_row(h) >= 0) jwm_focus_changed((int32_t)h);
        return 0;
    case WM_ERASEBKGND:
        if (qw_is_iconic(h)) return 1;
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_CLOSE: return traceform_close(h);
    case WM_SYSCOMMAND:
        switch (wp & 0xFFF0) {
        case SC_MINIMIZE: return traceform_minimise(h);
        case SC_RESTORE: case SC_MAXIMIZE: return traceform_restore(h, wp & 0xFFF0);
        case SC_SIZE: qw_invalidate_rect(h, nullptr, false); return 0;
        default:
            if (traceform_row(h) >= 0) jwm_focus_changed((int32_t)h);
            return 0;
        }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
