// Items of a ListView (see listview.h): textproc_set_listview_items, listview_column_count, the
// report columns (listview_build_columns, listview_reset_columns, listview_set_column_titles,
// listview_set_column_align), the label store (textproc_set_item_text, textproc_item_value),
// listview_set_item_text and listview_on_notify.
#include "controls/views/listview.h"

#include <algorithm>
#include <vector>

#include "controls/textconv.h"
#include "controls/views/treeview.h"
#include "controls/views/lvreport.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/propsheet.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/pump.h"

namespace {

// Held slots of ColTitles, ColTitleAlign and ReportInfo.
const int LISTVIEW_S_COLTITLES = 10, LISTVIEW_S_COLTITLEALIGN = 37, LISTVIEW_S_REPORTINFO = 78;
const int32_t LISTVIEW_TEXT_MAX = 255, LISTVIEW_WIDTH = 100;

QwHwnd listview_window(Word index) { return gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0; }

// ReportInfo's columns (0 without a matrix) and rows.
Word listview_report_columns(Word index) {
    Word v = gui_held_value(index, LISTVIEW_S_REPORTINFO);
    return ws_is_block(v) && ws_rank(ws_ptr(v)) == 2 ? ws_ptr(v)[4] : 0;
}
Word listview_report_rows(Word index) {
    Word v = gui_held_value(index, LISTVIEW_S_REPORTINFO);
    return ws_is_block(v) && ws_rank(ws_ptr(v)) == 2 ? ws_ptr(v)[3] : 0;
}

Word listview_value_count(Word v) { return ws_is_block(v) ? ws_array_count(ws_ptr(v)) : 0; }

// The format of column i from the alignment codes: top, bottom and centre centred; right and
// the right corners right; all else, and column 0 always, left.
int32_t listview_column_format(Word index, int32_t i) {
    Word codes = gui_held_value(index, LISTVIEW_S_COLTITLEALIGN), n = listview_value_count(codes);
    if (i == 0 || !n || ((Word)i >= n && n != 1)) return LVCFMT_LEFT;  // one code aligns every column
    switch (pk_item_as_int(ws_ptr(codes), i, 0)) {
    case 1: case 4: case 5: case 6: return LVCFMT_CENTER;
    case 3: case 8: case 10: return LVCFMT_RIGHT;
    default: return LVCFMT_LEFT;
    }
}

// Every report cell of every item asked of the form again (a cell the control was given no
// text for shows none).
void listview_callback_cells(Word index, QwHwnd w) {
    Word columns = listview_report_columns(index);
    if (!columns) return;
    int64_t rows = std::max<int64_t>((int64_t)listview_report_rows(index), qw_send(w, LVM_GETITEMCOUNT, 0, 0));
    for (int64_t i = 0; i < rows; i++)
        for (Word k = 1; k <= columns; k++) {
            QwLvItem it{};
            it.mask = LVIF_TEXT;
            it.item = (int32_t)i;
            it.sub_item = (int32_t)k;
            it.text = LPSTR_TEXTCALLBACKW;
            qw_send(w, LVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
        }
}

// The label of item position set to callback again, so that the control shows the stored text.
void listview_relabel(QwHwnd w, int32_t position) {
    QwLvItem it{};
    it.mask = LVIF_TEXT;
    it.item = position;
    it.text = LPSTR_TEXTCALLBACKW;
    it.text_max = LISTVIEW_TEXT_MAX;
    qw_send(w, LVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
}

}  // namespace

int textproc_set_listview_items(Word index) {
    QwHwnd w = listview_window(index);
    if (!w) return 1;
    qw_send(w, LVM_DELETEALLITEMS, 0, 0);
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items)) return 1;
    for (Word i = 0, n = text_item_count(items); i < n; i++) {
        QwLvItem it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        it.item = (int32_t)i;
        it.text = LPSTR_TEXTCALLBACKW;
        it.text_max = LISTVIEW_TEXT_MAX;
        it.image = I_IMAGECALLBACK;
        it.param = (int64_t)i;
        if (qw_send(w, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&it) == -1) return 0;
    }
    listview_callback_cells(index, w);
    return 1;
}

int32_t listview_column_count(QwHwnd w) {
    int32_t n = 0;
    for (;; n++) {
        QwLvColumn c{};
        c.mask = LVCF_FMT;
        if (!qw_send(w, LVM_GETCOLUMNW, (uint64_t)n, (int64_t)(intptr_t)&c)) return n;
    }
}

