// A Grid's undo list. See undo.h.
#include "gui/grid/model/undo.h"

#include "gui/grid/model/clipboard.h"

#include "gui/grid/model/model.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/model/values.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static Word *undo_state(Word grid) {
    Word s = grid_word(grid, GRID_W_STATE);
    return s ? ws_ptr(s) : nullptr;
}

Word *grid_push_undo(Word grid, int32_t col, int32_t row, int32_t aux_a, int32_t aux_b, Word value, Word extra,
                     int32_t kind, int push) {
    if (!undo_state(grid)) {
        slot_release(&value);
        slot_release(&extra);
        return nullptr;
    }
    LocalRoot v, e;
    roots_link(&v, value);
    roots_link(&e, extra);
    Word *p = frame_new(0, GU_WORDS - 5, GU_COL - GU_SUB_LIST);
    roots_unlink(&e);
    roots_unlink(&v);
    p[2] = GRID_UNDO_TYPE;
    p[GU_VALUE] = v.value;
    p[GU_EXTRA] = e.value;
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    const int32_t ints[9] = {col, row, kind, cc, cr, grid_left_col(grid), grid_top_row(grid), aux_a, aux_b};
    for (int i = 0; i < 9; i++) p[GU_COL + i] = (Word)(int64_t)ints[i];
    if (push) {
        Word *s = undo_state(grid);
        p[GU_NEXT] = s[GST_UNDO];
        s[GST_UNDO] = ws_word(p);
        grid_trim_undo(grid);
    }
    return p;
}

int32_t grid_undo_count(Word grid) {
    Word *s = undo_state(grid);
    int32_t n = 0;
    for (Word r = s ? s[GST_UNDO] : 0; ws_is_block(r); r = ws_ptr(r)[GU_NEXT]) n++;
    return n;
}

void grid_trim_undo(Word grid) {
    Word *s = undo_state(grid);
    if (!s) return;
    Word *link = &s[GST_UNDO];
    for (int kept = 0; ws_is_block(*link); kept++) {
        if (kept == GRID_UNDO_LIMIT) {
            slot_release(link);  // the older records go with their chain
            return;
        }
        link = &ws_ptr(*link)[GU_NEXT];
    }
}

static int32_t undo_int(const Word *r, int word) { return (int32_t)(int64_t)r[word]; }

int grid_apply_undo(Word grid, Word *record, int *moved) {
    int32_t kind = undo_int(record, GU_KIND), col = undo_int(record, GU_COL), row = undo_int(record, GU_ROW);
    switch (kind) {
    case GRID_UNDO_CELL: {
        Word old = ws_counted(record[GU_VALUE]);
        int32_t bit = undo_int(record, GU_AUX_A);
        int done = grid_set_cell_value(grid, col, row, old, nullptr, 0);
        slot_release(&old);
        grid_set_cellset_bit(grid, col, row, bit);
        return done;
    }
    case GRID_UNDO_ROW_SIZE: case GRID_UNDO_COL_SIZE:
        *moved = 1;
        grid_set_line_size(grid, col, kind == GRID_UNDO_COL_SIZE, undo_int(record, GU_AUX_A), 0);
        return 1;
    case 152: case 153: return grid_change_lines(grid, kind == 153, col, 0, -1, 0, 0, -1, 0);
    case 154: case 155:
        return grid_restore_line(grid, kind == 155, col, record[GU_VALUE], record[GU_EXTRA], undo_int(record, GU_AUX_A),
                                 undo_int(record, GU_AUX_B), record[GU_LINE_TYPE], record[GU_TITLE_FCOL]);
    case GRID_UNDO_BLOCK_CLEAR: case GRID_UNDO_BLOCK_PASTE: return grid_paste_contents_at(grid, record[GU_VALUE], col, row);
    case GRID_UNDO_BLOCK_MOVE: {  // the target's old contents, then the source's
        Word *pair = ws_is_block(record[GU_VALUE]) ? ws_ptr(record[GU_VALUE]) : nullptr;
        if (!pair || ws_kind(pair) != BK_NESTED || ws_array_count(pair) != 2) return 0;
        int ok = grid_paste_contents_at(grid, ws_array_data(pair)[0], col, row);
        pair = ws_ptr(record[GU_VALUE]);
        return grid_paste_contents_at(grid, ws_array_data(pair)[1], undo_int(record, GU_AUX_A), undo_int(record, GU_AUX_B)) && ok;
    }
    default: return 1;
    }
}

int grid_undo(Word grid, int32_t count) {
    int ok = 1, moved = 0;
    for (int32_t i = 0; i < count; i++) {
        Word *s = undo_state(grid);
        if (!s || !ws_is_block(s[GST_UNDO])) {
            ok = 0;
            continue;
        }
        // The record stays on the list (held) while its inverse runs.
        LocalRoot held;
        roots_link(&held, ws_counted(s[GST_UNDO]));
        Word *r = ws_ptr(held.value);
        if (!grid_apply_undo(grid, r, &moved)) ok = 0;
        r = ws_ptr(held.value);
        grid_store_current_cell(grid, undo_int(r, GU_CUR_COL), undo_int(r, GU_CUR_ROW));
        GridRouteTable.scroll_to(grid, undo_int(r, GU_LEFT_COL), undo_int(r, GU_TOP_ROW), 0, 1, 0, 1);
        grid_set_scroll_position(grid, undo_int(r, GU_LEFT_COL), undo_int(r, GU_TOP_ROW));
        // Unlinked from the head: the list takes over the next link.
        s = undo_state(grid);
        if (s && s[GST_UNDO] == held.value) {
            Word next = r[GU_NEXT];
            r[GU_NEXT] = 0;
            s[GST_UNDO] = next;
            Word list_ref = held.value;
            ws_release(&list_ref);  // the list's reference; held's goes below
        }
        roots_unlink(&held);
        slot_release(&held.value);
    }
    return ok;
}
