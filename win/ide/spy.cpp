// The Event Viewer (see spy.h).
#include <algorithm>
#include "host/draw/font.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "ide/spy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config.h"
#include "controls/pictures/resources.h"
#include "editor/jade.h"
#include "gui/create/create.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/windows/popups.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/system/help.h"
#include "host/window/clipboard.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "ide/idefonts.h"
#include "session/dlgsub.h"
#include "statuswin.h"
#include "sysfns/syscmds/help.h"
#include "threads/thread_table.h"

SpyState spy_state;

int32_t spy_row_sequence(int32_t row);

namespace {

const char16_t SPY_CLASS[] = u"QuorvaSpy";
const char16_t SPY_TITLE[] = u"Event Viewer";
const char16_t SPY_KEY[] = u"Event Viewer";

struct SpyColumn {
    const char16_t *title;
    int32_t fmt, width;
};
const SpyColumn SPY_COLUMN_TABLE[SPY_COLUMNS] = {
    {u"ObjectName", LVCFMT_LEFT, 200}, {u"ObjectType", LVCFMT_LEFT, 100}, {u"EventName", LVCFMT_LEFT, 100},
    {u"EventNumber", LVCFMT_LEFT, 100}, {u"Parameters", LVCFMT_LEFT, 200}, {u"Action", LVCFMT_LEFT, 200},
    {u"ThreadID", LVCFMT_RIGHT, 100}, {u"NQed", LVCFMT_RIGHT, 100}, {u"EventID", LVCFMT_RIGHT, 100},
    {u"Timestamp", LVCFMT_RIGHT, 150},
};
const int SPY_COL_OBJECT = 0, SPY_COL_EVENT = 2, SPY_COL_NUMBER = 3, SPY_COL_PARAMS = 4, SPY_COL_ACTION = 5,
          SPY_COL_THREAD = 6, SPY_COL_SEQUENCE = 8;
const int32_t SPY_CELL_MAX = 256;  // a cell's text is read with at most 255 characters

std::u16string spy_decimal(int64_t v) {
    char buf[24];
    int n = snprintf(buf, sizeof buf, "%lld", (long long)v);
    return std::u16string(buf, buf + n);
}

const int SPY_FLASH_ROUNDS = 10;
const uint64_t SPY_FLASH_MS = 100;

// A pause between flashes: the virtual clock moves on in tests.
void spy_pause_ms(uint64_t ms) {
    if (qw_clock_is_virtual()) {
        qw_clock_advance(ms);
        return;
    }
    timespec t{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

std::u16string spy_key(const char16_t *name) { return std::u16string(SPY_KEY) + u"\\" + name; }

void spy_install_hooks(bool on) {
    qdq_spy_watches = on ? spy_wants_event : nullptr;
    qdq_spy_add_row = on ? spy_add_row : nullptr;
    qdq_spy_refresh_queue = on ? spy_refresh_queue : nullptr;
}

int64_t spy_row_count(QwHwnd list) { return list ? qw_send(list, LVM_GETITEMCOUNT, 0, 0) : 0; }

std::u16string spy_cell(QwHwnd list, int32_t row, int column) {
    char16_t buf[SPY_CELL_MAX] = {};
    QwLvItem item{};
    item.sub_item = column;
    item.text = buf;
    item.text_max = SPY_CELL_MAX;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&item);
    return std::u16string(buf);
}

void spy_set_cell(QwHwnd list, int32_t row, int column, const std::u16string &text) {
    std::u16string t = text.substr(0, SPY_CELL_MAX - 1);
    QwLvItem item{};
    item.sub_item = column;
    item.text = t.data();
    qw_send(list, LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&item);
}

int32_t spy_insert_row(QwHwnd list, const std::u16string &text, int64_t data) {
    std::u16string t = text.substr(0, SPY_CELL_MAX - 1);
    QwLvItem item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.item = (int32_t)spy_row_count(list);
    item.text = t.data();
    item.param = data;
    return (int32_t)qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
}

std::vector<int32_t> spy_selected_rows(QwHwnd list) {
    std::vector<int32_t> rows;
    if (!list) return rows;
    int64_t at = -1;
    while ((at = qw_send(list, LVM_GETNEXTITEM, (uint64_t)at, LVNI_SELECTED)) >= 0) rows.push_back((int32_t)at);
    return rows;
}

void spy_select_row(QwHwnd list, int64_t row, bool on) {
    QwLvItem item{};
    item.state = on ? LVIS_SELECTED : 0;
    item.state_mask = LVIS_SELECTED;
    qw_send(list, LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&item);
}

bool spy_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

void spy_apply_topmost(QwHwnd h) {
    qw_set_window_pos(h, spy_state.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void spy_apply_fonts() {
    QwHwnd list = spy_list();
    if (!list) return;
    uint64_t gui = qw_get_stock_object(DEFAULT_GUI_FONT);
    qw_send(list, WM_SETFONT, spy_state.apl_font ? (uint64_t)ide_apl_font() : gui, 1);
    if (QwHwnd header = (QwHwnd)qw_send(list, LVM_GETHEADER, 0, 0)) {
        if (header != list) qw_send(header, WM_SETFONT, gui, 1);
    }
}

void spy_layout(QwHwnd h) {
    QwRect c;
    if (!qw_get_client_rect(h, &c)) return;
    if (QwHwnd list = qw_get_dlg_item(h, SPY_LIST_ID)) qw_move_window(list, 0, 0, c.right - c.left, c.bottom - c.top, true);
}

void spy_on_create(QwHwnd h) {
    spy_state.window = h;
    dlg_attach(h, SPY_TITLE, 41, 16458);
    QwHwnd list = qw_create_window(WS_EX_CLIENTEDGE, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LVS_SHOWSELALWAYS | LVS_REPORT,
                                   0, 0, 0, 0, h, (uint64_t)SPY_LIST_ID, 0);
    if (list) {
        qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        for (int i = 0; i < SPY_COLUMNS; i++) {
            std::u16string title = SPY_COLUMN_TABLE[i].title;
            QwLvColumn col{};
            col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
            col.fmt = SPY_COLUMN_TABLE[i].fmt;
            col.cx = SPY_COLUMN_TABLE[i].width;
            col.text = title.data();
            col.sub_item = i;
            qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&col);
        }
    }
    spy_load_settings();
    if (list) {
        int32_t order[SPY_COLUMNS], widths[SPY_COLUMNS];
        int got = config_load_list_columns(SPY_KEY, order, widths, SPY_COLUMNS);
        if (got & 1) qw_send(list, LVM_SETCOLUMNORDERARRAY, SPY_COLUMNS, (int64_t)(intptr_t)order);
        if (got & 2)
            for (int i = 0; i < SPY_COLUMNS; i++) qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)i, widths[i]);
    }
    spy_install_hooks(true);
    qw_post(h, WM_USER, 0, 0);
    spy_apply_topmost(h);
    spy_apply_fonts();
    spy_layout(h);
    qw_update_window(h);
}

void spy_on_destroy(QwHwnd h) {
    if (!config_quiet_runtime()) {
        if (!spy_is_child(h) && config_store_exists() && !qw_is_iconic(h)) {
            QwRect r;
            if (qw_get_window_rect(h, &r)) {
                ConfigRect cr{r.left, r.top, r.right, r.bottom};
                config_save_window_rect(&cr, SPY_KEY);
            }
        }
        if (QwHwnd list = qw_get_dlg_item(h, SPY_LIST_ID)) {
            int32_t order[SPY_COLUMNS], widths[SPY_COLUMNS];
            qw_send(list, LVM_GETCOLUMNORDERARRAY, SPY_COLUMNS, (int64_t)(intptr_t)order);
            for (int i = 0; i < SPY_COLUMNS; i++) widths[i] = (int32_t)qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)i, 0);
            config_save_list_columns(SPY_KEY, order, widths, SPY_COLUMNS);
        }
    }
    if (spy_state.window == h) spy_save_settings();
    QwHwnd frame = qw_get_parent(h);
    if (!frame || !qw_send(frame, WM_DOCK_DROP_MENU, 0, 0)) qw_set_menu(h, 0);
    if (spy_state.window == h) {
        spy_state.window = 0;
        spy_install_hooks(false);
    }
}

