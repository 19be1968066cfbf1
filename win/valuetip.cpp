// Value tips (see valuetip.h).
#include "valuetip.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "editor/lines.h"
#include "editor/nameedit_cursor.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/windows/winutil.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "ide/colours.h"
#include "ide/ideoptions.h"
#include "interrupt.h"
#include "memory/util.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/messages.h"
#include "remote/workspace.h"
#include "session/dlgsub.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "syserr.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

namespace {

const int VALUE_TIP_FIRST_REG = 1, VALUE_TIP_REGS = 10;
const int32_t VALUE_TIP_QT = -3;
const uint32_t VALUE_TIP_WATCHDOG_MS = 500;

// The tip window's lines: at most max_height, each cut to max_width characters.
Word value_tip_window_text(int id, int32_t max_width, int32_t max_height) {
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    int32_t count = editrec_int(rec, ER_LINE_COUNT);
    if (max_height >= 0 && count > max_height) count = max_height;
    if (count <= 0) {
        FieldRecord none = field_strings("", nullptr, 0);
        return ws_word(field_to_apl(&none));
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (int32_t i = 0; i < count; i++) {
        rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
        Word *t = jedit_line_text(rec, i);
        Word item;
        if (max_width >= 0 && ws_array_count(t) > (Word)max_width) {
            item = ws_word(pk_vector_from_str32n((const char32_t *)ws_array_data(t), (size_t)max_width));
        } else {
            item = ws_word(t);
            ws_add_ref(item);
        }
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    roots_unlink(&out);
    return out.value;
}

// Runs body with registers 1 to 10 saved and every error caught: the error number, 0 when none.
template <class Body> uint32_t value_tip_guarded(Body body) {
    return remote_guarded_saving(VALUE_TIP_FIRST_REG, VALUE_TIP_REGS, body);
}

}  // namespace

int32_t value_tip_closing;

int value_tip_open(Word *entry) {
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(entry)));
    int id = 0;
    // A value too slow to render is cut off by the strong interrupt: no tip. The rendering may
    // be interrupted meanwhile (at the prompt no line may be); an interrupt the watchdog raised
    // is the tip's own and does not outlive it.
    sig_atomic_t check = intr_check, pending = intr_pending;
    intr_check = 1;
    interrupt_watchdog(VALUE_TIP_WATCHDOG_MS);
    uint32_t en = value_tip_guarded([&] {
        slot_release(&Rarg());
        Rarg() = ws_counted(held.value);  // the entry itself: a name in another space included
        id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, VALUE_TIP_OPEN_OPTIONS, 0);
    });
    interrupt_watchdog(0);
    bool cut_off = !pending && intr_pending;
    if (cut_off) intr_pending = 0;
    intr_check = check;
    if (cut_off && !en && id) value_tip_close_window(id);  // fired after the last check point
    if (en || cut_off) id = 0;
    slot_release(&held.value);
    roots_unlink(&held);
    return id;
}

void value_tip_close_window(int id) {
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return;
    value_tip_closing++;
    remote_guarded([&] { jwm_run_command(row, VALUE_TIP_QT); });
    value_tip_closing--;
}

void value_tip_columns(Word *entry, const char32_t *line, int32_t count, int32_t pos,
                       int32_t *start, int32_t *end) {
    std::u16string name = sym_name_u16(entry);
    if (!name.empty() && name[0] == u' ') name.erase(0, 1);
    int32_t n = (int32_t)name.size();
    for (int32_t i = pos - n < 0 ? 0 : pos - n; i + n <= count; i++) {
        int32_t k = 0;
        while (k < n && line[i + k] == (char32_t)name[k]) k++;
        if (k == n) {
            *start = i;
            *end = i + n;
            return;
        }
    }
}

