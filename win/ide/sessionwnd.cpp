// The session text window's small services (see sessionwnd.h).
#include "ide/sessionwnd.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app.h"
#include "config.h"
#include "editor/cursor.h"
#include "editor/gutter.h"
#include "editor/links.h"
#include "editor/tracecmd.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "gui/dialogs/gestures.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/com/dragdrop.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/caret.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "controls/pictures/resources.h"
#include "editor/status.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/debugger.h"
#include "ide/droptarget.h"
#include "ide/fonts.h"
#include "ide/idewindows.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "ide/keyfilter.h"
#include "ide/popups/acowner.h"
#include "ide/textpaint.h"
#include "ide/themedfields.h"
#include "ide/traceform.h"
#include "ide/traceform/textproc.h"
#include "interrupt.h"
#include "partners/clippartner.h"
#include "remote/link.h"
#include "session.h"
#include "session/keycmds.h"
#include "session/keydispatch.h"
#include "session/layouts.h"
#include "session/logring.h"
#include "session/mousesel.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "valuetip.h"

int32_t busy_cursor_depth = 0;
SessionPress session_last_press = {0, 0, 0};

void busy_cursor(int request) {
    if (request < 0) busy_cursor_depth = 0;
    else if (request > 0) busy_cursor_depth++;
    else if (busy_cursor_depth > 0) busy_cursor_depth--;
    qw_set_cursor(qw_load_cursor(busy_cursor_depth > 0 ? IDC_WAIT : IDC_ARROW));
}

bool session_is_double_click(int64_t packed, uint64_t now) {
    int32_t x = (int16_t)(packed & 0xFFFF), y = (int16_t)((packed >> 16) & 0xFFFF);
    return std::abs(x - session_last_press.x) <= 4 && std::abs(y - session_last_press.y) <= 4 &&
           now - session_last_press.double_click_time < qw_get_double_click_time();
}

int window_is_docked_or_zoomed(QwHwnd text_window) {
    QwHwnd form = text_window;
    while (form && !trace_is_form(form)) form = qw_get_parent(form);
    if (!form) form = text_window;
    if (!form) return 0;
    bool child = (qw_get_window_long(form, GWL_STYLE) & WS_CHILD) && qw_get_parent(form);
    return qw_is_zoomed(form) || child ? 1 : 0;
}

namespace {

// The text area: the client right of the left gutter.
QwRect text_area(QwHwnd window) {
    QwRect c{0, 0, 0, 0};
    qw_get_client_rect(window, &c);
    if (jwm_table() && jwm_index_of_hwnd((int32_t)window) > 0)
        c.left += jwm_gutter_of_hwnd(window) * text_cell_metrics.cell_width;
    return c;
}

void text_invalidate(QwHwnd window) {
    QwRect r = text_area(window);
    qw_invalidate_rect(window, &r, false);
}

}  // namespace

void text_scroll_columns(QwHwnd window, int32_t columns, bool repaint_only) {
    QwRect area = text_area(window);
    int32_t cell = text_cell_metrics.cell_width;
    if (repaint_only) qw_invalidate_rect(window, &area, false);
    else qw_scroll_window(window, -columns * cell, 0, &area);
    // The strip a column scroll uncovers.
    QwRect strip = area;
    if (columns < 0) strip.right = std::min(area.right, area.left + cell);
    else strip.left = std::max(area.left, area.right - (columns + 1) * cell);
    qw_invalidate_rect(window, &strip, false);
}