// The list moves into the new frame in place of its own.
void spy_move_list(QwHwnd old_window, QwHwnd new_window) {
    QwHwnd moving = qw_get_dlg_item(old_window, SPY_LIST_ID);
    if (!moving || !new_window || old_window == new_window) return;
    if (QwHwnd fresh = qw_get_dlg_item(new_window, SPY_LIST_ID)) qw_destroy_window(fresh);
    qw_set_parent(moving, new_window);
    spy_layout(new_window);
}

void spy_set_mode(int mode) {
    spy_state.mode = mode;
    spy_save_settings();
    if (spy_state.window) spy_update_caption(spy_state.window);
    if (QwHwnd list = spy_list()) qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    spy_refresh_queue();
}

void spy_toggle_column(QwHwnd list, int column) {
    if (!list || column < 0 || column >= SPY_COLUMNS) return;
    int64_t width = qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)column, 0);
    qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)column, width ? 0 : SPY_COLUMN_TABLE[column].width);
}

void spy_init_menu(QwMenu m) {
    bool any = !spy_selected_rows(spy_list()).empty();
    for (uint32_t id : {SPY_CMD_SAME_OBJECT, SPY_CMD_SAME_EVENT, SPY_CMD_SAME_BOTH})
        qw_enable_menu_item(m, id, any ? MF_ENABLED : MF_GRAYED);
    bool has_flash = false, has_columns = false;
    for (int i = 0, n = qw_get_menu_item_count(m); i < n; i++) {
        int64_t id = qw_get_menu_item_id(m, i);
        has_flash |= id == SPY_CMD_FLASH;
        has_columns |= id == SPY_CMD_COLUMN_BASE;
    }
    if (has_flash) {
        std::vector<int32_t> rows = spy_selected_rows(spy_list());
        bool flash = false;
        for (int32_t r : rows) {
            Word obj = spy_row_object(r);
            QwRect extent;
            if (obj && gui_object_find(obj) && gui_object_extent(obj, &extent)) flash = true;
        }
        qw_enable_menu_item(m, SPY_CMD_FLASH, flash ? MF_ENABLED : MF_GRAYED);
        int32_t sequence = rows.empty() ? 0 : spy_row_sequence(rows[0]);
        bool pending = sequence && qdq_find_event(sequence);
        qw_enable_menu_item(m, SPY_CMD_WITHDRAW, pending ? MF_ENABLED : MF_GRAYED);
    } else if (has_columns) {
        QwHwnd list = spy_list();
        while (qw_get_menu_item_count(m) > 0) qw_delete_menu(m, 0, MF_BYPOSITION);
        for (int i = 0; i < SPY_COLUMNS; i++) {
            bool shown = list && qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)i, 0) != 0;
            qw_append_menu(m, MF_STRING | (shown ? MF_CHECKED : 0), (uint64_t)(SPY_CMD_COLUMN_BASE + i),
                           SPY_COLUMN_TABLE[i].title);
        }
    } else {
        for (int mode : {SPY_MODE_QUEUE, SPY_MODE_RAISED, SPY_MODE_QUEUED})
            qw_check_menu_item(m, (uint32_t)(SPY_CMD_MODE_BASE + mode), mode == spy_state.mode ? MF_CHECKED : MF_UNCHECKED);
    }
    qw_check_menu_item(m, SPY_CMD_TOPMOST, spy_state.topmost ? MF_CHECKED : MF_UNCHECKED);
    qw_check_menu_item(m, SPY_CMD_PAUSE, spy_state.paused ? MF_UNCHECKED : MF_CHECKED);
    qw_check_menu_item(m, SPY_CMD_APL_FONT, spy_state.apl_font ? MF_CHECKED : MF_UNCHECKED);
}

