// The Threads window (see threadswnd.h).
#include "ide/threadswnd.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app.h"
#include "config.h"
#include "editor/silisting.h"
#include "editor/trace.h"
#include "gui/create/create.h"
#include "editor/tracecmd.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "controls/pictures/resources.h"
#include "ide/dockhost.h"
#include "ide/dpi.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "ide/themedfields.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

QwHwnd threads_window = 0;

namespace {

const char16_t THREADS_CLASS[] = u"QuorvaThreads";
const char16_t THREADS_KEY[] = u"Threads";
const uint32_t THREADS_LIST_STYLE =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_REPORT;
const uint32_t LVS_EX_UNDERLINEHOT = 0x800, LVS_EX_TWOCLICKACTIVATE = 0x80;
const uint32_t THREADS_LIST_EX_STYLE =
    LVS_EX_UNDERLINEHOT | LVS_EX_TWOCLICKACTIVATE | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;

struct ThreadsColumn {
    const char16_t *title;
    int32_t width;
};
const ThreadsColumn THREADS_COLUMN_TABLE[THREADS_COLUMNS] = {
    {u"Tid", 75}, {u"Location", 150}, {u"State", 75}, {u"Flags", 75}, {u"Treq", 75},
};

QwWndProc threads_list_previous;

QwHwnd threads_list() { return threads_window ? qw_get_dlg_item(threads_window, THREADS_LIST_ID) : 0; }

bool threads_may_write() { return !app_runtime && !config_quiet_runtime(); }

void threads_layout(QwHwnd h) {
    QwRect c;
    QwHwnd list = qw_get_dlg_item(h, THREADS_LIST_ID);
    if (list && qw_get_client_rect(h, &c)) qw_move_window(list, 0, 0, c.right - c.left, c.bottom - c.top, true);
}

void threads_save_columns(QwHwnd h) {
    QwHwnd list = qw_get_dlg_item(h, THREADS_LIST_ID);
    if (!list || !threads_may_write()) return;
    int32_t order[THREADS_COLUMNS], widths[THREADS_COLUMNS];
    if (!qw_send(list, LVM_GETCOLUMNORDERARRAY, THREADS_COLUMNS, (int64_t)(intptr_t)order)) return;
    for (int i = 0; i < THREADS_COLUMNS; i++) widths[i] = (int32_t)qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)i, 0);
    config_save_list_columns(THREADS_KEY, order, widths, THREADS_COLUMNS);
}

// The list erases only around its rows (the rows paint their own background); its font goes
// with it.
int64_t threads_list_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_ERASEBKGND: {
        QwRect c, last{0, 0, 0, 0};
        qw_get_client_rect(h, &c);
        int64_t n = qw_send(h, LVM_GETITEMCOUNT, 0, 0);
        int32_t top = c.top;
        if (n > 0) {
            last.top = (int32_t)(n - 1);
            last.left = LVIR_BOUNDS;
            if (qw_send(h, LVM_GETSUBITEMRECT, (uint64_t)(n - 1), (int64_t)(intptr_t)&last)) top = last.bottom;
        }
        QwRect below{c.left, top, c.right, c.bottom};
        QwRect right{n > 0 ? last.right : c.right, c.top, c.right, top};
        QwGdiObj brush = qw_get_sys_color_brush(COLOR_WINDOW);
        if (below.bottom > below.top) qw_fill_rect((QwHdc)wp, &below, brush);
        if (right.right > right.left) qw_fill_rect((QwHdc)wp, &right, brush);
        return 1;
    }
    case WM_DESTROY: {
        QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
        int64_t r = qw_call_window_proc(threads_list_previous, h, msg, wp, lp);
        if (font) qw_delete_object(font);
        return r;
    }
    default: break;
    }
    return qw_call_window_proc(threads_list_previous, h, msg, wp, lp);
}

void threads_create_list(QwHwnd h) {
    if (QwHwnd old = qw_get_dlg_item(h, THREADS_LIST_ID)) qw_destroy_window(old);
    QwHwnd list = qw_create_window(WS_EX_CLIENTEDGE, u"SysListView32", u"", THREADS_LIST_STYLE, 0, 0, 0, 0, h,
                                   (uint64_t)THREADS_LIST_ID, 0);
    if (!list) return;
    theme_subclass_border(list);
    threads_list_previous = (QwWndProc)(uintptr_t)qw_set_window_long(list, GWL_WNDPROC,
                                                                      (int64_t)(uintptr_t)threads_list_proc);
    qw_send(h, DOCK_MSG_SET_CLIENT, (uint64_t)list, 0);
    qw_send(list, WM_SETFONT, ide_font_caption_size(0, 0, FW_NORMAL, 0), 0);
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, THREADS_LIST_EX_STYLE, THREADS_LIST_EX_STYLE);
    bool scaled = dpi_scaling_on();
    for (int i = 0; i < THREADS_COLUMNS; i++) {
        QwLvColumn col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.text = (char16_t *)THREADS_COLUMN_TABLE[i].title;
        col.cx = scaled ? dpi_scale_always(THREADS_COLUMN_TABLE[i].width) : THREADS_COLUMN_TABLE[i].width;
        qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&col);
    }
    int32_t order[THREADS_COLUMNS], widths[THREADS_COLUMNS];
    int got = config_load_list_columns(THREADS_KEY, order, widths, THREADS_COLUMNS);
    if (got & 1) qw_send(list, LVM_SETCOLUMNORDERARRAY, THREADS_COLUMNS, (int64_t)(intptr_t)order);
    for (int i = 0; (got & 2) && i < THREADS_COLUMNS; i++) qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)i, widths[i]);
    threads_layout(h);
}