void text_on_scroll(QwHwnd window, uint64_t code, TextStepFn step, bool vertical) {
    uint32_t sb = (uint32_t)(code & 0xFFFF);
    int r;
    switch (sb) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        r = step(0, sb == SB_LINEUP ? -1 : 1);
        if (r == 1 || r == -1) {
            if (vertical) text_invalidate(window);
            else text_scroll_columns(window, r, false);
        } else if (r) {
            text_invalidate(window);
        }
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        if (step(1, sb == SB_PAGEUP ? -1 : 1)) text_invalidate(window);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        if (step(2, sb == SB_TOP ? 0 : 1)) text_invalidate(window);
        break;
    case SB_ENDSCROLL: qw_post(window, MSG_SESSION_SCROLL_BARS, 0, 0); break;
    default: {
        // The bar's tracking position; without the bar, the code's high word.
        QwScrollInfo si{};
        si.mask = SIF_TRACKPOS;
        bool bar = qw_get_window_long(window, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL);
        int32_t position = bar && qw_get_scroll_info(window, vertical ? SB_VERT : SB_HORZ, &si)
                               ? si.track_pos
                               : (int32_t)(int16_t)((code >> 16) & 0xFFFF);
        if (step(3, position)) text_invalidate(window);
        break;
    }
    }
    // The current row, and the caret where the focus is.
    QwRect row = text_area(window);
    row.top = caret_cell.row * text_cell_metrics.line_height;
    row.bottom = row.top + text_cell_metrics.line_height;
    qw_invalidate_rect(window, &row, false);
    if (qw_get_focus() == window) caret_update((uint64_t)window);
}

// ---- The Pause key ----

int32_t session_paused;

namespace {

bool pause_shown;

void pause_fields(bool shown) {
    pause_shown = shown;
    gui_publish_status_text(SF_PAUSE, shown ? U"PAUSE" : U"", shown ? 5 : 0);
}

void pause_blink_tick(QwHwnd, uint32_t, uint64_t, uint64_t) {
    if (ide_wndproc_suspend) return;
    pause_fields(!pause_shown);
}

// Whether the session waits for a line: of immediate execution or ⎕ input, or of ⍞.
bool session_takes_line() { return session_reading || session_quote_quad_read; }

void session_caret_back(QwHwnd h) {
    if (!h || !session_takes_line()) return;
    caret_create((uint64_t)h);
    caret_update((uint64_t)h);
    caret_show_at((uint64_t)h, true);
}

}  // namespace

void session_pause() {
    if (session_paused) {  // the second press: the loop below ends
        session_paused = 0;
        return;
    }
    QwHwnd h = session_text_window();
    session_paused = 1;
    caret_hide();
    gui_publish_status_colour(SF_PAUSE, 0x0000FF);
    pause_fields(true);
    qw_set_timer(h, PAUSE_TIMER, 400, pause_blink_tick);
    while (session_paused) {
        QwMsg m{};
        int got = qw_get(&m, 0, 0, 0);
        if (got == 0) qw_post_quit((int32_t)m.wparam);
        if (got <= 0) break;
        qw_dispatch(&m);
    }
    session_paused = 0;
    qw_kill_timer(h, PAUSE_TIMER);
    session_caret_back(h);
    pause_fields(false);
}

// ---- The current object ----

int32_t current_object_tracking = -1, current_object_delay = -1;
uint32_t current_object_lookups;

namespace {

QwHwnd current_object_window;
uint64_t current_object_id;

void current_object_stop() {
    if (current_object_id) qw_kill_timer(current_object_window, current_object_id);
    current_object_id = 0;
}

void current_object_tick(QwHwnd, uint32_t, uint64_t, uint64_t) {
    if (ide_wndproc_suspend) return;
    current_object_stop();
    current_object_lookups++;
    autocomplete_refresh(qw_get_focus());
    jwm_name_at_cursor();
}

}  // namespace

void current_object_schedule(int on) {
    if (current_object_tracking < 0) current_object_tracking = config_value_int(u"NoCurrentObject", 0) || app_runtime ? 0 : 1;
    current_object_stop();
    if (!current_object_tracking || !on) return;
    if (current_object_delay < 0) {
        int32_t d = config_value_int(u"KeyboardInputDelay", 400);
        current_object_delay = d < 10 ? 10 : d;
    }
    // The session window's timer 1003, or a thread timer while there is none.
    current_object_window = session_text_window();
    current_object_id = qw_set_timer(current_object_window, current_object_window ? CURRENT_OBJECT_TIMER : 0,
                                     (uint32_t)current_object_delay, current_object_tick);
}

