// The signature grid (see siggrid.h). Rows: 0 the result, 1 … n−1 the parameters; columns: name,
// type, modifier, optional. Every cell change goes through the grid's cell setter, so that it
// raises the grid's cell-change event and can be undone.
#include "com/siggrid.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "com/server/exportdef.h"
#include "com/vtnames.h"
#include "controls/pictures/resources.h"
#include "gui/dialogs/dlggrid.h"
#include "host/draw/font.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/window/popupmenu.h"
#include "ide/objexport.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"

namespace {

const int32_t SIGGRID_COLUMNS = 4, SIGGRID_OPTIONAL = 3, SIGGRID_LABEL_TYPE = 5;

SignatureGridInfo *siggrid_info(QwHwnd w) { return (SignatureGridInfo *)wprop_get(w, SIGGRID_WPROP_INFO); }

bool siggrid_net(Word object) { return gui_object_find(object) && gui_object_class(object) == GC_NETTYPE; }

int32_t siggrid_rows(Word grid) {
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    return rows;
}

// The Optional cell of a row: 1 when it holds a number that is not 0.
bool siggrid_optional(Word grid, int32_t row) {
    Word *v = grid_values(grid);
    if (!v || ws_kind(v) != BK_NESTED) return false;
    Word item = ws_array_data(v)[row * SIGGRID_COLUMNS + SIGGRID_OPTIONAL];
    if (!ws_is_block(item)) return false;
    Word *a = ws_ptr(item);
    return ws_array_count(a) == 1 && !ws_is_char_type(ws_elem_type(a)) && pk_item_as_double(a, 0, 0) != 0;
}

void siggrid_set(Word grid, int32_t col, int32_t row, Word *value, int undo = 1) {
    Word v = ws_word(value);
    grid_set_cell_and_reload(grid, col, row, v, undo);
    slot_release(&v);
}

void siggrid_set_optional(Word grid, int32_t first, int32_t last, int32_t on) {
    for (int32_t r = first; r <= last; r++)
        if (siggrid_optional(grid, r) != (on != 0)) siggrid_set(grid, SIGGRID_OPTIONAL, r, pk_int_scalar(on));
}

// Every row after the first optional one is optional.
void siggrid_trailing_optional(Word grid) {
    int32_t n = siggrid_rows(grid);
    for (int32_t r = 1; r < n; r++)
        if (siggrid_optional(grid, r)) {
            siggrid_set_optional(grid, r + 1, n - 1, 1);
            return;
        }
}

// Row r's four cells swapped with row r + step's; the moved row becomes current.
void siggrid_move(Word grid, int32_t r, int32_t step) {
    int32_t n = siggrid_rows(grid), to = r + step;
    if (r < 1 || to < 1 || to >= n) return;
    for (int32_t c = 0; c < SIGGRID_COLUMNS; c++) {
        LocalRoot a, b;
        roots_link(&a, ws_counted(ws_array_data(grid_values(grid))[r * SIGGRID_COLUMNS + c]));
        roots_link(&b, ws_counted(ws_array_data(grid_values(grid))[to * SIGGRID_COLUMNS + c]));
        grid_set_cell_and_reload(grid, c, r, b.value, 1);
        grid_set_cell_and_reload(grid, c, to, a.value, 1);
        roots_unlink(&b);
        roots_unlink(&a);
        slot_release(&b.value);
        slot_release(&a.value);
    }
    grid_set_current_cell(grid, 0, to, 1, 0, 0, -1, 0);
    siggrid_trailing_optional(grid);
    qw_invalidate_rect((QwHwnd)gui_object_hwnd(grid), nullptr, true);
}

// The cell types of one row (kind as SignatureGridInfo's).
void siggrid_row_types(int32_t *t, int32_t row, int kind) {
    for (int32_t c = 0; c < SIGGRID_COLUMNS; c++) t[c] = c + 1;
    if (kind == EXPORT_PROPERTIES) {
        for (int32_t c = 0; c < SIGGRID_COLUMNS; c++) t[c] = SIGGRID_LABEL_TYPE;
        return;
    }
    if (row == 0) t[0] = t[SIGGRID_OPTIONAL] = SIGGRID_LABEL_TYPE;
    if (kind == EXPORT_EVENTS) {
        t[SIGGRID_OPTIONAL] = SIGGRID_LABEL_TYPE;
        if (row == 0) t[1] = t[2] = SIGGRID_LABEL_TYPE;
    }
}

// A new row (the grid's row-added notice): its types, "Param%i" from n − 1, VT_VARIANT (a .NET
// type's "System.Array"), an event's Optional empty, a method's 0.
void siggrid_row_added(QwHwnd w, int32_t row) {
    SignatureGridInfo *info = siggrid_info(w);
    Word grid = signature_grid_of_window(w);
    if (!info || !grid) return;
    int32_t types[SIGGRID_COLUMNS];
    siggrid_row_types(types, row, info->kind);
    for (int32_t c = 0; c < SIGGRID_COLUMNS; c++) grid_set_cell_type(grid, c, row, types[c]);
    char16_t name[32];
    std::string narrow = "Param" + std::to_string(siggrid_rows(grid) - 1);
    size_t k = 0;
    for (char ch : narrow) name[k++] = (char16_t)ch;
    name[k] = 0;
    siggrid_set(grid, 0, row, pk_vector_from_wstr(name), 0);
    siggrid_set(grid, 1, row, pk_vector_from_wstr(siggrid_net(info->object) ? u"System.Array" : u"VT_VARIANT"), 0);
    siggrid_set(grid, SIGGRID_OPTIONAL, row, info->kind == EXPORT_EVENTS ? pk_vector_from_wstr(u"") : pk_int_scalar(0), 0);
}

void siggrid_menu(QwHwnd w, QwMenu menu) {
    SignatureGridInfo *info = siggrid_info(w);
    Word grid = signature_grid_of_window(w);
    if (!info || !grid) return;
    int32_t col, r, n = siggrid_rows(grid);
    grid_current_cell(grid, &col, &r);
    auto grey = [&](uint32_t id) { qw_enable_menu_item(menu, id, MF_BYCOMMAND | MF_GRAYED); };
    for (uint32_t id = SIGGRID_INSERT; id <= SIGGRID_DELETE_ALL; id++) qw_enable_menu_item(menu, id, MF_BYCOMMAND | MF_ENABLED);
    if (r != 0) {
        if (r == n - 1) grey(SIGGRID_MOVE_DOWN);
        if (r == 1) grey(SIGGRID_MOVE_UP);
    } else {
        for (uint32_t id : {SIGGRID_DELETE, SIGGRID_MOVE_DOWN, SIGGRID_MOVE_UP, SIGGRID_DELETE_ALL}) grey(id);
    }
    if (!grid_undo_count(grid)) grey(SIGGRID_UNDO);
    if (info->kind == EXPORT_EVENTS) grey(SIGGRID_ALL_OPTIONAL), grey(SIGGRID_ALL_REQUIRED);
    if (info->kind == EXPORT_PROPERTIES)
        for (uint32_t id = SIGGRID_INSERT; id <= SIGGRID_DELETE_ALL; id++) grey(id);
}

void siggrid_command(QwHwnd w, uint32_t id) {
    SignatureGridInfo *info = siggrid_info(w);
    Word grid = signature_grid_of_window(w);
    if (!info || !grid || info->kind == EXPORT_PROPERTIES) return;
    int32_t col, r, n = siggrid_rows(grid);
    grid_current_cell(grid, &col, &r);
    switch (id) {
    case SIGGRID_INSERT: grid_insert_row_after_current(grid); break;
    case SIGGRID_DELETE:
        if (r != 0) grid_delete_current_row(grid);
        break;
    case SIGGRID_ALL_OPTIONAL: siggrid_set_optional(grid, 1, n - 1, 1); break;
    case SIGGRID_ALL_REQUIRED: siggrid_set_optional(grid, 1, n - 1, 0); break;
    case SIGGRID_UNDO: grid_undo(grid, 1); break;
    case SIGGRID_MOVE_DOWN: siggrid_move(grid, r, 1); break;
    case SIGGRID_MOVE_UP: siggrid_move(grid, r, -1); break;
    case SIGGRID_DELETE_ALL:
        for (int32_t k = n - 1; k >= 1; k--) grid_change_lines(grid, 0, k, 0, -1, 0, 0, -1, 1);
        break;
    default: break;
    }
}

// A click on the current row's check box: checked, rows r … n−1 become optional; unchecked,
// rows 1 … r required.
void siggrid_check_clicked(QwHwnd w) {
    SignatureGridInfo *info = siggrid_info(w);
    Word grid = signature_grid_of_window(w);
    if (!info || !grid) return;
    int32_t col, r, n = siggrid_rows(grid);
    grid_current_cell(grid, &col, &r);
    if (r < 1) return;
    if (qw_send(info->check, BM_GETCHECK, 0, 0)) siggrid_set_optional(grid, r, n - 1, 1);
    else siggrid_set_optional(grid, 1, r, 0);
}

Word siggrid_child(Word grid, const char16_t *name, const char16_t *cls, const char16_t *style = nullptr) {
    return gui_dialog_grid_child(grid, name, cls, 0, style);
}

void siggrid_set_items(Word combo, uint64_t mask) {
    Word v = mask ? ws_word(vt_name_list(mask)) : ws_word(ws_alloc_array(ET_POINTER, 1, 0));
    gui_dialog_grid_set(combo, u"Items", v);
    slot_release(&v);
}

}  // namespace

