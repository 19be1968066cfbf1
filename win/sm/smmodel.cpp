// The screen manager's records in the workspace: field tables, the screen state (WsVarBlock
// item 1) and the localisation of ⎕SM, which saves the form together with its screen.
#include <cstring>
#include <utility>

#include "core/parseint.h"
#include "core/si.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/term.h"
#include "sm/sm.h"
#include "sysfns/sysvar.h"

int32_t sm_built_rows;

int32_t sm_rows() {
    term_init();
    return term_geometry.sm_rows;
}

int32_t sm_cols() {
    term_init();
    return term_geometry.sm_cols;
}

// WsVarBlock item 1, or null when the block is missing.
static Word *sm_state_cell() {
    Word b = root_slot(RT_WSVARS);
    if (!ws_is_block(b) || ws_kind(ws_ptr(b)) != BK_NESTED || ws_array_count(ws_ptr(b)) < WSV_ITEMS)
        return nullptr;
    return ws_array_data(ws_ptr(b)) + 1;
}

Word sm_screen_state() {
    Word *cell = sm_state_cell();
    return cell && ws_is_block(*cell) ? *cell : 0;
}

Word *sm_table_new(int rows, int cols) {
    Word n = SM_TABLE_HEADER + 6 * (Word)rows;
    Word *t = ws_alloc_words(n);
    memset(t + 1, 0, (size_t)(n - 1) * 8);
    t[1] = 1;
    t[2] = SM_TABLE_TYPE;
    t[3] = (Word)rows | (Word)cols << 16;
    return t;
}

void sm_state_set(Word image, Word table) {
    Word *s = nullptr;
    if (image) {
        LocalRoot held;
        roots_link(&held, image);
        LocalRoot held_table;
        roots_link(&held_table, table);
        s = ws_alloc_array(ET_POINTER, 1, SMS_ITEMS);
        memset(ws_array_data(s), 0, SMS_ITEMS * sizeof(Word));
        ws_array_data(s)[SMS_IMAGE] = ws_counted(held.value);
        ws_array_data(s)[SMS_TABLE] = ws_counted(held_table.value);
        roots_unlink(&held_table);
        roots_unlink(&held);
    }
    Word *cell = sm_state_cell();
    if (!cell) {
        if (s) {
            Word w = ws_word(s);
            slot_release(&w);
        }
        return;
    }
    slot_release(cell);
    *cell = s ? ws_word(s) : 0;
}

// ---- Localisation ----

static Word sm_symbol() {
    Word l = root_slot(RT_SYSNAMES);
    return ws_is_block(l) ? ws_ptr(l)[3 + SVN_SM] : 0;
}

// Whether v is a pair of sm_state_push (a ⎕SM value is always a matrix).
static bool sm_is_pair(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_NESTED && ws_rank(p) == 1 && ws_array_count(p) == 2;
}

Word sm_state_push() {
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    Word *cell = sysvar_cell(SVN_SM);  // after the allocation, which may move blocks
    Word value = *cell;
    ws_array_data(pair)[0] = value;  // the cell's reference moves into the pair
    ws_array_data(pair)[1] = ws_counted(sm_screen_state());
    *cell = ws_word(pair);
    return ws_counted(value);
}

void sm_state_pop(Word *slot) {
    if (sm_is_pair(*slot)) {
        Word *pair = ws_ptr(*slot);
        Word *cell = sysvar_cell(SVN_SM);
        slot_release(cell);
        *cell = ws_counted(ws_array_data(pair)[0]);
        if (Word *sc = sm_state_cell()) {
            slot_release(sc);
            *sc = ws_counted(ws_array_data(pair)[1]);
        }
    }
    slot_release(slot);
    *slot = 0;
}

void sm_state_swap(Word *slot) {
    if (!sm_is_pair(*slot)) return;
    Word *saved = ws_array_data(ws_ptr(*slot));
    Word *cell = sysvar_cell(SVN_SM), *sc = sm_state_cell();
    std::swap(*cell, saved[0]);
    if (sc) std::swap(*sc, saved[1]);
}

Word sm_saved_value(Word v) { return sm_is_pair(v) ? ws_array_data(ws_ptr(v))[0] : v; }

Word sm_saved_screen_find() {
    if (!sm_screen_state()) return 0;
    Word sym = sm_symbol();
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_LOCALS) continue;
        for (Word i = f[4] - 1; i >= 0; i--) {
            Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] == sym && sym && sm_is_pair(t[LOCT_VALUE]))
                return ws_array_data(ws_ptr(t[LOCT_VALUE]))[1];
        }
    }
    return 0;
}

void sm_si_reset() { sm_state_set(0, 0); }
