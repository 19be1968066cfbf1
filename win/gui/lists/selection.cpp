// SelItems of List, DragList, Combo, ComboEx, ListView and TreeView (see selection.h):
// selection_get_list, selection_set_list, selection_get_combo, selection_set_combo,
// selection_get_listview, selection_set_listview, selection_get_tree, selection_set_tree.
#include "gui/lists/selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/textconv.h"
#include "controls/views/treeview.h"
#include "err.h"
#include "gui/grid/window/selection.h"
#include "gui/lists/richedit.h"
#include "host/controls/richedit.h"
#include "host/controls/comctl.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/classes.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

namespace {

QwHwnd selection_window(Word index) { return gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0; }

// A new int8 vector of n zeros in GuiValueReg (the shared empty numeric vector for none);
// answers its items.
int8_t *selection_result(Word n) {
    slot_release(&GuiValueReg());
    if (n <= 0) {
        GuiValueReg() = ws_counted(reg_ctx.shared_scalars[2]);
        return nullptr;
    }
    Word *v = ws_alloc_array(ET_INT8, 1, n);
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(v));
    memset(d, 0, (size_t)n);
    GuiValueReg() = ws_word(v);
    return d;
}

// A new Boolean vector of n zeros in GuiValueReg; answers its bytes (the first item in the
// high bit of the first byte).
uint8_t *selection_bits(Word n) {
    slot_release(&GuiValueReg());
    if (n < 0) n = 0;
    Word *v = ws_alloc_array(ET_BOOL, 1, n);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
    memset(d, 0, (size_t)((n + 63) / 64) * 8);
    GuiValueReg() = ws_word(v);
    return d;
}
void selection_bit_on(uint8_t *d, Word i) { d[i >> 3] |= (uint8_t)(0x80 >> (i & 7)); }

// What a SelItems value asks: ALL a scalar 1, NONE a scalar 0 or an empty value, else EACH.
enum SelectionAsk { SELECTION_ALL, SELECTION_NONE, SELECTION_EACH };
SelectionAsk selection_ask(Word value) {
    if (!ws_is_block(value)) return SELECTION_NONE;
    const Word *a = ws_ptr(value);
    if (ws_array_count(a) == 0) return SELECTION_NONE;
    if (ws_rank(a) == 0) return pk_item_as_int(a, 0, 0) == 1 ? SELECTION_ALL : SELECTION_NONE;
    return SELECTION_EACH;
}

// Item i of the held SelItems is 1 (items past its end are 0).
bool selection_item_on(Word value, Word i) {
    const Word *a = ws_ptr(value);
    return i < ws_array_count(a) && pk_item_as_int(a, (int64_t)i, 0) == 1;
}

// The first item the value selects, -1 for none.
int64_t selection_first_on(Word value, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (selection_item_on(value, (Word)i)) return i;
    return -1;
}

bool selection_multi(Word index) {
    const uint8_t *r = gui_object_find(index);
    return r && r[GREC_STYLE] == STYLE_MULTI;
}

}  // namespace

int selection_get_list(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    int64_t n = qw_send(w, LB_GETCOUNT, 0, 0);
    int8_t *d = selection_result(n);
    if (!d) return 1;
    if (!selection_multi(index)) {
        int64_t at = qw_send(w, LB_GETCURSEL, 0, 0);
        if (at >= 0 && at < n) d[at] = 1;
        return 1;
    }
    int64_t chosen = qw_send(w, LB_GETSELCOUNT, 0, 0);
    if (chosen <= 0) return 1;
    std::vector<int32_t> at((size_t)chosen);
    chosen = qw_send(w, LB_GETSELITEMS, (uint64_t)chosen, (int64_t)(intptr_t)at.data());
    for (int64_t k = 0; k < chosen; k++)
        if (at[(size_t)k] >= 0 && at[(size_t)k] < n) d[at[(size_t)k]] = 1;
    return 1;
}

