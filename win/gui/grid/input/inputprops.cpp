// A Grid's InputProperties and selections given as values. See inputprops.h.
#include "gui/grid/input/inputprops.h"

#include <algorithm>
#include <cstdlib>

#include "err.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/selection.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/getter.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "gui/ws.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/struct.h"

static const char INPUTPROPS_SOURCE[] = "inputprops";
enum InputPropsLine { IP_L_RANK = 1, IP_L_NESTED, IP_L_LENGTH, IP_L_ITEM, IP_L_NAMES, IP_L_VALUE, IP_L_SELECTION };

static bool ip_is_chars(const Word *a) { return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)); }
static Word *ip_array(Word v) { return ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr; }

Word grid_input_count(Word inputs) {
    if (!inputs) return 0;
    Word *a = ip_array(inputs);
    if (!a || ip_is_chars(a)) return 1;  // a reference, or a name
    return ws_rank(a) == 0 ? 1 : ws_array_count(a);
}

[[noreturn]] static void ip_fail(uint32_t number, int line) { err_raise(number, 0, 0, INPUTPROPS_SOURCE, line); }

int grid_input_properties_check(Word value, Word inputs, Word) {
    Word *a = ip_array(value);
    if (!a || ws_rank(a) != 1) ip_fail(EN_RANK, IP_L_RANK);
    if (ws_kind(a) != BK_NESTED) ip_fail(EN_DOMAIN, IP_L_NESTED);
    if (ws_array_count(a) != grid_input_count(inputs)) ip_fail(EN_LENGTH, IP_L_LENGTH);
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word *item = ip_array(ws_array_data(a)[i]);
        if (!item || ws_rank(item) != 1) ip_fail(EN_RANK, IP_L_ITEM);
        if (ws_kind(item) != BK_NESTED) continue;
        for (Word j = 0; j < ws_array_count(item); j++) {
            Word *name = ip_array(ws_array_data(item)[j]);
            if (!name || !ip_is_chars(name)) ip_fail(EN_DOMAIN, IP_L_NAMES);
            if (ws_rank(name) != 1) ip_fail(EN_RANK, IP_L_NAMES);
            if (ws_array_count(name) == 0) ip_fail(EN_DOMAIN, IP_L_NAMES);  // an empty name among names
        }
    }
    return 1;
}

static const bool ip_hook_installed = (grid_check_input_properties = grid_input_properties_check, true);

Word grid_input_property_names(Word grid, int32_t col, int32_t row) {
    Word *a = ip_array(gui_held_value(grid, GRID_S_INPUTPROPERTIES));
    if (!a || ws_kind(a) != BK_NESTED) return 0;
    Word t = (Word)grid_cell_type(grid, col, row);
    if (t >= ws_array_count(a)) return 0;
    Word item = ws_array_data(a)[t];
    Word *names = ip_array(item);
    return names && ws_array_count(names) ? item : 0;
}

// The property number of a name for an object: DOMAIN ERROR for a name its class has not.
static int ip_property(Word object, Word name) {
    uint8_t *r = gui_object_find(object);
    if (!r) ip_fail(EN_VALUE, IP_L_VALUE);
    return gui_prop_lookup(object, name, r[GREC_CLASS], r[GREC_KIND], GPF_READ | GPL_NO_MEMBERS, true);
}

void grid_set_input_property(Word object, Word name, Word value) {
    int property = ip_property(object, name);
    reg_save(1, 2);
    Rarg() = ws_counted(value);
    gui_set_one_property(object, property);
    reg_restore(1, 2);
}

Word grid_get_input_property(Word object, Word name) {
    int property = ip_property(object, name);
    uint8_t *r = gui_object_find(object);
    slot_release(&gui_property_value());
    gui_get_property(object, property, nullptr, r[GREC_KIND]);
    return reg_take(REG_WORK);
}

// Item i of a value read as a nested vector (counted).
static Word ip_item(Word value, Word i) {
    Word *a = ip_array(value);
    if (!a || ws_array_count(a) == 0) return ws_counted(value);
    if (ws_kind(a) == BK_NESTED) return ws_counted(ws_array_data(a)[i % ws_array_count(a)]);
    Word item = 0;
    pk_item_scalar(&item, a, (int64_t)(i % ws_array_count(a)));
    return item;
}

GridHostedOps GridHostedTable = {
    [](Word, const QwRect *) {}, [](int32_t) {}, [](Word) -> Word { return 0; }, [](Word, Word) {},
    [](Word, QwHdc, const QwRect *) { return 0; }, [](Word) -> Word { return 0; }, [](Word, Word) {},
};

int32_t grid_hosted_moving = 0;

int grid_hosted_kind(Word input) {
    switch (gui_object_class(input)) {
    case GC_OCXCONTROL: return 1;
    case GC_NETCLIENT: case GC_NETTYPE: case GC_NETCONTROL: return 2;
    default: return 0;
    }
}

int grid_apply_input_properties(Word grid, int32_t col, int32_t row, Word value) {
    Word input = grid_cell_input_object(grid, col, row);
    Word names = grid_input_property_names(grid, col, row);
    if (input && !names) {  // a hosted control takes the value as its own
        int kind = grid_hosted_kind(input);
        if (kind == 1) GridHostedTable.ocx_set_value(input, value);
        if (kind == 2) GridHostedTable.net_set_value(input, value);
    }
    if (!input || !names) return 1;
    LocalRoot hold[2];
    roots_link(&hold[0], ws_counted(names));
    roots_link(&hold[1], ws_counted(value));
    Word *n = ws_ptr(names);
    if (ip_is_chars(n)) {
        grid_set_input_property(input, names, value);
    } else {
        for (Word i = 0; i < ws_array_count(n); i++) {
            LocalRoot item;
            roots_link(&item, ip_item(value, i));
            grid_set_input_property(input, ws_array_data(n)[i], item.value);
            roots_unlink(&item);
            slot_release(&item.value);
        }
    }
    for (int i = 1; i >= 0; i--) {  // roots come off in the reverse order
        roots_unlink(&hold[i]);
        slot_release(&hold[i].value);
    }
    return 1;
}

