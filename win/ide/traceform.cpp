// The trace form's window procedure. A form shows one row of the window table; the stack
// windows (tracers, and editors a frame of the state indicator still holds) go as a group: the
// innermost tracer's form minimised hides the older ones, restored shows them again, and a
// minimised tracer form closes from the outermost traced window.
#include "ide/traceform.h"

#include "config.h"
#include "controls/splittree.h"
#include "editor/status.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/menus/popup.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "host/window/sizeloop.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/dockcaption.h"
#include "ide/dockmenu.h"
#include "ide/docknode.h"
#include "ide/edframe.h"
#include "ide/fonts.h"
#include "ide/idecommand.h"
#include "ide/idewindows.h"
#include "ide/ideoptions.h"
#include "ide/menustate.h"
#include "ide/oview.h"
#include "ide/statusbar.h"
#include "ide/toolbar.h"
#include "ide/traceform/formopen.h"
#include "ide/traceform/textproc.h"
#include "app.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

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
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"

QwHwnd trace_last_active;
bool (*trace_form_busy_hook)();
const char16_t TRACE_CLOSE_BUSY_TEXT[] = u"Can't close while function executing";

static const char16_t TRACE_FORM_TITLE[] = u"Quorva Marlix-64";
static const int32_t TRACE_KEY_CLOSE = -84;

bool interp_busy() { return jwm_key_waits == 0; }

bool trace_form_busy() { return trace_form_busy_hook ? trace_form_busy_hook() : interp_busy(); }

// The row of a form: its text window's, or its own while it is a bare form.
static int traceform_row(QwHwnd h) {
    if (!jwm_table()) return -1;
    QwHwnd text = trace_form_text_window(h);
    return jwm_index_of_hwnd((int32_t)(text ? text : h));
}

// The form of a row's window (0 when it has none).
static QwHwnd traceform_of_row(int row) {
    if (row <= 0 || row >= jwm_state.count) return 0;
    QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
    if (!h) return 0;
    QwHwnd form = trace_text_window_form(h);
    return form ? form : qw_get_ancestor_root(h);
}

const char16_t TRACE_FORM_CLASS[] = u"QuorvaTraceForm";

const char16_t *trace_form_class() {
    static char16_t name[128];
    trace_classes_register();
    return trace_class_name(TRACE_FORM_CLASS, name, 128);
}