int selection_set_list(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    Word value = gui_held_value(index, GS_SELITEMS);
    SelectionAsk ask = selection_ask(value);
    int64_t n = qw_send(w, LB_GETCOUNT, 0, 0);
    if (selection_multi(index)) {
        qw_send(w, LB_SETSEL, ask == SELECTION_ALL, -1);
        if (ask != SELECTION_EACH) return 1;
        for (int64_t i = 0; i < n; i++)
            if (selection_item_on(value, (Word)i)) qw_send(w, LB_SETSEL, 1, i);
        return 1;
    }
    if (ask == SELECTION_ALL) {
        qw_send(w, LB_SETCURSEL, 0, 0);
        return 1;
    }
    qw_send(w, LB_SETCURSEL, (uint64_t)-1, 0);
    int64_t first = ask == SELECTION_EACH ? selection_first_on(value, n) : -1;
    if (first >= 0) qw_send(w, LB_SETCURSEL, (uint64_t)first, 0);
    return 1;
}

int selection_get_combo(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    int64_t n = qw_send(w, CB_GETCOUNT, 0, 0);
    int8_t *d = selection_result(n);
    int64_t at = d ? qw_send(w, CB_GETCURSEL, 0, 0) : -1;
    if (at >= 0 && at < n) d[at] = 1;
    return 1;
}

int selection_set_combo(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    Word value = gui_held_value(index, GS_SELITEMS);
    SelectionAsk ask = selection_ask(value);
    qw_send(w, CB_SETCURSEL, ask == SELECTION_ALL ? 0 : (uint64_t)-1, 0);
    int64_t first = ask == SELECTION_EACH ? selection_first_on(value, qw_send(w, CB_GETCOUNT, 0, 0)) : -1;
    if (first >= 0) qw_send(w, CB_SETCURSEL, (uint64_t)first, 0);
    return 1;
}

namespace {

// The selected-state records of a list-view item and a tree-view item (on: the state to set).
QwLvItem selection_lv_state(int64_t i, bool on) {
    QwLvItem rec{};
    rec.mask = LVIF_STATE;
    rec.item = (int32_t)i;
    rec.state_mask = LVIS_SELECTED;
    rec.state = on ? LVIS_SELECTED : 0;
    return rec;
}
QwTvItem selection_tv_state(QwTreeItem t, bool on) {
    QwTvItem rec{};
    rec.mask = TVIF_STATE | TVIF_HANDLE;
    rec.item = t;
    rec.state_mask = TVIS_SELECTED;
    rec.state = on ? TVIS_SELECTED : 0;
    return rec;
}

// Calls visit(position, item) for the tree's items in tree order, no more than its count.
template <typename Visit> void selection_tree_walk(QwHwnd w, Visit visit) {
    int64_t n = qw_send(w, TVM_GETCOUNT, 0, 0);
    QwTreeItem t = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    for (int64_t i = 0; i < n && t; i++, t = tree_next_preorder(w, t)) visit(i, t);
}

}  // namespace

int selection_get_listview(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    int64_t n = qw_send(w, LVM_GETITEMCOUNT, 0, 0);
    uint8_t *d = selection_bits(n);
    for (int64_t i = 0; i < n; i++) {
        QwLvItem rec = selection_lv_state(i, false);
        if (qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec) && (rec.state & LVIS_SELECTED)) selection_bit_on(d, i);
    }
    return 1;
}

int selection_set_listview(Word index) {
    QwHwnd w = selection_window(index);
    Word value = gui_held_value(index, GS_SELITEMS);
    if (!w || !ws_is_block(value)) return 1;
    for (int64_t i = 0, n = qw_send(w, LVM_GETITEMCOUNT, 0, 0); i < n; i++) {
        QwLvItem rec = selection_lv_state(i, selection_item_on(value, (Word)i));
        qw_send(w, LVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    }
    return 1;
}

int selection_get_tree(Word index) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    uint8_t *d = selection_bits(qw_send(w, TVM_GETCOUNT, 0, 0));
    selection_tree_walk(w, [&](int64_t i, QwTreeItem t) {
        QwTvItem rec = selection_tv_state(t, false);
        if (qw_send(w, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec) && (rec.state & TVIS_SELECTED)) selection_bit_on(d, i);
    });
    return 1;
}

int selection_set_tree(Word index) {
    QwHwnd w = selection_window(index);
    Word value = gui_held_value(index, GS_SELITEMS);
    if (!w || !ws_is_block(value)) return 1;
    selection_tree_walk(w, [&](int64_t i, QwTreeItem t) {
        bool on = selection_item_on(value, (Word)i);
        QwTvItem rec = selection_tv_state(t, on);
        qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
        if (on) qw_send(w, TVM_SELECTITEM, TVGN_CARET, (int64_t)t);
    });
    return 1;
}

