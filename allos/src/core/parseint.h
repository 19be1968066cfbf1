// Small inline helpers shared by the evaluator's files (parse1-3, prims, iass, cutback, host):
// the token cursor, register moves and the tests of values by block kind.
//
// Prefix pi_.
#pragma once

#include <cstdint>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/ns.h"

inline bool pi_is_block(Word v) { return ws_is_block(v); }
inline Word *pi_top_frame() { return ws_ptr(reg_ctx.frame_list); }
inline int pi_kind(Word v) { return pi_is_block(v) ? ws_kind(ws_ptr(v)) : -1; }
// A simple or nested array.
inline bool pi_is_array(Word v) {
    int k = pi_kind(v);
    return k == BK_SIMPLE || k == BK_NESTED;
}
inline int pi_rank_of(Word v) { return pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0; }
inline Word pi_count_of(Word v) { return pi_is_array(v) ? ws_array_count(ws_ptr(v)) : 1; }
// A function node (kind 9).
inline bool pi_is_node(Word v) { return pi_kind(v) == BK_FNNODE; }
// The type word's low 16 bits of a frame (its tag).
inline Word pi_tag(const Word *f) { return f[2] & 0xFFFF; }
// (Asked at every line start and dfn symbol: always inline, kind, class and subtype tested
// as the one tag they make.)
[[gnu::always_inline]] inline bool pi_is_dfn_frame(const Word *f) {
    return f && pi_tag(f) == (Word)(BK_RECORD | FC_SERVICE << 12 | DFN_FRAME_SUBTYPE << 4);
}

// The token cursor: the current-line register's position word, a pointer into its bytes.
inline uint8_t *pi_cursor() { return reinterpret_cast<uint8_t *>(reg_ctx.regs[REG_LINE].pos); }
inline void pi_set_cursor(const uint8_t *p) { reg_ctx.regs[REG_LINE].pos = reinterpret_cast<Word>(p); }
inline Word pi_line() { return reg_ctx.regs[REG_LINE].value; }
// The byte under the cursor, the cursor moved one byte left.
inline uint8_t pi_take_byte() {
    uint8_t *c = pi_cursor();
    pi_set_cursor(c - 1);
    return *c;
}

inline Word &pi_pending() { return root_slot(RT_PENDING_FN); }
// parse_step_stores_back with its first test inline: most applications have no ← waiting.
inline bool pi_step_stores_back(int code) { return pi_pending() == TK_ASSIGN && parse_step_stores_back(code); }

// Moves register from into register to (whose value is released first).
[[gnu::always_inline]] inline void pi_reg_move(int from, int to) {
    slot_release(&reg_ctx.regs[to].value);
    reg_ctx.regs[to] = RegSlot{reg_ctx.regs[from].value, 0, nullptr};
    reg_ctx.regs[from] = RegSlot{0, 0, nullptr};
}
// Stores a counted reference (or a small code) into a register that is released first.
inline void pi_reg_set(int r, Word v) {
    slot_release(&reg_ctx.regs[r].value);
    reg_ctx.regs[r] = RegSlot{v, 0, nullptr};
}

// The name-list entry i of LocalNames (uncounted).
inline Word pi_name_entry(int i) { return ws_ptr(reg_ctx.local_names)[3 + i]; }

// Gives name-list entry i of LocalNames the current space's symbol of its name (a shared
// list is copied first).
void parse_relookup_name(int i);

// Raises an error of the evaluator.
[[noreturn]] inline void pi_error(uint32_t en, int32_t line, int32_t detail = 0) {
    err_raise(en, detail, 0, "parse", line);
}
