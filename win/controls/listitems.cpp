// Items of List, Combo, ComboEx and Spinner (see listitems.h): textproc_vector_form,
// textproc_note_form, textproc_add_item, textproc_set_list_items (with the sorted List's Items
// put into the window's order, listitems_window_order), textproc_get_list_items,
// textproc_set_spinner_items, list_move_item, textproc_find_item_prefix, comboex_on_notify.
#include "controls/listitems.h"

#include <string>

#include "controls/spinner.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/classes.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "sets/sets.h"
#include "structural/struct.h"

namespace {

const int LISTITEMS_SAVED_TEXT = 255;  // the most of a combo's field kept over a refill
const int LISTITEMS_S_SELIMAGEINDEX = 7, LISTITEMS_S_INDENTS = 57;  // held slots of SelImageIndex, Indents

enum ListItemsKind { LIK_NONE, LIK_LIST, LIK_COMBO, LIK_COMBOEX };

ListItemsKind listitems_kind(int cls) {
    switch (cls) {
    case GC_LIST: case GC_DRAGLIST: return LIK_LIST;
    case GC_COMBO: return LIK_COMBO;
    case GC_COMBOEX: return LIK_COMBOEX;
    default: return LIK_NONE;
    }
}

QwHwnd listitems_window(Word index) { return gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0; }

bool listitems_simple_matrix(Word value) {
    if (!ws_is_block(value)) return false;
    const Word *a = ws_ptr(value);
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) == 2;
}

// Item i of a text value as at most ITEM_UNITS units of UTF-16 into out (ITEM_UNITS + 1
// units): a cut never ends inside a surrogate pair.
void listitems_item_units(Word value, Word i, char16_t *out) {
    Word count;
    int type;
    const void *chars = text_item_locate(value, i, &count, &type);
    Word k = chars && count ? utf16_from_chars(out, ITEM_UNITS, chars, count, type, 1) : 0;
    if (k == ITEM_UNITS && count > ITEM_UNITS && out[k - 1] >= 0xD800 && out[k - 1] <= 0xDBFF) k--;
    out[k] = 0;
}

// The string at position i of the control as a 16-bit character vector (the shared empty
// vector for an empty one).
Word *listitems_read_string(QwHwnd w, ListItemsKind kind, Word i) {
    bool list = kind == LIK_LIST;
    int64_t n = qw_send(w, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, (uint64_t)i, 0);
    std::u16string s((size_t)(n > 0 ? n : 0) + 1, u'\0');
    if (n > 0) qw_send(w, list ? LB_GETTEXT : CB_GETLBTEXT, (uint64_t)i, (int64_t)(intptr_t)s.data());
    return pk_vector_from_wstr(s.c_str());
}

// Runs a primitive on the values of two roots (left may be null), which it takes over, in
// registers saved meanwhile; answers its result (counted).
Word listitems_primitive(void (*fn)(), LocalRoot *left, LocalRoot *right) {
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    if (left) Larg() = left->value;
    Rarg() = right->value;
    if (left) left->value = 0;
    right->value = 0;
    fn();
    Word z = reg_take(REG_RSLT);
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    return z;
}
void listitems_mix() { prim_mix(0); }