// ---- SelText of the edits ----

namespace {

// The edit's text, its line breaks as the control keeps them (carriage return, line feed).
std::u16string selection_edit_text(QwHwnd w) {
    std::u16string t((size_t)std::max(qw_get_window_text_length(w), 0) + 1, u'\0');
    t.resize((size_t)std::max(qw_get_window_text(w, t.data(), (int)t.size()), 0));
    return t;
}

// Item k of a numeric vector (0 past its end).
int64_t selection_number(Word v, int64_t k) {
    if (!ws_is_block(v)) return 0;
    const Word *a = ws_ptr(v);
    return k < (int64_t)ws_array_count(a) && ws_kind(a) == BK_SIMPLE ? pk_item_as_int(a, k, 0) : 0;
}

// One end of a SelText value as (line, column) from 1: of a pair of pairs item k, else line 1.
void selection_end(Word value, int k, int64_t *line, int64_t *column) {
    const Word *a = ws_ptr(value);
    if (ws_kind(a) == BK_NESTED) {
        Word pair = k < (int)ws_array_count(a) ? ws_array_data(const_cast<Word *>(a))[k] : 0;
        *line = selection_number(pair, 0);
        *column = selection_number(pair, 1);
    } else {
        *line = 1;
        *column = selection_number(value, k);
    }
    *line = std::max<int64_t>(*line, 1);
    *column = std::max<int64_t>(*column, 1);
}

// The offset from 1 of (line, column) in the text: the line limited to the text's lines, the
// column to the line's length + 1.
int64_t selection_offset(const std::u16string &t, int64_t line, int64_t column) {
    size_t start = 0;
    for (int64_t l = 1; l < line; l++) {
        size_t at = t.find(u"\r\n", start);
        if (at == std::u16string::npos) break;
        start = at + 2;
    }
    size_t stop = t.find(u"\r\n", start);
    int64_t length = (int64_t)((stop == std::u16string::npos ? t.size() : stop) - start);
    return (int64_t)start + std::min(column, length + 1);
}

int32_t *selection_pair(Word *slot) {
    *slot = ws_word(ws_alloc_array(ET_INT32, 1, 2));
    return reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*slot)));
}

}  // namespace

// The selection of an edit or (rich) a rich edit, whose positions count a line break as one
// character; read in the text, where a break is CR LF.
static int selection_read_edit(Word index, bool rich) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    uint32_t start = 0, end = 0;
    if (rich) {
        QwCharRange range{0, 0};
        qw_send(w, EM_EXGETSEL, 0, (int64_t)(intptr_t)&range);
        start = (uint32_t)std::max(range.cpMin, 0);
        end = (uint32_t)std::max(range.cpMax, 0);
    } else {
        qw_send(w, EM_GETSEL, (uint64_t)(uintptr_t)&start, (int64_t)(intptr_t)&end);
    }
    slot_release(&GuiValueReg());
    if (!selection_multi(index)) {
        int32_t *d = selection_pair(&GuiValueReg());
        d[0] = (int32_t)start + 1;
        d[1] = (int32_t)end + 1;
        return 1;
    }
    std::u16string t = rich ? re_text_vector(w, true, 2 * (int64_t)end + 2) : selection_edit_text(w);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(out.value))[0] = ws_array_data(ws_ptr(out.value))[1] = 0;
    uint32_t at[2] = {start, end};
    for (int k = 0; k < 2; k++) {
        size_t position = at[k] + (rich ? (size_t)re_crs_before(t, 0, at[k]) : 0);
        size_t offset = std::min<size_t>(position, t.size()), line = 0, line_start = 0;
        for (size_t i = 0; i < offset; i++)
            if (t[i] == u'\n') line++, line_start = i + 1;
        Word pair = 0;
        int32_t *d = selection_pair(&pair);
        d[0] = (int32_t)line + 1;
        d[1] = (int32_t)(offset - line_start) + 1;
        ws_array_data(ws_ptr(out.value))[k] = pair;
    }
    GuiValueReg() = out.value;
    roots_unlink(&out);
    return 1;
}

int selection_get_edit(Word index) { return selection_read_edit(index, false); }
int selection_get_richedit(Word index) { return selection_read_edit(index, true); }