// ---- Links under the pointer ----

LinkTrack url_track;
int32_t url_highlight_setting = -1;

namespace {

void url_underline_draw(const LinkTrack &t) {
    if (url_highlight_setting != 1) return;
    QwHdc dc = qw_get_dc(t.window);
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, QW_RGB(0, 0, 0));
    QwGdiObj old = qw_select_object(dc, pen);
    int32_t mode = qw_set_rop2(dc, R2_NOT);
    qw_move_to_ex(dc, t.rect.left, t.rect.bottom - 1, nullptr);
    qw_line_to(dc, t.rect.right, t.rect.bottom - 1);
    qw_set_rop2(dc, mode);
    qw_select_object(dc, old);
    qw_delete_object(pen);
    qw_release_dc(t.window, dc);
}

void url_erase() {
    if (url_track.text.empty()) return;
    if (qw_is_window(url_track.window)) qw_invalidate_rect(url_track.window, &url_track.rect, false);
    url_track.text.clear();
    url_track.window = 0;
}

}  // namespace

void url_highlight_track(QwHwnd window, int64_t packed) {
    if (url_highlight_setting < 0) url_highlight_setting = config_value_int(u"URLHighlight", 1);
    if (!url_highlight_setting) return;
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
    if (row < 0 || sel_get(window)) return;
    int32_t x = (int16_t)(packed & 0xFFFF), y = (int16_t)((packed >> 16) & 0xFFFF);
    int start = 0, end = 0;
    int n = link_at_point(row, x, y, &start, &end);
    if (n <= 0 || n > LINK_MAX) {
        url_erase();
        return;
    }
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    QwRect r{start * cw, y / rh * rh, end * cw, (y / rh + 1) * rh};
    if (url_track.window == window && !url_track.text.empty() && qw_equal_rect(&r, &url_track.rect)) return;
    url_erase();
    url_track.window = window;
    url_track.rect = r;
    url_track.text.assign(link_buffer, (size_t)n);
    url_underline_draw(url_track);
}

bool url_click_open(QwHwnd window, uint64_t keys, int64_t packed) {
    if (url_track.text.empty() || url_track.window != window || !(keys & MK_CONTROL)) return false;
    QwPoint p{(int16_t)(packed & 0xFFFF), (int16_t)((packed >> 16) & 0xFFFF)};
    const QwRect &r = url_track.rect;
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
    std::u32string text = url_track.text;
    url_erase();
    link_open(text.data(), text.size(), nullptr);
    return true;
}

// ---- The context menu, status texts, the caret ----

int session_context_menu(QwHwnd main_window, QwHwnd text) {
    if (app_preview) {
        QwPoint p{};
        qw_get_cursor_pos(&p);
        return popup_menu_show(main_window, u"PreviewPopup", p.x, p.y) >= 0 ? 1 : 0;
    }
    QwMenu menu = 0;
    for (Word i = 2; i <= gui_object_vector_length() && !menu; i++) {
        uint8_t *r = gui_object_find(i);
        if (!r || r[GREC_CLASS] != GC_SESSION) continue;
        uint8_t *m = gui_object_find(gui_index_of_value(gui_held_value(i, GS_POPUP)));
        if (m && m[GREC_CLASS] == GC_MENU) menu = (QwMenu)gui_rec_u64(m, GREC_OS_HANDLE);
    }
    if (!menu || !main_window) return 0;
    qw_kill_timer(text, VALUE_TIP_TIMER);
    const QwCaret *c = qw_caret();
    QwPoint at{c->window == text ? c->x : 0, (c->window == text ? c->y : 0) + text_cell_metrics.line_height / 2};
    qw_client_to_screen(text, &at);
    int64_t command = qw_track_popup_menu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, main_window);
    if (command) qw_send(main_window, WM_COMMAND, (uint64_t)command, 0);
    return 1;
}

void ime_place_composition(QwHwnd) {}

char32_t status_hint_first;

