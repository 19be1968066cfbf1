// The object list view (see objlist.h).
#include "ide/explorer/objlist.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "editor/editstatus.h"
#include "host/window/dialogs.h"
#include "ide/explorer/explguard.h"
#include "ide/objtime.h"
#include "ide/explorer/treehelpers.h"
#include "memory/regs.h"
#include "names/functions/quadat.h"
#include "names/symtab.h"
#include "session/pump.h"

const ObjListColumn ObjListColumnTable[OBJLIST_COLUMNS] = {
    {u"Name", 120, LVCFMT_LEFT, 505},        {u"Message", 0, LVCFMT_LEFT, 512},
    {u"Location", 120, LVCFMT_LEFT, 510},    {u"Type", 100, LVCFMT_LEFT, 506},
    {u"Description", 120, LVCFMT_LEFT, 509}, {u"Size", 75, LVCFMT_RIGHT, 507},
    {u"Modified on", 150, LVCFMT_LEFT, 508}, {u"Modified by", 100, LVCFMT_LEFT, 511},
};

const ObjListView ObjListViewTable[OBJLIST_VIEWS] = {
    {OBJLIST_VIEW_LARGE, LVS_ICON, u"LargeIcons"},
    {OBJLIST_VIEW_SMALL, LVS_SMALLICON, u"SmallIcons"},
    {OBJLIST_VIEW_LIST, LVS_LIST, u"ListView"},
    {OBJLIST_VIEW_REPORT, LVS_REPORT, u"ReportView"},
};

static const int OBJLIST_TEXT_MAX = 256;
static const int OBJLIST_YIELD_EVERY = 32;
static const int32_t OBJLIST_SHOWN_WIDTH = 120;

int objlist_sort_id_of_column(int column) {
    return column >= 0 && column < OBJLIST_COLUMNS ? ObjListColumnTable[column].sort_id : -1;
}

int objlist_column_of_sort_id(int sort_id) {
    for (int c = 0; c < OBJLIST_COLUMNS; c++)
        if (ObjListColumnTable[c].sort_id == sort_id) return c;
    return -1;
}

static int64_t send_ptr(QwHwnd h, uint32_t msg, uint64_t wp, const void *p) {
    return qw_send(h, msg, wp, (int64_t)(intptr_t)p);
}

// ---- Columns ----

void objlist_insert_columns(QwHwnd list, const char16_t *key) {
    for (int c = 0; c < OBJLIST_COLUMNS; c++) {
        std::u16string title = ObjListColumnTable[c].text;
        QwLvColumn col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = ObjListColumnTable[c].fmt;
        col.cx = app_preview && (c == OBJLIST_MESSAGE || c == OBJLIST_LOCATION) ? 0 : ObjListColumnTable[c].width;
        col.text = title.data();
        col.sub_item = c;
        send_ptr(list, LVM_INSERTCOLUMNW, (uint64_t)c, &col);
    }
    if (app_preview) return;
    objlist_load_columns(list, key, OBJLIST_COLUMNS);
}

void objlist_load_columns(QwHwnd list, const char16_t *key, int count) {
    if (count <= 0) return;
    std::vector<int32_t> order((size_t)count), widths((size_t)count);
    int got = config_load_list_columns(key, order.data(), widths.data(), (size_t)count);
    if (got & 1) send_ptr(list, LVM_SETCOLUMNORDERARRAY, (uint64_t)count, order.data());
    if (got & 2)
        for (int c = 0; c < count; c++) qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)c, widths[(size_t)c]);
}

void objlist_save_columns(QwHwnd list, const char16_t *key, int count) {
    if (count <= 0) return;
    std::vector<int32_t> order((size_t)count), widths((size_t)count);
    if (!send_ptr(list, LVM_GETCOLUMNORDERARRAY, (uint64_t)count, order.data())) return;
    for (int c = 0; c < count; c++) widths[(size_t)c] = (int32_t)qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)c, 0);
    config_save_list_columns(key, order.data(), widths.data(), (size_t)count);
}

// ---- Items and cells ----

int objlist_insert_item(QwHwnd list, Word *symbol, int index, int64_t key) {
    if (!symbol) return -1;
    std::u16string name = sym_name_u16(symbol);
    QwLvItem it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.item = index;
    it.text = name.data();
    it.image = explorer_image_index(symbol);
    it.param = key;
    int at = (int)send_ptr(list, LVM_INSERTITEMW, 0, &it);
    if (at < 0) return -1;
    // The other columns are asked for when shown.
    for (int c = 1; c < OBJLIST_COLUMNS; c++) {
        QwLvItem sub{};
        sub.sub_item = c;
        sub.text = LPSTR_TEXTCALLBACKW;
        send_ptr(list, LVM_SETITEMTEXTW, (uint64_t)at, &sub);
    }
    return at;
}