int32_t listview_build_columns(Word index, const int32_t *widths, int32_t width_count) {
    QwHwnd w = listview_window(index);
    if (!w) return 0;
    Word titles = gui_held_value(index, LISTVIEW_S_COLTITLES);
    Word report = listview_report_columns(index);
    int32_t n = report ? (int32_t)report + 1 : ws_is_block(titles) ? (int32_t)text_item_count(titles) : 1;
    n = std::max(n, 1);
    bool remake = n != listview_column_count(w);
    if (remake)
        while (qw_send(w, LVM_DELETECOLUMN, 0, 0)) {
        }
    for (int32_t i = 0; i < n; i++) {
        char16_t title[TEXT_ITEM_UNITS] = {0};
        if (ws_is_block(titles)) text_item_wide(titles, (Word)i, title, TEXT_ITEM_UNITS);
        QwLvColumn c{};
        c.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | (remake || widths ? LVCF_WIDTH : 0);
        c.fmt = listview_column_format(index, i);
        c.cx = widths && i < width_count ? widths[i] : LISTVIEW_WIDTH;
        c.text = title;
        c.text_max = LISTVIEW_TEXT_MAX;
        c.sub_item = i;
        qw_send(w, remake ? LVM_INSERTCOLUMNW : LVM_SETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
    }
    return n;
}

int listview_reset_columns(Word index) {
    QwHwnd w = listview_window(index);
    if (!w) return 1;
    int32_t n = listview_column_count(w);
    std::vector<int32_t> widths((size_t)n);
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) total += widths[(size_t)i] = (int32_t)qw_send(w, LVM_GETCOLUMNWIDTH, (uint64_t)i, 0);
    if (total == 0) std::fill(widths.begin(), widths.end(), LISTVIEW_WIDTH);
    listview_build_columns(index, widths.data(), n);
    listview_callback_cells(index, w);
    lv_update_header_images(index);
    return 1;
}

void listview_set_column_titles(Word index) {
    QwHwnd w = listview_window(index);
    if (!w) return;
    Word titles = gui_held_value(index, LISTVIEW_S_COLTITLES);
    Word n = std::max<Word>((Word)listview_column_count(w), ws_is_block(titles) ? text_item_count(titles) : 0);
    for (Word i = 0; i < n; i++) {
        char16_t title[TEXT_ITEM_UNITS] = {0};
        if (ws_is_block(titles)) text_item_wide(titles, i, title, TEXT_ITEM_UNITS);
        QwLvColumn c{};
        c.mask = LVCF_TEXT;
        c.text = title;
        c.text_max = LISTVIEW_TEXT_MAX;
        qw_send(w, LVM_SETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
    }
}

void listview_set_column_align(Word index) {
    QwHwnd w = listview_window(index);
    if (!w) return;
    Word n = std::max<Word>((Word)listview_column_count(w), listview_value_count(gui_held_value(index, LISTVIEW_S_COLTITLEALIGN)));
    for (Word i = 0; i < n; i++) {
        QwLvColumn c{};
        c.mask = LVCF_FMT;
        c.fmt = listview_column_format(index, (int32_t)i);
        qw_send(w, LVM_SETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
    }
    invalidate_window(w, nullptr, true);
}

int textproc_set_item_text(Word index, int32_t position, Word text) {
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items)) return 0;
    char16_t units[TEXT_CELL_UNITS];
    gui_text_to_wide(text, units, TEXT_CELL_UNITS);
    LocalRoot label;
    roots_link(&label, ws_word(pk_vector_from_wstr(units)));
    const Word *a = ws_ptr(gui_held_value(index, GS_ITEMS));
    if (ws_kind(a) != BK_NESTED) {
        gui_held_set(index, GS_ITEMS, ws_counted(label.value));
    } else if (position >= 0 && ws_rank(a) >= 1 && (Word)position < a[3]) {
        // A copy of its own: another name sharing these Items keeps them as they were.
        Word n = ws_array_count(a);
        Word *z = ws_alloc_array(ET_POINTER, 1, n);
        const Word *old = ws_array_data(ws_ptr(gui_held_value(index, GS_ITEMS)));
        for (Word i = 0; i < n; i++) ws_array_data(z)[i] = ws_counted(i == (Word)position ? label.value : old[i]);
        gui_held_set(index, GS_ITEMS, ws_word(z));
    }
    roots_unlink(&label);
    slot_release(&label.value);
    return 1;
}

int listview_set_item_text(Word index, int32_t position, Word text) {
    if (ws_is_block(text) && textproc_set_item_text(index, position, text))
        if (QwHwnd w = listview_window(index)) listview_relabel(w, position);
    gui_page_changed(index);
    return 1;
}

Word textproc_item_value(Word index, int32_t position) {
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items)) return 0;
    Word *a = ws_ptr(items);
    if (ws_kind(a) != BK_NESTED) return items;
    return position >= 0 && (Word)position < ws_array_count(a) ? ws_array_data(a)[position] : 0;
}

int listview_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    if (hdr->code != LVN_GETDISPINFOW) return 0;
    QwLvItem &it = reinterpret_cast<QwNmLvDispInfo *>(hdr)->item;
    if (it.mask & LVIF_TEXT && it.text && it.text_max > 0 && it.item >= 0) {
        it.text[0] = 0;
        if (it.sub_item == 0) text_item_wide(gui_held_value(index, GS_ITEMS), (Word)it.item, it.text, it.text_max);
        else text_cell_wide(gui_held_value(index, LISTVIEW_S_REPORTINFO), (Word)it.item, (Word)it.sub_item - 1, it.text, it.text_max);
    }
    if (it.mask & LVIF_IMAGE) it.image = tree_item_image(index, it.item, 0, -1);
    *answer = 0;
    return 1;
}