bool trace_is_form(QwHwnd h) {
    char16_t name[128], want[128];
    int n = qw_get_class_name(h, name, 128);
    trace_class_name(TRACE_FORM_CLASS, want, 128);
    for (int i = 0; i < n || want[i]; i++)
        if (i >= n || name[i] != want[i]) return false;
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

// WM_SIZE of a bare form (one that is its own text window): the view follows its client size.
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

namespace {

const uint32_t TRACE_DOCK_FLAGS = 0x3C0208;
const int32_t UNDOCK_WIDTH = 500, UNDOCK_HEIGHT = 400;

QwHwnd form_text(QwHwnd h) {
    QwHwnd text = trace_form_text_window(h);
    return text ? text : h;
}
bool active_tracking() {
    int32_t on = 0;
    return qw_system_parameters_info(SPI_GETACTIVEWINDOWTRACKING, 0, &on, 0) && on;
}
bool form_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

int64_t traceform_def(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return edframe_client ? qw_def_mdi_child_proc(h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void traceform_on_create(QwHwnd h, int64_t lp) {
    trace_last_active = h;
    // The parameter comes in the MDI creation record for a child of the editor's MDI client.
    if (trace_form_pending && lp && lp != (int64_t)(intptr_t)trace_form_pending && edframe_client &&
        qw_get_parent(h) == edframe_client)
        lp = ((const QwMdiCreate *)(intptr_t)lp)->param;
    const TraceFormCreate *c = trace_form_pending && lp == (int64_t)(intptr_t)trace_form_pending ? trace_form_pending : nullptr;
    if (!c) {
        // A bare form: it is its own text window.
        text_drop_attach(h);
        return;
    }
    trace_form_create_children(h, c->row, c->flags);
    if (!(c->flags & TF_CLASSIC))
        dock_register(h, nullptr, 0x40000000u | ((uint32_t)h & 0x3FFFFFFFu), TRACE_DOCK_FLAGS);
    dlg_attach(h, u"Editor", 119, 0);
}

void traceform_on_destroy(QwHwnd h) {
    qw_show_window(h, SW_HIDE);
    char16_t name[128], popup[128];
    qw_get_class_name(h, name, 128);
    trace_class_name(u"QuorvaTraceFormPopup", popup, 128);
    if (ide_options.classic_mode && ide_options.classic_mode_save_position && std::u16string(name) != popup &&
        !qw_is_iconic(h)) {
        QwRect r;
        qw_get_window_rect(h, &r);
        trace_saved_rects[trace_form_is_tracer(h) ? 1 : 0] = r;
    }
    if (trace_last_active == h) trace_last_active = 0;
    wprop_remove((uint64_t)h, WPROP_TREE_PANE);
    dock_remove_temporary(h);
}

// A top-level form moved: it keeps behind a newer window, and a tracer drags the others along.
void traceform_pos_changing(QwHwnd h, QwWindowPos *wp) {
    if (form_is_child(h) || !wp) return;
    QwHwnd mine = trace_form_text_window(h);
    QwHwnd other = trace_last_active ? trace_form_text_window(trace_last_active) : 0;
    if (trace_last_active && trace_last_active == sm_main_window) other = session_text_window();
    int a = mine && jwm_table() ? jwm_index_of_hwnd((int32_t)mine) : -1, b = other && jwm_table() ? jwm_index_of_hwnd((int32_t)other) : -1;
    // Rows are newest first; the session's row 0 counts as the newest.
    if (a > 0 && b >= 0 && b < a && !active_tracking()) wp->flags |= SWP_NOZORDER;
    if (!(wp->flags & SWP_NOMOVE) && !qw_is_iconic(h)) {
        QwRect r;
        qw_get_window_rect(h, &r);
        int32_t dx = wp->x - r.left, dy = wp->y - r.top;
        if (dx || dy) trace_move_group(h, (int64_t)(((uint32_t)(uint16_t)dy << 16) | (uint16_t)dx));
    }
}

int64_t traceform_command(QwHwnd h, uint64_t wp, int64_t lp) {
    uint32_t id = (uint32_t)(wp & 0xFFFF), note = (uint32_t)((wp >> 16) & 0xFFFF);
    if (id >= 0xF000) return traceform_def(h, WM_COMMAND, wp, lp);
    if (id >= TRACE_WINDOW_LIST_FIRST) {
        int row = (int)(id - TRACE_WINDOW_LIST_FIRST);
        if (jwm_table() && row < jwm_state.count) jwm_select_window(jwm_row_values(row)[WR_ID]);
        return 0;
    }
    QwHwnd text = form_text(h);
    QwHwnd control = (QwHwnd)(uint64_t)lp;
    // A tool bar button acts on this form's window: it is made the current one first (the
    // commands go to the current window), as a click in it would make it; the focus may be
    // there already while another window is current (a step gives the loop back the session).
    if (control && control == qw_get_dlg_item(h, IDE_TOOLBAR_ID) && text) {
        if (qw_get_focus() != text) qw_set_focus(text);
        int row = jwm_index_of_hwnd((int32_t)text);
        if (row >= 0 && jwm_state.current != row) jwm_focus_changed((int32_t)text);
    }
    if (toolbar_command((uint64_t)text, (int32_t)id, (int32_t)note)) return 0;
    Word g = control ? gui_window_object_or(control, 0) : 0;
    if ((!control || (g && gui_object_class(g) == 67)) && ide_command((uint64_t)text, (int32_t)id, 0)) return 0;
    // A menu the application built: its item's Select.
    if (gui_object_find((Word)id)) qdq_signal_event(30, (Word)id);
    return 0;
}

int64_t traceform_notify(QwHwnd h, int64_t lp) {
    const QwNmhdr *n = (const QwNmhdr *)(intptr_t)lp;
    if (!n) return 0;
    if (n->code == TTN_GETDISPINFOW) {
        QwNmTtDispInfo *d = (QwNmTtDispInfo *)(intptr_t)lp;
        if (d->flags & TTF_IDISHWND) return 0;
        const char16_t *tip = toolbar_tooltip((uint64_t)form_text(h), (int64_t)n->id);
        if (!tip) return 1;
        d->text = tip;
        return 0;
    }
    if (n->code == TVN_SELCHANGEDW && n->id == (uint64_t)TRACE_TREE_ID) {
        const QwNmTreeView *t = (const QwNmTreeView *)(intptr_t)lp;
        if (t->new_item.item) oview_on_select(n->from, t->new_item.item);
        return 0;
    }
    return 0;
}

int64_t traceform_undocked_rect(QwHwnd h, int64_t lp) {
    QwRect *r = (QwRect *)(intptr_t)lp;
    if (!r) return 0;
    QwHwnd tracer = debugger_tracer();
    if (!ide_options.classic_mode && tracer && qw_get_parent(h) == tracer) {
        r->right = r->left + config_value_int(u"UndockTraceWidth", UNDOCK_WIDTH);
        r->bottom = r->top + config_value_int(u"UndockTraceHeight", UNDOCK_HEIGHT);
    } else {
        qw_get_window_rect(h, r);
    }
    return 1;
}

// Docking asks for the form again under a new parent: a new form for the same row.
int64_t traceform_recreate(QwHwnd h, const DockCreate *c) {
    if (!c) return 0;
    QwHwnd text = trace_form_text_window(h);
    int row = text && jwm_table() ? jwm_index_of_hwnd((int32_t)text) : -1;
    if (row <= 0) return 0;
    uint32_t flags = TF_NO_PLACE;
    if (c->parent && c->parent != sm_main_window) flags |= TF_CHILD;
    // The new form shows what the old one did: its outline pane and tool bar with the text.
    if (qw_get_dlg_item(h, TRACE_TREE_ID)) flags |= TF_TREE_PANE;
    if (!qw_get_dlg_item(h, TRACE_TOOLBAR_ID)) flags |= TF_NO_TOOLBAR;
    bool maximised = false;
    QwHwnd form = trace_form_create(row, u"", c->parent, flags, 0, &maximised);
    if (!form) return 0;
    QwRect r{c->left, c->top, c->left + c->width, c->top + c->height};
    if (c->left != CW_USEDEFAULT) trace_form_move(form, &r);
    if (QwHwnd t = trace_form_text_window(form)) {
        qw_set_window_long(t, 0, qw_get_window_long(t, 0) | TRACE_VIEW_READY);
        ide_view_size_from_client(t);
        qw_post(t, STATUSBAR_MSG_REFRESH, (uint64_t)-1, 0);
    }
    qw_show_window(h, SW_SHOW);
    if (jwm_window_kind(row) == WINDOW_KIND_EDITOR) edframe_close_if_empty();
    return (int64_t)form;
}

}  // namespace

int64_t trace_form_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (ide_wndproc_suspend) return traceform_def(h, msg, wp, lp);
    switch (msg) {
    case WM_NCCREATE:
        // The APL thread the form was made in (its caption and commands run in it).
        qw_set_window_long(h, GWL_USERDATA, (int64_t)thread_current_tid());
        return traceform_def(h, msg, wp, lp);
    case WM_CREATE: traceform_on_create(h, lp); return 0;
    case WM_DESTROY: traceform_on_destroy(h); return 0;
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
    case WM_SIZE:
    case IDE_FONT_CHANGED:
        if (trace_form_text_window(h)) trace_form_layout(h);
        else if (msg == WM_SIZE) traceform_view_size(h);
        return traceform_def(h, msg, wp, lp);
    case WM_SETFOCUS:
        if (QwHwnd text = trace_form_text_window(h)) {
            qw_set_focus(text);
            return 0;
        }
        trace_last_active = h;
        if (traceform_row(h) >= 0) jwm_focus_changed((int32_t)h);
        return 0;
    case WM_ERASEBKGND:
        if (qw_is_iconic(h)) return 1;
        return traceform_def(h, msg, wp, lp);
    case WM_CLOSE:
        if (QwHwnd text = trace_form_text_window(h)) return qw_send(text, WM_CLOSE, 0, 0);
        return trace_window_close(h);
    case WM_DRAWITEM:
        if (lp && ((const QwDrawItem *)(intptr_t)lp)->ctl_id == (uint32_t)TRACE_STATUS_ID) {
            statusbar_draw_part(h, (const QwDrawItem *)(intptr_t)lp);
            return 1;
        }
        // The owner-drawn items of a GUI menu on the form.
        if (lp && ((const QwDrawItem *)(intptr_t)lp)->ctl_type == ODT_MENU) return gui_draw_item((const QwDrawItem *)(intptr_t)lp);
        return traceform_def(h, msg, wp, lp);
    case WM_MEASUREITEM:
        if (lp && ((const QwMeasureItem *)(intptr_t)lp)->ctl_type == ODT_MENU) return gui_measure_item(h, (QwMeasureItem *)(intptr_t)lp);
        return traceform_def(h, msg, wp, lp);
    case WM_WINDOWPOSCHANGING:
        traceform_pos_changing(h, (QwWindowPos *)(intptr_t)lp);
        return traceform_def(h, msg, wp, lp);
    case WM_GETMINMAXINFO:  // a form may be sized down to nothing
        traceform_def(h, msg, wp, lp);
        if (lp) ((QwMinMaxInfo *)(intptr_t)lp)->min_track_size = {0, 0};
        return 0;
    case WM_NOTIFY: return traceform_notify(h, lp);
    case DOCK_MSG_INSTALL_MENU:
    case DOCK_MSG_KEEP_TAB: return 1;
    case WM_COMMAND: return traceform_command(h, wp, lp);
    case WM_HSCROLL:
    case WM_VSCROLL: {
        QwHwnd text = trace_form_text_window(h);
        if (!text) return 0;
        trace_scroll_forwarding++;
        int64_t r = qw_send(text, msg, wp, lp);
        trace_scroll_forwarding--;
        return r;
    }
    case WM_INITMENUPOPUP:
        ide_init_menu_popup((uint64_t)form_text(h), (QwMenu)wp, menu_find_item_lookup);
        return 0;
    case WM_MOUSEWHEEL:
        if ((app_edit_only || app_preview) && (wp & MK_CONTROL)) {
            session_font_zoom((int16_t)((wp >> 16) & 0xFFFF) > 0);
            return 0;
        }
        return traceform_def(h, msg, wp, lp);
    case TRACE_SCROLLBARS:
        if (QwHwnd text = trace_form_text_window(h)) qw_send(text, msg, 0, 0);
        return 0;
    case TRACE_MENU_CHANGED:
        if (form_is_child(h))
            if (QwHwnd p = qw_get_parent(h)) qw_send(p, msg, (uint64_t)h, lp);
        if (qw_get_dlg_item(h, TRACE_TOOLBAR_ID)) toolbar_fill(h, (uint64_t)form_text(h));
        if (QwHwnd ruler = qw_get_dlg_item(h, TRACE_RULER_ID)) qw_invalidate_rect(ruler, nullptr, false);
        return 0;
    case TRACE_TOOLBAR_REFRESH:
        if (QwHwnd bar = qw_get_dlg_item(h, TRACE_TOOLBAR_ID)) toolbar_sync_search_options((uint64_t)form_text(h), bar);
        return 0;
    case TRACE_BARS_RECT: return trace_bars_rect(h, (QwRect *)(intptr_t)lp);
    case SPLIT_NOTE_AREA:
        if (QwRect *r = (QwRect *)(intptr_t)lp) {
            QwRect band = *r;
            trace_bars_rect(h, &band);
            r->top = band.top, r->bottom = band.bottom;
        }
        return 0;
    case SPLIT_NOTE_MOVED: {
        const SplitMoveNote *n = (const SplitMoveNote *)(intptr_t)lp;
        if ((int32_t)wp == 8 && n && !(n->mode & 1)) trace_tree_size_store(n->position);
        return 0;
    }
    case DOCK_MSG_CREATE: return traceform_recreate(h, (const DockCreate *)(intptr_t)lp);
    case DOCK_MSG_MAY_DRAG: return ide_options.dockable_edit_windows ? 1 : -1;
    case DOCK_MSG_FLOATING_PLACE: return traceform_undocked_rect(h, lp);
    case WM_SYSCOMMAND:
        if (form_is_child(h) && trace_form_text_window(h)) {
            int64_t r = traceform_def(h, msg, wp, lp);
            if ((wp & 0xFFF0) == SC_SIZE) qw_invalidate_rect(h, nullptr, false);
            return r;
        }
        switch (wp & 0xFFF0) {
        case SC_MINIMIZE: return traceform_minimise(h);
        case SC_RESTORE: case SC_MAXIMIZE: return traceform_restore(h, wp & 0xFFF0);
        case SC_SIZE: qw_invalidate_rect(h, nullptr, false); return 0;
        default:
            if (traceform_row(h) >= 0) jwm_focus_changed((int32_t)form_text(h));
            return 0;
        }
    default: return traceform_def(h, msg, wp, lp);
    }
}