int value_tip_build(Word *slot, int id, int32_t pos, int32_t max_width, int32_t max_height,
                    int32_t *cls, int32_t *start, int32_t *end) {
    *cls = *start = *end = 0;
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return 0;
    LocalRoot entry;
    roots_link(&entry);
    int tip = 0;
    uint32_t en = value_tip_guarded([&] {
        ns_push_frame();
        if (id != 0) remote_window_enter_space(row);
        Word *e = value_tip_entry(id, *slot, pos, nullptr, nullptr);
        // A name open in an editor keeps its window: the tip would take it over and close it.
        if (e && !(e[2] & SYMF_EDIT)) {
            entry.value = ws_counted(ws_word(e));
            *cls = sym_class(e);
            int32_t n = 0;
            char32_t *text = edit_text_chars(*slot, &n);
            if (text) value_tip_columns(e, text, n, pos, start, end);
            free(text);
        }
        ns_pop_frame();
        if (!entry.value) return;
        int tip_id = value_tip_open(ws_ptr(entry.value));
        if (!tip_id) return;
        Word lines = value_tip_window_text(tip_id, max_width, max_height);
        slot_release(slot);
        *slot = lines;
        value_tip_close_window(tip_id);
        tip = 1;
    });
    if (en) tip = 0;
    slot_release(&entry.value);
    roots_unlink(&entry);
    return tip;
}

// ---- Tips at the mouse ----

namespace {

// One tip at a time, on the interpreter thread.
struct ValueTipState {
    QwHwnd armed;            // the window whose timer 500 runs
    QwPoint looked_at;       // the pointer when a tip was last looked for
    bool looked;             // last holds a position
    int32_t column, row;     // the cell of the name whose tip shows
    int32_t first, last;     // the columns its name spans on that row
    QwHwnd tip;              // the tip's window while it shows
    QwHwnd source;           // the window the tip was looked for in
    QwWndProc source_proc;   // its own procedure while the tip's replaces it
    uint64_t hook;           // the keyboard hook while the tip shows
    bool cursor_hidden;
};
ValueTipState vt;

const uint32_t VALUE_TIP_CLOSING_MOUSE[] = {WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP};

QwPoint value_tip_lparam_point(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }
int64_t value_tip_point_lparam(QwPoint p) { return (int64_t)(uint16_t)p.x | ((int64_t)(uint16_t)p.y << 16); }

void value_tip_show_cursor() {
    if (!vt.cursor_hidden) return;
    qw_show_cursor(true);
    vt.cursor_hidden = false;
}

// The buffer cell (column, line) under a client point of a table window.
bool value_tip_cell(QwHwnd window, QwPoint client, int32_t *column, int32_t *line) {
    SelWindowMetrics m{};
    sel_metrics(window, &m);
    if (m.char_width <= 0 || m.line_height <= 0 || client.x < 0 || client.y < 0) return false;
    *column = client.x / m.char_width + m.first_column;
    *line = client.y / m.line_height + m.top_line;
    return true;
}

// The text of a buffer line of the window's row: the session's through its row operation, an
// editor's or tracer's from its record (uncounted; 0 when none).
Word value_tip_line_of(int row, int32_t line) {
    int kind = jwm_window_kind(row);
    if (WindowKindOps[kind].line_at)
        return jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].line_at(r, line); });
    Word *rec = ws_is_block(jwm_record_word(row)) ? ws_ptr(jwm_record_word(row)) : nullptr;
    if (!rec || line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return 0;
    return ws_word(jedit_line_text(rec, line));
}

// The window under the pointer and the part of it the pointer is in.
QwHwnd value_tip_under_pointer(QwPoint *screen, int64_t *part) {
    qw_get_cursor_pos(screen);
    QwHwnd under = qw_window_from_point(*screen);
    *part = under ? qw_send(under, WM_NCHITTEST, 0, value_tip_point_lparam(*screen)) : HTNOWHERE;
    return under;
}

