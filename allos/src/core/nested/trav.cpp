// The generic traversal (see trav.h).
//
// The walk is a loop over three steps: visit a value (pre routine; descend when the flags ask
// for its kind), take the next child of the block on top (a word of the current layout row,
// loaded into the walk slot with one more count), and put a finished child back (the row's
// store routine, then the next position). Descending pushes one 12-word TravFrame that holds
// the block; the block goes back into the slot when its rows are used up. Nothing is kept in
// C locals across a routine call that may allocate: positions are byte offsets, blocks are
// read again from the frame on top.
//
// TravLayoutTable rows come in runs of equal keys, used in table order. A row with a refine
// routine ends its run and continues under the finer key the routine computes from the block
// (class, subtype, layout code…). Rows of symbol tables flatten the table into a list linked
// through word 3 of each entry, walk the entries as a chain of children, and rebalance the
// table afterwards; the last NsRecord row repairs the space's own reference first. Under
// TRAV_IN_ORDER a table is left as it stands: the frame of its root entry becomes a cursor that
// moves from entry to entry in name order through the threads, ending on the root again.
#include "core/nested/trav.h"

#include <algorithm>
#include <cstring>

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/standins.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"

namespace {

const char *const TRAV_SRC = "trav";
const int32_t LINE_NO_ROW = 1091, LINE_NO_SUBTYPE = 151;
const int SYSERR_TABLE = 301;

Word &word_at(Word *block, Word position) { return *reinterpret_cast<Word *>(reinterpret_cast<char *>(block) + position); }
bool is_trav_frame(const Word *f) { return f && (f[2] & 0xFFFF) == TRAV_FRAME_TYPE; }
Word *top_block() { return ws_ptr(pi_top_frame()[TRF_BLOCK]); }
Word &top_flags() { return pi_top_frame()[TRF_FLAGS]; }

typedef uint32_t (*RefineFn)(Word *block);
typedef Word (*StartFn)(Word *block, Word start);
typedef Word (*TravCountFn)(Word *block, Word start, Word count);
typedef void (*TravStoreFn)(Word *slot, Word *block, Word position);
typedef Word (*StepFn)(Word *block, Word position);

struct TravRow {
    uint32_t key;
    RefineFn refine;
    Word start;  // byte offset
    StartFn start_fn;
    Word count;
    TravCountFn count_fn;
    TravStoreFn store;
    StepFn step;
};

// ---- Keys ----

const uint32_t K_CLASS = 0x100;     // kind 5 by class
const uint32_t K_SUB = 0x200;       // kind 5 class 5 by a subtype with rows of its own
const uint32_t K_SUB_OTHER = 0x300; // kind 5 class 5, any other subtype
const uint32_t K_CODE = 0x400;      // kind 6 by the value in type bits 20-23
const uint32_t K_EXT = 0x500;       // kind 8 by type bits 4-7
const uint32_t K_NODE = 0x600;      // kind 9: 0 left operand first, 1 right operand first
const uint32_t K_IND = 0x700;       // kind 10 by layout group
const uint32_t K_IN_ORDER = 0x800;  // kind 1 under TRAV_IN_ORDER
const uint32_t K_GUI = 0x10000;     // GUI object records by layout code
const uint32_t TRAV_K_END = 0xFFFFFFFF;

uint32_t refine_class(Word *b) { return K_CLASS | (uint32_t)frame_class(b); }

uint32_t refine_subtype(Word *b) {
    switch (frame_subtype(b)) {
    case 8: case 0x0F: case 0x14: case 0x8D: case 0xA5: case 0xAD:
        return K_SUB | (uint32_t)frame_subtype(b);
    default:
        return K_SUB_OTHER;
    }
}

uint32_t refine_gui(Word *b) { return K_GUI | (uint32_t)gui_record_layout_code(b); }
uint32_t refine_code(Word *b) { return K_CODE | (uint32_t)((b[2] >> 20) & 15); }
uint32_t refine_ext(Word *b) { return K_EXT | (uint32_t)((b[2] >> 4) & 15); }
uint32_t refine_node(Word *b) { return K_NODE | (uint32_t)(b[4] == 0x45 || b[4] == 0x2D); }

// Kind-10 subtypes that share a layout share a group key.
uint32_t refine_indirect(Word *b) {
    int t = (int)((b[2] >> 4) & 0xFFF);
    switch (t) {
    case 4: case 5: case 6: case 7: case 8: case 18: return K_IND | 1;
    case 9: case 10: case 19: return K_IND | 2;
    case 12: return K_IND | 3;
    case 13: return K_IND | 4;
    case 16: case 28: return K_IND | 5;
    case 17: return K_IND | 6;
    case 22: return K_IND | 7;
    case 23: return K_IND | 8;
    case 24: case 29: return K_IND | 9;
    case 26: return K_IND | 10;
    default: err_raise(EN_NONCE, 0, 0, TRAV_SRC, LINE_NO_SUBTYPE);
    }
}

// ---- Start, count and step routines ----

// From the start through word 4+n (n the block's word 4).
Word count_to_end(Word *b, Word start, Word) {
    Word n = 4 + b[4] - start / 8 + 1;
    return n > 0 ? n : 0;
}

// A word that holds a small code is not visited (a null word is).
Word count_unless_code(Word *b, Word start, Word count) {
    Word v = word_at(b, start);
    return v != 0 && !ws_is_block(v) ? 0 : count;
}

Word count_ptrlist(Word *b, Word, Word) { return (b[2] >> 4) & 0xFFF; }
Word count_triples(Word *b, Word, Word) { return 2 * b[4]; }
Word start_items(Word *b, Word) { return 8 * (3 + ws_rank(b)); }
Word trav_count_items(Word *b, Word, Word) {
    Word n = ws_array_count(b);
    return n ? n : 1;  // an empty array's prototype
}
Word count_long_indirect(Word *b, Word, Word count) { return ws_block_words(b) > 9 ? count : 0; }

Word set_dfn_head(Word *, Word, Word count) {
    top_flags() |= TRAV_DFN_HEAD;
    return count;
}

Word clear_dfn_head(Word *b, Word start, Word count) {
    top_flags() &= ~TRAV_DFN_HEAD;
    return count_to_end(b, start, count);
}

// ---- Symbol tables ----

// Before a table word: the reservation (bit 24) first, so that WS FULL comes before the table
// is changed; then the table becomes a list through word 3 and symbol entries are descended.
Word table_open(Word *b, Word start) {
    if (top_flags() & TRAV_IN_ORDER) {
        top_flags() |= TRAV_SYMBOLS;
        return start;
    }
    Word t = word_at(b, start);
    if (ws_is_block(t) && (top_flags() & TRAV_RESERVE)) {
        Word m[2];
        symtab_measure(m, ws_ptr(t));
        ws_reserve_next(10 * m[0] + m[1] + 10);  // may move every block
        t = word_at(top_block(), start);
    }
    if (ws_is_block(t)) {
        Word out[2];
        symtab_flatten(out, ws_ptr(t));
    }
    top_flags() |= TRAV_SYMBOLS;
    return start;
}

// After a table word (at byte offset at): rebalanced, entries no longer descended.
void table_close(Word *b, Word at) {
    Word t = word_at(b, at);
    if (ws_is_block(t) && !(top_flags() & TRAV_IN_ORDER)) symtab_rebalance(ws_ptr(t));
    top_flags() &= ~TRAV_SYMBOLS;
}

Word close_word5(Word *b, Word, Word count) {
    table_close(b, 40);
    return count;
}

Word close_word6(Word *b, Word, Word count) {
    table_close(b, 48);
    return count;
}

// Under TRAV_TABLE_ONLY the words of a space's record after its table are not visited (their
// routines still run).
Word unless_table_only(Word count) { return top_flags() & TRAV_TABLE_ONLY ? 0 : count; }

Word close_space_table(Word *b, Word, Word count) {
    table_close(b, 40);
    top_flags() |= TRAV_SYSVARS;
    return unless_table_only(count);
}

Word sysvars_done(Word *, Word, Word count) {
    top_flags() &= ~TRAV_SYSVARS;
    return unless_table_only(count);
}

// The table word of a record that holds a table: NsRecord and 0xAD word 5, 0xA5 word 6.
int table_word(const Word *p) {
    if (ws_kind(p) != BK_RECORD || frame_class(p) != 5) return 0;
    switch (frame_subtype(p)) {
    case NS_RECORD_SUBTYPE: case 0xAD: return 5;
    case 0xA5: return 6;
    default: return 0;
    }
}

void link_move(Word *slot, Word v) {
    if (*slot == v) return;
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

// The link row of an entry E (run as E is descended): a replaced entry is linked in again, by
// its parent entry's word 3 and its own thread, or as the table root of its record.
Word link_repair(Word *e, Word, Word count) {
    Word *below = ws_ptr(pi_top_frame()[3]);
    if (!is_trav_frame(below)) return count;
    Word *p = ws_ptr(below[TRF_BLOCK]);
    Word ev = ws_word(e);
    if (ws_kind(p) == BK_SYMBOL) {
        link_move(&p[SYM_LEFT], ev);
        link_move(&e[SYM_RIGHT], ws_word(p));
    } else if (int w = table_word(p)) {
        if (root_slot(RT_SYMTAB) == p[w] && p[w] != ev) {
            link_move(&root_slot(RT_SYMTAB), ev);
            link_move(&p[w], ev);
        }
    }
    return count;
}

// The value of a named entry or of the root entry is visited.
Word entry_value_count(Word *e, Word count) {
    bool root = reinterpret_cast<const char16_t *>(sym_name(e))[0] == 0xFFFF && sym_name_wide(e);
    return sym_class(e) != NC_UNDEFINED || root ? count : 0;
}

// The value row of an entry: sorts the table the first time under bit 28, then visits the
// value of a named entry or of the root entry.
Word trav_entry_value(Word *e, Word, Word count) {
    if ((top_flags() & (TRAV_SORT | TRAV_SORTED)) == TRAV_SORT) {
        Word *outer = nullptr;
        for (Word *f = pi_top_frame(); is_trav_frame(f) && ws_kind(ws_ptr(f[TRF_BLOCK])) == BK_SYMBOL;
             f = ws_ptr(f[3])) {
            f[TRF_FLAGS] |= TRAV_SORTED;
            outer = ws_ptr(f[TRF_BLOCK]);
        }
        LocalRoot hold;
        ws_add_ref(ws_word(outer));
        roots_link(&hold, ws_word(outer));
        symtab_resort(outer);
        roots_unlink(&hold);
        slot_release(&hold.value);
        e = top_block();
    }
    top_flags() &= ~(TRAV_SORTED | TRAV_SYMBOLS);
    return entry_value_count(e, count);
}

// The entries of a table (the root first) whose owner word holds from: with to, their owner
// becomes to (counts move). Answers how many there are.
Word owners_move(Word *root, Word from, Word to) {
    Word n = 0;
    for (Word *e = root; e; e = symtab_next(root, e == root ? nullptr : e)) {
        if (!(e[2] & SYMF_OWNED) || e[SYM_OWNER] != from) continue;
        if (to) link_move(&e[SYM_OWNER], to);
        n++;
    }
    return n;
}

Word ref_from, ref_to;
void trav_redirect_slot(Word *slot, void *) {
    if (*slot == ref_from) link_move(slot, ref_to);
}

void drop_ref(Word r) {
    if (ws_ptr(r)[1] == 0) ws_free_block(ws_ptr(r));
}

// The count routine of the last NsRecord row: when the table's owner reference R differs from
// the space's own NsRef O (a space rebuilt by a copy or a load), one of the two goes and the
// other serves both.
Word ns_repair(Word *rec, Word start, Word count) {
    Word *root = ws_is_block(rec[NS_TABLE]) ? ws_ptr(rec[NS_TABLE]) : nullptr;
    if (root && (root[2] & SYMF_OWNED)) {
        Word r = root[SYM_OWNER], o = rec[NS_OWN_REF];
        Word *rp = ws_is_block(r) ? ws_ptr(r) : nullptr;
        if (r != o && rp && (rp[2] & 0xFFFF) == NS_REF_TYPE && rp[NSREF_TARGET] == 0) {
            Word recv = ws_word(rec);
            if (!ws_is_block(o)) {
                link_move(&rec[NS_OWN_REF], r);
            } else {
                Word holders = owners_move(root, r, 0);
                bool r_mapped = objmap_has_counterpart(r);
                bool o_mapped = objmap_has_counterpart(o);
                if (rp[1] == holders || (rp[1] == holders + 1 && r_mapped)) {
                    if (r_mapped) objmap_set(r, o);
                    owners_move(root, r, o);
                    drop_ref(r);
                } else if (ws_ptr(o)[1] == 1 || (ws_ptr(o)[1] == 2 && o_mapped)) {
                    if (o_mapped) objmap_set(o, r);
                    Word *op = ws_ptr(o);
                    ws_add_ref(r);
                    rec[NS_OWN_REF] = r;
                    slot_release(&op[NSREF_TARGET]);
                    op[1]--;
                    drop_ref(o);
                } else {
                    if (r_mapped) objmap_set(r, o);
                    ws_add_ref(r);  // kept while its holders move over
                    ref_from = r;
                    ref_to = o;
                    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
                        if (p[0] < 0 && !(ws_kind(p) == BK_RECORD && frame_class(p) == 8))
                            ws_block_slots(p, trav_redirect_slot, nullptr);
                    ws_ptr(r)[1]--;
                    drop_ref(r);
                }
            }
            link_move(&ws_ptr(rec[NS_OWN_REF])[NSREF_TARGET], recv);
        }
    }
    return unless_table_only(count_to_end(rec, start, count));
}

// ---- Stores ----

// The link row's store: word 3 is never written back (the link repair keeps it).
void store_discard(Word *slot, Word *, Word) { sym_slot_release(slot); }

}  // namespace

void trav_store_default(Word *slot, Word *block, Word position) {
    Word &at = word_at(block, position);
    Word q = at;
    Word *qp = ws_is_block(q) ? ws_ptr(q) : nullptr;
    bool keep = qp && ws_kind(qp) == BK_INDIRECT && qp[3] == *slot && ((qp[2] >> 4) & 0xFFF) != 24;
    if (!keep) {
        at = *slot;
        *slot = q;
    }
    // The visit's own count on an item or a member's value put back unchanged: the nested array
    // or the entry, held by its frame, keeps it, so a space there need not be measured for
    // release (in a walk that changes nothing, whatever the current space).
    bool member = ws_kind(block) == BK_NESTED || ws_kind(block) == BK_SYMBOL;
    if (!keep && q == at && qp && ws_kind(qp) == BK_RECORD && member) {
        if (is_trav_frame(pi_top_frame()) && (top_flags() & TRAV_IN_ORDER)) ns_drop_walked(slot, at);
        else ns_drop_held(slot, at);
    } else if (q) {
        slot_release(slot);
    }
}

Word trav_step_triples(Word *, Word position) {
    if (position >= 40 && (position - 40) % 24 == 0) return 8;
    if (position >= 48 && (position - 48) % 24 == 0) return 16;
    sys_error(SYSERR_TABLE);
}

namespace {

// The layout of every walkable block. Words are byte offsets (word k at 8k).
const TravRow TravLayoutTable[] = {
    // kind 1, symbol entry: the list link, then the value of a named entry
    {1, nullptr, 24, nullptr, 1, link_repair, store_discard, nullptr},
    {1, nullptr, 40, nullptr, 1, trav_entry_value, nullptr, nullptr},
    // a table read in order (TRAV_IN_ORDER): the value of the entry under the cursor
    {K_IN_ORDER, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    // kind 2, pointer list
    {2, nullptr, 24, nullptr, 0, count_ptrlist, nullptr, nullptr},
    // kind 3, function body
    {3, nullptr, 24, nullptr, 4, nullptr, nullptr, nullptr},
    {3, nullptr, 64, nullptr, 4, nullptr, nullptr, nullptr},
    // kind 5 by class
    {5, refine_class, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_CLASS | 3, nullptr, 32, nullptr, 1, nullptr, nullptr, nullptr},  // FnFrame
    {K_CLASS | 3, nullptr, 48, nullptr, 2, nullptr, nullptr, nullptr},
    {K_CLASS | 3, nullptr, 72, nullptr, 1, nullptr, nullptr, nullptr},
    {K_CLASS | 3, nullptr, 88, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_CLASS | 4, nullptr, 40, nullptr, 0, count_triples, nullptr, trav_step_triples},
    {K_CLASS | 5, refine_subtype, 0, nullptr, 0, nullptr, nullptr, nullptr},
    // class 5, by subtype
    {K_SUB | 8, refine_gui, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_SUB | 0x0F, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},  // NsRef: none
    {K_SUB | 0x14, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},  // dfn frame
    {K_SUB | 0x14, nullptr, 40, nullptr, 2, set_dfn_head, nullptr, nullptr},
    {K_SUB | 0x14, nullptr, 56, nullptr, 0, clear_dfn_head, nullptr, nullptr},
    {K_SUB | 0x8D, nullptr, 40, table_open, 1, nullptr, nullptr, nullptr},  // NsRecord
    {K_SUB | 0x8D, nullptr, 48, nullptr, 1, close_space_table, nullptr, nullptr},
    {K_SUB | 0x8D, nullptr, 56, nullptr, 1, sysvars_done, nullptr, nullptr},
    {K_SUB | 0x8D, nullptr, 72, nullptr, 0, ns_repair, nullptr, nullptr},
    {K_SUB | 0xA5, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xA5, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xA5, nullptr, 64, nullptr, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xA5, nullptr, 48, table_open, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xA5, nullptr, 56, nullptr, 1, close_word6, nullptr, nullptr},
    {K_SUB | 0xAD, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xAD, nullptr, 40, table_open, 1, nullptr, nullptr, nullptr},
    {K_SUB | 0xAD, nullptr, 48, nullptr, 1, close_word5, nullptr, nullptr},
    {K_SUB_OTHER, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},  // frames and records
    {K_SUB_OTHER, nullptr, 40, nullptr, 0, count_to_end, nullptr, nullptr},
    // GUI object records by layout code
    {K_GUI | 10, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 10, nullptr, 48, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 10, nullptr, 64, nullptr, 0, count_to_end, nullptr, nullptr},
    {K_GUI | 1546, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 1546, nullptr, 48, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 1546, nullptr, 64, nullptr, 5, nullptr, nullptr, nullptr},
    {K_GUI | 1546, nullptr, 120, nullptr, 0, count_to_end, nullptr, nullptr},
    {K_GUI | 3082, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 3082, nullptr, 48, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 3082, nullptr, 64, nullptr, 6, nullptr, nullptr, nullptr},
    {K_GUI | 3082, nullptr, 128, nullptr, 0, count_to_end, nullptr, nullptr},
    {K_GUI | 8202, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 8202, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 8202, nullptr, 64, nullptr, 9, nullptr, nullptr, nullptr},
    {K_GUI | 8202, nullptr, 144, nullptr, 0, count_to_end, nullptr, nullptr},
    {K_GUI | 8203, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    {K_GUI | 8203, nullptr, 64, nullptr, 9, nullptr, nullptr, nullptr},
    {K_GUI | 8203, nullptr, 144, nullptr, 0, count_to_end, nullptr, nullptr},
    // kind 6: words 3 and 4, then by the value v
    {6, nullptr, 24, nullptr, 2, nullptr, nullptr, nullptr},
    {6, refine_code, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_CODE | 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_CODE | 1, nullptr, 40, nullptr, 2, nullptr, nullptr, nullptr},
    {K_CODE | 2, nullptr, 40, nullptr, 2, nullptr, nullptr, nullptr},
    {K_CODE | 3, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    {K_CODE | 4, nullptr, 40, nullptr, 2, nullptr, nullptr, nullptr},
    {K_CODE | 5, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    // kind 7, nested array: every item, the prototype of an empty one
    {7, nullptr, 0, start_items, 0, trav_count_items, nullptr, nullptr},
    // kind 8 by r
    {8, refine_ext, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_EXT | 0, nullptr, 32, nullptr, 1, nullptr, nullptr, nullptr},
    {K_EXT | 1, nullptr, 32, nullptr, 1, nullptr, nullptr, nullptr},
    {K_EXT | 2, nullptr, 32, nullptr, 2, nullptr, nullptr, nullptr},
    {K_EXT | 3, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
    // kind 9, function node: operands and operator word, the right operand first for 0x45, 0x2D
    {9, refine_node, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_NODE | 0, nullptr, 24, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_NODE | 0, nullptr, 32, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_NODE | 0, nullptr, 40, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_NODE | 1, nullptr, 40, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_NODE | 1, nullptr, 32, nullptr, 1, count_unless_code, nullptr, nullptr},
    {K_NODE | 1, nullptr, 24, nullptr, 1, count_unless_code, nullptr, nullptr},
    // kind 10 by subtype group
    {10, refine_indirect, 0, nullptr, 0, nullptr, nullptr, nullptr},
    {K_IND | 1, nullptr, 32, nullptr, 2, nullptr, nullptr, nullptr},   // 4-8, 18
    {K_IND | 2, nullptr, 32, nullptr, 3, nullptr, nullptr, nullptr},   // 9, 10, 19
    {K_IND | 3, nullptr, 24, nullptr, 4, nullptr, nullptr, nullptr},   // 12
    {K_IND | 3, nullptr, 64, nullptr, 1, nullptr, nullptr, nullptr},
    {K_IND | 3, nullptr, 72, nullptr, 4, count_long_indirect, nullptr, nullptr},
    {K_IND | 4, nullptr, 24, nullptr, 3, nullptr, nullptr, nullptr},   // 13
    {K_IND | 5, nullptr, 24, nullptr, 2, nullptr, nullptr, nullptr},   // 16, 28
    {K_IND | 6, nullptr, 24, nullptr, 4, nullptr, nullptr, nullptr},   // 17
    {K_IND | 6, nullptr, 64, nullptr, 1, nullptr, nullptr, nullptr},
    {K_IND | 7, nullptr, 24, nullptr, 1, nullptr, nullptr, nullptr},   // 22
    {K_IND | 7, nullptr, 40, nullptr, 1, nullptr, nullptr, nullptr},
    {K_IND | 8, nullptr, 32, nullptr, 3, nullptr, nullptr, nullptr},   // 23
    {K_IND | 9, nullptr, 48, nullptr, 2, nullptr, nullptr, nullptr},   // 24, 29
    {K_IND | 10, nullptr, 64, nullptr, 5, nullptr, nullptr, nullptr},  // 26
    {TRAV_K_END, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr},
};
const int ROWS = (int)(sizeof TravLayoutTable / sizeof TravLayoutTable[0]);

int find_run(uint32_t key);
// The row of a table read in order.
int in_order_row = -1;

// The row index: the first row of each key, sorted by key.
struct RunEntry {
    uint32_t key;
    int first;
};
RunEntry run_index[ROWS];
int runs = 0;
// The first row of each block kind (a key below 16), found once; -1 where the table has none.
int kind_rows[16];

void build_index() {
    if (runs) return;
    if ((ws_debug_flags & 1) && trav_table_check() >= 0) sys_error(SYSERR_TABLE);
    int n = 0;
    for (int i = 0; i < ROWS - 1; i++)
        if (i == 0 || TravLayoutTable[i].key != TravLayoutTable[i - 1].key)
            run_index[n++] = RunEntry{TravLayoutTable[i].key, i};
    std::sort(run_index, run_index + n, [](const RunEntry &a, const RunEntry &b) { return a.key < b.key; });
    for (int &k : kind_rows) k = -1;
    for (int i = 0; i < n; i++)
        if (run_index[i].key < 16) kind_rows[run_index[i].key] = run_index[i].first;
    runs = n;
    in_order_row = find_run(K_IN_ORDER);
}

int find_run(uint32_t key) {
    int lo = 0, hi = runs;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (run_index[mid].key < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo == runs || run_index[lo].key != key) err_raise(EN_NONCE, 0, 0, TRAV_SRC, LINE_NO_ROW);
    return run_index[lo].first;
}

int kind_row(int kind) {
    int row = kind_rows[kind];
    return row >= 0 ? row : find_run((uint32_t)kind);  // (which raises the error of no row)
}

// The run a refine row's key leads to, as found last from that row: a walk meets the same
// kinds of block again and again.
struct RefineSeen {
    uint32_t key;
    int first;
};
RefineSeen refine_seen[ROWS];

int refine_run(int row) {
    uint32_t key = TravLayoutTable[row].refine(top_block());
    RefineSeen &seen = refine_seen[row];
    if (seen.first <= 0 || seen.key != key) seen = RefineSeen{key, find_run(key)};
    return seen.first;
}

// Through refine rows to the row that holds ranges; then opens it in the frame on top.
void open_row(int row) {
    while (TravLayoutTable[row].refine) row = refine_run(row);
    const TravRow &r = TravLayoutTable[row];
    pi_top_frame()[TRF_ROW] = row;
    Word pos = r.start_fn ? r.start_fn(top_block(), r.start) : r.start;
    pi_top_frame()[TRF_POSITION] = pos;
    Word left = r.count_fn ? r.count_fn(top_block(), pos, r.count) : r.count;
    pi_top_frame()[TRF_LEFT] = left;
}

// ---- A table read in order ----

// The cursor (the frame on top) comes to entry e: the frame's count moves to it, and its value
// is visited next when it is named or the root. Releasing the entry left may free it when it is
// dead, never the one ahead, which the frame holds by then.
void cursor_move(Word *e) {
    Word *f = pi_top_frame();
    ws_add_ref(ws_word(e));
    Word left = f[TRF_BLOCK];
    f[TRF_BLOCK] = ws_word(e);
    sym_slot_release(&left);
    f[TRF_POSITION] = 8 * SYM_VALUE;
    f[TRF_LEFT] = entry_value_count(e, 1);
}

// The frame on top holds the root entry of a table: it moves to the first entry (the values of
// the entries are no symbols to descend).
void cursor_open() {
    Word *f = pi_top_frame();
    f[TRF_FLAGS] &= ~(TRAV_SORTED | TRAV_SYMBOLS);
    f[TRF_ROW] = in_order_row;
    Word *root = ws_ptr(f[TRF_BLOCK]);
    Word *first = symtab_next(root, nullptr);
    cursor_move(first ? first : root);
}

// After an entry: on to the next, the root last; false once the root is done.
bool cursor_step() {
    Word *e = top_block();
    if (sym_is_root(e)) return false;
    cursor_move(symtab_after(e));
    return true;
}

}  // namespace

int trav_table_check() {
    for (int i = 0; i < ROWS; i++) {
        const TravRow &r = TravLayoutTable[i];
        const void *fns[] = {(const void *)r.refine, (const void *)r.start_fn, (const void *)r.count_fn,
                             (const void *)r.store, (const void *)r.step};
        for (const void *f : fns)
            if (f && (uintptr_t)f < 32768) return i;
        if (r.start >= 32768 || r.count >= 32768 || r.start < 0 || r.count < 0) return i;
        // One run per key.
        if (i > 0 && TravLayoutTable[i - 1].key != r.key)
            for (int j = 0; j < i; j++)
                if (TravLayoutTable[j].key == r.key) return i;
    }
    return TravLayoutTable[ROWS - 1].key == TRAV_K_END ? -1 : ROWS - 1;
}

Word trav_walk(TravFn pre, TravFn post, Word *slot, Word flags, Word context) {
    Word depth = 0, result = flags;
    build_index();
    if (flags & TRAV_RESUME) {
        if (!is_trav_frame(pi_top_frame())) sys_error(SYSERR_TABLE);
        goto put_back;
    }
visit:
    if (pre) flags = pre(slot, depth, flags, context);
    if (ws_is_block(*slot) && (flags >> ws_kind(ws_ptr(*slot)) & 1)) {
        depth++;
        Word *f = frame_push(TRAV_FRAME_SUBTYPE, TRAV_FRAME_WORDS - 5, 1);
        f[TRF_BLOCK] = *slot;  // the frame takes the slot's reference
        *slot = 0;
        f[TRF_FLAGS] = flags;
        f[TRF_DEPTH] = depth;
        f[TRF_CONTEXT] = context;
        Word *b = ws_ptr(f[TRF_BLOCK]);
        // (Under TRAV_IN_ORDER the tables' rows meet only root entries.)
        if (ws_kind(b) == BK_SYMBOL && (flags & TRAV_IN_ORDER) && sym_is_root(b)) cursor_open();
        else open_row(kind_row(ws_kind(b)));
        goto next;
    }
finish:
    result = post ? post(slot, depth, flags, context) : flags;
    if (depth == 0) return result;
put_back: {
    Word *f = pi_top_frame();
    const TravRow &r = TravLayoutTable[f[TRF_ROW]];
    (r.store ? r.store : trav_store_default)(slot, ws_ptr(f[TRF_BLOCK]), f[TRF_POSITION]);
    f = pi_top_frame();
    f[TRF_POSITION] += r.step ? r.step(ws_ptr(f[TRF_BLOCK]), f[TRF_POSITION]) : 8;
    depth = f[TRF_DEPTH];
    context = f[TRF_CONTEXT];
}
next:
    for (;;) {
        Word *f = pi_top_frame();
        flags = f[TRF_FLAGS];
        if (f[TRF_LEFT] > 0) {
            f[TRF_LEFT]--;
            Word q = word_at(ws_ptr(f[TRF_BLOCK]), f[TRF_POSITION]);
            ws_add_ref(q);
            *slot = q;
            goto visit;
        }
        int row = (int)f[TRF_ROW];
        if (TravLayoutTable[row + 1].key != TravLayoutTable[row].key) {
            if (row == in_order_row && cursor_step()) continue;
            break;
        }
        open_row(row + 1);
    }
    {
        // The block is done: back into the slot, its frame gone.
        Word *f = pi_top_frame();
        *slot = f[TRF_BLOCK];
        f[TRF_BLOCK] = 0;
        flags = f[TRF_FLAGS];
        Word holder = reg_ctx.frame_list;
        reg_ctx.frame_list = f[3];
        f[3] = 0;
        // Its one counted word is empty now: held only by the list, it is freed in place.
        if (f[1] == 1) ws_free_block(f);
        else ws_release_record(&holder);
        ws_reuse_freed(f);  // the next block's frame (or the visit's own blocks) takes its words
        depth--;
    }
    goto finish;
}

// ---- The path of the value being visited ----

namespace {
const int PATH_CHARS = 512;
char16_t path_buffer[PATH_CHARS];
}  // namespace

const char16_t *trav_path_text(int origin) {
    char16_t *buf = path_buffer;
    int at = PATH_CHARS - 1;
    buf[at] = 0;
    bool full = false;
    auto put = [&](char16_t c) {
        if (at == 0) {
            full = true;
            return;
        }
        buf[--at] = c;
    };
    bool entry_written = false, bracket_first = false;
    for (Word *f = pi_top_frame(); f && !full; f = ws_ptr(f[3])) {
        if (!is_trav_frame(f)) {
            entry_written = bracket_first = false;
            continue;
        }
        Word *b = ws_ptr(f[TRF_BLOCK]);
        if (b && ws_kind(b) == BK_SYMBOL) {
            if (!entry_written) {
                Word *e = sym_class(b) == NC_ALIAS ? sym_follow_alias(b) : b;
                char16_t name[256];
                size_t n = 0;
                if (sym_name_wide(e)) {
                    const char16_t *s = static_cast<const char16_t *>(sym_name(e));
                    while (s[n] && n < 255) name[n] = s[n], n++;
                } else {
                    const unsigned char *s = static_cast<const unsigned char *>(sym_name(e));
                    while (s[n] && n < 255) name[n] = s[n], n++;
                }
                while (n) put(name[--n]);
                put(u'.');
                entry_written = true;
            }
            bracket_first = false;
        } else if (b && ws_kind(b) == BK_NESTED) {
            Word count = ws_array_count(b);
            Word i = (count ? count : 1) - f[TRF_LEFT] - 1 + origin;
            if (bracket_first) {
                // Two levels read [⊂2 3]: the inner bracket (and its enclose) gives way.
                if (buf[at] == u'[' && buf[at + 1] == u'⊂') at++;
                buf[at] = u' ';
            } else {
                put(u']');
            }
            char digits[24];
            int nd = snprintf(digits, sizeof digits, "%lld", (long long)i);
            while (nd) put((char16_t)digits[--nd]);
            if (bracket_first) put(u'⊂');
            put(u'[');
            entry_written = false;
            bracket_first = true;
        } else {
            entry_written = bracket_first = false;
        }
        if (f[TRF_DEPTH] == 1) break;
    }
    if (full)
        for (int i = 0; i < 4; i++) buf[i] = u'.';
    return buf + at;
}

// ---- Walks that rebuild a variable's value ----

namespace {

// The variable cell: the one given, else the value cell of the symbol in Larg.
Word *variable_cell(Word *cell) {
    if (cell) return cell;
    Word *e = ws_ptr(Larg());
    if (sym_class(e) == NC_SYSTEM) return sysvar_cell((int)((e[2] & SYMF_SYSCODE) >> 4));
    return &e[SYM_VALUE];
}

}  // namespace

Word value_walk_replace(TravFn pre, Word *cell, Word action, int resume, Word context) {
    Word &walk = root_slot(RT_WALK_SLOT);
    if (!resume) {
        Word v = *variable_cell(cell);
        if (!ws_is_block(v) || ws_kind(ws_ptr(v)) == BK_SIMPLE) return v;
        ws_add_ref(v);
        slot_release(&walk);
        walk = v;
        frame_push_word(ws_word(cell));
        frame_push_word(action);
    }
    trav_walk(pre, value_simplify_post, &walk,
              trav_kind_bit(BK_NESTED) | trav_kind_bit(BK_FNNODE) | (resume ? TRAV_RESUME : 0), context);
    action = frame_pop_word();
    cell = ws_ptr(frame_pop_word());
    Word *c = variable_cell(cell);
    slot_release(c);
    *c = walk;
    walk = 0;
    if (resume && action) ctx_longjmp(&interp_control_point, (int)action);
    return *c;
}

Word value_resolve_visit(Word *slot, Word depth, Word flags, Word context) {
    if (!ws_is_block(*slot) || ws_kind(ws_ptr(*slot)) != BK_INDIRECT) return flags;
    int t = (int)((ws_ptr(*slot)[2] >> 4) & 0xFFF);
    if (t == 24) {  // a future: waited for only when asked, and kept shared
        if (context == 0) fsup_resolve(slot, 0, 0);
        return flags;
    }
    if (t == 14) frame_unshare_values(depth);  // a property getter may run APL code
    fsup_resolve(slot, 0, 0);
    if (ws_is_block(*slot)) ws_unshare(slot);
    return flags;
}

Word value_simplify_post(Word *slot, Word, Word flags, Word) {
    if (ws_is_block(*slot) && ws_kind(ws_ptr(*slot)) == BK_NESTED) pk_simplify(slot);
    return flags;
}

void frame_unshare_values(Word n) {
    Word i = 0;
    for (Word *f = pi_top_frame(); is_trav_frame(f) && i < n; i++) {
        if (ws_ptr(f[TRF_BLOCK])[1] > 1) {
            LocalRoot hold;
            roots_link(&hold, f[TRF_BLOCK]);
            f[TRF_BLOCK] = 0;
            ws_unshare(&hold.value);  // may move every block
            f = pi_top_frame();
            for (Word k = 0; k < i; k++) f = ws_ptr(f[3]);
            f[TRF_BLOCK] = hold.value;
            roots_unlink(&hold);
        }
        f = ws_ptr(f[3]);
    }
}

void value_walk_resume() {
    Word &walk = root_slot(RT_WALK_SLOT);
    slot_release(&walk);
    walk = Rslt();
    Rslt() = 0;
    value_walk_replace(value_resolve_visit, nullptr, 0, 1, 0);
}