// A sorted List: Items (held) become the strings in the window's order, each the first item
// that gave an equal string (so keeping its own character width), or the window's string when
// none did; a matrix stays a matrix. The window's strings are looked up with one ⍳.
void listitems_window_order(Word index, QwHwnd w, Word n) {
    LocalRoot strings, keys, shown, found, order;
    roots_link(&strings, ws_counted(gui_held_value(index, GS_ITEMS)));
    bool matrix = listitems_simple_matrix(strings.value);
    if (matrix) {
        LocalRoot rows;
        roots_link(&rows, strings.value);
        strings.value = 0;
        Word z = listitems_primitive(prim_split, nullptr, &rows);
        roots_unlink(&rows);
        strings.value = z;
    }
    // The keys: each item as the window was given it (cut as it was), so that every string
    // shown finds its item whatever the item's character width.
    Word m = ws_array_count(ws_ptr(strings.value));
    roots_link(&keys, ws_word(ws_alloc_array(ET_POINTER, 1, m)));
    for (Word i = 0; i < m; i++) ws_array_data(ws_ptr(keys.value))[i] = 0;
    char16_t text[ITEM_UNITS + 1];
    for (Word i = 0; i < m; i++) {
        listitems_item_units(gui_held_value(index, GS_ITEMS), i, text);
        Word key = ws_word(pk_vector_from_wstr(text));
        ws_array_data(ws_ptr(keys.value))[i] = key;
    }
    roots_link(&shown, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word p = 0; p < n; p++) ws_array_data(ws_ptr(shown.value))[p] = 0;
    for (Word p = 0; p < n; p++) {
        Word s = ws_word(listitems_read_string(w, LIK_LIST, p));
        ws_array_data(ws_ptr(shown.value))[p] = s;
    }
    {
        LocalRoot left, right;
        roots_link(&left, ws_counted(keys.value));
        roots_link(&right, ws_counted(shown.value));
        Word z = listitems_primitive(prim_index_of, &left, &right);
        roots_unlink(&right);
        roots_unlink(&left);
        roots_link(&found, z);
    }
    roots_link(&order, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    int io = quad_io();
    for (Word p = 0; p < n; p++) {
        int64_t at = (int64_t)pk_item_as_int(ws_ptr(found.value), (int64_t)p, 0) - io;
        bool kept = at >= 0 && at < (int64_t)m;
        Word item = kept ? ws_array_data(ws_ptr(strings.value))[at] : ws_array_data(ws_ptr(shown.value))[p];
        ws_array_data(ws_ptr(order.value))[p] = ws_counted(item);
    }
    if (matrix) {
        LocalRoot rows;
        roots_link(&rows, ws_counted(order.value));
        Word z = listitems_primitive(listitems_mix, nullptr, &rows);
        roots_unlink(&rows);
        slot_release(&order.value);
        order.value = z;
    }
    gui_held_set(index, GS_ITEMS, ws_counted(order.value));
    for (LocalRoot *r : {&order, &found, &shown, &keys, &strings}) {
        roots_unlink(r);
        slot_release(&r->value);
    }
}

// The held integer of a per-item property at item i (0 when the value has no such item),
// else dflt.
int32_t listitems_entry(Word index, int slot, int64_t i, int32_t dflt) {
    Word v = gui_held_value(index, slot);
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || i < 0 || i >= (int64_t)ws_array_count(ws_ptr(v)))
        return dflt;
    return pk_item_as_int(ws_ptr(v), i, dflt);
}

char32_t listitems_fold(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

}  // namespace

int textproc_vector_form(Word value) { return listitems_simple_matrix(value) ? 0 : 1; }

void textproc_note_form(Word index, Word value) {
    uint8_t *r = gui_object_find(index);
    if (!r || !gui_kind_is_window(r[GREC_KIND]) || !ws_is_block(value)) return;
    uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
    gui_rec_set_u32(r, GREC_OPTIONS, textproc_vector_form(value) ? o | TEXTPROC_VECTOR_FORM : o & ~TEXTPROC_VECTOR_FORM);
}

int textproc_add_item(Word index, const char16_t *text, Word position) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = listitems_window(index);
    if (!r || !w) return 1;
    switch (listitems_kind(r[GREC_CLASS])) {
    case LIK_LIST: return (int32_t)qw_send(w, LB_ADDSTRING, 0, (int64_t)(intptr_t)text) >= 0;
    case LIK_COMBO: return (int32_t)qw_send(w, CB_ADDSTRING, 0, (int64_t)(intptr_t)text) >= 0;
    case LIK_COMBOEX: {
        // Text, indent and images are asked of the form when shown (comboex_on_notify).
        QwComboExItem item{CBEIF_TEXT | CBEIF_INDENT, (int64_t)position, LPSTR_TEXTCALLBACKW, 0,
                           0, 0, 0, I_INDENTCALLBACK, 0};
        if (gui_held_value(index, GS_IMAGELIST)) {
            item.mask |= CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
            item.image = item.selected_image = item.overlay = I_IMAGECALLBACK;
        }
        return qw_send(w, CBEM_INSERTITEMW, 0, (int64_t)(intptr_t)&item) != -1;
    }
    default: return 1;
    }
}

