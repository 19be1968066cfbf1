// Text values of GUI properties: conversions to and from UTF-16, the value checks, and the
// textproc handler table with its dispatch and the framework's entries.
//
// Routines: gui_text_length, gui_text_to_wide (scalars, vectors, matrix rows and nested vectors
// of any character width to NUL-terminated UTF-16, lines joined by CR LF, cut to the buffer's true
// size), gui_text_to_wide_vector (the text in GuiTextReg as a 16-bit vector with its NUL in
// GuiValueReg, shortened in place), gui_caption_wide, text_item_count, text_item_locate,
// text_item_wide, text_cell_wide, text_simple_to_wide (numbers at ⎕PP), text_line_count,
// wide_multistring_to_apl; the checks from "textproc": textproc_check_text, textproc_check_items,
// textproc_check_items_value, textproc_check_bool_vector, textproc_check_selitems,
// textproc_check_seltext; the TextprocHandlerTable (20 rows by class, textproc_row_of_class; the
// text cells captions.cpp's, the item cells listitems.cpp's) and textproc_dispatch (the refusing
// test class's pushes answer 0); textproc_set_text, textproc_refresh_text, textproc_get_text and
// textproc_store_items (a refused push puts the old value back, LIMIT ERROR),
// textproc_refresh_selitems, textproc_refresh_list_selitems,
// textproc_read_seltext (a Combo's edit selection), gui_set_readonly, textproc_set_cue.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/captions.h"
#include "controls/listitems.h"
#include "controls/views/listview.h"
#include "controls/views/treeview.h"
#include "controls/textconv.h"
#include "display/display.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "gui/lists/selection.h"
#include "gui/objlife.h"
#include "host/window/classes.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "session/pump.h"

// ---- Rows of a text value ----

static bool text_is_chars(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
}

// The element type utf16_from_chars reads the items of a as (ET_CHARAV items are bytes).
static int text_units_type(const Word *a) {
    int t = ws_elem_type(a);
    return t == ET_CHARAV ? ET_CHAR8 : t;
}

// The characters of a simple character array per row: rank 2 is shape[0] rows of shape[1];
// every other rank one row (at most shape[0] characters above rank 2, never past the data).
static void text_char_rows(const Word *a, Word *rows, Word *columns) {
    Word n = ws_array_count(a);
    int rank = ws_rank(a);
    if (rank == 2) {
        *rows = a[3];
        *columns = a[4];
    } else {
        *rows = 1;
        *columns = rank > 2 ? std::min(a[3], n) : n;
    }
}

// UTF-16 units one row of columns characters of type t can need.
static Word text_row_bound(int t, Word columns) { return t == ET_CHAR32 ? 2 * columns : columns; }

Word gui_text_length(Word value, Word *rows, Word *columns) {
    Word r = 0, c = 0, sum = 0;
    if (ws_is_block(value)) {
        const Word *a = ws_ptr(value);
        if (text_is_chars(a)) {
            text_char_rows(a, &r, &c);
            sum = r * text_row_bound(ws_elem_type(a), c);
        } else if (ws_kind(a) == BK_NESTED) {
            r = ws_array_count(a);
            const Word *items = ws_array_data(const_cast<Word *>(a));
            for (Word i = 0; i < r; i++)
                if (ws_is_block(items[i])) sum += utf16_bound(ws_ptr(items[i]));
        }
    }
    if (!sum) r = c = 0;
    if (rows) *rows = r;
    if (columns) *columns = c;
    return sum ? sum + 2 * r - 1 : 0;
}