void spy_context_menu(QwHwnd h) {
    QwMenu menu = resource_library_menu ? resource_library_menu(u"SpyPopup") : 0;
    if (!menu) return;
    QwMenu popup = qw_get_sub_menu(menu, 0);
    if (popup) {
        QwPoint at{0, 0};
        qw_get_cursor_pos(&at);
        qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, h);
    }
    qw_destroy_menu(menu);
}

void spy_command(QwHwnd h, int32_t command);

}  // namespace

bool spy_event_watched(int event) {
    if (event < 0) return false;
    if (event >= 1000) return (spy_state.flags & SPY_HIGH_EVENTS) != 0;
    return (spy_state.events[event >> 3] >> (event & 7)) & 1;
}

void spy_set_event_watched(int event, bool on) {
    if (event < 0 || event >= 1024) return;
    uint8_t bit = (uint8_t)(1u << (event & 7));
    if (on) spy_state.events[event >> 3] |= bit;
    else spy_state.events[event >> 3] &= (uint8_t)~bit;
}

int spy_wants_event(Word index, int event, int point) {
    if (!spy_state.window || spy_state.paused) return 0;
    if (!(point & spy_state.mode)) return 0;
    if (!spy_event_watched(event)) return 0;
    uint32_t flags = spy_state.flags;
    if (flags & SPY_ALL) return 1;
    if (flags & SPY_CLASSES) {
        int cls = index == GUI_ROOT ? 0 : gui_object_class(index);
        return cls >= 0 && cls < 128 && spy_state.classes[cls] != 0;
    }
    Word s = spy_state.selected;
    if (!s) return 0;
    if (index == s) return 1;
    if ((flags & SPY_PARENT) && gui_parent_index(s) == index) return 1;
    if (flags & SPY_INSIDE) {
        for (Word at = index; at && at != GUI_ROOT;) {
            at = gui_parent_index(at);
            if (at == s) return 1;
        }
    }
    if ((flags & SPY_THREAD) && gui_object_find(s) && gui_object_thread(s) == gui_object_thread(index)) return 1;
    return 0;
}