int textproc_set_list_items(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = listitems_window(index);
    if (!r || !w) return 1;
    ListItemsKind kind = listitems_kind(r[GREC_CLASS]);
    if (kind == LIK_NONE) return 1;
    bool sorted = kind == LIK_LIST && (gui_rec_u32(r, GREC_OPTIONS) & GO_SORTITEMS);
    bool redraw = !(gui_rec_u32(r, GREC_OPTIONS) & TEXTPROC_REDRAW_OFF);
    slot_release(&GuiTextReg());
    GuiTextReg() = ws_counted(gui_held_value(index, GS_ITEMS));
    // A combo's field is emptied with its list: what it held (as the combo answers for its
    // field) is put back after the refill.
    char16_t saved[LISTITEMS_SAVED_TEXT + 1] = {0};
    if (kind != LIK_LIST) qw_send(w, WM_GETTEXT, LISTITEMS_SAVED_TEXT + 1, (int64_t)(intptr_t)saved);
    if (kind == LIK_LIST) {
        qw_send(w, LB_RESETCONTENT, 0, 0);
    } else {
        if (kind == LIK_COMBOEX) qw_send(w, CB_SETCURSEL, (uint64_t)-1, 0);
        qw_send(w, CB_RESETCONTENT, 0, 0);
    }
    Word n = ws_is_block(GuiTextReg()) ? text_item_count(GuiTextReg()) : 0;
    if (n > 1) qw_send(w, WM_SETREDRAW, 0, 0);
    char16_t text[ITEM_UNITS + 1];
    for (Word i = 0; i < n; i++) {
        listitems_item_units(GuiTextReg(), i, text);
        if (i == n - 1 && n > 1 && redraw) qw_send(w, WM_SETREDRAW, 1, 0);
        if (!textproc_add_item(index, text, i)) {
            // The caller fills the control again with the old Items: it is shown meanwhile.
            if (n > 1 && redraw) qw_send(w, WM_SETREDRAW, 1, 0);
            slot_release(&GuiTextReg());
            return 0;
        }
    }
    slot_release(&GuiTextReg());
    if (kind != LIK_LIST) qw_set_window_text(w, saved);
    if (sorted && n > 1) listitems_window_order(index, w, n);
    return 1;
}