Word gui_text_to_wide(Word value, char16_t *out, Word size) {
    if (size <= 0) return 0;
    Word rows, columns;
    if (!gui_text_length(value, &rows, &columns)) {
        out[0] = 0;
        return 0;
    }
    Word *a = ws_ptr(value);
    bool nested = ws_kind(a) == BK_NESTED;
    Word room = size - 1, k = 0;
    for (Word r = 0; r < rows && k < room; r++) {
        if (r) {
            if (room - k < 2) break;
            out[k++] = u'\r';
            out[k++] = u'\n';
        }
        const void *chars = nullptr;
        Word count = 0;
        int type = ET_CHAR8;
        if (!nested) {
            type = text_units_type(a);
            count = columns;
            chars = reinterpret_cast<const uint8_t *>(ws_array_data(a)) +
                    r * columns * ElementTypeInfoTable[ws_elem_type(a)].size;
        } else if (ws_is_block(ws_array_data(a)[r]) && text_is_chars(ws_ptr(ws_array_data(a)[r]))) {
            Word *item = ws_ptr(ws_array_data(a)[r]);
            type = text_units_type(item);
            count = ws_array_count(item);
            chars = ws_array_data(item);
        }
        if (count) k += utf16_from_chars(out + k, room - k, chars, count, type, 1);
    }
    out[k] = 0;
    return k;
}

void gui_text_to_wide_vector() {
    Word bound = std::max<Word>(gui_text_length(GuiTextReg(), nullptr, nullptr), 1);
    Word *v = ws_alloc_array(ET_CHAR16, 1, bound);  // may move the text
    Word written = gui_text_to_wide(GuiTextReg(), reinterpret_cast<char16_t *>(ws_array_data(v)), bound);
    vector_truncate(v, written + 1);
    v[2] |= TF_KEEP_TYPE;
    slot_release(&GuiValueReg());
    GuiValueReg() = ws_word(v);
}

const char16_t *gui_caption_wide(Word index) {
    slot_release(&GuiTextReg());
    GuiTextReg() = ws_counted(gui_held_value(index, GS_TEXT));
    gui_text_to_wide_vector();
    slot_release(&GuiTextReg());
    return reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(GuiValueReg())));
}

Word text_item_count(Word value) {
    if (!ws_is_block(value)) return 0;
    const Word *a = ws_ptr(value);
    if (text_is_chars(a)) return ws_rank(a) == 2 ? a[3] : 1;
    if (ws_kind(a) == BK_NESTED) return ws_array_count(a);
    return 1;
}

const void *text_item_locate(Word value, Word i, Word *count, int *type) {
    *count = 0;
    *type = ET_CHAR8;
    if (!ws_is_block(value) || i < 0) return nullptr;
    Word *a = ws_ptr(value);
    if (ws_rank(a) > 2) return nullptr;
    if (ws_kind(a) == BK_NESTED) {
        if (i >= ws_array_count(a)) return nullptr;
        return text_item_locate(ws_array_data(a)[i], 0, count, type);
    }
    if (!text_is_chars(a)) return nullptr;
    *type = text_units_type(a);
    if (ws_rank(a) < 2) {
        *count = ws_array_count(a);
        return ws_array_data(a);
    }
    if (i >= a[3]) return nullptr;
    *count = a[4];
    return reinterpret_cast<const uint8_t *>(ws_array_data(a)) + i * a[4] * ElementTypeInfoTable[ws_elem_type(a)].size;
}

const char16_t *text_item_wide(Word value, Word i, char16_t *out, Word size) {
    if (size <= 0) return out;
    Word count;
    int type;
    const void *chars = text_item_locate(value, i, &count, &type);
    Word k = chars && count ? utf16_from_chars(out, size - 1, chars, count, type, 1) : 0;
    out[k] = 0;
    return out;
}

// Whether the whole text of the simple character array a fitted: the units it needs (a pair
// for each 32-bit character above U+FFFF, CR LF between rows) against the units written.
static int text_fits(const Word *a, Word written) {
    Word rows, columns;
    if (!gui_text_length(ws_word(a), &rows, &columns)) return 1;
    Word need = rows * columns + 2 * (rows - 1);
    if (ws_elem_type(a) == ET_CHAR32) {
        const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(const_cast<Word *>(a)));
        for (Word i = 0; i < rows * columns; i++) need += c[i] > 0xFFFF;
    }
    return written == need;
}