static void put_text(QwLvItem *item, const char16_t *text) {
    if (!item->text || item->text_max <= 0) return;
    int n = 0;
    while (text[n] && n < item->text_max - 1) n++;
    memcpy(item->text, text, (size_t)n * sizeof(char16_t));
    item->text[n] = 0;
}

// The saved time and user of a function or operator (false when it has none).
static bool saved_stamp(Word *symbol, time_t *when, char16_t *user, int capacity) {
    Word *time_slot = nullptr, *author_slot = nullptr;
    if (!fn_stamp_slots(symbol[SYM_VALUE], &time_slot, &author_slot)) return false;
    *when = (time_t)*time_slot;
    if (user) {
        saved_by_text(symbol[SYM_VALUE], user, capacity, 0);
        // With flags 0 the user is followed by ": " and the date: the user alone is wanted.
        for (int k = 0; user[k]; k++)
            if (user[k] == u':' && user[k + 1] == u' ') user[k] = 0;
    }
    return true;
}

void objlist_fill_cell(QwHwnd container, QwLvItem *item, const char16_t *fullname, int scope) {
    bool want_text = item->mask & LVIF_TEXT;
    if (!explorer_guard(0, scope)) {
        if (want_text) put_text(item, u"N/A");
        return;
    }
    Word *e = explorer_find_symbol(fullname);
    if (want_text) {
        put_text(item, u"");
        if (e && sym_class(e) != NC_UNDEFINED) {
            char16_t text[EXPLORER_PATH_MAX] = {};
            switch (item->sub_item) {
            case OBJLIST_NAME: put_text(item, sym_name_u16(e).c_str()); break;
            case OBJLIST_LOCATION: {
                ObjListNameRequest r{item->item, text, EXPLORER_PATH_MAX};
                send_ptr(container, WSM_LOCATION, 0, &r);
                put_text(item, text);
                break;
            }
            case OBJLIST_TYPE: put_text(item, name_class_text(e)); break;
            case OBJLIST_DESCRIPTION: {
                LocalRoot held;
                ws_add_ref(ws_word(e));
                roots_link(&held, ws_word(e));
                reg_save(3, 5);
                sym_describe(ws_ptr(held.value), text, EXPLORER_NAME_MAX, 0);
                reg_restore(3, 5);
                slot_release(&held.value);
                roots_unlink(&held);
                put_text(item, text);
                break;
            }
            case OBJLIST_SIZE: explorer_size_text(fullname, text, EXPLORER_NAME_MAX); put_text(item, text); break;
            case OBJLIST_MODIFIED_ON: {
                time_t when = 0;
                struct tm local;
                if (saved_stamp(e, &when, nullptr, 0) && when && localtime_r(&when, &local))
                    objlist_time_text(&local, text, EXPLORER_NAME_MAX, 4);
                put_text(item, text);
                break;
            }
            case OBJLIST_MODIFIED_BY: {
                time_t when = 0;
                if (saved_stamp(e, &when, text, EXPLORER_NAME_MAX)) put_text(item, text);
                break;
            }
            default: break;  // the message column
            }
        }
    }
    if (item->mask & LVIF_IMAGE) item->image = explorer_image_index(explorer_find_symbol(fullname));
    explorer_guard(1, scope);
}

// ---- Views ----

void objlist_reset_texts(QwHwnd list) {
    int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = n - 1; i >= 0; i--)
        for (int c = 1; c < OBJLIST_COLUMNS; c++) {
            QwLvItem sub{};
            sub.sub_item = c;
            sub.text = LPSTR_TEXTCALLBACKW;
            send_ptr(list, LVM_SETITEMTEXTW, (uint64_t)i, &sub);
        }
}

void objlist_set_view(QwHwnd list, int command, int reset) {
    uint32_t style = LVS_ICON;
    for (const ObjListView &v : ObjListViewTable)
        if (v.command == command) style = v.style;
    if (reset && command == OBJLIST_VIEW_REPORT) objlist_reset_texts(list);
    int64_t old = qw_get_window_long(list, GWL_STYLE);
    qw_set_window_long(list, GWL_STYLE, (old & ~(int64_t)LVS_TYPEMASK) | style);
}