int64_t row_thread(QwHwnd list, int32_t row) {
    QwLvItem item{};
    item.mask = LVIF_PARAM;
    item.item = row;
    return qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&item) ? item.param : -1;
}

// Sets a column's text only when it differs.
void threads_set_text(QwHwnd list, int32_t row, int32_t column, const char16_t *text) {
    char16_t old[SI_THREAD_CHARS] = {};
    QwLvItem get{};
    get.sub_item = column;
    get.text = old;
    get.text_max = SI_THREAD_CHARS;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&get);
    if (std::char_traits<char16_t>::compare(old, text, std::char_traits<char16_t>::length(text) + 1) == 0) return;
    QwLvItem put{};
    put.sub_item = column;
    put.text = (char16_t *)text;
    qw_send(list, LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&put);
}

// The row of a thread: its index, or -1.
int32_t threads_row_of(QwHwnd list, uint32_t number) {
    int32_t n = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    for (int32_t i = 0; i < n; i++)
        if (row_thread(list, i) == (int64_t)number) return i;
    return -1;
}

void threads_flags_column(QwHwnd list, int32_t thread) {
    if (thread < 0) return;
    int32_t row = threads_row_of(list, (uint32_t)thread);
    if (row >= 0) threads_set_text(list, row, 3, thread_run_text((uint32_t)thread));
}

// At a thread switch, with Threads\Flags asking for it.
void threads_switch_refresh() {
    if (ide_options.thread_flags & THREADS_FLAG_REFRESH) threads_refresh();
}

int threads_trace_stack(uint32_t number) {
    if (!thread_focus_switch((int32_t)number)) return 0;
    if (trace_stack_confirm()) trace_open_stack(1);
    return 1;
}

}  // namespace

void threads_update_row(QwHwnd list, const char16_t *location) {
    uint32_t number = thread_current_tid();
    int32_t row = threads_row_of(list, number);
    if (row < 0) {
        int32_t n = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0), at = 32767;
        for (int32_t i = 0; i < n && at == 32767; i++)
            if (row_thread(list, i) > (int64_t)number) at = i;
        char16_t empty[1] = {0};
        QwLvItem item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.item = at;
        item.text = empty;
        item.param = number;
        row = (int32_t)qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
        if (row < 0) return;
    }
    char16_t caption[64] = {}, request[SI_THREAD_CHARS] = {};
    thread_caption(number, caption, 33);
    thread_request_text(number, request, SI_THREAD_CHARS);
    threads_set_text(list, row, 0, caption);
    threads_set_text(list, row, 1, location);
    threads_set_text(list, row, 2, thread_state_text(number));
    threads_set_text(list, row, 3, thread_run_text(number));
    threads_set_text(list, row, 4, request);
}

void threads_refresh() {
    QwHwnd list = threads_list();
    if (!list) return;
    qw_send(list, WM_SETREDRAW, 0, 0);
    // Each thread in turn as the running one (its location reads the running thread's frames);
    // the numbers first, since a visit may let an ended thread go.
    uint32_t start = thread_current_tid();
    Word n = thread_count();
    std::vector<uint32_t> numbers;
    for (Word i = 0; i < n; i++) numbers.push_back((uint32_t)thread_entry(i)[TR_NUMBER]);
    char16_t location[SI_THREAD_CHARS];
    for (uint32_t number : numbers) {
        if (thread_activate(number) == 0xFFFFFFFFu) continue;
        threads_location_text(location);
        threads_update_row(list, location);
    }
    thread_activate(start);
    for (int32_t row = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0) - 1; row >= 0; row--) {
        int64_t t = row_thread(list, row);
        if (t < 0 || !thread_by_number((uint32_t)t)) qw_send(list, LVM_DELETEITEM, (uint64_t)row, 0);
    }
    qw_send(list, WM_SETREDRAW, 1, 0);
    qw_invalidate_rect(list, nullptr, true);
}

int32_t threads_selected() {
    QwHwnd list = threads_list();
    if (!list) return -1;
    int64_t row = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED);
    return row < 0 ? -1 : (int32_t)row_thread(list, (int32_t)row);
}