void status_hint_set(const char16_t *text) {
    std::u32string t;
    for (const char16_t *p = text; p && *p; p++) t += (char32_t)*p;
    status_hint_first = t.empty() ? 0 : t[0];
    gui_set_current_text(t.c_str(), t.size(), 0);
}

void status_show_progress(const char32_t *name, bool copying) {
    std::u32string t;
    if (name && *name) {
        t = copying ? U"Copying " : U"Loading ";
        for (const char32_t *p = name; *p && t.size() < 255; p++) t += *p;
    }
    gui_set_current_text(t.c_str(), t.size(), 1);
}

void session_restore_caret() {
    QwHwnd h = session_text_window();
    if (!h || !jwm_table() || jwm_state.current != 0) return;
    jwm_focus_changed((int32_t)h);
    caret_update((uint64_t)h);
    caret_show_at((uint64_t)h, true);
}

int sel_collapse(QwHwnd window) {
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
    auto *s = (TextSelection *)wprop_get((uint64_t)window, WPROP_TEXT_SELECTION);
    if (!s || s->start_col != s->end_col || s->start_line != s->end_line) return row;
    int col = caret_cell.column, line = caret_cell.row;
    if (row >= 0) jwm_window_to_buffer((int32_t)window, caret_cell.column, caret_cell.row, &col, &line);
    s->anchor_col = s->start_col = s->end_col = s->last_col = col;
    s->anchor_line = s->start_line = s->end_line = s->last_line = line;
    s->block = 0;
    s->dragging = 0;
    return row;
}

// ---- The window ----

namespace {

bool scroll_bars_busy;
int32_t session_scrolling;

int session_vstep(int kind, int32_t arg) { return session_vscroll((uint64_t)session_text_window(), kind, arg); }
int session_hstep(int kind, int32_t arg) { return session_hscroll((uint64_t)session_text_window(), kind, arg); }

void session_on_create(QwHwnd h) {
    session_text_hwnd = h;
    interrupt_session_window = h;
    if (jwm_table() && jwm_state.count > 0) jwm_row_values(0)[WR_HWND] = (int32_t)h;
    if (Word *rec = session_record()) srec_set(rec, SR_WINDOW, (int32_t)h);
    sel_attach(h);
    text_drop_attach(h);
    theme_subclass_border(h);
}

void session_on_ncdestroy(QwHwnd h) {
    if (trace_last_active == h) trace_last_active = 0;
    sel_detach(h);
    qw_revoke_drag_drop(h);
    for (int32_t key : {WPROP_REPLACE_PREVIOUS, WPROP_UI_FONT_CHILD}) wprop_remove((uint64_t)h, key);
    if (session_text_hwnd == h) session_text_hwnd = 0;
    if (interrupt_session_window.load() == h) interrupt_session_window = 0;
    if (url_track.window == h) url_track = LinkTrack{};
}

void session_on_paint(QwHwnd h) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (session_record() && session_record()[SR_NEWEST]) {
        qw_send(h, MSG_SESSION_SCROLL_BARS, 0, 0);
        QwGdiObj old = qw_select_object(dc, ide_apl_font());
        text_paint_rows(&ps, h, text_row_image_session);
        qw_select_object(dc, old);
        // The strip right of the last whole column and below the last whole row.
        QwRect c{0, 0, 0, 0};
        qw_get_client_rect(h, &c);
        int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
        if (cw > 0 && rh > 0) {
            const uint8_t *bg = colours_session.background[COLOUR_PLAIN];
            QwGdiObj brush = qw_create_solid_brush(QW_RGB(bg[0], bg[1], bg[2]));
            QwRect right{c.right / cw * cw, 0, c.right, c.bottom}, below{0, c.bottom / rh * rh, c.right, c.bottom};
            for (QwRect *r : {&right, &below})
                if (r->right > r->left && r->bottom > r->top && ps.paint.right > r->left && ps.paint.bottom > r->top)
                    qw_fill_rect(dc, r, brush);
            qw_delete_object(brush);
        }
    }
    qw_end_paint(h, &ps);
}

