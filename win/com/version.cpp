// Version blocks (see version.h). Plan: the block is written into one static buffer of 2048
// bytes, little-endian, each structure (a header of wLength, wValueLength and wType, its key
// with the NUL, then its content) starting on a 4-byte boundary with zero padding. A structure
// with children has its wLength set once they are written: it runs to the end of its last
// child, padding after it not counted. The size is estimated first from the table (16 bytes a
// cell, 2 a character, 512 for the fixed parts); a table the estimate puts at 2048 bytes or more
// makes no block.
#include "com/version.h"

#include <cstring>
#include <ctime>

#include "config.h"
#include "controls/pictures/resources.h"
#include "gui/dialogs/dlggrid.h"
#include "host/draw/font.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/move.h"
#include "gui/windows/winprops.h"
#include "host/window/dialogbox.h"
#include "host/window/popupmenu.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "session/dlgsub.h"

namespace {

const size_t VERSION_BLOCK_MAX = 2048;
alignas(4) uint8_t version_buffer[VERSION_BLOCK_MAX];
size_t version_at;
uint64_t version_test_time;

void version_u16(size_t at, uint32_t v) {
    version_buffer[at] = (uint8_t)v;
    version_buffer[at + 1] = (uint8_t)(v >> 8);
}

void version_u32(uint32_t v) {
    version_u16(version_at, v & 0xFFFF);
    version_u16(version_at + 2, v >> 16);
    version_at += 4;
}

void version_align() { version_at = (version_at + 3) & ~(size_t)3; }

void version_text(const std::u16string &t) {
    for (char16_t c : t) {
        version_u16(version_at, c);
        version_at += 2;
    }
    version_u16(version_at, 0);
    version_at += 2;
}

// A structure's header and key at the next boundary; answers where it starts.
size_t version_open(uint32_t value_length, uint32_t type, const std::u16string &key) {
    version_align();
    size_t start = version_at;
    version_u16(start + 2, value_length);
    version_u16(start + 4, type);
    version_at += 6;
    version_text(key);
    version_align();
    return start;
}

void version_close(size_t start) { version_u16(start, (uint32_t)(version_at - start)); }

uint64_t version_filetime() {
    if (version_test_time) return version_test_time;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ((uint64_t)now.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)now.tv_nsec / 100;
}

}  // namespace

bool version_cell_text(Word item, std::u16string *text) {
    text->clear();
    if (!ws_is_block(item)) return false;
    const Word *t = ws_ptr(item);
    if (ws_kind(t) != BK_SIMPLE || ws_rank(t) > 1 || (ws_array_count(t) && !ws_is_char_type(ws_elem_type(t)))) return false;
    std::u16string units((size_t)ws_array_count(t) * 2 + 1, u'\0');
    Word u = utf16_from_array(units.data(), (Word)units.size() - 1, t, 1);
    units.resize((size_t)(u < 0 ? 0 : u));
    *text = std::move(units);
    return true;
}

void qwt_version_time(uint64_t filetime) { version_test_time = filetime; }

bool version_table_texts(Word table, std::vector<std::u16string> *cells) {
    if (!ws_is_block(table)) return false;
    Word *a = ws_ptr(table);
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 2 || a[4] != 2) return false;
    Word n = ws_array_count(a);
    cells->clear();
    for (Word i = 0; i < n; i++) {
        std::u16string units;
        if (!version_cell_text(ws_array_data(a)[i], &units)) return false;
        cells->push_back(std::move(units));
    }
    return true;
}

void version_numbers(const std::vector<std::u16string> &cells, const char16_t *name, uint32_t *ms, uint32_t *ls) {
    std::u16string want(name);
    uint32_t field[4] = {1, 0, 0, 0};
    for (size_t r = 0; r + 1 < cells.size(); r += 2) {
        const std::u16string &id = cells[r], &value = cells[r + 1];
        // An identifier of no characters names nothing: it is no leading part of the name.
        if (id.empty() || id.size() > want.size() || want.compare(0, id.size(), id) != 0) continue;
        if (value.empty()) break;
        field[0] = 0;
        int k = 0;
        for (char16_t c : value) {
            if (c >= u'0' && c <= u'9') field[k] = field[k] * 10 + (uint32_t)(c - u'0');
            else if (++k == 4) break;
        }
        break;
    }
    *ms = field[0] * 65536 + field[1];
    *ls = field[2] * 65536 + field[3];
}