// Moves the tip's frame to the screen point, its rectangle (2 pixels larger) fitted into the
// work area: above the point when it does not fit below.
void value_tip_place(QwHwnd frame, QwPoint at) {
    QwRect r{};
    qw_get_window_rect(frame, &r);
    int32_t w = r.right - r.left + 2, h = r.bottom - r.top + 2;
    ConfigRect fit{at.x, at.y, at.x + w, at.y + h};
    if (fit.bottom > qw_get_system_metrics(SM_CYSCREEN) && at.y - h >= 0) fit = ConfigRect{at.x, at.y - h, at.x + w, at.y};
    fit_rect_to_monitor(at, &fit, 0);
    qw_set_window_pos(frame, HWND_TOP, fit.left, fit.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int64_t value_tip_pass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return vt.source_proc ? qw_call_window_proc(vt.source_proc, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

// The source window's procedure while the tip shows.
int64_t value_tip_source_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    bool closing = msg == WM_KILLFOCUS || msg == VALUE_TIP_KEY_COMMAND;
    for (uint32_t m : VALUE_TIP_CLOSING_MOUSE) closing = closing || msg == m;
    if (closing) {
        value_tip_close();
        return value_tip_pass(h, msg, wp, lp);
    }
    QwPoint screen{};
    int64_t part = HTNOWHERE;
    switch (msg) {
    case WM_MOUSEMOVE: {
        int32_t column = -1, line = -1;
        // Within the name the tip stays.
        if (value_tip_cell(h, value_tip_lparam_point(lp), &column, &line) && line == vt.row &&
            column >= vt.first && column <= vt.last)
            return 0;
        value_tip_show_cursor();
        QwHwnd under = value_tip_under_pointer(&screen, &part);
        int relation = under && vt.tip ? wnd_relation(wnd_top_level(vt.tip), under) : 0;
        if (relation != 6 && relation != 1 && relation != 3) value_tip_close();
        return 0;
    }
    case WM_LBUTTONDOWN: {
        QwHwnd under = value_tip_under_pointer(&screen, &part);
        if ((part == HTHSCROLL || part == HTVSCROLL) && under) {
            // The tip's scroll bars work while it stays.
            qw_release_capture();
            qw_send(under, WM_NCLBUTTONDOWN, (uint64_t)part, value_tip_point_lparam(screen));
            if (vt.tip) qw_set_capture(h);
            return 0;
        }
        value_tip_close();
        return under == h ? value_tip_pass(h, msg, wp, lp) : 0;
    }
    case WM_MOUSEWHEEL:
        return vt.tip ? qw_send(vt.tip, msg, wp, lp) : 0;
    default: return value_tip_pass(h, msg, wp, lp);
    }
}

int64_t value_tip_key_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HC_ACTION) value_tip_close();
    return qw_call_next_hook_ex(vt.hook, code, wp, lp);
}

}  // namespace

QwHwnd value_tip_window() { return vt.tip; }

void value_tip_reset() { vt = ValueTipState{}; }

void value_tip_arm(QwHwnd window) {
    if (!ide_options.value_tips_enabled) return;
    if (vt.armed) qw_kill_timer(vt.armed, VALUE_TIP_TIMER);
    vt.armed = 0;
    QwHwnd focus = qw_get_focus();
    if (!focus || wnd_top_level(focus) != wnd_top_level(window)) return;
    vt.armed = window;
    qw_set_timer(window, VALUE_TIP_TIMER, (uint32_t)ide_options.value_tips_delay, value_tip_timer);
}

void value_tip_timer(QwHwnd window, uint32_t, uint64_t, uint64_t) {
    qw_kill_timer(window, VALUE_TIP_TIMER);
    if (vt.armed == window) vt.armed = 0;
    if (sys_error_active() || jwm_state.modal_edits || vt.tip) return;
    uint8_t keys[256];
    qw_get_keyboard_state(keys);
    for (int k = 1; k < 256; k++)
        if (keys[k] & 0x80) return;
    QwHwnd focus = qw_get_focus();
    if (!focus || wnd_top_level(focus) != wnd_top_level(window)) return;
    QwPoint screen{};
    int64_t part = HTNOWHERE;
    QwHwnd under = value_tip_under_pointer(&screen, &part);
    if (vt.looked && screen.x == vt.looked_at.x && screen.y == vt.looked_at.y) return;
    vt.looked_at = screen;
    vt.looked = true;
    if (under != window || part != HTCLIENT) return;
    QwPoint client = screen;
    qw_screen_to_client(window, &client);
    Word *e = value_tip_name_at(window, client);
    if (!e) return;
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(e)));
    jedit_bind_external(e);
    e = ws_ptr(held.value);
    // A name open in an editor keeps its window to itself.
    if (sym_class(e) != 0 && !(e[2] & SYMF_EDIT)) value_tip_show(window, client, e);
    slot_release(&held.value);
    roots_unlink(&held);
}