int grid_read_input_properties(Word grid, int32_t col, int32_t row, Word *value) {
    *value = 0;
    Word input = grid_cell_input_object(grid, col, row);
    Word names = grid_input_property_names(grid, col, row);
    if (input && !names) {  // a hosted control's own value
        int kind = grid_hosted_kind(input);
        if (kind == 1) *value = GridHostedTable.ocx_get_value(input);
        if (kind == 2) *value = GridHostedTable.net_get_value(input);
    }
    if (!input || !names) return 1;
    Word *n = ws_ptr(names);
    if (ip_is_chars(n)) {
        *value = grid_get_input_property(input, names);
        if (!*value) ip_fail(EN_VALUE, IP_L_VALUE);
        return 1;
    }
    LocalRoot result;
    roots_link(&result, ws_word(ws_alloc_array(ET_POINTER, 1, ws_array_count(n))));
    for (Word i = 0; i < ws_array_count(n); i++) {
        Word v = grid_get_input_property(input, ws_array_data(n)[i]);
        if (!v) ip_fail(EN_VALUE, IP_L_VALUE);
        ws_array_data(ws_ptr(result.value))[i] = v;
    }
    roots_unlink(&result);
    pk_simplify(&result.value);
    *value = result.value;
    return 1;
}

int grid_draw_input_in_cell(Word grid, Word input, int32_t col, int32_t row, QwHdc dc, const QwRect *rect) {
    LocalRoot saved, shown;
    roots_link(&saved, 0);
    roots_link(&shown, 0);
    grid_read_input_properties(grid, col, row, &saved.value);
    grid_cell_value(grid, col, row, &shown.value);
    if (shown.value) grid_apply_input_properties(grid, col, row, shown.value);
    if (grid_hosted_kind(input) == 1) GridHostedTable.ocx_draw(input, dc, rect);
    if (saved.value) grid_apply_input_properties(grid, col, row, saved.value);
    roots_unlink(&shown);
    roots_unlink(&saved);
    slot_release(&shown.value);
    slot_release(&saved.value);
    return 1;
}

// ---- Selections given as values ----

// The block moved back inside Values keeping its size, then cut to it: false when nothing is left.
static bool ip_clamp_block(Word grid, TextSelection *r) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    auto fit = [](int32_t *a, int32_t *b, int32_t count) {
        if (*a > *b) std::swap(*a, *b);
        if (*b >= count) {
            *a -= *b - (count - 1);
            *b = count - 1;
        }
        if (*a < 0) *a = 0;
        return *a <= *b;
    };
    bool rows_ok = fit(&r->start_line, &r->end_line, rows), cols_ok = fit(&r->start_col, &r->end_col, cols);
    return rows_ok && cols_ok;
}

// sel_free releases the records after the first and clears the first, which these chains also
// hold from the heap.
static void ip_free_chain(TextSelection *chain) {
    sel_free(chain);
    free(chain);
}

TextSelection *grid_selection_from_value(Word grid, Word starts, Word ends) {
    if (!starts && !ends) {
        TextSelection *head = grid_cell_rect_array(grid);
        return head ? sel_copy_chain(head) : nullptr;
    }
    if (!starts || !ends) ip_fail(EN_DOMAIN, IP_L_SELECTION);
    Word *s = ip_array(starts), *e = ip_array(ends);
    if (!s || !e) ip_fail(EN_DOMAIN, IP_L_SELECTION);
    if (ws_array_count(s) != ws_array_count(e)) ip_fail(EN_LENGTH, IP_L_SELECTION);
    if (ws_rank(s) != ws_rank(e)) ip_fail(EN_RANK, IP_L_SELECTION);
    if (ws_rank(s) != 1 && ws_rank(s) != 2) ip_fail(EN_RANK, IP_L_SELECTION);
    if (s[3 + ws_rank(s) - 1] != 2) ip_fail(EN_LENGTH, IP_L_SELECTION);
    int32_t io = (int32_t)quad_io();
    TextSelection *chain = nullptr, *last = nullptr;
    for (Word i = 0; i + 1 < ws_array_count(s); i += 2) {
        TextSelection *r = sel_new();
        r->start_line = (int32_t)pk_item_as_int(s, (int64_t)i, 0) - io;
        r->start_col = (int32_t)pk_item_as_int(s, (int64_t)i + 1, 0) - io;
        r->end_line = (int32_t)pk_item_as_int(e, (int64_t)i, 0) - io;
        r->end_col = (int32_t)pk_item_as_int(e, (int64_t)i + 1, 0) - io;
        r->block = 1;
        r->last_col = r->last_line = -1;
        r->anchor_col = r->start_col, r->anchor_line = r->start_line;
        if (last) last->next = r;
        else chain = r;
        last = r;
        if (!ip_clamp_block(grid, r)) {
            ip_free_chain(chain);
            ip_fail(EN_DOMAIN, IP_L_SELECTION);
        }
    }
    return chain;
}

void grid_set_selection(Word grid, TextSelection *chain) {
    QwHwnd w = grid_window(grid);
    if (!w) {
        ip_free_chain(chain);
        return;
    }
    grid_invalidate_selection(grid);
    sel_set_property(w, chain);
    grid_invalidate_selection(grid);
}