int text_simple_to_wide(Word value, char16_t *out, Word size) {
    if (size > 0) out[0] = 0;
    if (!ws_is_block(value) || size <= 0) return 0;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE) return 0;
    if (text_is_chars(a)) {
        if (ws_rank(a) > 1) return 0;
        return text_fits(a, gui_text_to_wide(value, out, size));
    }
    if (!(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) || ws_array_count(a) != 1) return 0;
    // The number as the session shows it at the current ⎕PP.
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    Rarg() = ws_counted(value);
    disp_format_matrix(DM_MATRIX);
    LocalRoot shown;
    roots_link(&shown, reg_take(REG_RSLT));
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    int fits = text_fits(ws_ptr(shown.value), gui_text_to_wide(shown.value, out, size));
    roots_unlink(&shown);
    slot_release(&shown.value);
    return fits;
}

const char16_t *text_cell_wide(Word matrix, Word row, Word column, char16_t *out, Word size) {
    if (size <= 0) return out;
    out[0] = 0;
    if (!ws_is_block(matrix)) return out;
    Word *m = ws_ptr(matrix);
    if (ws_rank(m) != 2 || row < 0 || column < 0 || row >= m[3] || column >= m[4]) return out;
    Word i = row * m[4] + column;
    LocalRoot item;
    roots_link(&item, 0);
    if (ws_kind(m) == BK_NESTED) item.value = ws_counted(ws_array_data(m)[i]);
    else pk_item_scalar(&item.value, m, i);
    text_simple_to_wide(item.value, out, size);
    roots_unlink(&item);
    slot_release(&item.value);
    return out;
}

Word text_line_count(Word value) {
    Word lines = 1;
    if (!ws_is_block(value)) return lines;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || ws_elem_type(a) != ET_CHAR16) return lines;
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(a));
    for (Word i = 0, n = ws_array_count(a); i < n; i++) lines += s[i] == u'\n';
    return lines;
}

Word wide_multistring_to_apl(const char16_t *strings, int as_matrix, Word *result) {
    Word n = 0, width = 0;
    for (const char16_t *s = strings; *s; n++) {
        Word len = 0;
        while (s[len]) len++;
        width = std::max(width, len);
        s += len + 1;
    }
    if (as_matrix) {
        Word *m = pk_alloc_matrix(ET_CHAR16, n, width);
        char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(m));
        std::fill(d, d + n * width, u' ');
        const char16_t *s = strings;
        for (Word r = 0; r < n; r++) {
            Word len = 0;
            while (s[len]) len++;
            std::copy(s, s + len, d + r * width);
            s += len + 1;
        }
        slot_release(result);
        *result = ws_word(m);
        return n;
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    std::fill(ws_array_data(v), ws_array_data(v) + n, Word(0));
    slot_release(result);
    *result = ws_word(v);
    const char16_t *s = strings;
    for (Word i = 0; i < n; i++) {
        Word item = ws_word(pk_vector_from_wstr(s));  // may move the vector: found again below
        ws_array_data(ws_ptr(*result))[i] = item;
        while (*s) s++;
        s++;
    }
    return n;
}

// ---- Checks ----

[[noreturn]] static void textproc_error(uint32_t number) { err_raise(number, 0, 0, TEXTPROC_SOURCE, 0); }

int textproc_check_text(Word value, int max_rank, Word max_items) {
    if (!ws_is_block(value)) return 0;
    const Word *a = ws_ptr(value);
    if (text_is_chars(a)) {
        if (ws_rank(a) > max_rank) textproc_error(EN_RANK);
        return ws_rank(a) == 2 ? 0 : 1;
    }
    if (ws_kind(a) != BK_NESTED || max_rank <= 1) textproc_error(EN_DOMAIN);
    if (ws_rank(a) > 1) textproc_error(EN_RANK);
    if ((uint64_t)ws_array_count(a) > (uint64_t)max_items) textproc_error(EN_LENGTH);
    textproc_check_items(value, max_rank, 1);
    return 1;
}