const uint8_t *version_block_build(const std::vector<std::u16string> &cells) {
    size_t estimate = 16 * cells.size() + 512;
    for (const std::u16string &c : cells) estimate += 2 * c.size();
    if (estimate >= VERSION_BLOCK_MAX) return nullptr;
    memset(version_buffer, 0, sizeof version_buffer);
    version_at = 0;
    size_t root = version_open(52, 0, u"VS_VERSION_INFO");
    uint32_t file_ms, file_ls, product_ms, product_ls;
    version_numbers(cells, u"FileVersion", &file_ms, &file_ls);
    version_numbers(cells, u"ProductVersion", &product_ms, &product_ls);
    uint64_t date = version_filetime();
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, file_ms, file_ls, product_ms, product_ls, 0x3Fu, 0u, 4u, 2u, 0u,
                       (uint32_t)(date >> 32), (uint32_t)date})
        version_u32(v);
    size_t info = version_open(0, 1, u"StringFileInfo");
    size_t table = version_open(0, 1, u"040904B0");
    for (size_t r = 0; r + 1 < cells.size(); r += 2) {
        const std::u16string &value = cells[r + 1];
        size_t s = version_open(value.empty() ? 0 : (uint32_t)value.size() + 1, 1, cells[r]);
        if (!value.empty()) version_text(value);
        version_close(s);
    }
    version_close(table);
    version_close(info);
    size_t var_info = version_open(0, 1, u"VarFileInfo");
    size_t var = version_open(4, 0, u"Translation");
    version_u32(0x04B00409);
    version_close(var);
    version_close(var_info);
    version_close(root);
    return version_buffer;
}

const uint8_t *version_block_build(Word table) {
    std::vector<std::u16string> cells;
    return version_table_texts(table, &cells) ? version_block_build(cells) : nullptr;
}

// ---- The version dialog ----