Word signature_grid_of_window(QwHwnd w) { return w && siggrid_info(w) ? gui_dialog_grid_of_window(w) : 0; }

void signature_grid_load(Word object, Word *member, int kind, Word grid) {
    if (!grid || !member) return;
    std::u16string name = sym_name_u16(member);
    uint32_t flags = export_fn_flags(object, name.c_str(), name.size());
    Word values = ws_word(signature_for_editing(object, member, kind, flags));
    Word *m = ws_ptr(values);
    int32_t rows = ws_rank(m) == 2 ? (int32_t)m[3] : 0;
    LocalRoot held;
    roots_link(&held, values);
    Word *types = pk_alloc_matrix(ET_INT32, rows, SIGGRID_COLUMNS);
    for (int32_t r = 0; r < rows; r++) siggrid_row_types((int32_t *)ws_array_data(types) + r * SIGGRID_COLUMNS, r, kind);
    Word t = ws_word(types);
    gui_dialog_grid_set(grid, u"Values", held.value);
    gui_dialog_grid_set(grid, u"CellTypes", t);
    slot_release(&t);
    roots_unlink(&held);
    slot_release(&held.value);
}

QwHwnd signature_grid_create(Word object, QwHwnd parent, Word *member, int kind) {
    Word grid = gui_dialog_grid_create(parent, 0, 0, 0, 256, 256);
    if (!grid) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    bool net = siggrid_net(object);
    // The inputs in the order of the cell types.
    Word edit = siggrid_child(grid, u"E", u"Edit"), type = siggrid_child(grid, u"T", u"Combo", u"DropEdit"),
         modifier = siggrid_child(grid, u"M", u"Combo", u"DropEdit"), check = siggrid_child(grid, u"C", u"Button", u"Check"),
         label = siggrid_child(grid, u"L", u"Label");
    if (type) siggrid_set_items(type, net ? 0 : (uint64_t)VTL_TYPE);
    uint64_t modifiers = kind == EXPORT_EVENTS ? (uint64_t)(VTL_ARRAY | VTL_POINTER) : (uint64_t)VTL_ARRAY;
    if (modifier) siggrid_set_items(modifier, net ? 0 : modifiers);
    // The Poly beside them, of fixed points: (⊂'Points' (2 2⍴0 0 1 1)).
    {
        LocalRoot list;
        roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
        ws_array_data(ws_ptr(list.value))[0] = 0;
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = ws_array_data(pair)[1] = 0;
        ws_array_data(ws_ptr(list.value))[0] = ws_word(pair);
        Word *name = pk_vector_from_wstr(u"Points");
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(list.value))[0]))[0] = ws_word(name);
        Word *points = pk_alloc_matrix(ET_INT32, 2, 2);
        int32_t *d = (int32_t *)ws_array_data(points);
        d[0] = 0, d[1] = 0, d[2] = 1, d[3] = 1;
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(list.value))[0]))[1] = ws_word(points);
        roots_unlink(&list);
        gui_dialog_grid_child(grid, u"P", u"Poly", list.value);
        slot_release(&list.value);
    }
    Word *inputs = ws_alloc_array(ET_INT32, 1, 5);
    const Word order[5] = {edit, type, modifier, check, label};
    for (int k = 0; k < 5; k++) ((int32_t *)ws_array_data(inputs))[k] = (int32_t)order[k];
    Word iv = ws_word(inputs);
    gui_dialog_grid_set(grid, u"Input", iv);
    slot_release(&iv);
    LocalRoot titles;
    roots_link(&titles, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    const char16_t *names[4] = {u"Param Name", u"Type", u"Modifier", u"Optional"};
    for (int k = 0; k < 4; k++) ws_array_data(ws_ptr(titles.value))[k] = 0;
    for (int k = 0; k < 4; k++) {
        Word *t = pk_vector_from_wstr(names[k]);
        ws_array_data(ws_ptr(titles.value))[k] = ws_word(t);
    }
    roots_unlink(&titles);
    gui_dialog_grid_set(grid, u"ColTitles", titles.value);
    slot_release(&titles.value);
    Word *widths = ws_alloc_array(ET_INT32, 1, 4);
    const int32_t px[4] = {70, 114, 80, 50};
    for (int k = 0; k < 4; k++) ((int32_t *)ws_array_data(widths))[k] = px[k];
    Word wv = ws_word(widths);
    gui_dialog_grid_set(grid, u"CellWidths", wv);
    slot_release(&wv);
    qw_set_window_long(w, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    qw_set_window_long(w, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER);
    if (QwGdiObj font = (QwGdiObj)qw_send(parent, WM_GETFONT, 0, 0)) qw_send(w, WM_SETFONT, (uint64_t)font, 0);
    auto *info = (SignatureGridInfo *)calloc(1, sizeof(SignatureGridInfo));
    if (info) {
        info->kind = kind;
        info->object = object;
        info->label = (QwHwnd)gui_object_hwnd(label);
        info->edit = (QwHwnd)gui_object_hwnd(edit);
        info->type_combo = (QwHwnd)gui_object_hwnd(type);
        info->modifier_combo = (QwHwnd)gui_object_hwnd(modifier);
        info->check = (QwHwnd)gui_object_hwnd(check);
        wprop_set_owned(w, SIGGRID_WPROP_INFO, info);
    }
    wprop_set(w, SIGGRID_WPROP_PROC, (uint64_t)qw_set_window_long(w, GWL_WNDPROC, (int64_t)signature_grid_proc));
    signature_grid_load(object, member, kind, grid);
    for (Word input : order)
        if (QwHwnd iw = (QwHwnd)gui_object_hwnd(input)) qw_enable_window(iw, true);
    grid_set_scroll_position(grid, 0, 0);
    return w;
}

void signature_grid_destroy(QwHwnd w) {
    if (Word grid = signature_grid_of_window(w)) gui_dialog_grid_destroy(grid);
}

int64_t signature_grid_proc(QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get(w, SIGGRID_WPROP_PROC);
    SignatureGridInfo *info = siggrid_info(w);
    switch (msg) {
    case WM_CONTEXTMENU: {
        Word grid = signature_grid_of_window(w);
        QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, client = at;
        qw_screen_to_client(w, &client);
        int32_t col, row;
        if (grid && grid_hit_test(grid, client.x, client.y, &col, &row) >= 0 && col >= 0 && row >= 0)
            grid_set_current_cell(grid, col, row, 1, 0, 0, -1, 1);
        if (QwMenu bar = res_library_menu(u"OlePopup")) {
            qw_track_popup_menu(qw_get_sub_menu(bar, 0), TPM_RIGHTBUTTON, at.x, at.y, w);
            qw_destroy_menu(bar);
        }
        return 0;
    }
    case WM_INITMENUPOPUP: siggrid_menu(w, (QwMenu)wp); return 0;
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF), code = (uint32_t)(wp >> 16 & 0xFFFF);
        QwHwnd from = (QwHwnd)lp;
        if (!from && id >= SIGGRID_INSERT && id <= SIGGRID_DELETE_ALL) {
            siggrid_command(w, id);
            return 0;
        }
        if (info && from && from == info->check && code == BN_CLICKED) siggrid_check_clicked(w);
        if (info && from && (from == info->type_combo || from == info->modifier_combo)) {
            if (code == CBN_DROPDOWN) info->open_combo = from;
            else if (code == CBN_CLOSEUP) info->open_combo = 0;
        }
        break;
    }
    case GRID_MSG_LINES_CHANGED: {
        int64_t answer = previous ? qw_call_window_proc(previous, w, msg, wp, lp) : 0;
        const GridLineChange *c = (const GridLineChange *)lp;
        if (c && c->insert && c->rows) siggrid_row_added(w, c->position);
        return answer;
    }
    case WM_DESTROY:
        wprop_remove(w, SIGGRID_WPROP_INFO);
        if (previous) qw_set_window_long(w, GWL_WNDPROC, (int64_t)previous);
        wprop_remove(w, SIGGRID_WPROP_PROC);
        break;
    default: break;
    }
    return previous ? qw_call_window_proc(previous, w, msg, wp, lp) : qw_def_window_proc(w, msg, wp, lp);
}

// The Object Properties sheet's member grid is this one.
const bool siggrid_installed = [] {
    objexport.grid_create = [](QwHwnd page, Word object, Word *member, int variant) {
        return signature_grid_create(object, page, member, variant);
    };
    objexport.grid_fill = [](QwHwnd grid, Word object, Word *member, int variant) {
        signature_grid_load(object, member, variant, signature_grid_of_window(grid));
    };
    objexport.grid_destroy = signature_grid_destroy;
    return true;
}();