void threads_save_flags() {
    if (!threads_may_write()) return;
    char16_t text[16];
    char narrow[16];
    int k = snprintf(narrow, sizeof narrow, "%i", ide_options.thread_flags);
    for (int i = 0; i <= k; i++) text[i] = (char16_t)narrow[i];
    config_write_string(u"Threads\\Flags", text);
}

int threads_command(int32_t command, int32_t thread) {
    uint32_t number = thread < 0 ? 0 : (uint32_t)thread;
    bool exists = thread_by_number(number) != nullptr;
    switch (command) {
    case TC_PAUSE:
        if (exists) thread_toggle_pause(number);
        return 1;
    case TC_TRACE:
        if (exists) threads_trace_stack(number);
        return 1;
    case TC_PAUSE_ALL:
    case TC_RESUME_ALL:
        threads_pause_all(command == TC_PAUSE_ALL);
        threads_refresh();
        return 1;
    case TC_REFRESH: threads_refresh(); return 1;
    case TC_INTERRUPT:
        if (exists) thread_set_flags(number, TF_INTERRUPT, TF_INTERRUPT);
        return 1;
    case TC_AUTO_REFRESH:
        ide_options.thread_flags ^= THREADS_FLAG_REFRESH;
        threads_save_flags();
        threads_refresh();
        return 1;
    case TC_PAUSE_ON_FOCUS:
        ide_options.thread_flags ^= THREADS_FLAG_PAUSE_FOCUS;
        threads_save_flags();
        return 1;
    case TC_SELECTED: return 1;
    case TC_CONTINUE_ALL:
        if (trace_resume_all) trace_resume_all();
        return 1;
    case TC_HOLD_FLAG:
        if (exists) {
            Word *t = thread_by_number(number);
            thread_set_flags(number, (t[TR_FLAGS] & TF_HOLD_INTERRUPT) ^ TF_HOLD_INTERRUPT, TF_HOLD_INTERRUPT);
        }
        return 1;
    default: return 0;
    }
}

int64_t threads_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        threads_window = h;
        thread_switched_hook = threads_switch_refresh;
        dock_host_attach(h, (int32_t)DOCK_ID_THREADS, DEBUGGER_THREADS_ACCEPTS, 0, 0, 0);
        dlg_attach(h, u"Threads", DEBUGGER_DIALOG_OPTIONS, 0);
        window_set_icons(h, THREADS_ICON);
        threads_create_list(h);
        threads_refresh();
        return 0;
    case WM_SIZE: threads_layout(h); return 0;
    case WM_SETFOCUS:
        if (QwHwnd list = qw_get_dlg_item(h, THREADS_LIST_ID)) qw_set_focus(list);
        return 0;
    case IDE_FONT_CHANGED:
        threads_save_columns(h);
        threads_create_list(h);
        threads_refresh();
        return 0;
    case DOCK_MSG_CREATE: threads_save_columns(h); break;
    case WM_DESTROY:
        threads_save_columns(h);
        if (threads_window == h) {
            threads_window = 0;
            thread_switched_hook = nullptr;
        }
        break;
    case WM_NOTIFY: {
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        if (!nm || nm->id != (uint64_t)THREADS_LIST_ID) break;
        if (nm->code == LVN_ITEMCHANGED) {
            const QwNmListView *lv = (const QwNmListView *)(intptr_t)lp;
            if ((lv->new_state ^ lv->old_state) & LVIS_SELECTED) qw_post(h, WM_COMMAND, TC_SELECTED, 0);
        } else if (nm->code == NM_DBLCLK) {
            qw_post(h, WM_COMMAND, TC_TRACE, 0);
        }
        return 0;
    }
    case WM_CONTEXTMENU:
        popup_menu_show(h, u"DebuggerThreadsPopup", (int32_t)(int16_t)(lp & 0xFFFF), (int32_t)(int16_t)((lp >> 16) & 0xFFFF));
        return 1;
    case WM_COMMAND: {
        int32_t thread = threads_selected();
        int handled = threads_command((int32_t)(wp & 0xFFFF), thread);
        if (QwHwnd list = threads_list()) threads_flags_column(list, thread);
        if (handled) return 0;
        break;
    }
    case WM_INITMENUPOPUP: {
        QwMenu menu = (QwMenu)wp;
        int32_t thread = threads_selected();
        qw_check_menu_item(menu, TC_PAUSE, thread >= 0 && thread_is_paused((uint32_t)thread) ? MF_CHECKED : MF_UNCHECKED);
        debugger_menu_state(0, menu);
        return 0;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd threads_create(uint32_t, const DockCreate *c) {
    return dock_tool_window_create(THREADS_CLASS, threads_proc, COLOR_BTNFACE + 1, u"Threads", c);
}
