// The screen manager's records in the workspace: field tables, the screen state (WsVarBlock
// item 1) and the localisation of ⎕SM, which saves the form together with its screen.
//
// Routines: the geometry (sm_rows, sm_cols), sm_table_new, the screen state in WsVarBlock item 1
// (sm_screen_state, sm_state_set), the localisation of ⎕SM (sm_state_push, sm_state_pop,
// sm_state_swap for thread switches, sm_saved_screen_find, sm_saved_value), sm_si_reset.
#include <cstring>
#include <utility>

#include "core/parseint.h"
#include "core/si.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/external/term.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"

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
    LocalRoot state;
    roots_link(&state, 0);
    if (image) {
        // Each root counts its reference (the caller's roots hold theirs), which moves in.
        LocalRoot held;
        roots_link(&held, ws_counted(image));
        LocalRoot held_table;
        roots_link(&held_table, ws_counted(table));
        LocalRoot rows;
        roots_link(&rows, ws_word(pk_int_scalar(sm_rows())));
        Word *s = ws_alloc_array(ET_POINTER, 1, SMS_STORED);
        memset(ws_array_data(s), 0, SMS_STORED * sizeof(Word));
        ws_array_data(s)[SMS_IMAGE] = held.value;
        ws_array_data(s)[SMS_TABLE] = held_table.value;
        ws_array_data(s)[SMS_ROWS] = rows.value;
        state.value = ws_word(s);
        roots_unlink(&rows);
        roots_unlink(&held_table);
        roots_unlink(&held);
    }
    roots_unlink(&state);
    Word *cell = sm_state_cell();
    if (!cell) {
        slot_release(&state.value);
        return;
    }
    // The former state stays alive until the terminal has been drawn from the new one.
    Word former = *cell;
    *cell = state.value;
    sm_screen_sync();
    slot_release(&former);
}

int32_t sm_state_rows(Word state) {
    if (!ws_is_block(state) || ws_array_count(ws_ptr(state)) <= SMS_ROWS) return 0;
    Word r = ws_array_data(ws_ptr(state))[SMS_ROWS];
    return ws_is_block(r) ? pk_item_as_int(ws_ptr(r), 0, 0) : 0;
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
            Word former = *sc;
            *sc = ws_counted(ws_array_data(pair)[1]);
            sm_screen_sync();
            slot_release(&former);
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
    sm_screen_sync();
}

Word sm_saved_value(Word v) { return sm_is_pair(v) ? ws_array_data(ws_ptr(v))[0] : v; }

Word sm_saved_pair_at(int k) {
    Word sym = sm_symbol();
    if (!sym) return 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_LOCALS) continue;
        for (Word i = f[4] - 1; i >= 0; i--) {
            Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] == sym && sm_is_pair(t[LOCT_VALUE]) && k-- == 0) return t[LOCT_VALUE];
        }
    }
    return 0;
}

int sm_saved_from = -1;

Word sm_saved_screen_find() {
    if (sm_saved_from < 0 && !sm_screen_state()) return 0;
    Word pair = sm_saved_pair_at(sm_saved_from < 0 ? 0 : sm_saved_from);
    return pair ? ws_array_data(ws_ptr(pair))[1] : 0;
}

void sm_si_reset() {
    sm_state_set(0, 0);
    sr_drop_saved_field();
}