Word *value_tip_name_at(QwHwnd window, QwPoint client) {
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
    int32_t column = 0, line = 0;
    if (row < 0 || !value_tip_cell(window, client, &column, &line)) return nullptr;
    vt.column = vt.first = vt.last = column;
    vt.row = line;
    Word *e = nullptr;
    remote_guarded([&] {
        int32_t from = column, len = 1;
        if (Word text = value_tip_line_of(row, line))
            e = value_tip_entry(jwm_row_values(row)[WR_ID], text, column, &from, &len);
        if (column < from || column >= from + len) e = nullptr;  // the pointer beside a name
        if (e) {
            vt.first = from;
            vt.last = from + len - 1;
        }
    });
    return e;
}

void value_tip_show(QwHwnd window, QwPoint client, Word *entry) {
    int id = jwm_id_of_hwnd((int32_t)window);
    int64_t thread = id >= 0 ? thread_of_trace_window(id, -1) : -1;
    uint32_t previous = thread >= 0 ? thread_activate((uint32_t)thread) : 0xFFFFFFFFu;
    int tip_id = value_tip_open(entry);
    if (previous != 0xFFFFFFFFu && previous != (uint32_t)thread) thread_activate(previous);
    QwHwnd tip = tip_id ? (QwHwnd)jwm_hwnd_of_id(tip_id) : 0;
    if (!tip) {
        if (tip_id) value_tip_close_window(tip_id);
        return;
    }
    QwHwnd focus = qw_get_focus();
    vt.tip = tip;
    vt.source = window;
    qw_set_capture(window);
    vt.source_proc = (QwWndProc)qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)value_tip_source_proc);
    // Put back however the loop ends: an interrupt or an error while the tip shows included.
    struct Restore {
        QwHwnd window, focus;
        bool own_colours;
        ~Restore() {
            if (vt.tip) value_tip_close();
            if (own_colours) colours_load_all();  // the configured colours again
            if (vt.hook) qw_unhook_windows_hook_ex(vt.hook);
            vt.hook = 0;
            value_tip_show_cursor();
            if (vt.source_proc) qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)vt.source_proc);
            vt.source_proc = nullptr;
            vt.source = 0;
            if (focus && qw_get_focus() == focus) qw_send(focus, WM_SETFOCUS, 0, 0);
            else if (focus) focus_if_same_thread(focus);
        }
    } restore{window, focus, false};
    QwPoint at = client;
    qw_client_to_screen(window, &at);
    QwHwnd frame = wnd_top_level(tip);
    value_tip_place(frame, at);
    // The tip draws in its own colour scheme while it shows, when one is set.
    const char16_t *scheme = config_get(u"ValueTips\\ColorScheme");
    if (scheme && *scheme) restore.own_colours = colours_load_set(scheme, &colours_main) != 0;
    qw_show_window(frame, SW_SHOWNOACTIVATE);
    qw_send(window, VALUE_TIP_HIDE_AUTOCOMPLETE, 0, 0);
    if (!vt.cursor_hidden) {
        qw_show_cursor(false);
        vt.cursor_hidden = true;
    }
    vt.hook = qw_set_windows_hook_ex(WH_KEYBOARD, value_tip_key_hook, 0);
    while (vt.tip) {
        msg_pump_once();
        // Headless on the virtual clock nothing comes unless a test posts it: no tip stays up
        // for a pointer that can never move.
        if (vt.tip && qw_clock_is_virtual() && !qw_input_pending()) value_tip_close();
    }
}

void value_tip_close() {
    if (!vt.tip) return;
    QwHwnd tip = vt.tip;
    vt.tip = 0;
    qw_release_capture();
    // Hidden first: closing the row leaves the window itself to its form.
    qw_show_window(wnd_top_level(tip), SW_HIDE);
    int id = jwm_table() ? jwm_id_of_hwnd((int32_t)tip) : -1;
    if (id > 0) value_tip_close_window(id);
    value_tip_show_cursor();
}