void objlist_save_mode(const char16_t *key, int command) {
    if (config_quiet_runtime()) return;
    for (const ObjListView &v : ObjListViewTable)
        if (v.command == command) config_write_string((std::u16string(key) + u"\\ListMode").c_str(), v.name);
}

static bool same_ignoring_case(const char16_t *a, const char16_t *b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; };
    for (; *a && *b; a++, b++)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

int objlist_load_mode(const char16_t *key, int dflt) {
    const char16_t *v = config_value((std::u16string(key) + u"\\ListMode").c_str());
    if (!v) return dflt;
    char16_t text[OBJLIST_TEXT_MAX] = {};
    for (int k = 0; v[k] && k < OBJLIST_TEXT_MAX - 1; k++) text[k] = v[k];
    for (const ObjListView &v2 : ObjListViewTable)
        if (same_ignoring_case(text, v2.name)) return v2.command;
    return dflt;
}

// ---- Sorting ----

namespace {

struct SortContext {
    QwHwnd list;
    int column;
    uint32_t flags;
};

char16_t fold_char(char16_t c) {
    // towlower on the characters a name holds: ASCII letters and the Latin-1 capitals.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return (char16_t)(c + 32);
    return c;
}

// The comparison of two texts under the flags (descending not applied).
int compare_texts(const char16_t *a, const char16_t *b, uint32_t flags) {
    for (;; a++, b++) {
        char16_t x = flags & OBJLIST_CASE ? *a : fold_char(*a), y = flags & OBJLIST_CASE ? *b : fold_char(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

void item_text(QwHwnd list, int64_t item, int column, char16_t *buffer) {
    buffer[0] = 0;
    QwLvItem r{};
    r.sub_item = column;
    r.text = buffer;
    r.text_max = OBJLIST_TEXT_MAX;
    send_ptr(list, LVM_GETITEMTEXTW, (uint64_t)item, &r);
}

int32_t compare_items_by_text(int64_t a, int64_t b, int64_t datum) {
    const SortContext *c = reinterpret_cast<const SortContext *>(datum);
    char16_t x[OBJLIST_TEXT_MAX], y[OBJLIST_TEXT_MAX];
    item_text(c->list, a, c->column, x);
    item_text(c->list, b, c->column, y);
    int r = compare_texts(x, y, c->flags);
    return c->flags & OBJLIST_DESCENDING ? -r : r;
}

int compare_keys(int64_t a, int64_t b, uint32_t flags) {
    int r = a < b ? -1 : a > b ? 1 : 0;
    return flags & OBJLIST_DESCENDING ? -r : r;
}

int32_t compare_items_by_key(int64_t a, int64_t b, int64_t flags) { return compare_keys(a, b, (uint32_t)flags); }

}  // namespace

void objlist_sort(QwHwnd list, int sort_command, uint32_t flags) {
    int column = objlist_column_of_sort_id(sort_command);
    if (column < 0) return;
    if (!explorer_guard(0, flags & OBJLIST_GUARDED ? 1 : 0)) {
        qw_message_box(0, EXPLORER_UNEXPECTED_TEXT, EXPLORER_NAVIGATE_TITLE, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return;
    }
    if (sort_command == OBJLIST_SORT_SIZE || sort_command == OBJLIST_SORT_TIME) {
        objlist_for_each_item(list, sort_command == OBJLIST_SORT_SIZE ? objlist_key_size : objlist_key_saved_time, 0);
        qw_send(list, LVM_SORTITEMS, flags, (int64_t)(intptr_t)compare_items_by_key);
    } else {
        SortContext c{list, column, flags};
        qw_send(list, LVM_SORTITEMSEX, (uint64_t)(intptr_t)&c, (int64_t)(intptr_t)compare_items_by_text);
    }
    explorer_guard(1, flags & OBJLIST_GUARDED ? 1 : 0);
}

void objlist_set_sort_arrow(QwHwnd list, int sort_command, int direction) {
    int column = objlist_column_of_sort_id(sort_command);
    for (int c = 0; c < OBJLIST_COLUMNS; c++) {
        QwLvColumn col{};
        col.mask = LVCF_FMT;
        if (!send_ptr(list, LVM_GETCOLUMNW, (uint64_t)c, &col)) continue;
        int32_t fmt = col.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column && direction == 0) fmt |= HDF_SORTUP;
        if (c == column && direction == 1) fmt |= HDF_SORTDOWN;
        if (fmt == col.fmt) continue;
        col.fmt = fmt;
        send_ptr(list, LVM_SETCOLUMNW, (uint64_t)c, &col);
    }
}

void objlist_sort_and_mark(QwHwnd list, int sort_command, uint32_t flags) {
    objlist_sort(list, sort_command, flags);
    objlist_set_sort_arrow(list, sort_command, flags & OBJLIST_DESCENDING ? 1 : 0);
}

int objlist_insert_pos_key(QwHwnd list, ObjListItemFn key, const char16_t *name, uint32_t flags,
                           int64_t *out_key) {
    QwLvItem probe{};
    probe.mask = LVIF_PARAM;
    if (!key(name, &probe, 0)) return 0;
    if (out_key) *out_key = probe.param;
    int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0), at = 0;
    for (; at < n; at++) {
        QwLvItem it{};
        it.mask = LVIF_PARAM;
        it.item = at;
        send_ptr(list, LVM_GETITEMW, 0, &it);
        if (compare_keys(probe.param, it.param, flags) < 0) break;
    }
    return at;
}

int objlist_insert_pos_text(QwHwnd list, int column, const char16_t *name, uint32_t flags) {
    char16_t text[OBJLIST_TEXT_MAX] = {};
    QwLvItem probe{};
    probe.mask = LVIF_TEXT;
    probe.item = -1;
    probe.sub_item = column;
    probe.text = text;
    probe.text_max = OBJLIST_TEXT_MAX;
    if (column == OBJLIST_NAME) put_text(&probe, name_split_leaf(name));
    else objlist_fill_cell(qw_get_parent(list), &probe, name, flags & OBJLIST_GUARDED ? 1 : 0);
    return objlist_insert_pos_of_text(list, column, text, flags);
}

int objlist_insert_pos_of_text(QwHwnd list, int column, const char16_t *text, uint32_t flags) {
    int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0), at = 0;
    for (; at < n; at++) {
        char16_t other[OBJLIST_TEXT_MAX];
        item_text(list, at, column, other);
        int r = compare_texts(text, other, flags);
        if (flags & OBJLIST_DESCENDING ? r > 0 : r < 0) break;
    }
    return at;
}

// ---- Walks over the items ----

void objlist_for_each_item(QwHwnd list, ObjListItemFn fn, int64_t user) {
    int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char16_t name[EXPLORER_PATH_MAX] = {};
        objlist_item_fullname(list, i, name, EXPLORER_PATH_MAX);
        QwLvItem it{};
        it.mask = LVIF_PARAM;
        it.item = i;
        send_ptr(list, LVM_GETITEMW, 0, &it);
        if (fn(name, &it, user) == 1) {
            it.item = i;
            send_ptr(list, LVM_SETITEMW, 0, &it);
        }
    }
}