namespace {

// Window properties of the dialog: its record, its Grid; of the Grid's window: the procedure it
// had before the subclass.
const int32_t VERSION_WPROP_RECORD = 2310, VERSION_WPROP_GRID = 2311, VERSION_WPROP_GRID_PROC = 2312;
const char16_t VERSION_RECT_NAME[] = u"VersionDialog";
const int32_t VERSION_BUTTON_W = 80, VERSION_BUTTON_H = 25, VERSION_BOTTOM = 40;

VersionDialogRecord *version_record(QwHwnd h) { return (VersionDialogRecord *)wprop_get(h, VERSION_WPROP_RECORD); }

int64_t version_grid_proc(QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get(w, VERSION_WPROP_GRID_PROC);
    QwHwnd dialog = qw_get_parent(w);
    switch (msg) {
    case WM_CONTEXTMENU: {
        Word grid = gui_dialog_grid_of_window(w);
        QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, client = at;
        qw_screen_to_client(w, &client);
        int32_t col, row;
        if (grid && grid_hit_test(grid, client.x, client.y, &col, &row) >= 0 && col >= 0 && row >= 0)
            grid_set_current_cell(grid, col, row, 1, 0, 0, -1, 1);
        if (QwMenu bar = res_library_menu(u"VersionPopup")) {
            qw_track_popup_menu(qw_get_sub_menu(bar, 0), TPM_RIGHTBUTTON, at.x, at.y, dialog);
            qw_destroy_menu(bar);
        }
        return 0;
    }
    case WM_COMMAND: case WM_INITMENUPOPUP: return qw_send(dialog, msg, wp, lp);
    case WM_DESTROY:
        if (previous) qw_set_window_long(w, GWL_WNDPROC, (int64_t)previous);
        wprop_remove(w, VERSION_WPROP_GRID_PROC);
        break;
    default: break;
    }
    return previous ? qw_call_window_proc(previous, w, msg, wp, lp) : qw_def_window_proc(w, msg, wp, lp);
}

void version_layout(QwHwnd h) {
    Word grid = version_dialog_grid(h);
    QwRect c;
    qw_get_client_rect(h, &c);
    int32_t width = c.right - c.left, height = c.bottom - c.top - VERSION_BOTTOM;
    if (height < 0) height = 0;
    int32_t y = height + 7, cancel_x = width - 20 - VERSION_BUTTON_W;
    if (QwHwnd cancel = qw_get_dlg_item(h, 2)) qw_move_window(cancel, cancel_x, y, VERSION_BUTTON_W, VERSION_BUTTON_H, true);
    if (QwHwnd ok = qw_get_dlg_item(h, 1))
        qw_move_window(ok, cancel_x - 20 - VERSION_BUTTON_W, y, VERSION_BUTTON_W, VERSION_BUTTON_H, true);
    if (!grid) return;
    qw_move_window((QwHwnd)gui_object_hwnd(grid), 0, 0, width, height, true);
    // The value column takes what the identifier column leaves.
    int32_t first = grid_col_width(grid, 0), second = width - first;
    LocalRoot widths;
    roots_link(&widths, ws_word(ws_alloc_array(ET_INT32, 1, 2)));
    int32_t *d = (int32_t *)ws_array_data(ws_ptr(widths.value));
    d[0] = first, d[1] = second < 0 ? 0 : second;
    roots_unlink(&widths);
    gui_dialog_grid_set(grid, u"CellWidths", widths.value);
    slot_release(&widths.value);
    qw_invalidate_rect((QwHwnd)gui_object_hwnd(grid), nullptr, true);
}

// A text vector of the two texts.
Word version_two_texts(const char16_t *a, const char16_t *b) {
    LocalRoot t;
    roots_link(&t, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(t.value))[0] = ws_array_data(ws_ptr(t.value))[1] = 0;
    Word *x = pk_vector_from_wstr(a);
    ws_array_data(ws_ptr(t.value))[0] = ws_word(x);
    Word *y = pk_vector_from_wstr(b);
    ws_array_data(ws_ptr(t.value))[1] = ws_word(y);
    roots_unlink(&t);
    return t.value;
}

// The Grid over the table: one Edit for every cell, titles, widths, Values.
Word version_make_grid(QwHwnd h, Word table) {
    LocalRoot held;
    roots_link(&held, ws_counted(table));
    Word grid = gui_dialog_grid_create(h, 0, 0, 0, 256, 256);
    if (grid) {
        gui_dialog_grid_set(grid, u"Values", held.value);
        Word titles = version_two_texts(u"Identifier", u"Value");
        gui_dialog_grid_set(grid, u"ColTitles", titles);
        slot_release(&titles);
        Word *w = ws_alloc_array(ET_INT32, 1, 2);
        ((int32_t *)ws_array_data(w))[0] = 170, ((int32_t *)ws_array_data(w))[1] = 200;
        Word widths = ws_word(w);
        gui_dialog_grid_set(grid, u"CellWidths", widths);
        slot_release(&widths);
        if (Word edit = gui_dialog_grid_child(grid, u"E", u"Edit", 0)) {
            Word input = ws_word(pk_int_scalar((int32_t)edit));
            gui_dialog_grid_set(grid, u"Input", input);
            slot_release(&input);
        }
    }
    roots_unlink(&held);
    slot_release(&held.value);
    if (!grid) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    qw_set_window_long(w, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    qw_set_window_long(w, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER);
    if (QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0)) qw_send(w, WM_SETFONT, (uint64_t)font, 0);
    wprop_set(w, VERSION_WPROP_GRID_PROC, (uint64_t)qw_set_window_long(w, GWL_WNDPROC, (int64_t)version_grid_proc));
    return grid;
}

void version_init(QwHwnd h, VersionDialogRecord *r) {
    wprop_set(h, VERSION_WPROP_RECORD, (uint64_t)r);
    Word *slot = r && r->slot ? r->slot(r->kind) : nullptr;
    Word grid = slot ? version_make_grid(h, *slot) : 0;
    wprop_set(h, VERSION_WPROP_GRID, (uint64_t)grid);
    ConfigRect rect{(int32_t)0x80000000, 0, 0, 0};
    if (config_load_window_rect(VERSION_RECT_NAME, &rect) && rect.left != (int32_t)0x80000000)
        qw_move_window(h, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
    version_layout(h);
    qw_show_window(h, SW_SHOW);
}

// Whether two identifiers agree over the length of the shorter.
bool version_same_key(const std::u16string &a, const std::u16string &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    return a.compare(0, n, b, 0, n) == 0;
}

std::u16string version_text_of(Word item) {
    std::u16string text;
    version_cell_text(item, &text);
    return text;
}

// The identifiers of the grid's Values (column 0).
std::vector<std::u16string> version_keys(Word grid) {
    std::vector<std::u16string> keys;
    Word *v = grid_values(grid);
    if (!v || ws_kind(v) != BK_NESTED || ws_rank(v) != 2) return keys;
    Word rows = ws_array_count(v) / 2;
    for (Word i = 0; i < rows; i++) keys.push_back(version_text_of(ws_array_data(v)[2 * i]));
    return keys;
}

void version_menu(QwHwnd h, QwMenu menu) {
    bool ours = false;
    for (int i = 0, n = qw_get_menu_item_count(menu); i < n; i++) ours = ours || qw_get_menu_item_id(menu, i) == VERSION_DELETE_ROW;
    VersionDialogRecord *r = version_record(h);
    Word grid = version_dialog_grid(h);
    if (!ours || !r || !grid) return;
    if (r->keys_menu) {
        if (QwMenu keys = (QwMenu)r->keys_menu()) {
            std::vector<std::u16string> present = version_keys(grid);
            for (int i = 0, n = qw_get_menu_item_count(keys); i + 1 < n; i++) {
                char16_t text[256] = {};
                qw_get_menu_string(keys, (uint32_t)i, text, 256, MF_BYPOSITION);
                bool in = false;
                for (const std::u16string &k : present) in = in || version_same_key(k, text);
                if (in) qw_enable_menu_item(keys, (uint32_t)i, MF_BYPOSITION | MF_GRAYED);
            }
            qw_insert_menu(menu, 0, MF_BYPOSITION | MF_POPUP, (uint64_t)keys, u"&Add");
        }
    }
    qw_enable_menu_item(menu, VERSION_UNDO, MF_BYCOMMAND | (grid_undo_count(grid) ? MF_ENABLED : MF_GRAYED));
}

void version_add_row(QwHwnd h, uint32_t command) {
    VersionDialogRecord *r = version_record(h);
    Word grid = version_dialog_grid(h);
    if (!r || !grid || !r->key_text) return;
    LocalRoot key;
    roots_link(&key, ws_word(r->key_text(command)));
    std::u16string text = version_text_of(key.value);
    bool other = text == u"Other";
    uint64_t keys = r->keys_menu ? r->keys_menu() : 0;
    // "Other" is the list's last entry: an entry of that name elsewhere is an identifier.
    if (keys) {
        other = other && command == VERSION_KEY_FIRST + (uint32_t)qw_get_menu_item_count((QwMenu)keys) - 1;
        qw_destroy_menu((QwMenu)keys);
    }
    int32_t row = grid_insert_row_after_current(grid);
    if (row >= 0) {
        if (!other) grid_set_cell_and_reload(grid, 0, row, key.value, 1);
        grid_set_current_cell(grid, other ? 0 : 1, row, 1, 0, 0, -1, 0);
    }
    roots_unlink(&key);
    slot_release(&key.value);
}

void version_ok(QwHwnd h) {
    VersionDialogRecord *r = version_record(h);
    Word grid = version_dialog_grid(h);
    if (grid) {
        int32_t col, row;
        grid_current_cell(grid, &col, &row);
        grid_commit_input(grid, col, row, grid);
        Word *v = grid_values(grid);
        if (Word *slot = v && r && r->slot ? r->slot(r->kind) : nullptr) {
            Word held = ws_counted(ws_word(grid_values(grid)));
            slot = r->slot(r->kind);
            slot_release(slot);
            *slot = held;
        }
    }
    qw_end_dialog(h, 1);
}

void version_destroy(QwHwnd h) {
    if (config_store_exists() && !qw_is_iconic(h)) {
        QwRect w;
        qw_get_window_rect(h, &w);
        ConfigRect rect{w.left, w.top, w.right, w.bottom};
        config_save_window_rect(&rect, VERSION_RECT_NAME);
    }
    gui_dialog_grid_destroy(version_dialog_grid(h));
    wprop_remove(h, VERSION_WPROP_GRID);
    wprop_remove(h, VERSION_WPROP_RECORD);
}

}  // namespace

Word version_dialog_grid(QwHwnd dialog) {
    Word grid = (Word)wprop_get(dialog, VERSION_WPROP_GRID);
    return grid && gui_object_find(grid) ? grid : 0;
}

int64_t version_dialog(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: version_init(h, (VersionDialogRecord *)lp); return 0;
    case WM_SIZE: version_layout(h); return 0;
    case WM_CLOSE: qw_end_dialog(h, 0); return 1;
    case WM_INITMENUPOPUP: version_menu(h, (QwMenu)wp); return 0;
    case WM_DESTROY: version_destroy(h); return 0;
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF), code = (uint32_t)(wp >> 16 & 0xFFFF);
        if (code == VERSION_RELAYOUT_CODE) version_layout(h);
        if (code != 0 && code != 1) return 0;
        if (id == 1) version_ok(h);
        else if (id == 2) qw_end_dialog(h, 0);
        else if (id == VERSION_DELETE_ROW) {
            if (Word g = version_dialog_grid(h)) grid_delete_current_row(g);
        } else if (id == VERSION_UNDO) {
            if (Word g = version_dialog_grid(h)) grid_undo(g, 1);
        } else if (id >= VERSION_KEY_FIRST) {
            version_add_row(h, id);
        }
        return 1;
    }
    default: return 0;
    }
}