void session_on_lbuttondown(QwHwnd h, uint64_t wp, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    if (url_click_open(h, wp, lp)) return;
    bool twice = session_is_double_click(lp, qw_now_ms());
    session_last_press.x = p.x, session_last_press.y = p.y;
    if (!session_takes_line()) return;
    // The keys follow the click: also from an edit or trace window docked in the same frame
    // (a window of another top-level frame gives the focus back by the frame's activation).
    QwHwnd focus = qw_get_focus();
    if (!focus || focus == sm_main_window || qw_is_child(focus, h) || wnd_top_level(focus) == wnd_top_level(h))
        focus_if_same_thread((uint64_t)h);
    if (twice) {
        sel_clear(h, true, false);
        sel_select_line(h, lp);
    } else {
        sel_mouse_down(h, WM_LBUTTONDOWN, p, 0);
    }
}

void session_on_dblclk(QwHwnd h, int64_t lp) {
    if (!session_reading) return;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    jwm_refocus();
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    if (cw > 0 && rh > 0 && jwm_table()) jwm_click_hwnd((int32_t)h, p.y / rh, p.x / cw);
    if (std::abs(p.x - session_last_press.x) > 4 || std::abs(p.y - session_last_press.y) > 4) return;
    session_last_press.double_click_time = qw_now_ms();
    if (ide_options.double_click_edit) kbd_queue_push(TK_ED);
    else if (jwm_table())
        jwm_with_ref(0, [](EditWindowRef *r) {
            WindowKindOps[WINDOW_KIND_SESSION].select_word(r);
            return 0;
        });
}

void session_on_wheel(QwHwnd h, uint64_t wp) {
    int32_t notches = (int16_t)((wp >> 16) & 0xFFFF) / 120;
    bool moved = false;
    for (int32_t i = 0; i < 3 * std::abs(notches); i++) moved |= session_vstep(0, notches < 0 ? 1 : -1) != 0;
    if (moved) qw_invalidate_rect(h, nullptr, false);
    session_scroll_bars(h);
}

}  // namespace

void session_scroll_bars(QwHwnd h) {
    Word *rec = session_record();
    if (scroll_bars_busy || !rec) return;
    scroll_bars_busy = true;
    int32_t rh = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 1;
    int32_t hidden = qw_get_window_long(h, GWL_STYLE) & WS_HSCROLL ? (qw_get_system_metrics(SM_CYHSCROLL) + rh - 1) / rh : 0;
    int64_t widest = session_widest_line(rec, hidden);
    if (session_cols >= widest) srec_set(rec, SR_LEFT_COL, 0);
    int32_t count = srec_int(rec, SR_LINE_COUNT), top = srec_int(rec, SR_SCROLL), rows = session_rows;
    int32_t position = count - top - rows + 1;
    if (position != 0) {
        uint32_t mask = session_scrolling ? SIF_POS : SIF_RANGE | SIF_PAGE | SIF_POS;
        int32_t most = std::max(top < 0 ? count - top : count, rows);
        QwScrollInfo v{mask, 1, most, (uint32_t)rows, position, 0};
        QwScrollInfo hz{mask, 0, (int32_t)std::max<int64_t>(session_cols, widest) - 1, (uint32_t)session_cols,
                        srec_int(rec, SR_LEFT_COL), 0};
        // Only a change is set (setting a bar repaints the window, which asks for the bars again).
        for (auto [bar, want] : {std::pair<int32_t, QwScrollInfo *>{SB_VERT, &v}, {SB_HORZ, &hz}}) {
            QwScrollInfo now{SIF_ALL, 0, 0, 0, 0, 0};
            bool same = qw_get_scroll_info(h, bar, &now) && now.pos == want->pos &&
                        (mask == SIF_POS || (now.min == want->min && now.max == want->max && now.page == want->page));
            if (!same) qw_set_scroll_info(h, bar, want, true);
        }
    }
    scroll_bars_busy = false;
}