int objlist_key_size(const char16_t *fullname, QwLvItem *item, int64_t) {
    item->param = (int64_t)explorer_value_bytes(fullname);
    return 1;
}

int objlist_key_saved_time(const char16_t *fullname, QwLvItem *item, int64_t) {
    time_t when = 0;
    Word *e = explorer_find_symbol(fullname);
    item->param = e && saved_stamp(e, &when, nullptr, 0) ? (int64_t)when : 0;
    return 1;
}

int objlist_select_if_class(const char16_t *fullname, QwLvItem *item, int64_t mask) {
    Word *e = explorer_find_symbol(fullname);
    if (!e || !(mask & ((int64_t)1 << sym_class(e)))) return 0;
    item->mask |= LVIF_STATE;
    item->state = LVIS_SELECTED;
    item->state_mask = LVIS_SELECTED;
    return 1;
}

static void set_states(QwHwnd list, bool invert, int select) {
    explorer_suppress_notify++;
    int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        QwLvItem it{};
        it.mask = LVIF_STATE;
        it.item = i;
        it.state_mask = LVIS_SELECTED;
        send_ptr(list, LVM_GETITEMW, 0, &it);
        bool on = invert ? !(it.state & LVIS_SELECTED) : select != 0;
        QwLvItem put{};
        put.state = on ? LVIS_SELECTED : 0;
        put.state_mask = LVIS_SELECTED;
        send_ptr(list, LVM_SETITEMSTATE, (uint64_t)i, &put);
    }
    explorer_suppress_notify--;
}

void objlist_select_all(QwHwnd list, int select) { set_states(list, false, select); }
void objlist_invert_selection(QwHwnd list) { set_states(list, true, 0); }