void spy_add_row(const GuiSpyRow &row) {
    QwHwnd list = spy_list();
    if (!list) return;
    int32_t at = spy_insert_row(list, row.object, row.sequence);
    if (at < 0) return;
    spy_set_cell(list, at, 1, row.type);
    spy_set_cell(list, at, 2, row.event);
    spy_set_cell(list, at, 3, spy_decimal(row.number));
    spy_set_cell(list, at, SPY_COL_ACTION, row.callback);
    spy_set_cell(list, at, SPY_COL_THREAD, spy_decimal(row.thread));
    spy_set_cell(list, at, 7, spy_decimal(row.nqed ? 1 : 0));
    spy_set_cell(list, at, SPY_COL_SEQUENCE, spy_decimal(row.sequence));
    spy_set_cell(list, at, 9, row.stamp);
    // Parameters: one line per row, the first in the event's own row.
    int32_t last = at;
    if (!row.has_params) {
        spy_set_cell(list, at, SPY_COL_PARAMS, u"N/A");
    } else {
        size_t start = 0;
        bool first = true;
        for (;;) {
            size_t end = row.params.find(u'\n', start);
            std::u16string line = row.params.substr(start, end == std::u16string::npos ? end : end - start);
            if (first) spy_set_cell(list, at, SPY_COL_PARAMS, line);
            else if ((last = spy_insert_row(list, u"", row.sequence)) >= 0) spy_set_cell(list, last, SPY_COL_PARAMS, line);
            else break;
            first = false;
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
    }
    if (last >= 0) qw_send(list, LVM_ENSUREVISIBLE, (uint64_t)last, 0);
    while (spy_row_count(list) > spy_state.max_rows) qw_send(list, LVM_DELETEITEM, 0, 0);
}

void spy_refresh_queue() {
    if (spy_state.mode != SPY_MODE_QUEUE) return;
    QwHwnd list = spy_list();
    if (!list) return;
    qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    qdq_spy_queue();
}

void spy_load_settings() {
    spy_state.apl_font = config_read_int(spy_key(u"aplfont").c_str(), 1);
    spy_state.paused = config_read_int(spy_key(u"paused").c_str(), 0);
    spy_state.topmost = config_read_int(spy_key(u"topmost").c_str(), 0);
    spy_state.flags = (uint32_t)config_read_int(spy_key(u"flags").c_str(), 8);
    int mode = config_read_int(spy_key(u"mode").c_str(), SPY_MODE_RAISED);
    spy_state.mode = mode == SPY_MODE_QUEUE || mode == SPY_MODE_QUEUED ? mode : SPY_MODE_RAISED;
    int32_t max_rows = config_read_int(spy_key(u"maxentries").c_str(), SPY_DEFAULT_MAX_ROWS);
    spy_state.max_rows = max_rows > 0 ? max_rows : SPY_DEFAULT_MAX_ROWS;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    struct {
        const char16_t *name;
        uint8_t *into;
    } sets[2] = {{u"events", spy_state.events}, {u"types", spy_state.classes}};
    for (auto &s : sets) {
        std::u16string path = spy_key(s.name);
        if (!base || reg_read_value(path.c_str(), nullptr, 0, root, base) != 128 ||
            reg_read_value(path.c_str(), s.into, 128, root, base) != 128)
            memset(s.into, 255, 128);
    }
    spy_state.selected = 0;
}

void spy_save_settings() {
    if (config_quiet_runtime()) return;
    config_write_int(spy_key(u"aplfont").c_str(), spy_state.apl_font);
    config_write_int(spy_key(u"paused").c_str(), spy_state.paused);
    config_write_int(spy_key(u"topmost").c_str(), spy_state.topmost);
    config_write_int(spy_key(u"flags").c_str(), (int32_t)spy_state.flags);
    config_write_int(spy_key(u"mode").c_str(), spy_state.mode);
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    if (!base) return;
    reg_write_binary(spy_key(u"events").c_str(), spy_state.events, 128, root, base);
    reg_write_binary(spy_key(u"types").c_str(), spy_state.classes, 128, root, base);
}

QwHwnd spy_list() { return spy_state.window ? qw_get_dlg_item(spy_state.window, SPY_LIST_ID) : 0; }

void spy_update_caption(QwHwnd h) {
    QwMenu menu = resource_library_menu ? resource_library_menu(u"SpyMenu") : 0;
    char16_t text[128] = {};
    if (QwMenu first = menu ? qw_get_sub_menu(menu, 0) : 0)
        qw_get_menu_string(first, (uint32_t)(SPY_CMD_MODE_BASE + spy_state.mode), text, 128, MF_BYCOMMAND);
    if (menu) qw_destroy_menu(menu);
    std::u16string caption = u"Spy (";
    for (char16_t *p = text; *p; p++)
        if (*p != u'&') caption += *p;
    caption += u")";
    qw_set_window_text(h, caption.c_str());
}

int32_t spy_row_sequence(int32_t row) {
    QwHwnd list = spy_list();
    std::u16string t = list ? spy_cell(list, row, SPY_COL_SEQUENCE) : u"";
    int32_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return 0;
        v = v * 10 + (c - u'0');
    }
    return v;
}