void textproc_check_items(Word value, int a, int b) {
    if (!ws_is_block(value)) textproc_error(EN_DOMAIN);
    Word *p = ws_ptr(value);
    if (text_is_chars(p)) {
        if (ws_rank(p) > a) textproc_error(EN_RANK);
        return;
    }
    if (ws_kind(p) != BK_NESTED) textproc_error(EN_DOMAIN);
    if (ws_rank(p) > 1) textproc_error(EN_RANK);
    if (a < 2) textproc_error(EN_DOMAIN);
    for (Word i = 0, n = ws_array_count(p); i < n; i++) {
        Word item = ws_array_data(p)[i];
        if (ws_is_block(item) && ws_kind(ws_ptr(item)) == BK_NESTED) textproc_check_items(item, b, 1);
        else if (!ws_is_block(item) || !text_is_chars(ws_ptr(item))) textproc_error(EN_DOMAIN);
    }
}

Word textproc_check_items_value(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    if (ws_rank(p) > 1 && !(text_is_chars(p) && ws_rank(p) == 2)) textproc_error(EN_RANK);
    if (ws_kind(p) != BK_NESTED) return ws_rank(p);
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(p)[i];
        if (!ws_is_block(item) || !text_is_chars(ws_ptr(item))) textproc_error(EN_DOMAIN);
        if (ws_rank(ws_ptr(item)) > 1) textproc_error(EN_RANK);
    }
    return n;
}

void textproc_check_bool_vector(Word value) {
    if (!ws_is_block(value)) textproc_error(EN_DOMAIN);
    Word *p = ws_ptr(value);
    pk_squeeze(p);
    if (ws_kind(p) != BK_SIMPLE) textproc_error(EN_DOMAIN);
    if (ws_elem_type(p) == ET_BOOL) return;
    if (ws_elem_type(p) == ET_INT8 && ws_rank(p) == 1 && ws_array_count(p) > 0) {
        int8_t first = *reinterpret_cast<const int8_t *>(ws_array_data(p));
        if (first == 0 || first == 1) return;
    }
    textproc_error(EN_DOMAIN);
}

void textproc_check_selitems(Word selitems, Word items, int cls, Word current_count) {
    if (!ws_is_block(selitems) || ws_array_count(ws_ptr(selitems)) == 0) return;
    switch (cls) {
    case GC_LIST:
    case GC_DRAGLIST:
    case GC_COMBO:
    case GC_COMBOEX: {
        textproc_check_bool_vector(selitems);
        Word expected = ws_is_block(items) ? text_item_count(items) : current_count;
        if (ws_array_count(ws_ptr(selitems)) != expected) textproc_error(EN_LENGTH);
        return;
    }
    case GC_GRID: selection_check_grid(selitems); return;
    default:
        return;
    }
}

void textproc_check_seltext(Word value, int style) {
    if (!ws_is_block(value)) return;
    const Word *p = ws_ptr(value);
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) textproc_error(EN_DOMAIN);
    if (text_is_chars(p)) textproc_error(EN_DOMAIN);
    if (ws_rank(p) != 1) textproc_error(EN_RANK);
    if (ws_array_count(p) != 2) textproc_error(EN_LENGTH);
    if (ws_kind(p) == BK_NESTED && style != STYLE_MULTI) textproc_error(EN_DOMAIN);
}

// ---- The handler table ----

// A cell with nothing to do.
static int textproc_none(Word) { return 1; }

// The test class refuses pushes while gui_failing_mode is 2.
static bool textproc_push_refused(const uint8_t *r) { return gui_failing_mode == 2 && r[GREC_CLASS] == gui_failing_class; }