int objlist_selected_count(QwHwnd list) {
    int n = 0;
    for (int64_t i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED); i >= 0;
         i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)i, LVNI_SELECTED))
        n++;
    return n;
}

uint64_t objlist_selected_bytes(QwHwnd list, int scope) {
    if (!explorer_guard(0, scope)) return 0;
    uint64_t total = 0;
    for (int64_t i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED); i >= 0;
         i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)i, LVNI_SELECTED)) {
        char16_t name[EXPLORER_PATH_MAX] = {};
        objlist_item_fullname(list, (int)i, name, EXPLORER_PATH_MAX);
        int64_t bytes = explorer_value_size(name);
        if (bytes < 0) {
            total = (uint64_t)-1;  // one unknown size makes the sum unknown
            break;
        }
        total += (uint64_t)bytes;
    }
    explorer_guard(1, scope);
    return total;
}

void (*objlist_yield_hook)();

static void objlist_yield() {
    if (objlist_yield_hook) return objlist_yield_hook();
    msg_pump_tick();
}

char16_t *objlist_selected_names(QwHwnd list, int32_t *length) {
    explorer_wait_cursor_raise();
    size_t total = 0;
    int count = 0;
    for (int64_t i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED); i >= 0;
         i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)i, LVNI_SELECTED)) {
        char16_t name[EXPLORER_PATH_MAX] = {};
        total += (size_t)objlist_item_fullname(list, (int)i, name, EXPLORER_PATH_MAX) + 1;
        if (++count % OBJLIST_YIELD_EVERY == 0) objlist_yield();
    }
    char16_t *block = count ? (char16_t *)malloc((total + 1) * sizeof(char16_t)) : nullptr;
    if (!block) {  // nothing selected, or no memory for the list: no selection
        explorer_wait_cursor_lower();
        if (length) *length = 0;
        return nullptr;
    }
    size_t at = 0;
    count = 0;
    for (int64_t i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED); i >= 0 && at < total;
         i = qw_send(list, LVM_GETNEXTITEM, (uint64_t)i, LVNI_SELECTED)) {
        char16_t name[EXPLORER_PATH_MAX] = {};
        size_t n = (size_t)objlist_item_fullname(list, (int)i, name, EXPLORER_PATH_MAX);
        if (at + n + 1 > total) break;  // the list changed between the passes
        memcpy(block + at, name, n * sizeof(char16_t));
        at += n;
        block[at++] = 0;
        if (++count % OBJLIST_YIELD_EVERY == 0) objlist_yield();
    }
    block[at++] = 0;
    if (length) *length = (int32_t)at;
    explorer_wait_cursor_lower();
    return block;
}

int objlist_item_fullname(QwHwnd list, int item, char16_t *buffer, int length) {
    if (length <= 0) return 0;
    buffer[0] = 0;
    ObjListNameRequest r{item, buffer, length};
    send_ptr(qw_get_parent(list), WSM_ITEM_FULLNAME, 0, &r);
    buffer[length - 1] = 0;
    int n = 0;
    while (buffer[n]) n++;
    return n;
}

Word *objlist_item_symbol(QwHwnd list, int item) {
    char16_t name[EXPLORER_NAME_MAX] = {};
    objlist_item_fullname(list, item, name, EXPLORER_NAME_MAX);
    return name[0] ? explorer_find_symbol(name) : nullptr;
}

// ---- The Columns submenu ----

void objlist_columns_menu(QwHwnd list, QwMenu menu, int first_id) {
    while (qw_get_menu_item_count(menu) > 0) qw_delete_menu(menu, 0, MF_BYPOSITION);
    if ((qw_get_window_long(list, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT) {
        qw_append_menu(menu, MF_STRING, (uint64_t)first_id, u"(none)");
        return;
    }
    for (int c = 0;; c++) {
        char16_t text[OBJLIST_TEXT_MAX] = {};
        QwLvColumn col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.text = text;
        col.text_max = OBJLIST_TEXT_MAX;
        if (!send_ptr(list, LVM_GETCOLUMNW, (uint64_t)c, &col)) break;
        qw_append_menu(menu, MF_STRING | (col.cx ? MF_CHECKED : MF_UNCHECKED), (uint64_t)(first_id + c), text);
    }
}

void objlist_toggle_column(QwHwnd list, int column) {
    int32_t w = (int32_t)qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)column, 0);
    qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)column, w == 0 ? OBJLIST_SHOWN_WIDTH : 0);
}
