// Registers, local roots and frame blocks: the places outside the heap where block pointers
// live. Compaction, the cycle collector and error unwinding find every pointer through them.
//
// Ownership: a register, a local root, a frame slot and a RootTable slot each own one counted
// reference to the block it holds. The slot release rule drops it.
//
// Holds the register context (the eleven registers and the four GUI registers GuiValueReg,
// GuiPendingReg, GuiTextReg and GridScratchReg), local roots, frame blocks, resource guards and
// the small-integer cache.
#pragma once

#include <cstring>

#include "memory/acc.h"
#include "memory/ws.h"

// One interpreter register.
struct RegSlot {
    Word value;     // block pointer, 0, or a small code below 512
    Word pos;       // interior pointer into the value's block (or a raw payload)
    Accessor *acc;  // the accessor open on the value, or null
};

// The GUI registers follow the eleven of the register file under the next numbers, so that
// reg_save, reg_restore, reg_take and reg_clear_range reach them like the others. They live
// past the context's own 129 words (a heap's saved context keeps them in its spare words):
// GuiValueReg a property value read or to be set, GuiPendingReg the property values ⎕WC and
// ⎕WS have still to apply, GuiTextReg a text being converted, GridScratchReg the value of a
// Grid cell that the cell formatter leaves for its caller.
enum RegIndex {
    REG_LINE = 0, REG_LARG = 1, REG_RARG = 2, REG_RSLT = 3, REG_WORK = 4, REG_COUNT = 11,
    REG_GUI_VALUE = 11, REG_GUI_PENDING = 12, REG_GUI_TEXT = 13, REG_GUI_SCRATCH = 14, REG_ALL = 15
};
const int REG_GUI_COUNT = REG_ALL - REG_COUNT;

const int ROOT_SLOTS = 86;  // RootTable slots; 82-85 lie past the 129 context words

// The register context: 129 words laid out like a used block (size word -128, kind 0),
// followed by RootTable slots 82-85 and the small-integer cache bounds.
struct RegContext {
    Word size_word;        // -128
    Word refcount;         // always 0
    Word type_word;        // kind 0
    RegSlot regs[REG_COUNT];
    Word local_names;      // LocalNames head
    Word frame_list;       // FrameList head: the newest frame block
    Word shared_scalars[3];  // Boolean 0, Boolean 1, the empty numeric vector
    Word reserved41;
    Word scratch;          // root for values being built
    Word spare_root;
    Word smallint_cache;   // nested vector of integer scalars lo..hi
    Word option_bits;      // the start-up option flags, bit i = flag i: saved with an image
    Word pfunction;        // PFUNCTION: the function being applied
    Word root_table[ROOT_SLOTS];
    int32_t cache_hi;      // highest cached small integer
    int32_t cache_lo;      // lowest cached small integer
    RegSlot gui_regs[REG_GUI_COUNT];  // registers 11-14
};
static_assert(offsetof(RegContext, regs) == 3 * 8, "register slots start at word 3");
static_assert(offsetof(RegContext, local_names) == 36 * 8, "LocalNames at word 36");
static_assert(offsetof(RegContext, pfunction) == 46 * 8, "PFUNCTION at word 46");
static_assert(offsetof(RegContext, root_table) == 47 * 8, "RootTable at word 47");
static_assert(offsetof(RegContext, cache_hi) == 133 * 8, "cache bounds after slot 85");

extern RegContext reg_ctx;

// Option flag 10: the workspace being written is the CONTINUE save. A workspace that carries it
// resumes where it stopped when loaded, without its latent expression.
const Word OPTION_CONTINUE_MARK = Word(1) << 10;

inline Word &Larg() { return reg_ctx.regs[REG_LARG].value; }
inline Word &Rarg() { return reg_ctx.regs[REG_RARG].value; }
inline Word &Rslt() { return reg_ctx.regs[REG_RSLT].value; }
inline Word &PFUNCTION() { return reg_ctx.pfunction; }
inline RegSlot &reg_slot(int i) { return i < REG_COUNT ? reg_ctx.regs[i] : reg_ctx.gui_regs[i - REG_COUNT]; }
inline Word &GuiValueReg() { return reg_ctx.gui_regs[REG_GUI_VALUE - REG_COUNT].value; }
inline Word &GuiPendingReg() { return reg_ctx.gui_regs[REG_GUI_PENDING - REG_COUNT].value; }
inline Word &GuiTextReg() { return reg_ctx.gui_regs[REG_GUI_TEXT - REG_COUNT].value; }
inline Word &GridScratchReg() { return reg_ctx.gui_regs[REG_GUI_SCRATCH - REG_COUNT].value; }
inline Word &root_slot(int i) { return reg_ctx.root_table[i]; }

void reg_ctx_clear();  // all words 0, word 0 = -128
bool reg_is_register_slot(const Word *slot);
RegSlot *reg_of_slot(const Word *slot);  // the register whose value word slot is, or null
bool reg_holds(Word v);  // a register, its pointer accessor, the scratch slot, root slot 30 or a local root holds v

