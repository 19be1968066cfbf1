// The trace form's text window and the closing of edit and trace windows (see textproc.h).
#include "ide/popups/acowner.h"
#include "ide/traceform/textproc.h"

#include <algorithm>
#include <cstdlib>

#include "app.h"
#include "config.h"
#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/keyloop.h"
#include "editor/status.h"
#include "editor/trace.h"
#include "editor/tracecmd.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "gui/windows/popups.h"
#include "gui/windows/winprops.h"
#include "host/com/dragdrop.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/window/caret.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/droptarget.h"
#include "ide/edframe.h"
#include "ide/fonts.h"
#include "ide/idewindows.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "ide/keyfilter.h"
#include "ide/sessionwnd.h"
#include "ide/statusbar.h"
#include "ide/textpaint.h"
#include "ide/toolbar.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "session/exitdlg.h"
#include "session/mousesel.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "valuetip.h"

int32_t ide_wndproc_suspend;
void (*ide_close_exit)(int code) = exit;

namespace {

const char16_t IDE_TITLE[] = u"Quorva Marlix-64";

// The remembered click of the text column and the time of the last double click.
QwPoint text_last_press{-100, -100};
uint64_t text_last_double;

int textproc_row(QwHwnd h) { return jwm_table() ? jwm_index_of_hwnd((int32_t)h) : -1; }

bool near_press(QwPoint p) {
    int dx = p.x - text_last_press.x, dy = p.y - text_last_press.y;
    return dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4;
}

QwPoint point_of(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

int column_under(QwHwnd h, int x) {
    int left = 0;
    return jedit_column_at(h, x, &left);
}

void text_on_create(QwHwnd h, int row) {
    if (row > 0 && jwm_table() && row < jwm_state.count) {
        jwm_row_values(row)[WR_HWND] = (int32_t)h;
        editrec_set_int(ws_ptr(jwm_record_word(row)), ER_HWND, (int32_t)h);
    }
    if (QwHwnd form = trace_text_window_form(h))
        if (!(qw_get_window_long(form, GWL_STYLE) & WS_CHILD)) trace_last_active = form;
    sel_attach(h);
    if (QwHwnd child = (QwHwnd)wprop_get((uint64_t)h, WPROP_UI_FONT_CHILD))
        qw_send(child, WM_SETFONT, (uint64_t)ide_apl_font(), 0);
    text_drop_attach(h);
    trace_create_tooltip(h);
}

// WM_SIZE: the gutter's tools follow; a sized form's view takes the client size.
void text_on_size(QwHwnd h) {
    if (QwHwnd tip = (QwHwnd)wprop_get((uint64_t)h, WPROP_TOOLTIP)) jedit_column_tools(h, tip);
    if (!(qw_get_window_long(h, 0) & TRACE_VIEW_READY) || textproc_row(h) <= 0) return;
    int32_t before = jwm_focus_changed((int32_t)h);
    ide_view_size_from_client(h);
    qw_send(h, TRACE_SCROLLBARS, 0, 0);
    if (before && before != (int32_t)h && textproc_row((QwHwnd)(uint32_t)before) >= 0) jwm_focus_changed(before);
}

void text_on_setfocus(QwHwnd h) {
    QwHwnd form = trace_text_window_form(h);
    if (form && !(qw_get_window_long(form, GWL_STYLE) & WS_CHILD)) trace_last_active = form;
    if (form && edframe_client && qw_get_parent(form) == edframe_client &&
        (QwHwnd)qw_send(edframe_client, WM_MDIGETACTIVE, 0, 0) != form)
        qw_send(edframe_client, WM_MDIACTIVATE, (uint64_t)form, 0);
    if (textproc_row(h) >= 0) jwm_focus_changed((int32_t)h);
    if (!(jwm_screen_read_hook && jwm_screen_read_hook())) {
        caret_create((uint64_t)h);
        caret_update((uint64_t)h);
        caret_show_at((uint64_t)h, true);
    }
    kbd_read_modifiers();
}

// The container's scroll bars from the view's lines and columns.
bool scrollbars_busy;
void text_set_scrollbars(QwHwnd h) {
    if (scrollbars_busy) return;
    QwHwnd container = qw_get_parent(h);
    JwmScrollMetrics m;
    if (!container || textproc_row(h) <= 0 || !jwm_scroll_metrics((int32_t)h, &m)) return;
    scrollbars_busy = true;
    uint32_t mask = trace_scroll_forwarding ? SIF_POS | SIF_DISABLENOSCROLL : SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    QwScrollInfo v{mask, 1, m.total, (uint32_t)m.rows, m.above + 1, 0};
    QwScrollInfo hz{mask, 1, m.range, (uint32_t)m.text_width, m.left, 0};
    qw_set_scroll_info(container, SB_VERT, &v, true);
    qw_set_scroll_info(container, SB_HORZ, &hz, true);
    scrollbars_busy = false;
}

// The scroll bars' steps of the window being scrolled: its top line (vertical) or left column.
QwHwnd step_window;
bool step_vertical;
int text_step(int kind, int32_t arg) {
    int row = textproc_row(step_window);
    if (row <= 0) return 0;
    return jwm_with_ref(row, [&](EditWindowRef *r) {
        Word *rec = editref_record(r);
        int top = editrec_int(rec, ER_TOP_LINE), left = editrec_int(rec, ER_LEFT_COL);
        int now = step_vertical ? top : left;
        int page = step_vertical ? editrec_int(rec, ER_VIS_ROWS) : editrec_int(rec, ER_VIS_COLS);
        int last = step_vertical ? editrec_int(rec, ER_LINE_COUNT) - 1 : editrec_int(rec, ER_WIDEST);
        if (last < 0) last = 0;
        int to = kind == 0 ? now + arg : kind == 1 ? now + arg * (page > 1 ? page - 1 : 1) : kind == 2 ? (arg ? last : 0) : arg - 1;
        to = to < 0 ? 0 : to > last ? last : to;
        if (to == now) return 0;
        if (step_vertical) jedit_set_origin(r, to, left);
        else jedit_set_origin(r, top, to);
        return to - now;
    });
}

}  // namespace

int32_t trace_scroll_forwarding;

int64_t trace_window_close(QwHwnd h) {
    int row = textproc_row(h);
    int kind = row >= 0 ? jwm_window_kind(row) : -1;
    QwHwnd form = trace_text_window_form(h);
    if (kind == WINDOW_KIND_TRACER) {
        if (form && qw_is_iconic(form)) {
            int outer = jwm_outer_traced_row();
            QwHwnd other = outer > 0 ? (QwHwnd)(uint32_t)jwm_row_values(outer)[WR_HWND] : 0;
            if (other && other != h) {
                qw_send(other, WM_CLOSE, 0, 0);
                return 0;
            }
        }
        if (trace_form_busy()) {
            gui_message_box((uint64_t)(form ? form : h), TRACE_CLOSE_BUSY_TEXT, IDE_TITLE, MB_OK, IDOK);
            return 0;
        }
    }
    if (kind == WINDOW_KIND_EDITOR && jwm_state.modal_edits == 0) {
        jwm_run_command(row, -84);
        return 0;
    }
    kbd_queue_push(-84);
    return 0;
}

namespace {

void text_on_font_changed(QwHwnd h, uint64_t apl, int64_t ui) {
    if (QwHwnd child = (QwHwnd)wprop_get((uint64_t)h, WPROP_UI_FONT_CHILD)) qw_send(child, WM_SETFONT, (uint64_t)ui, 0);
    if (QwHwnd form = trace_text_window_form(h))
        if (QwHwnd bar = qw_get_dlg_item(form, IDE_TOOLBAR_ID))
            for (int32_t id : {IDE_THREAD_COMBO_ID, IDE_SEARCH_COMBO_ID})
                if (QwHwnd combo = qw_get_dlg_item(bar, id)) qw_send(combo, WM_SETFONT, apl, 0);
    if (QwHwnd tip = (QwHwnd)wprop_get((uint64_t)h, WPROP_TOOLTIP)) qw_send(tip, WM_SETFONT, apl, 0);
}

}  // namespace

void trace_text_click(QwHwnd h, QwPoint p) {
    uint64_t now = qw_now_ms();
    bool third = near_press(p) && text_last_double && now - text_last_double <= qw_get_double_click_time();
    text_last_press = p;
    if (third) {
        text_last_double = 0;
        sel_select_line(h, ((int64_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
        return;
    }
    sel_mouse_down(h, WM_LBUTTONDOWN, p, 0);
}

void trace_text_right_click(QwHwnd h, QwPoint p) {
    TextSelection *s = sel_get(h);
    if (!s || sel_empty(s)) {
        sel_mouse_down(h, WM_RBUTTONDOWN, p, 0);
        TextSelection *after = sel_get(h);
        if (after && !sel_empty(after)) return;
    }
    session_context_menu(sm_main_window, h);
}

void trace_text_double_click(QwHwnd h, QwPoint p, uint64_t time) {
    jedit_column_click(h, p.x, p.y, -1);
    int row = textproc_row(h);
    if (row > 0) jwm_click_hwnd((int32_t)h, p.y / text_cell_metrics.line_height, p.x / text_cell_metrics.cell_width);
    if (near_press(p)) text_last_double = time;
    if (row > 0 && ide_options.double_click_edit) {
        kbd_queue_push(TK_ED);
        return;
    }
    if (row > 0)
        jwm_with_ref(row, [&](EditWindowRef *r) {
            WindowKindOps[jwm_window_kind(row)].select_word(r);
            return 0;
        });
}

QwHwnd trace_create_tooltip(QwHwnd h) {
    QwHwnd tip = qw_create_window(WS_EX_TOPMOST, u"tooltips_class32", u"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0,
                                  0, 0, h, 0, 0);
    if (!tip) return 0;
    qw_set_window_pos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    qw_send(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32767);
    qw_send(tip, WM_SETFONT, (uint64_t)ide_font(), 0);
    if (QwHwnd old = (QwHwnd)wprop_get((uint64_t)h, WPROP_TOOLTIP))
        if (qw_is_window(old)) qw_destroy_window(old);
    wprop_set((uint64_t)h, WPROP_TOOLTIP, (uint64_t)tip);
    jedit_column_tools(h, tip);
    return tip;
}

int64_t trace_text_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (int64_t answer = 0; autocomplete_owner_request(h, msg, wp, lp, &answer)) return answer;
    if (ide_wndproc_suspend) return qw_def_window_proc(h, msg, wp, lp);
    if (session_key_filter(h, msg, &wp, &lp)) return 0;
    switch (msg) {
    case WM_CREATE: text_on_create(h, (int)lp); return 0;
    case WM_DESTROY: qw_revoke_drag_drop(h); return 0;
    case WM_SIZE: text_on_size(h); return 0;
    case WM_SETFOCUS: text_on_setfocus(h); return 0;
    case WM_KEYDOWN: key_down_to_queue((int32_t)wp); return 0;
    case WM_KILLFOCUS:
        caret_hide();
        jwm_save_current();
        return 0;
    case WM_PAINT: {
        qw_send(h, TRACE_SCROLLBARS, 0, 0);
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        if (textproc_row(h) > 0) {
            // From one cell further left: a character may reach into its right neighbour.
            ps.paint.left = std::max(0, ps.paint.left - text_cell_metrics.cell_width);
            QwGdiObj old = qw_select_object(dc, ide_apl_font());
            text_paint_rows(&ps, h, text_row_image_editor);
            qw_select_object(dc, old);
        }
        if (textproc_row(h) >= 0) jedit_paint_gutter(h, dc);
        qw_end_paint(h, &ps);
        return 0;
    }
    case WM_CLOSE: return trace_window_close(h);
    case WM_SETCURSOR: {
        QwPoint p;
        qw_get_cursor_pos(&p);
        qw_screen_to_client(h, &p);
        if (textproc_row(h) >= 0 && jedit_column_set_cursor(h, p.x, p.y)) return 1;
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: {
        QwHwnd form = trace_text_window_form(h);
        if (form && !(qw_get_window_long(form, GWL_STYLE) & WS_CHILD)) trace_last_active = form;
        focus_if_same_thread((uint64_t)h);
        return 1;
    }
    case WM_GETFONT: return (int64_t)ide_apl_font();
    case WM_NCDESTROY:
        if (QwHwnd form = trace_text_window_form(h))
            if (trace_last_active == form) trace_last_active = 0;
        if (trace_last_active == h) trace_last_active = 0;
        for (int32_t key : {WPROP_FOCUS_BACK, WPROP_TEXT_RECORD_1, WPROP_TEXT_RECORD_2}) wprop_remove((uint64_t)h, key);
        sel_detach(h);
        return 0;
    case WM_GETDLGCODE: return 4;
    case WM_HSCROLL:
    case WM_VSCROLL:
        step_window = h, step_vertical = msg == WM_VSCROLL;
        text_on_scroll(h, wp, text_step, step_vertical);
        qw_send(h, TRACE_SCROLLBARS, 0, 0);
        return 0;
    case WM_MOUSEMOVE: {
        QwPoint p = point_of(lp);
        if (textproc_row(h) < 0) return 0;
        jedit_column_hover(h, p.x, p.y);
        int row = textproc_row(h);
        if (row > 0 && jwm_window_kind(row) != WINDOW_KIND_EDITOR) value_tip_arm(h);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        QwPoint p = point_of(lp);
        if (textproc_row(h) < 0) return 0;
        // The keys follow the click also inside the active frame, where no mouse activation
        // comes (the window docked beside the session).
        if (qw_get_focus() != h) focus_if_same_thread((uint64_t)h);
        if (column_under(h, p.x) == COL_TEXT) trace_text_click(h, p);
        else jedit_column_click(h, p.x, p.y, -1);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        trace_text_double_click(h, point_of(lp), qw_now_ms());
        return 0;
    }
    case WM_RBUTTONDOWN: {
        QwPoint p = point_of(lp);
        if (textproc_row(h) < 0) return 0;
        if (column_under(h, p.x) == COL_TEXT) trace_text_right_click(h, p);
        else jedit_column_context_menu(h, p.x, p.y);
        return 0;
    }
    case 2177:
        jedit_column_hover(h, -1, -1);
        if (QwHwnd c = qw_get_parent(h)) return qw_send(c, 2176, wp, lp);
        return 0;
    case 2176:
        if (QwHwnd c = qw_get_parent(h)) return qw_send(c, msg, wp, lp);
        return 0;
    case TRACE_SCROLLBARS: text_set_scrollbars(h); return 0;
    case IDE_FONT_CHANGED: text_on_font_changed(h, wp, lp); return 0;
    case STATUSBAR_MSG_REFRESH:
        if (QwHwnd form = trace_text_window_form(h)) statusbar_invalidate_parts(qw_get_dlg_item(form, TRACE_STATUS_ID), (int64_t)wp);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// ---- Closing ----

QwHwnd ide_focus_if_usable(QwHwnd window) {
    if (!window || !qw_is_window(window) || !qw_is_window_visible(window) || !qw_is_window_enabled(window)) return 0;
    return (QwHwnd)focus_if_same_thread((uint64_t)window) ? window : 0;
}

QwHwnd ide_focus_after_close(QwHwnd text, QwHwnd form) {
    QwHwnd focus = qw_get_focus();
    if (!focus || !form || (focus != form && !qw_is_child(form, focus))) return 0;
    QwHwnd candidate = 0;
    QwHwnd back = text ? (QwHwnd)wprop_get((uint64_t)text, WPROP_FOCUS_BACK) : 0;
    if (back && back != form && !qw_is_child(form, back)) candidate = ide_focus_if_usable(back);
    if (!candidate) {
        QwHwnd owner = qw_get_owner(form);
        if (owner) candidate = ide_focus_if_usable(owner);
    }
    if (!candidate) return 0;
    if (jwm_table() && jwm_index_of_hwnd((int32_t)candidate) >= 0) {
        QwHwnd top = trace_text_window_form(candidate);
        if (!top) top = qw_get_ancestor_root(candidate);
        if (top && (qw_get_window_long(top, GWL_STYLE) & WS_CHILD)) top = trace_last_active;
        else trace_last_active = top;
        if (top) qw_set_window_pos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (config_value_int(u"QuorvaWarpMouse", 0) != 0) {
        qw_show_window(candidate, SW_SHOWNORMAL);
        ide_warp_mouse(candidate);
    }
    return candidate;
}

void ide_warp_mouse(QwHwnd window) {
    QwPoint p;
    QwRect r;
    if (!qw_get_cursor_pos(&p) || !qw_get_window_rect(window, &r)) return;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return;
    QwRect c;
    qw_get_client_rect(window, &c);
    QwPoint centre{(c.right - c.left) / 2, (c.bottom - c.top) / 2};
    qw_client_to_screen(window, &centre);
    qw_set_cursor_pos(centre.x, centre.y);
}

void ide_close_form(int mode, QwHwnd text) {
    QwHwnd form = trace_text_window_form(text);
    if (!form) form = text;
    if (!form || !qw_is_window(form)) return;
    QwHwnd tracer = ide_options.classic_mode ? 0 : debugger_tracer();
    QwHwnd next = ide_focus_after_close(text, form);
    QwHwnd parent = (qw_get_window_long(form, GWL_STYLE) & WS_CHILD) ? qw_get_parent(form) : 0;
    if (parent && parent == edframe_client) {
        qw_set_focus(edframe_client);
        qw_send(edframe_client, WM_MDIDESTROY, (uint64_t)form, 0);
        if (next) focus_if_same_thread((uint64_t)next);
        edframe_close_if_empty();
    } else if (parent && tracer && parent == tracer) {
        qw_destroy_window(form);
        int inner = jwm_traced_window();
        if (QwHwnd w = inner > 0 ? (QwHwnd)(uint32_t)jwm_row_values(inner)[WR_HWND] : 0) tracer_raise_window(w);
        debugger_close_if_empty();
    } else {
        qw_destroy_window(form);
    }
    if (mode == 1 && debugger_window) qw_post(debugger_window, DEBUGGER_REFRESH, 0, DEBUGGER_REFRESH_SISTACK);
    if (app_edit_only) ide_close_exit(0);
}

void ide_close_form_hook(int kind, int32_t hwnd) {
    QwHwnd h = (QwHwnd)(uint32_t)hwnd;
    if (!qw_is_window(h)) return;
    ide_close_form(kind == WINDOW_KIND_TRACER ? 1 : 0, h);
}

// ---- Questions ----

bool ide_confirm(QwHwnd owner, const char16_t *question) {
    greet_show(0, nullptr);
    return gui_message_box((uint64_t)owner, question, IDE_TITLE, MB_ICONQUESTION | MB_YESNO | MB_TASKMODAL, IDYES) == IDYES;
}

bool ide_confirm_default_no(QwHwnd owner, const char16_t *question) {
    greet_show(0, nullptr);
    return gui_message_box((uint64_t)owner, question, IDE_TITLE,
                           MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_TASKMODAL, IDNO) == IDYES;
}

int32_t ide_confirm_exit_hosted() {
    greet_show(0, nullptr);
    const char16_t question[] = u"Quorva APL is loaded inside another application. Closing Quorva APL may cause the host "
                                u"application to terminate abnormally.\nAre you sure you want to exit Quorva APL?";
    if (!ide_confirm(sm_main_window, question)) return 0;
    return exit_dialog_show((uint64_t)sm_main_window);
}