int textproc_get_list_items(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = listitems_window(index);
    ListItemsKind kind = r ? listitems_kind(r[GREC_CLASS]) : LIK_NONE;
    if (!w || kind == LIK_NONE) return 1;
    bool matrix = !(gui_rec_u32(r, GREC_OPTIONS) & TEXTPROC_VECTOR_FORM) && gui_held_value(index, GS_ITEMS);
    int64_t n = qw_send(w, kind == LIK_LIST ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    LocalRoot out;
    roots_link(&out, ws_word(n > 0 ? ws_alloc_array(ET_POINTER, 1, (Word)n) : pk_empty_text_list()));
    for (int64_t i = 0; i < n; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (int64_t i = 0; i < n; i++) {
        gui_object_get(index);  // a callback answering for the control may have ended the object
        Word s = ws_word(listitems_read_string((QwHwnd)gui_object_hwnd(index), kind, (Word)i));
        ws_array_data(ws_ptr(out.value))[i] = s;
    }
    Word z = matrix ? listitems_primitive(listitems_mix, nullptr, &out) : out.value;
    roots_unlink(&out);
    slot_release(&GuiValueReg());
    GuiValueReg() = z;
    return 1;
}

int textproc_set_spinner_items(Word index) {
    Word items = gui_held_value(index, GS_ITEMS);
    Word n = ws_is_block(items) ? spin_item_count(items) : 0;
    if ((Word)(double)n != n) err_raise(EN_DOMAIN, 0, 0, TEXTPROC_SOURCE, 0);
    double range[4];
    gui_range_get(index, range);
    range[SPIN_LOW] = 1;
    range[SPIN_HIGH] = (double)n;
    gui_range_set(index, range);
    gui_set_readonly(index, 1);
    if (gui_object_hwnd(index)) spin_range_changed(index, false);
    return 1;
}

int list_move_item(Word index, Word from, Word to, int copy) {
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items) || ws_kind(ws_ptr(items)) != BK_NESTED) return 1;
    Word n = ws_array_count(ws_ptr(items));
    if (from < 0 || from >= n) return 0;
    if (to < 0 || to >= n) to = n - 1;
    if (QwHwnd w = listitems_window(index)) {
        LocalRoot s;
        roots_link(&s, ws_word(listitems_read_string(w, LIK_LIST, from)));
        std::u16string text(reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(s.value))),
                            (size_t)ws_array_count(ws_ptr(s.value)));
        roots_unlink(&s);
        slot_release(&s.value);
        Word at = copy ? to + 1 : to < from ? to + 1 : to;
        if (!copy) {
            qw_send(w, WM_SETREDRAW, 0, 0);
            qw_send(w, LB_DELETESTRING, (uint64_t)from, 0);
            qw_send(w, WM_SETREDRAW, !(gui_rec_u32(gui_object_get(index), GREC_OPTIONS) & TEXTPROC_REDRAW_OFF), 0);
        }
        qw_send(w, LB_INSERTSTRING, (uint64_t)at, (int64_t)(intptr_t)text.c_str());
    }
    // Items in the window's order: the item at from right after the one that was at to.
    Word m = copy ? n + 1 : n;
    Word *z = ws_alloc_array(ET_POINTER, 1, m);
    const Word *old = ws_array_data(ws_ptr(gui_held_value(index, GS_ITEMS)));
    Word k = 0;
    for (Word i = 0; i < n; i++) {
        if (copy || i != from) ws_array_data(z)[k++] = ws_counted(old[i]);
        if (i == to) ws_array_data(z)[k++] = ws_counted(old[from]);
    }
    gui_held_set(index, GS_ITEMS, ws_word(z));
    return 1;
}

int64_t textproc_find_item_prefix(Word index, const char32_t *text, Word length, int case_sensitive) {
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items) || length <= 0) return -1;
    int64_t best = -1;
    Word best_length = 0;
    for (Word j = 0, n = text_item_count(items); j < n; j++) {
        Word count;
        int type;
        const void *chars = text_item_locate(items, j, &count, &type);
        if (!chars) continue;
        size_t width = type == ET_CHAR8 ? 1 : type == ET_CHAR32 ? 4 : 2;
        Word k = 0;
        for (; k < count && k < length; k++) {
            const uint8_t *p = static_cast<const uint8_t *>(chars) + k * width;
            char32_t c = width == 1 ? *p : width == 2 ? *reinterpret_cast<const char16_t *>(p) : *reinterpret_cast<const char32_t *>(p);
            if (listitems_fold(c) != listitems_fold(text[k]) || (case_sensitive && c != text[k])) break;
        }
        if (k == length && count == length) return (int64_t)j;
        if (k > best_length) {
            best = (int64_t)j;
            best_length = k;
        }
    }
    return best;
}

int comboex_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    if (hdr->code != CBEN_GETDISPINFOW) return 0;
    QwComboExItem &item = reinterpret_cast<QwNmComboEx *>(hdr)->item;
    int64_t i = item.item;
    if (item.mask & CBEIF_TEXT && item.text && item.text_max > 0)
        text_item_wide(gui_held_value(index, GS_ITEMS), (Word)i, item.text, item.text_max);
    int32_t image = listitems_entry(index, GS_IMAGEINDEX, i, -1);
    if (item.mask & CBEIF_IMAGE) item.image = image;
    if (item.mask & CBEIF_SELECTEDIMAGE) item.selected_image = listitems_entry(index, LISTITEMS_S_SELIMAGEINDEX, i, image);
    if (item.mask & CBEIF_INDENT) item.indent = listitems_entry(index, LISTITEMS_S_INDENTS, i, 0);
    *answer = 0;
    return 1;
}