TextprocHandler TextprocHandlerTable[TEXTPROC_ROWS][TEXTPROC_OPERATIONS] = {
    // 0 ListView
    {textproc_none, textproc_none, selection_get_listview, selection_set_listview, textproc_none, textproc_set_listview_items},
    // 1 ToolButton
    {textproc_get_stored_caption, textproc_set_toolbutton_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 2 Spinner
    {textproc_get_edit_text, textproc_set_edit_text, selection_get_edit, selection_set_edit, textproc_none, textproc_set_spinner_items},
    // 3 CoolBand
    {textproc_get_stored_caption, textproc_set_band_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 4 Button
    {textproc_get_button_caption, textproc_set_button_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 5 Menu
    {textproc_get_menu_caption, textproc_set_menu_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 6 PropertyPage
    {textproc_get_page_caption, textproc_set_page_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 7 TabButton
    {textproc_get_stored_caption, textproc_set_tabbutton_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 8 Root, Form, Session, SubForm, PropertySheet
    {textproc_get_window_text, textproc_set_window_text, textproc_none, textproc_none, textproc_none, textproc_none},
    // 9 MenuItem
    {textproc_get_menuitem_caption, textproc_set_menuitem_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 10 Label
    {textproc_get_stored_caption, textproc_set_label_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 11 Grid
    {textproc_none, textproc_none, selection_get_grid, selection_set_grid, textproc_none, textproc_none},
    // 12 List, DragList
    {textproc_none, textproc_none, selection_get_list, selection_set_list, textproc_get_list_items, textproc_set_list_items},
    // 13 SessionStatus
    {textproc_get_session_status_text, textproc_none, textproc_none, textproc_none, textproc_none, textproc_none},
    // 14 Group
    {textproc_get_window_text, textproc_set_group_caption, textproc_none, textproc_none, textproc_none, textproc_none},
    // 15 TreeView
    {textproc_none, textproc_none, selection_get_tree, selection_set_tree, textproc_none, textproc_set_tree_items},
    // 16 RichEdit
    {textproc_get_richedit_text, textproc_set_richedit_text, selection_get_richedit, selection_set_richedit, textproc_none,
     textproc_none},
    // 17 Edit, ButtonEdit
    {textproc_get_edit_text, textproc_set_edit_text, selection_get_edit, selection_set_edit, textproc_none, textproc_none},
    // 18 Combo, ComboEx
    {textproc_get_combo_text, textproc_set_window_text, selection_get_combo, selection_set_combo, textproc_get_list_items,
     textproc_set_list_items},
    // 19 StatusField, TabBtn
    {textproc_none, textproc_repaint_caption, textproc_none, textproc_none, textproc_none, textproc_none},
};

// The row of each class number; -1 for none.
struct TextprocClassRow {
    int cls, row;
};
static const TextprocClassRow TEXTPROC_CLASS_ROWS[] = {
    {0, 8},   {1, 8},   {42, 8},  {44, 8},  {55, 8},  {2, 4},   {4, 17},  {89, 17}, {5, 10},  {7, 5},
    {8, 9},   {10, 12}, {48, 12}, {11, 14}, {13, 18}, {79, 18}, {38, 19}, {40, 19}, {43, 11}, {47, 16},
    {50, 15}, {51, 0},  {56, 6},  {57, 2},  {68, 1},  {71, 7},  {76, 3},  {85, 13},
};

int textproc_row_of_class(int cls) {
    for (const TextprocClassRow &c : TEXTPROC_CLASS_ROWS)
        if (c.cls == cls) return c.row;
    return -1;
}

int textproc_dispatch(int operation, Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || operation < 0 || operation >= TEXTPROC_OPERATIONS) return 1;
    if (operation & 1 && textproc_push_refused(r)) return 0;
    int row = textproc_row_of_class(r[GREC_KIND] == GK_STATUSFIELD ? (int)GC_STATUSFIELD : r[GREC_CLASS]);
    return row < 0 ? 1 : TextprocHandlerTable[row][operation](index);
}

// ---- Framework entries ----

// Puts old back into the held slot, pushes it again with the operation and raises LIMIT ERROR.
[[noreturn]] static void textproc_refused(Word index, int slot, int operation, LocalRoot *old) {
    gui_held_set(index, slot, old->value);
    old->value = 0;
    roots_unlink(old);
    textproc_dispatch(operation, index);
    textproc_error(EN_LIMIT);
}

// value (counted here) becomes the held value of the slot and is pushed by the operation; a
// refused push puts the old value back and raises LIMIT ERROR.
static void textproc_replace_held(Word index, int slot, int operation, Word value) {
    LocalRoot old;
    roots_link(&old, ws_counted(gui_held_value(index, slot)));
    gui_held_set(index, slot, ws_counted(value));
    if (!textproc_dispatch(operation, index)) textproc_refused(index, slot, operation, &old);
    roots_unlink(&old);
    slot_release(&old.value);
}

void textproc_set_text(Word index, Word value) { textproc_replace_held(index, GS_TEXT, 1, value); }

void textproc_refresh_text(Word index) {
    slot_release(&GuiValueReg());
    textproc_dispatch(0, index);
    // The register's count goes with the text (held meanwhile by the slot's own root).
    Word text = GuiValueReg();
    GuiValueReg() = 0;
    if (text && gui_object_find(index)) gui_held_set(index, GS_TEXT, text);
    else slot_release(&text);
}

void textproc_get_text(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    switch (r[GREC_CLASS]) {
    case GC_EDIT: case GC_COMBO: case GC_SESSION: case GC_RICHEDIT: case GC_SPINNER: case GC_COMBOEX:
    case GC_SESSIONSTATUS: case GC_BUTTONEDIT:
        textproc_refresh_text(index);
        break;
    default: break;
    }
    slot_release(&GuiValueReg());
    GuiValueReg() = ws_counted(gui_held_value(index, GS_TEXT));
}

void textproc_store_items(Word index, Word items) {
    textproc_replace_held(index, GS_ITEMS, 5, items);
    textproc_refresh_list_selitems(index);
}

void textproc_refresh_selitems(Word index) {
    slot_release(&GuiValueReg());
    textproc_dispatch(2, index);
    if (GuiValueReg() && gui_object_find(index)) gui_held_set(index, GS_SELITEMS, ws_counted(GuiValueReg()));
}

void textproc_refresh_list_selitems(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int cls = r[GREC_CLASS];
    if (cls != GC_LIST && cls != GC_COMBO && cls != GC_DRAGLIST && cls != GC_COMBOEX) return;
    textproc_refresh_selitems(index);
    slot_release(&GuiValueReg());
}

Word *textproc_read_seltext(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    if (!w || (r[GREC_CLASS] != GC_COMBO && r[GREC_CLASS] != GC_COMBOEX)) return nullptr;
    uint32_t start = 0, end = 0;
    if (qw_send(w, CB_GETEDITSEL, (uint64_t)(uintptr_t)&start, (int64_t)(intptr_t)&end) == CB_ERR) return nullptr;
    // Positions from 1 whatever ⎕IO says, as the combo's own selection is reported.
    Word *v = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    d[0] = (int32_t)start + 1;
    d[1] = (int32_t)end + 1;
    v[2] |= TF_KEEP_TYPE;
    return v;
}

const uint32_t TEXTPROC_READONLY = 0x1, TEXTPROC_SHOW_CUE = 0x80;

void gui_set_readonly(Word index, int on) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int cls = r[GREC_CLASS];
    // A Spinner with Items offers only its items.
    if (cls == GC_SPINNER && text_item_count(gui_held_value(index, GS_ITEMS))) on = 1;
    uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
    gui_rec_set_u32(r, GREC_OPTIONS, on ? o | TEXTPROC_READONLY : o & ~TEXTPROC_READONLY);
    QwHwnd w = textproc_object_window(r);
    if (!w) return;
    if (cls == GC_BUTTON) invalidate_window(w, nullptr, true);
    else if (cls == GC_EDIT || cls == GC_SPINNER || cls == GC_BUTTONEDIT) qw_send(w, EM_SETREADONLY, on ? 1 : 0, 0);
}

int textproc_set_cue(Word index) {
    uint8_t *r = gui_object_find(index);
    Word cue = gui_held_value(index, GS_ITEMS);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    if (!w || !ws_is_block(cue)) return 0;
    char16_t text[TEXT_ITEM_UNITS];
    gui_text_to_wide(cue, text, TEXT_ITEM_UNITS);
    uint64_t when_focused = (gui_rec_u32(r, GREC_OPTIONS) & TEXTPROC_SHOW_CUE) ? 1 : 0;
    return qw_send(w, EM_SETCUEBANNER, when_focused, (int64_t)(intptr_t)text) ? 1 : 0;
}