int64_t session_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (int64_t answer = 0; autocomplete_owner_request(h, msg, wp, lp, &answer)) return answer;
    if (ide_wndproc_suspend) return qw_def_window_proc(h, msg, wp, lp);
    if (session_key_filter(h, msg, &wp, &lp)) return 0;
    switch (msg) {
    case WM_CREATE: session_on_create(h); return 0;
    case WM_SIZE:
        session_resize_to_client();
        qw_invalidate_rect(h, nullptr, false);
        return 0;
    case WM_SETFOCUS:
        trace_last_active = sm_main_window;
        if (jwm_table() && jwm_index_of_hwnd((int32_t)h) >= 0) jwm_focus_changed((int32_t)h);
        if (session_takes_line() && !session_paused) session_caret_back(h);
        else caret_hide();
        kbd_read_modifiers();
        return 0;
    case WM_KILLFOCUS:
        caret_hide();
        jwm_save_current();
        return 0;
    case WM_KEYDOWN:
        if (wp != VK_PAUSE) key_down_to_queue((int32_t)wp);  // Pause is the session's own
        return 0;
    case WM_PAINT: session_on_paint(h); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEACTIVATE:
        trace_last_active = sm_main_window;
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_NCDESTROY: session_on_ncdestroy(h); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (!(qw_get_window_long(h, GWL_STYLE) & (msg == WM_VSCROLL ? WS_VSCROLL : WS_HSCROLL))) return 0;
        session_scrolling++;
        text_on_scroll(h, wp, msg == WM_VSCROLL ? session_vstep : session_hstep, msg == WM_VSCROLL);
        session_scrolling--;
        return 0;
    case WM_GESTURE:
    case WM_GESTURENOTIFY: {
        int64_t result = 0;
        if (gui_gesture_event(0, (uint64_t)h, msg, wp, lp, &result)) return result;
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_MOUSEMOVE:
        value_tip_arm(h);
        url_highlight_track(h, lp);
        return 0;
    case WM_LBUTTONDOWN: session_on_lbuttondown(h, wp, lp); return 0;
    case WM_LBUTTONUP:
    case WM_KEYUP:
        current_object_schedule(1);
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_LBUTTONDBLCLK: session_on_dblclk(h, lp); return 0;
    case WM_RBUTTONDOWN: {
        auto *s = (TextSelection *)wprop_get((uint64_t)h, WPROP_TEXT_SELECTION);
        if (!(s && s->dragging)) {
            sel_mouse_down(h, WM_RBUTTONDOWN, QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, 0);
            if (sel_get(h)) return 0;  // a selection made or kept: no menu
        }
        session_context_menu(sm_main_window, h);
        return 0;
    }
    case WM_MOUSEWHEEL: session_on_wheel(h, wp); return 0;
    case MSG_SESSION_SCROLL_BARS: session_scroll_bars(h); return 0;
    case IDE_FONT_CHANGED:
        if (QwHwnd child = (QwHwnd)wprop_get((uint64_t)h, WPROP_UI_FONT_CHILD)) qw_send(child, WM_SETFONT, wp, 1);
        return 0;
    case EDIT_STATUS_MESSAGE:
        if (jwm_table() && qw_get_focus() == h) jwm_focus_changed((int32_t)h);
        jwm_status_update(0);
        return 0;
    case SESSION_REFRESH_LISTS:
        if (wp == 0 && debugger_window) qw_post(debugger_window, DEBUGGER_REFRESH, 0, DEBUGGER_REFRESH_THREADS);
        return 0;
    case SESSION_KEYBOARD_STATE:
        kbd_layout_refresh();
        ime_place_composition(h);
        return 0;
    case MSG_LAYOUT_CHECK: kbd_check_layout_warning((uint64_t)h); return 0;
    case SESSION_REMOTE_WAKE:
        if (remote_wake_reader >= 0) remote_on_wake_read();
        return 0;
    case INTERRUPT_MESSAGE:
    case MSG_KEY_DISPATCHED: return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