static int selection_push_edit(Word index, bool rich) {
    QwHwnd w = selection_window(index);
    if (!w) return 1;
    Word value = gui_held_value(index, GS_SELTEXT);
    if (!ws_is_block(value)) {
        QwCharRange none{0, 0};
        if (rich) qw_send(w, EM_EXSETSEL, 0, (int64_t)(intptr_t)&none);
        else qw_send(w, EM_SETSEL, 0, 0);
        return 1;
    }
    std::u16string t = rich ? re_text_vector(w, true, -1) : selection_edit_text(w);
    int64_t line, column, from, to;
    selection_end(value, 0, &line, &column);
    from = selection_offset(t, line, column);
    selection_end(value, 1, &line, &column);
    to = selection_offset(t, line, column);
    if (rich) {
        // each line break before a place counts one character in the control
        QwCharRange range{(int32_t)(from - 1 - re_crs_before(t, 1, from - 1)), (int32_t)(to - 1 - re_crs_before(t, 1, to - 1))};
        qw_send(w, EM_EXSETSEL, 0, (int64_t)(intptr_t)&range);
        return 1;
    }
    qw_send(w, EM_SETSEL, (uint64_t)(from - 1), to - 1);
    qw_send(w, EM_SCROLLCARET, 0, 0);
    return 1;
}

int selection_set_edit(Word index) { return selection_push_edit(index, false); }
int selection_set_richedit(Word index) { return selection_push_edit(index, true); }

void selection_set_combo_text(Word index) {
    QwHwnd w = selection_window(index);
    Word value = gui_held_value(index, GS_SELTEXT);
    if (!w || !ws_is_block(value)) return;
    int64_t at[2];
    for (int k = 0; k < 2; k++) {
        int64_t n = selection_number(value, k);
        at[k] = n >= 2 ? std::min<int64_t>(n - 1, 0xFFFF) : 0;
    }
    QwHwnd edit = gui_object_class(index) == GC_COMBOEX ? (QwHwnd)qw_send(w, CBEM_GETEDITCONTROL, 0, 0) : 0;
    if (edit) qw_send(edit, EM_SETSEL, (uint64_t)at[0], at[1]);
    else qw_send(w, CB_SETEDITSEL, 0, at[0] | at[1] << 16);
}

// ---- Grid ----

namespace {
const char SELECTION_SOURCE[] = "select";
enum SelectionLine { SELECTION_L_GRID = 1, SELECTION_L_CORNER = 2 };
[[noreturn]] void selection_error(uint32_t number, int line) { err_raise(number, 0, 0, SELECTION_SOURCE, line); }

// A corner item: simple numbers, a pair or a matrix of pairs.
void selection_check_corner(const Word *a) {
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        selection_error(EN_DOMAIN, SELECTION_L_CORNER);
    if (ws_rank(a) > 2) selection_error(EN_RANK, SELECTION_L_CORNER);
    if (ws_rank(a) == 2 ? a[4] != 2 : ws_array_count(a) != 2) selection_error(EN_LENGTH, SELECTION_L_CORNER);
}
}  // namespace

void selection_check_grid(Word value) {
    if (!ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_NESTED) selection_error(EN_DOMAIN, SELECTION_L_GRID);
    const Word *a = ws_ptr(value);
    if (ws_rank(a) != 1) selection_error(EN_RANK, SELECTION_L_GRID);
    if (ws_array_count(a) != 2) selection_error(EN_LENGTH, SELECTION_L_GRID);
    Word *items = ws_array_data(const_cast<Word *>(a));
    for (int k = 0; k < 2; k++) {
        if (!ws_is_block(items[k])) selection_error(EN_DOMAIN, SELECTION_L_CORNER);
        selection_check_corner(ws_ptr(items[k]));
    }
    auto corners = [](const Word *c) { return ws_rank(c) == 2 ? c[3] : (Word)-1; };
    if (corners(ws_ptr(items[0])) != corners(ws_ptr(items[1]))) selection_error(EN_LENGTH, SELECTION_L_CORNER);
}

int selection_get_grid(Word index) {
    if (!selection_window(index)) return 1;
    int32_t blocks;
    Word v = grid_selection_value(index, quad_io(), &blocks);
    slot_release(&GuiValueReg());
    GuiValueReg() = v;
    return 1;
}

int selection_set_grid(Word index) {
    if (selection_window(index)) grid_set_selection_value(index, gui_held_value(index, GS_SELITEMS), quad_io());
    return 1;
}