Word spy_row_object(int32_t row) {
    int32_t sequence = spy_row_sequence(row);
    Word *record = sequence ? qdq_find_event(sequence) : nullptr;
    if (record && (record[GER_FLAGS] & EVF_LIVE)) return qdq_record_object(record);
    // Taken already: the object the row's name denotes in the row's thread.
    QwHwnd list = spy_list();
    std::u16string name = list ? spy_cell(list, row, SPY_COL_OBJECT) : u"";
    if (name.empty()) return 0;
    std::u16string tid = spy_cell(list, row, SPY_COL_THREAD);
    uint32_t thread = 0;
    for (char16_t c : tid) thread = c >= u'0' && c <= u'9' ? thread * 10 + (uint32_t)(c - u'0') : thread;
    uint32_t was = thread_activate(thread);
    Word index = gui_index_of_name(name.data(), name.size());
    if (was != 0xFFFFFFFFu && was != thread) thread_activate(was);
    return index && gui_object_find(index) ? index : 0;
}

namespace {

// Ten TAB-separated columns per selected row, each row ended by CR LF, as Unicode text.
void spy_copy_selection(QwHwnd h) {
    QwHwnd list = spy_list();
    std::u16string text;
    for (int32_t r : spy_selected_rows(list)) {
        for (int c = 0; c < SPY_COLUMNS; c++) {
            if (c) text += u'\t';
            text += spy_cell(list, r, c);
        }
        text += u"\r\n";
    }
    if (!text.empty()) qw_set_clipboard_text(h, text);
}

// The callbacks named in the Action column of the selected rows, in editors.
void spy_edit_callbacks() {
    QwHwnd list = spy_list();
    std::u16string names;
    int64_t count = 0;
    for (int32_t r : spy_selected_rows(list)) {
        std::u16string action = spy_cell(list, r, SPY_COL_ACTION);
        if (action.empty() || (action[0] >= u'0' && action[0] <= u'9')) continue;
        names += action + u",";
        count++;
    }
    if (count) ed_from_native(names.c_str(), count);
}

// Selects every row alike a selected one in ObjectName (1), EventName (2) or both (3).
void spy_select_same_cb(int which) {
    QwHwnd list = spy_list();
    std::vector<std::u16string> objects, events;
    for (int32_t r : spy_selected_rows(list)) {
        objects.push_back(spy_cell(list, r, SPY_COL_OBJECT));
        events.push_back(spy_cell(list, r, SPY_COL_EVENT));
    }
    if (objects.empty()) return;
    for (int64_t r = 0, n = spy_row_count(list); r < n; r++) {
        std::u16string o = spy_cell(list, (int32_t)r, SPY_COL_OBJECT), e = spy_cell(list, (int32_t)r, SPY_COL_EVENT);
        for (size_t k = 0; k < objects.size(); k++) {
            bool same = (!(which & 1) || o == objects[k]) && (!(which & 2) || e == events[k]);
            if (same) {
                spy_select_row(list, r, true);
                break;
            }
        }
    }
}

void spy_unwatch_row_cb() {
    QwHwnd list = spy_list();
    for (int32_t r : spy_selected_rows(list)) {
        std::u16string t = spy_cell(list, r, SPY_COL_NUMBER);
        if (t.empty()) continue;
        int v = 0;
        for (char16_t c : t) v = c >= u'0' && c <= u'9' ? v * 10 + (c - u'0') : -1;
        if (v >= 0) spy_set_event_watched(v, false);
    }
}

// The distinct objects of the selected rows, each frame inverted ten times 100 ms apart.
void spy_flash_selected() {
    std::vector<Word> objects;
    for (int32_t r : spy_selected_rows(spy_list())) {
        Word obj = spy_row_object(r);
        if (obj && gui_object_find(obj) && std::find(objects.begin(), objects.end(), obj) == objects.end())
            objects.push_back(obj);
    }
    if (objects.empty()) return;
    for (int round = 0; round < SPY_FLASH_ROUNDS; round++) {
        if (round) spy_pause_ms(SPY_FLASH_MS);
        for (Word obj : objects) spy_invert_object_frame(obj);
    }
}

void spy_withdraw_rows() {
    for (int32_t r : spy_selected_rows(spy_list())) {
        int32_t sequence = spy_row_sequence(r);
        if (Word *record = sequence ? qdq_find_event(sequence) : nullptr) record[GER_FLAGS] &= ~EVF_LIVE;
    }
    spy_refresh_queue();
}

void spy_command(QwHwnd h, int32_t command) {
    QwHwnd list = spy_list();
    switch (command) {
    case SPY_CMD_CLOSE: qw_destroy_window(h); return;
    case SPY_CMD_CLEAR:
        if (gui_message_box(h, u"Clear Current Contents?", SPY_TITLE, MB_YESNO, IDYES) == IDYES && list)
            qw_send(list, LVM_DELETEALLITEMS, 0, 0);
        return;
    case SPY_CMD_TOPMOST:
        spy_state.topmost = !spy_state.topmost;
        spy_apply_topmost(h);
        return;
    case SPY_CMD_OPTIONS: spy_show_options(h); return;
    case SPY_CMD_PAUSE: spy_state.paused = !spy_state.paused; return;
    case SPY_CMD_APL_FONT:
        spy_state.apl_font = !spy_state.apl_font;
        spy_apply_fonts();
        return;
    case SPY_CMD_MODE_BASE + SPY_MODE_QUEUE:
    case SPY_CMD_MODE_BASE + SPY_MODE_RAISED:
    case SPY_CMD_MODE_BASE + SPY_MODE_QUEUED: spy_set_mode(command - SPY_CMD_MODE_BASE); return;
    case SPY_CMD_COPY: spy_copy_selection(h); return;
    case SPY_CMD_SELECT_ALL:
        if (list) spy_select_row(list, -1, true);
        return;
    case SPY_CMD_EDIT: spy_edit_callbacks(); return;
    case SPY_CMD_FLASH: spy_flash_selected(); return;
    case SPY_CMD_SAME_OBJECT: spy_select_same_cb(1); return;
    case SPY_CMD_SAME_EVENT: spy_select_same_cb(2); return;
    case SPY_CMD_SAME_BOTH: spy_select_same_cb(3); return;
    case SPY_CMD_UNWATCH: spy_unwatch_row_cb(); return;
    case SPY_CMD_WITHDRAW: spy_withdraw_rows(); return;
    default:
        if (command >= SPY_CMD_COLUMN_BASE && command < SPY_CMD_COLUMN_BASE + 11) spy_toggle_column(list, command - SPY_CMD_COLUMN_BASE);
        return;
    }
}

const char16_t *spy_class_name() { return instance_class_name(SPY_CLASS); }

}  // namespace