// A record on the machine stack that registers one local value as a root. Link it with
// roots_link on entry and unlink it with roots_unlink on exit; error unwinding pops the chain
// to the recovery point's base mark itself, so the record has no destructor.
struct LocalRoot {
    Word value;
    Word pos;
    Accessor *acc;
    Word owner;  // not touched by the memory manager
    LocalRoot *next;
};
extern LocalRoot *roots_head;  // chain head
extern LocalRoot *roots_base;  // base mark: the head when the active recovery point was armed

inline void roots_link(LocalRoot *r, Word value = 0) {
    r->value = value; r->pos = 0; r->acc = nullptr; r->owner = 0;
    r->next = roots_head;
    roots_head = r;
}
void roots_unlinked_out_of_turn();  // the debug shift's stop for a root unlinked out of turn
inline void roots_unlink(LocalRoot *r) {
    // The chain is a stack: under the debug shift a root unlinked out of turn stops at once.
    if (r != roots_head && (ws_debug_flags & 0x20)) roots_unlinked_out_of_turn();
    roots_head = r->next;
}

void slot_release_block(Word *slot);  // slot_release of a slot holding a block pointer
inline void slot_release(Word *slot) {  // the slot release rule
    if ((uint64_t)*slot < SMALL_CODE_LIMIT) *slot = 0;
    else slot_release_block(slot);
}
// The slot release rule for a slot that is no register (a frame's word, a root slot,
// LocalNames): no accessor to clear.
inline void word_slot_release(Word *slot) {
    if ((uint64_t)*slot < SMALL_CODE_LIMIT) *slot = 0;
    else ws_release(slot);
}
void roots_pop_to(LocalRoot *mark);
void roots_pop_until(LocalRoot *stop);  // pops while the head is not stop

// Register save and restore.
void reg_save(int first, int n);
void reg_restore(int first, int n);
int reg_save_args_if_any();
void reg_result_to_right();
void reg_take_from_record(LocalRoot *record, int first, int n);
void reg_release_args();
void reg_release_all();
// Releases and clears registers first to last (values, positions and accessors).
void reg_clear_range(int first, int last);
// slot_release of register i (one of reg_ctx.regs), inline: the register is known, and a
// value others hold too only loses a count.
inline void reg_release(int i) {
    RegSlot &r = reg_ctx.regs[i];
    if ((uint64_t)r.value < SMALL_CODE_LIMIT) {
        r.value = 0;
        return;
    }
    r.acc = nullptr;
    ws_release(&r.value);
}
// Register i's value, the register (value, position, accessor) cleared.
inline Word reg_take(int i) {
    RegSlot &r = reg_slot(i);
    Word v = r.value;
    r.value = r.pos = 0;
    r.acc = nullptr;
    return v;
}

// Frame blocks: kind 5, class 5 (type 0x5005 | subtype << 4); word 3 the next older frame,
// word 4 the number n of value slots, slots from word 5.
enum FrameSubtype {
    FRAME_VALUE = 0x00, FRAME_MARK = 0x12, FRAME_REGSAVE = 0x23,
    FRAME_GUARD = 0x25, FRAME_GUARD_PARTNER = 0x26, FRAME_DOTTED = 0x46, FRAME_OWNED = 0x89,
};
inline int frame_subtype(const Word *p) { return (int)((p[2] >> 4) & 0xFF); }
inline int frame_class(const Word *p) { return (int)((p[2] >> 12) & 15); }

Word *frame_new(int subtype, Word words, Word n);
Word *frame_push(int subtype, Word words, Word n);
// The frame p goes on top of the FrameList, which takes its reference.
inline void frame_link(Word *p) {
    p[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(p);
}
// A new frame of the class and subtype (its count 1, the words after the type word cleared)
// on top of the FrameList. Inline, so that a frame of a constant size (a parenthesis' context
// frame, made for most lines) clears its words with stores of its own instead of a call.
inline Word *frame_push_class(Word words, int cls, int subtype) {
    Word *p = ws_alloc_words(words);
    p[1] = 1;
    p[2] = 5 | (Word)subtype << 4 | (Word)cls << 12;
    memset(p + 3, 0, (size_t)(words - 3) * 8);
    frame_link(p);
    return p;
}
void frame_pop();
void frame_push_value(Word *slot);
Word frame_push_owned(Word *slot);
void frame_pop_value(Word *out);
void frame_pop_discard(Word *slot);
// Frames on the FrameList. A routine that must later find the list as it left it keeps this
// count, never the head's address: compaction and the debug shift move frames.
Word frame_list_depth();
int frame_push_mark();
void frame_pop_mark();

// Resource guards.
Word *res_guard_push(int code, Word *out);
Word *res_guard_new(int code);
void res_guard_detach(Word *guard);
ReleaseAnswer res_guard_close(Word *guard);  // the guard's release step at count 1

// The small-integer cache.
void smallint_cache_build(int32_t lo, int32_t hi);
void smallint_cache_rebind(int check);