int64_t spy_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: spy_on_create(h); return 0;
    case WM_DESTROY: spy_on_destroy(h); break;
    case WM_SIZE: spy_layout(h); return 0;
    case WM_ACTIVATE:
        if ((wp & 0xFFFF) != 0)
            if (QwHwnd list = qw_get_dlg_item(h, SPY_LIST_ID)) qw_set_focus(list);
        return 0;
    case WM_NOTIFY: {
        const QwNmhdr *n = reinterpret_cast<const QwNmhdr *>(lp);
        if (n && n->id == SPY_LIST_ID && n->code == NM_DBLCLK) spy_command(h, SPY_CMD_EDIT);
        return 0;
    }
    case WM_CONTEXTMENU: spy_context_menu(h); return 0;
    case WM_INITMENUPOPUP: spy_init_menu((QwMenu)wp); return 0;
    case WM_USER: spy_update_caption(h); return 0;
    case WM_HELP: return spy_help(h, reinterpret_cast<const QwHelpInfo *>(lp));
    case WM_MENUSELECT:
        if ((wp >> 16 & 0xFFFF) == 0xFFFF && lp == 0) help_close_popup();
        break;
    case WM_COMMAND: spy_command(h, (int32_t)(wp & 0xFFFF)); return 0;
    case WM_DOCK_MOVE_CLIENT: spy_move_list((QwHwnd)wp, (QwHwnd)lp); return 1;
    case WM_DOCK_REFRESH: qw_update_window(h); return 1;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd spy_create_window(uint32_t, const DockCreate *c) {
    if (config_quiet_runtime()) return 0;
    const char16_t *name = spy_class_name();
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, spy_wnd_proc, 0, COLOR_BTNFACE + 1};
        if (!qw_register_class(&info)) return 0;
    }
    return qw_create_window(0, name, SPY_TITLE, c->style | WS_CLIPCHILDREN, c->left, c->top, c->width, c->height,
                            c->parent, 0, 0);
}

void spy_invert_object_frame(Word index) {
    QwRect r;
    if (!gui_object_find(index) || !gui_object_extent(index, &r)) return;
    Word owner = gui_object_hwnd(index) ? index : gui_window_ancestor(index);
    QwHwnd window = owner ? (QwHwnd)gui_object_hwnd(owner) : 0;
    if (!window) return;
    QwHdc dc = qw_get_dc(window);
    if (!dc) return;
    // Three nested one-pixel outlines; each pixel inverted once per outline.
    for (int k = 0; k < 3 && r.right - r.left > 0 && r.bottom - r.top > 0; k++) {
        QwRect top{r.left, r.top, r.right, r.top + 1}, bottom{r.left, r.bottom - 1, r.right, r.bottom};
        qw_invert_rect(dc, &top);
        if (r.bottom - r.top > 1) qw_invert_rect(dc, &bottom);
        if (r.bottom - r.top > 2) {
            QwRect left{r.left, r.top + 1, r.left + 1, r.bottom - 1}, right{r.right - 1, r.top + 1, r.right, r.bottom - 1};
            qw_invert_rect(dc, &left);
            if (r.right - r.left > 1) qw_invert_rect(dc, &right);
        }
        r = QwRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    qw_release_dc(window, dc);
}

void spy_flash_object(Word index) {
    Word at = index;
    while (at && at != GUI_ROOT && !gui_object_hwnd(at)) at = gui_parent_index(at);
    if (!at) return;
    for (int round = 0; round < SPY_FLASH_ROUNDS; round++) {
        if (round) spy_pause_ms(SPY_FLASH_MS);
        spy_invert_object_frame(at);
    }
}

int64_t spy_help(QwHwnd h, const QwHelpInfo *info) {
    if (!info) return 1;
    int32_t id = info->ctrl_id;
    if (id > 4096) id = 4096;
    else if (id >= 1024 && id <= 1034) id = 1024;
    if (id != -1) {
        help_close_popup();
        help_set_file(4);
        help_show((intptr_t)h, 8, (uintptr_t)id);
    }
    return 1;
}
