// The bytecode executor: runs a compiled tradfn's or dfn's code array in a frame of subtype
// 203 instead of its tokens, working on the interpreter's own registers.
//
// Plan: the code register (the line register) holds the code array and its position the
// address of the next word, so a call out of compiled code (a defined function, a derived
// function, anything that goes back to the main loop) saves and restores it as it would a
// token line's cursor. The main loop enters at action 71 (mode 0) and, when a callee returns
// into the frame, through the frame-resume row of the operator dispatcher (mode 1). Nothing
// here holds a heap pointer across an allocation: words are read afresh from the registers
// and the frame, and the position is kept as an item index while an instruction runs.
//
// Errors name the source "bytecode". The frame's words:
//   5 caller's code register, 6 caller's LocalNames, 7 names hidden by the dfn's call,
//   8 the caller's pending slot (RootTable slot 0), 9 the running function, 10 ⍺⍺, 11 ⍵⍵,
//   12 and 13 Larg and Rarg while the thread is switched out, then the value slots;
//   after them (plain) the saved position, the line word, three words for each value slot
//   (an unboxed scalar it holds, see below; in frames whose line word has LW_SHADOWS) and
//   the uslots.
//
// Routines: bc_runs_compiled (which calls go to compiled code); bc_execute (entered at main-loop
// action 71, resumed through the operator dispatcher's row 203 when a callee returns); bc_frame_pop
// (also the cut-back's); next_item (a dfn applied per item by each, reduce or scan goes on to
// the next item in its frame); enter_again (a compiled dfn calling itself, when what the running call's
// entry checked still holds); frame_pop_plain (a plain dfn frame); bc_frame_caller_view (for the
// error location and the state indicator's walks); bc_position_line (the line a saved position in a
// code array stands at, read from its tokoff word); group_fused (grouped and fused groups done at
// once); typed_loop, typed_plan, typed_rounds, typed_leave (typed loops run on the numbers, planned
// per argument types, back to the words at an overflow or anything a step does not serve);
// typed_steps_loop (a :While loop that divides, run as the interpreted loop runs it);
// bc_typed_run and typed_commit (the same rounds on an interpreted loop's names, which take the
// last complete round's values); the check point at backward jumps and tail calls (interrupts; with
// other APL threads a time slice, resumed at main-loop action 85); bc_frames_pendent for the guard
// of )SAVE.
#include <cmath>
#include <cstring>
#include <utility>

#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/dfn/dfn_typed.h"
#include "core/parseint.h"
#include "core/prims.h"
#include "core/tokens/tokens.h"
#include "core/typed_runs.h"
#include "display/display.h"
#include "display/format_fast.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "core/parse.h"
#include "core/si.h"
#include "names/external/host.h"
#include "names/iass.h"
#include "names/functions/locals.h"
#include "names/siwalk.h"
#include "names/ns.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "sysfns/profile.h"
#include "sysfns/sysvar.h"
#include "sysfns/sysnames.h"
#include "threads/thread_table.h"

static const char *const BC_EXEC_SOURCE = "bytecode";
enum BcExecLine {
    XL_VERSION = 1, XL_RESUME, XL_SYMBOL, XL_STRAND, XL_VELT_LENGTH, XL_VELT_RANK, XL_BRANCH,
    XL_NOT_BUILT, XL_INTERRUPT, XL_VALUE,
};
const int32_t XD_CLASS_CHANGED = 512, XD_STALE = 513;

const int BCF_CALLER_LINE = 5, BCF_CALLER_NAMES = 6, BCF_HIDDEN = 7, BCF_PENDING = 8,
          BCF_FUNCTION = 9, BCF_LEFT_OPERAND = 10, BCF_RIGHT_OPERAND = 11, BCF_PARK_L = 12,
          BCF_PARK_R = 13, BCF_SLOTS = 14;
const Word BCF_FIXED = 9;
const Word LW_RUNNING = 1, LW_TARGET = 1 << 8, LW_SWAPPED = 1 << 9, LW_RESULT = 1 << 10;
// The call localised the tradfn's names in a localisation frame just under this frame.
const Word LW_LOCALS = 1 << 11;
// Bits 32-63: when the call was made by a function being applied on the caller's line (an
// operator calling its operand), that function's token offset there, for the error caret.
const int LW_APPLY_SHIFT = 32;
// The nearest-dfn walk ends at this frame with none: a tradfn's (a defined function's scope
// ends there), or a dfn's whose call found no dfn frame under it.
const Word LW_SCOPE_END = 1 << 12;
// The caller welcomes a value without requiring one: a shy result is kept.
const Word LW_WELCOME = 1 << 13;
// The caller wants a value but requires none (result-wanted flag 2): a call that gives none
// is no error.
const Word LW_OPTIONAL = 1 << 14;
// The frame keeps unboxed scalars for its value slots (frames made before it did have no room).
const Word LW_SHADOWS = 1 << 15;
// Bits 16-31: 1 + the depth from which the dfn's call hid the running dfns' names (0 none).
const int LW_HIDE_SHIFT = 16;
const Word LW_HIDE_MASK = 0xFFFF;

// ---- The frame ----

static Word frame_slots(const Word *f) { return f[4] - BCF_FIXED; }
static Word &frame_position(Word *f) { return f[5 + f[4]]; }
static Word &frame_line_word(Word *f) { return f[5 + f[4] + 1]; }
static Word line_word(const Word *f) { return f[5 + f[4] + 1]; }

// ---- Unboxed scalars ----
//
// A number a scalar step makes, or a :For item of an integer vector, stays unboxed in an
// argument register or a value slot: the type word its box would have, its bits (an integer
// sign-extended, a double's bit pattern) and an id naming the box it stands for: the small
// integer scalar pk_int_scalar gives for its value (...3), or a box of its own, made once for
// all its copies (...1), or (in registers only) the constant of the function's name list it
// was loaded from, which the name list holds (its block's address, ...0; no register holds
// one across an allocation, which may move it). Compiled scalar steps read and write it as it
// is; anything else (a call, a store to a name, a return, a check point) first boxes every
// register that holds one, and a slot is boxed when anything but a move reads it. Every
// holder of one id gets the same box, so that what sees the box's identity (x−x on one block
// gives Boolean zeros) sees what the boxed code would have seen. Registers' unboxed values
// live in the loop's UnboxedRegs; none survives the loop, so each exit from it boxes them
// first. Nothing but this file sees them: the frame's words for them are plain.
struct Unboxed {
    Word tw, bits, id;  // tw 0: none
};
struct UnboxedRegs {
    Unboxed r[REG_WORK + 1];
    unsigned mask;  // bit r: register r (Larg..scratch) holds r[r]
    // Whether the loop makes unboxed scalars: from its first backward jump or :For on (code
    // that runs once, a recursion's body, gains nothing from them).
    bool on;
    // Whether ⎕FR is 645 as a step last read it (-1 not read since anything could change it).
    int8_t fr;
};
const Word UB_ID_CONSTANT = 0, UB_ID_VALUE = 3, UB_ID_OWN = 1;
static uint64_t unboxed_made;
static inline Word unboxed_id_own() { return (Word)(++unboxed_made << 4 | UB_ID_OWN); }
static inline Word unboxed_id_value(int32_t v) { return (Word)((uint64_t)(uint32_t)v << 4 | UB_ID_VALUE); }
static inline int unboxed_type(Word tw) { return (int)(tw >> 8 & 15); }

// The slots' unboxed scalars (three words each), or null when the frame has no room for them.
static inline Word *frame_shadows(Word *f) {
    Word *lw = &f[5 + f[4] + 1];
    return (*lw & LW_SHADOWS) ? lw + 1 : nullptr;
}

// The block pk_int_scalar gives for v when it gives a shared one (uncounted), else 0.
static inline Word value_block(int64_t v) {
    Word cache = reg_ctx.smallint_cache;
    if ((uint64_t)cache >= SMALL_CODE_LIMIT && v >= reg_ctx.cache_lo && v <= reg_ctx.cache_hi)
        return ws_array_data(ws_ptr(cache))[v - reg_ctx.cache_lo];
    if ((v == 0 || v == 1) && (uint64_t)reg_ctx.shared_scalars[v] >= SMALL_CODE_LIMIT) return reg_ctx.shared_scalars[v];
    return 0;
}

// The block x stands for when it is a shared one (uncounted), else 0.
static inline Word unboxed_identity(const Unboxed &x) {
    Word kind = x.id & 15;
    return kind == UB_ID_CONSTANT ? x.id : kind == UB_ID_VALUE ? value_block(x.bits) : 0;
}

// A counted box of x, as the boxed code would have made it.
static Word unboxed_box(Unboxed x) {
    if ((x.id & 15) == UB_ID_CONSTANT) {
        ws_add_ref(x.id);
        return x.id;
    }
    if ((x.id & 15) == UB_ID_VALUE) return ws_word(pk_int_scalar((int32_t)x.bits));
    Word *p = acc_make_scalar(unboxed_type(x.tw), &x.bits);
    p[2] = x.tw;
    return ws_word(p);
}

// Boxes x and gives the box to every register (of u, when given) and every slot of the frame on
// top that holds x's id.
static void unboxed_box_everywhere(UnboxedRegs *u, Unboxed x) {
    Word b = unboxed_box(x);
    if (u)
        for (int r = REG_LARG; r <= REG_WORK; r++)
            if ((u->mask >> r & 1) && u->r[r].id == x.id) {
                ws_add_ref(b);
                reg_ctx.regs[r] = RegSlot{b, 0, nullptr};
                u->mask &= ~(1u << r);
            }
    Word *f = pi_top_frame();
    if (Word *sh = frame_shadows(f))
        for (Word k = 0, n = frame_slots(f); k < n; k++)
            if (sh[3 * k] && sh[3 * k + 2] == x.id) {
                ws_add_ref(b);
                f[BCF_SLOTS + k] = b;
                sh[3 * k] = 0;
            }
    ws_release(&b);
}

// Every register's unboxed scalar boxed.
static void unboxed_box_held(UnboxedRegs *u) {
    // Constants first: boxing them allocates nothing, and a block may move at an allocation.
    for (int r = REG_LARG; r <= REG_WORK; r++)
        if ((u->mask >> r & 1) && (u->r[r].id & 15) == UB_ID_CONSTANT) unboxed_box_everywhere(u, u->r[r]);
    while (u->mask) unboxed_box_everywhere(u, u->r[__builtin_ctz(u->mask)]);
}
static inline void unboxed_box_registers(UnboxedRegs *u) {
    if (u->mask) unboxed_box_held(u);
}

// The frame on top made room for its slots' unboxed scalars, when it has none and only the
// frame list holds it: a copy three words a slot longer takes its place (its counted words
// move as they are). A frame begins without the room: code that loops gets it at its first
// backward jump, a recursion's frames stay small.
static void frame_shadows_room() {
    Word *f = pi_top_frame();
    if (!bc_frame_is(f) || (line_word(f) & LW_SHADOWS) || f[1] != 1) return;
    Word words = ws_block_words(f) - 5, extra = 3 * frame_slots(f);
    if (!extra) {  // no slots (a tradfn whose names are in the symbol table): the room is there
        frame_line_word(f) |= LW_SHADOWS;
        return;
    }
    Word *g = frame_new(BC_FRAME_SUBTYPE, words + extra, 0);
    f = pi_top_frame();
    Word plain = 5 + f[4] + 2;  // the counted words, the position and the line word
    memcpy(g + 3, f + 3, (size_t)(plain - 3) * sizeof(Word));
    memcpy(g + plain + extra, f + plain, (size_t)(words + 5 - plain) * sizeof(Word));
    g[5 + g[4] + 1] |= LW_SHADOWS;
    reg_ctx.frame_list = ws_word(g);
    ws_free_block(f);
}

// Slot k's unboxed scalar, if any, boxed (the registers hold none).
static void unboxed_box_slot(Word k) {
    Word *sh = frame_shadows(pi_top_frame());
    if (sh && sh[3 * k]) unboxed_box_everywhere(nullptr, Unboxed{sh[3 * k], sh[3 * k + 1], sh[3 * k + 2]});
}

bool bc_frame_is(const Word *f) {
    return f && frame_class(f) == FC_SERVICE && frame_subtype(f) == BC_FRAME_SUBTYPE;
}

// The bytecode frame a call of dfn d is made from when it runs a dfn of the same line and
// depth (a recursion): the walk for the nearest dfn frame would pass it and find what its own
// call found, so the call decides as that one did. Null otherwise.
static const Word *caller_of_same_kind(const Word *d) {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (bc_frame_is(f)) {
            const Word *g = ws_ptr(f[BCF_FUNCTION]);
            bool same = ws_kind(g) == BK_RECORD && g[DFN_LINE] == d[DFN_LINE] && g[DFN_DEPTH] == d[DFN_DEPTH];
            return same ? f : nullptr;
        }
        if (pi_is_dfn_frame(f) || frame_class(f) == FC_BASE || frame_class(f) == FC_FN) return nullptr;
    }
    return nullptr;
}

static const int32_t *code_data() {
    return static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(pi_line()))));
}
static Word position() { return (Word)(reinterpret_cast<const int32_t *>(pi_cursor()) - code_data()); }
static void set_position(Word ip) { pi_set_cursor(reinterpret_cast<const uint8_t *>(code_data() + ip)); }

// The body index of the frame's function: the dfn's, or 1.
static Word body_of(const Word *f) {
    Word fn = f[BCF_FUNCTION];
    Word *p = ws_ptr(fn);
    return ws_kind(p) == BK_RECORD ? p[DFN_CODE_BODY] : 1;
}

static uint32_t sysvar_mask(Word code, Word body) {
    const int32_t *c = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))));
    return (uint32_t)c[body] >> 5;
}

// ---- Localised system variables ----

void bc_sysvars_localise(Word body) {
    uint32_t mask = sysvar_mask(pi_line(), body);
    int slot = 0;
    for (; mask; mask &= mask - 1) {
        int n = __builtin_ctz(mask);
        Word v = *sysvar_cell(n);
        ws_add_ref(v);
        pi_top_frame()[BCF_SLOTS + slot++] = v;
    }
}

// Puts the saved outer values back into their cells (unless they are swapped out already).
static void sysvars_restore(Word *f, Word code, Word body) {
    if (frame_line_word(f) & LW_SWAPPED) return;
    uint32_t mask = sysvar_mask(code, body);
    int slot = 0;
    for (; mask; mask &= mask - 1) {
        int n = __builtin_ctz(mask);
        Word v = f[BCF_SLOTS + slot];
        f[BCF_SLOTS + slot++] = 0;
        if (!v) continue;
        Word *cell = sysvar_cell(n);
        Word old = *cell;
        *cell = v;
        slot_release(&old);
        f = pi_top_frame();
    }
}

// ---- Operands ----

[[noreturn]] static void not_built() { err_raise(EN_INTERNAL, 0, 0, BC_EXEC_SOURCE, XL_NOT_BUILT); }

// Symbol entry i of LocalNames for the current space.
static Word *symbol(uint32_t i) {
    Word *s = ws_ptr(pi_name_entry((int)i));
    if (sym_owner_space(s) != ns_current()) {
        parse_relookup_name((int)i);
        s = ws_ptr(pi_name_entry((int)i));
    }
    return s;
}

[[noreturn]] static void class_changed(Word *s) {
    char16_t name[256], text[260];
    bc_symbol_name(s, name, sizeof name / sizeof name[0]);
    if (!name[0]) err_raise(EN_SYNTAX, XD_CLASS_CHANGED, 0, BC_EXEC_SOURCE, XL_SYMBOL, u"");
    text[0] = u':';
    text[1] = u' ';
    size_t k = 0;
    while (name[k] && k < 255) text[2 + k] = name[k], k++;
    text[2 + k] = 0;
    err_raise(EN_SYNTAX, XD_CLASS_CHANGED, 0, BC_EXEC_SOURCE, XL_SYMBOL, text);
}

static inline Word *register_cell(uint32_t r) {
    switch (r) {
    case BC_LARG: case BC_RARG: case BC_RSLT: case BC_SCRATCH: return &reg_ctx.regs[r].value;
    case BC_PFUNCTION: return &PFUNCTION();
    case BC_LPFUN: case BC_RPFUN: {
        Word f = PFUNCTION();
        if (!pi_is_node(f)) not_built();
        return ws_ptr(f) + (r == BC_LPFUN ? FNN_LEFT : FNN_RIGHT);
    }
    default: not_built();
    }
}

// The cell an operand names, or null for operands that are values only.
static inline Word *operand_cell(uint32_t w) {
    uint32_t kind = bc_kind(w), i = bc_index(w);
    switch (kind) {
    case BCK_REG: case BCK_REG2: return register_cell(i);
    case BCK_SLOT: unboxed_box_slot(i); return pi_top_frame() + BCF_SLOTS + i;
    default: return nullptr;
    }
}

// The operand's value as a counted reference (moved out of a slot or register unless the
// word's copy bit asks for a copy); 0 when it has none.
static Word fetch(uint32_t w) {
    uint32_t kind = bc_kind(w), i = bc_index(w);
    if (Word *cell = operand_cell(w)) {
        Word v = *cell;
        if (bc_copy(w)) ws_add_ref(v);
        else *cell = 0;
        if (cell >= &reg_ctx.regs[0].value && cell <= &reg_ctx.regs[REG_WORK].value && !bc_copy(w))
            reg_ctx.regs[i].acc = nullptr;
        return v;
    }
    Word v = 0;
    switch (kind) {
    case BCK_SYM_ARRAY: case BCK_SYM_FN: case BCK_SYM_NILADIC: case BCK_SYM_MONOP:
    case BCK_SYM_DYOP: {
        Word *s = symbol(i & ~BC_SYM_LOCAL);
        v = s[SYM_VALUE];
        if (!v && (i & BC_SYM_LOCAL)) return 0;
        if ((uint32_t)bc_value_kind(v) != kind) class_changed(s);
        break;
    }
    case BCK_RAWSYM: {
        // A tradfn's own name may have no value yet: the assignment through it says so.
        Word *s = symbol(i & ~BC_SYM_LOCAL);
        if (!(i & BC_SYM_LOCAL) && bc_value_kind(s[SYM_VALUE]) != BCK_SYM_ARRAY) class_changed(s);
        v = ws_word(s);
        break;
    }
    case BCK_CODE: return i;
    case BCK_LST: v = ws_ptr(pi_name_entry((int)i))[SYM_VALUE]; break;
    case BCK_RAWLST: v = pi_name_entry((int)i); break;
    case BCK_NAMEDCONST:
        if (i != 2) not_built();
        v = reg_ctx.shared_scalars[2];
        break;
    case BCK_OPERAND: v = pi_top_frame()[BCF_FUNCTION + i]; break;
    default: not_built();
    }
    ws_add_ref(v);
    return v;
}

// The value of a slot or argument-register operand (bc_kind BCK_SLOT, or BCK_REG of
// registers 1-4): moved out, or copied when the word's copy bit asks.
static inline Word move_or_copy(uint32_t w) {
    if (bc_kind(w) == BCK_SLOT) {
        Word &cell = pi_top_frame()[BCF_SLOTS + bc_index(w)];
        Word v = cell;
        if (bc_copy(w)) ws_add_ref(v);
        else cell = 0;
        return v;
    }
    RegSlot &from = reg_ctx.regs[bc_index(w)];
    Word v = from.value;
    if (bc_copy(w)) ws_add_ref(v);
    else from = RegSlot{0, 0, nullptr};
    return v;
}

// Whether a load that found no value reads a local name for its value, which is a VALUE
// ERROR as it is interpreted: not the read of the left argument that tests whether it was
// given, nor the result's at the return (a function may end without one).
static bool unassigned_read(uint32_t w) {
    uint32_t kind = bc_kind(w);
    bool local = kind == BCK_SLOT || (kind >= BCK_SYM_ARRAY && kind <= BCK_SYM_DYOP &&
                                      (bc_index(w) & BC_SYM_LOCAL));
    if (!local) return false;
    uint32_t next = bc_op((uint32_t)code_data()[position()]);
    return next != BC_RET && next != BC_DEFINED;
}

// Assigns v (a counted reference the call takes) to the tradfn's name i in the symbol table,
// as ← assigns it: the argument registers wait in local roots meanwhile.
static void store_name(uint32_t i, Word v) {
    LocalRoot value, left, right;
    roots_link(&value, v);
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    Word *s = symbol(i);
    ws_add_ref(ws_word(s));
    pi_reg_set(REG_LARG, ws_word(s));
    pi_reg_set(REG_RARG, value.value);
    value.value = 0;
    int marker = interp_fn_assign_marker;
    interp_fn_assign_marker = 0;
    assign_to_name(0);
    interp_fn_assign_marker = marker;
    slot_release(&Rarg());
    pi_reg_set(REG_LARG, left.value);
    pi_reg_set(REG_RARG, right.value);
    left.value = right.value = 0;
    roots_unlink(&right);
    roots_unlink(&left);
    roots_unlink(&value);
}

// Puts v into register r without releasing what it held.
static void bc_exec_put_register(uint32_t r, Word v) {
    Word *cell = register_cell(r);
    if (r >= BC_LARG && r <= BC_SCRATCH) reg_ctx.regs[r] = RegSlot{v, 0, nullptr};
    else *cell = v;
}

// Larg and Rarg back from the frame's parking words.
static void unpark() {
    pi_reg_set(REG_LARG, pi_top_frame()[BCF_PARK_L]);
    pi_top_frame()[BCF_PARK_L] = 0;
    pi_reg_set(REG_RARG, pi_top_frame()[BCF_PARK_R]);
    pi_top_frame()[BCF_PARK_R] = 0;
}

// ---- Instructions ----

// A strand of the operands of the argument words from ip on into Rslt; answers the index of
// the word after the last argument.
static Word strand(Word ip) {
    Word end = ip;
    const int32_t *c = code_data();
    while (bc_op((uint32_t)c[end]) == BC_ARGUMENT) end++;
    Word n = end - ip;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word k = 0; k < n; k++) {
        uint32_t w = (uint32_t)code_data()[ip + k];
        Word v = fetch(w);
        if (!v) {
            slot_release(&out.value);
            roots_unlink(&out);
            err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_STRAND);
        }
        ws_array_data(ws_ptr(out.value))[k] = v;
    }
    // A literal vector among the items spreads its items into the strand.
    bool spread = false;
    for (Word k = 0; k < n; k++)
        if (!bc_flag5((uint32_t)code_data()[ip + k])) spread = true;
    if (spread) {
        Word total = 0;
        for (Word k = 0; k < n; k++) {
            Word *a = ws_ptr(ws_array_data(ws_ptr(out.value))[k]);
            total += bc_flag5((uint32_t)code_data()[ip + k]) ? 1 : ws_array_count(a);
        }
        LocalRoot flat;
        roots_link(&flat, ws_word(ws_alloc_array(ET_POINTER, 1, total)));
        Word at = 0;
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(ws_ptr(out.value))[k];
            if (bc_flag5((uint32_t)code_data()[ip + k])) {
                ws_add_ref(item);
                ws_array_data(ws_ptr(flat.value))[at++] = item;
                continue;
            }
            Word m = ws_array_count(ws_ptr(item));
            for (Word j = 0; j < m; j++) {
                // The item is made before the destination is addressed: blocks may move.
                Word one = 0;
                pk_item_scalar(&one, ws_ptr(ws_array_data(ws_ptr(out.value))[k]), j);
                ws_array_data(ws_ptr(flat.value))[at++] = one;
            }
        }
        slot_release(&out.value);
        out.value = flat.value;
        roots_unlink(&flat);
    }
    pk_simplify(&out.value);
    roots_unlink(&out);
    pi_reg_set(REG_RSLT, out.value);
    return end;
}

static void velt(uint32_t w) {
    Word i = w >> 8 & 0xFFF, n = w >> 20;
    Word *a = ws_ptr(Rarg());
    if (!a) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
    int rank = (int)ws_rank(a);
    bool ones = true;
    for (int k = 0; k < rank; k++)
        if (a[3 + k] != 1) ones = false;
    if (!ones && !(rank == 1 && a[3] == n))
        err_raise(rank == 1 ? EN_LENGTH : EN_RANK, 0, 0, BC_EXEC_SOURCE,
                  rank == 1 ? XL_VELT_LENGTH : XL_VELT_RANK);
    Word item = 0;
    pk_item_scalar(&item, ws_ptr(Rarg()), ones ? 0 : i);
    pi_reg_set(REG_RSLT, item);
}

// → in a tradfn: the line Rarg names (0 the exit); empty: -1, go on.
static Word branch_line() {
    Word *a = ws_ptr(Rarg());
    if (!a) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
    Word n;
    bool go = branch_target(&n);
    slot_release(&Rarg());
    if (!go) return -1;
    Word lines = fn_line_count(ws_ptr(ws_ptr(pi_top_frame()[BCF_FUNCTION])[FNH_BODY]));
    return n < 0 || n >= lines ? 0 : n;
}

// The poll at backward jumps and tail calls. With other APL threads, Larg and Rarg wait in the
// frame while another runs (the registers become its); a thread resumed through the main loop
// comes back at action 85, the others return here. Answers whether another thread may have
// run.
// The usual case (no interrupt, one thread) is tested inline; the rest is out of line.
[[noreturn]] static __attribute__((noinline)) void check_point_interrupt() {
    err_raise(EN_WEAK_INTERRUPT, 0, 0, BC_EXEC_SOURCE, XL_INTERRUPT);
}
static __attribute__((noinline)) bool check_point_switch() {
    Word *f = pi_top_frame();
    f[BCF_PARK_L] = reg_take(REG_LARG);
    f[BCF_PARK_R] = reg_take(REG_RARG);
    thread_tick(BC_RESUME_ACTION);
    unpark();
    return true;
}
static inline __attribute__((always_inline)) bool check_point() {
    if (__builtin_expect(intr_check && (intr_weak || intr_pending), 0)) check_point_interrupt();
    if (__builtin_expect(thread_count() < 2, 1)) return false;
    return check_point_switch();
}

static void release_slots_after(Word first) {
    Word n = frame_slots(pi_top_frame());
    for (Word k = first; k < n; k++) {
        if (Word *sh = frame_shadows(pi_top_frame())) sh[3 * k] = 0;
        slot_release(&pi_top_frame()[BCF_SLOTS + k]);
    }
}

static void bc_exec_bracket_index(Word items, Word n, bool target);

// The symbol, or a local's value, in Rarg made the reference record of a selective assignment
// in Larg; the symbol stays in Rarg. A value gets a symbol of its own, in no table, whose
// value the assignment updates.
static void wrap() {
    LocalRoot sym;
    roots_link(&sym, 0);
    if (pi_kind(Rarg()) == BK_SYMBOL) {
        sym.value = reg_take(REG_RARG);
    } else {
        if (!Rarg()) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
        Word *s = ws_alloc_words(8);
        s[1] = 1;
        s[2] = BK_SYMBOL | (Word)NC_VARIABLE << 12;
        memset(s + 3, 0, 5 * sizeof(Word));
        s[SYM_VALUE] = reg_take(REG_RARG);
        sym.value = ws_word(s);
    }
    Word *r = selassi_new(sym.value);
    pi_reg_set(REG_LARG, ws_word(r));
    pi_reg_set(REG_RARG, sym.value);
    roots_unlink(&sym);
}

// Rslt ← the value of the symbol in Rarg, or of the one a reference record there holds (Rarg
// released).
static void unwrap() {
    Word *p = ws_ptr(Rarg());
    Word *s = ws_kind(p) == BK_SYMBOL ? p : ws_ptr(p[SAW_TARGET]);
    Word v = s[SYM_VALUE];
    ws_add_ref(v);
    slot_release(&Rarg());
    pi_reg_set(REG_RSLT, v);
}
static void inline_dfn(Word body, Word closing);

static Word &uslot(uint32_t w, int k) {
    Word *f = pi_top_frame();
    Word shadows = (line_word(f) & LW_SHADOWS) ? 3 * frame_slots(f) : 0;
    return f[5 + f[4] + 2 + shadows + bc_index(w) + (Word)k];
}

// :For over Rarg (consumed): the counter 0 and the count into the word's two uslots.
static void for_in(uint32_t w) {
    // The counter steps an array: a collection object is one item here.
    Word count = Rarg() ? ctrl_for_values(bc_flag5(w), false) : 0;
    slot_release(&Rarg());
    uslot(w, 0) = 0;
    uslot(w, 1) = count;
}

// The item of a simple integer vector (⍳n) as the item pick makes it: its number into *v;
// false for any other values.
static inline bool for_int_item(Word values, Word i, int32_t *v) {
    if (!pi_is_block(values)) return false;
    Word *a = ws_ptr(values);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) != 1 || i >= a[3]) return false;
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_INT8: *v = static_cast<const int8_t *>(d)[i]; return true;
    case ET_INT16: *v = static_cast<const int16_t *>(d)[i]; return true;
    case ET_INT32: *v = static_cast<const int32_t *>(d)[i]; return true;
    default: return false;
    }
}

// The scalar pk_int_scalar gives for v, unboxed: a shared one or a new squeezed one.
static inline Unboxed int_item_unboxed(int32_t v) {
    Word shared = value_block(v);
    Word tw = shared ? ws_ptr(shared)[2]
            : TypeWordTable[v == 0 || v == 1 ? ET_BOOL : v >= INT8_MIN && v <= INT8_MAX ? ET_INT8
                            : v >= INT16_MIN && v <= INT16_MAX ? ET_INT16 : ET_INT32][0] | TF_SQUEEZED;
    return Unboxed{tw, v, shared ? unboxed_id_value(v) : unboxed_id_own()};
}

// The current item of :For word w (not each) over `values`, which stay where they are,
// unboxed into Rslt when it is an item of a simple integer vector: the scalar pk_int_scalar
// gives, a shared one or a new squeezed one. False (nothing done) otherwise, and before a
// round has begun.
static inline bool for_item_unboxed(uint32_t w, UnboxedRegs *u, Word values) {
    const Word *counter = &uslot(w, 0);
    Word at = counter[0];
    int32_t v;
    if (bc_flag5(w) || at == 0 || at > counter[1] || !for_int_item(values, at - 1, &v)) return false;
    u->mask &= ~(1u << REG_RSLT);
    if (Rslt()) pi_reg_set(REG_RSLT, 0);
    u->r[REG_RSLT] = int_item_unboxed(v);
    u->mask |= 1u << REG_RSLT;
    return true;
}

// The loop's current item (the counter is already past it) of the values in Rarg (consumed)
// into Rslt (the registers hold no unboxed scalar): in a loop that makes unboxed scalars an
// item of a simple integer vector unboxed.
static void for_item(uint32_t w, UnboxedRegs *u) {
    if (!Rarg()) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
    if (u->on && for_item_unboxed(w, u, Rarg())) {
        ws_release(&Rarg());
        reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        return;
    }
    bool each = bc_flag5(w);
    Word at = uslot(w, 0);
    if (at == 0 || at > uslot(w, 1)) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);  // no round begun
    Word i = at - 1;
    int32_t v;
    if (!each && for_int_item(Rarg(), i, &v)) {
        pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(v)));
        ws_release(&Rarg());
        reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        return;
    }
    if (each || pi_is_array(Rarg())) {
        if (each) ctrl_for_values(true, false);
        Word item = 0;
        ctrl_for_item(Rarg(), i, each, &item);
        pi_reg_set(REG_RSLT, item);
        slot_release(&Rarg());
    } else {
        pi_reg_set(REG_RSLT, reg_take(REG_RARG));  // a space is its own one item
    }
}

// Whether the two words from `next` on move a Boolean from Rslt to Rarg and jump on it.
static inline bool tested_at_jump(const int32_t *next) {
    constexpr uint32_t MOVE_RARG_RSLT = bc_word_operand(BC_LOAD, BC_RARG, 0, BCK_REG, BC_RSLT);
    return (uint32_t)next[0] == MOVE_RARG_RSLT &&
           (bc_op((uint32_t)next[1]) == BC_JUMPFALSE || bc_op((uint32_t)next[1]) == BC_JUMPTRUE);
}

// The conditional jump at next[1] taken on the Boolean t, as it would take it from Rarg.
static void jump_on(bool t, const int32_t *next, UnboxedRegs *u) {
    uint32_t w = (uint32_t)next[1];
    if (t != (bc_op(w) == BC_JUMPTRUE)) {
        pi_set_cursor(reinterpret_cast<const uint8_t *>(next + 2));
        return;
    }
    Word to = bc_field(w), ip = (Word)(next + 1 - code_data()) + 1;
    set_position(to);
    if (to < ip) {
        u->on = true;
        unboxed_box_registers(u);
        if (check_point()) u->fr = -1;
    }
}

// ---- Scalar steps ----
//
// A dyadic + − × or comparison of two simple numeric scalars is worked out here when nothing
// can go wrong (an integer result that fits the type the scalar handlers give it, a finite
// double result under ⎕FR 645, a comparison of two Boolean or small integer scalars), giving
// what the handlers give: value, element type, type-word flags, the shared Boolean scalars.
// The result goes into an argument's own block when no one else sees it: the register holds
// its only reference, or the slot that the word after the call releases holds the other
// (`s←s+i` copies s from its slot and releases the slot after the call). Anything else takes
// the ordinary application.

// The block of v when it is a simple scalar, else null.
static inline Word *simple_scalar_block(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return nullptr;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0 ? p : nullptr;
}

// The number of a Boolean, integer or double scalar.
#define STEP_INLINE static inline __attribute__((always_inline))
STEP_INLINE int64_t scalar_int(const Word *p, int type) {
    const void *d = ws_array_data(const_cast<Word *>(p));
    switch (type) {
    case ET_BOOL: return *static_cast<const uint8_t *>(d) >> 7;
    case ET_INT8: return *static_cast<const int8_t *>(d);
    case ET_INT16: return *static_cast<const int16_t *>(d);
    default: return *static_cast<const int32_t *>(d);
    }
}
static inline double scalar_double(const Word *p, int type) {
    if (type == ET_DOUBLE) return *static_cast<const double *>(static_cast<const void *>(ws_array_data(const_cast<Word *>(p))));
    return (double)scalar_int(p, type);
}

// Whether ⎕FR is 645 (double results are binary floating point): the usual cells, none or a
// plain int16 or int32 scalar 645, read here; anything else as quad_fr reads it.
static inline bool fr_binary() {
    Word v = *sysvar_cell(SVN_FR);
    if ((uint64_t)v < SMALL_CODE_LIMIT) return true;
    Word *p = ws_ptr(v);
    const Word flags = TF_SQUEEZED | TF_KEEP_TYPE;  // a system variable keeps its type
    Word tw = p[2] & ~flags;
    const void *d = ws_array_data(p);
    if (tw == (TypeWordTable[ET_INT32][0] & ~flags) && *static_cast<const int32_t *>(d) == 645) return true;
    if (tw == (TypeWordTable[ET_INT16][0] & ~flags) && *static_cast<const int16_t *>(d) == 645) return true;
    return quad_fr() != 1287;
}

// fr_binary as the loop last read it.
static inline bool fr_binary_in(UnboxedRegs *u) {
    if (u->fr < 0) u->fr = fr_binary();
    return u->fr;
}

// Drops argument register r after a primitive, as the application does: the last reference to
// a simple, unmapped block frees it.
static inline __attribute__((always_inline)) void drop_argument(int r) {
    RegSlot &s = reg_ctx.regs[r];
    Word *p = ws_ptr(s.value);
    if (p[1] == 1 && !(p[2] & TF_MAPPED)) {
        s = RegSlot{0, 0, nullptr};
        ws_free_block(p);
    } else {
        ws_release(&s.value);
        s = RegSlot{0, 0, nullptr};
    }
}

// ---- ⍕ of an integer scalar joined to a character constant ----
//
// (⍕x),'…' as the code spells it: eval ⍕, tokoff, copy of a name-list constant into Rarg,
// Rslt moved into Larg, eval , and its tokoff. For an int8, int16 or int32 scalar x (boxed or
// not) and a simple character scalar or vector constant with items, the joined text is
// written at once into one new vector, the type, shape and items catenate gives (⍕ of an
// integer scalar reads no system variable). Anything else, and anything that may look at the
// calls (the monitor, an interrupt due, the allocation countdown), runs the two calls.

// The want of a result an eval word gives its call (bit 7: the caller's want).
static inline uint8_t eval_want(uint32_t w) {
    if (!bc_flag7(w)) return (uint8_t)bc_flag5(w);
    Word lw = frame_line_word(pi_top_frame());
    return !(lw & LW_RESULT) ? 0 : bc_flag5(w) && !(lw & LW_OPTIONAL) ? 1 : 2;
}

// The words of the group, each compared under the mask of its fixed fields: the copy of a
// name-list constant into Rarg (its index free), the move of Rslt into Larg (every field
// fixed), the eval of , (its want bits free), and the two tokoffs (their offsets free).
const uint32_t FC_OP_MASK = 31, FC_LOAD_MASK = (1u << 13) - 1, FC_EVAL_MASK = ~(7u << 5);
const uint32_t FC_LOAD = BC_LOAD | BC_RARG << 5 | 1u << 8 | BCK_LST << 9;
const uint32_t FC_MOVE = BC_LOAD | BC_LARG << 5 | BCK_REG << 9 | BC_RSLT << 13;
const uint32_t FC_JOIN = BC_EVAL | TK_COMMA << 8;

static __attribute__((noinline)) bool format_catenate(const int32_t *at, UnboxedRegs *u) {
    uint32_t load = (uint32_t)at[2];
    if (((uint32_t)at[1] & FC_OP_MASK) != BC_TOKOFF || (load & FC_LOAD_MASK) != FC_LOAD ||
        (uint32_t)at[3] != FC_MOVE || ((uint32_t)at[4] & FC_EVAL_MASK) != FC_JOIN ||
        ((uint32_t)at[5] & FC_OP_MASK) != BC_TOKOFF)
        return false;
    uint32_t join = (uint32_t)at[4];
    if (Larg() || (u->mask >> REG_LARG & 1) || parse_monitor_on || intr_pending || (ws_debug_flags & 0x20) ||
        (uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT)
        return false;
    int64_t v;
    bool unboxed = u->mask >> REG_RARG & 1;
    if (unboxed) {
        int t = unboxed_type(u->r[REG_RARG].tw);
        if (t < ET_INT8 || t > ET_INT32) return false;
        v = u->r[REG_RARG].bits;
    } else {
        Word *p = simple_scalar_block(Rarg());
        int t = p ? ws_elem_type(p) : 0;
        if (t < ET_INT8 || t > ET_INT32) return false;
        v = scalar_int(p, t);
    }
    Word c = ws_ptr(pi_name_entry((int)bc_index(load)))[SYM_VALUE];
    if ((uint64_t)c < SMALL_CODE_LIMIT) return false;
    Word *cp = ws_ptr(c);
    int ct = ws_elem_type(cp);
    if (ws_kind(cp) != BK_SIMPLE || ws_rank(cp) > 1 || ct < ET_CHAR8 || ct > ET_CHAR32) return false;
    Word nc = ws_rank(cp) ? cp[3] : 1;
    if (nc == 0) return false;
    // The registers as the two calls leave them: the argument gone, Rslt the joined text.
    interp_flags[IFB_RESULT_WANTED] = eval_want(join);
    pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 6));
    if (unboxed) u->mask &= ~(1u << REG_RARG);
    unboxed_box_registers(u);
    int k = disp_int_text_length(v);
    Word n = k + nc;
    Word *z = ws_alloc_array(ET_CHAR32, 1, n);
    z[3] = n;
    ws_array_data(z)[-z[0] - 5] = 0;  // the tail cleared, as catenate's result has it
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(z));
    disp_int_text(v, k, d);
    cp = ws_ptr(ws_ptr(pi_name_entry((int)bc_index(load)))[SYM_VALUE]);  // the allocation may move it
    if (nc == 1) {
        // One character (the usual suffix): read as it lies.
        const void *c1 = ws_array_data(cp);
        d[k] = ct == ET_CHAR8 ? *static_cast<const uint8_t *>(c1)
             : ct == ET_CHAR16 ? *static_cast<const char16_t *>(c1) : *static_cast<const char32_t *>(c1);
    } else {
        cat_copy_items(reinterpret_cast<uint8_t *>(d + k), cp, nc, ET_CHAR32, sizeof(char32_t));
    }
    if (!unboxed) drop_argument(REG_RARG);
    slot_release(&Rslt());
    reg_ctx.regs[REG_RSLT] = RegSlot{ws_word(z), 0, nullptr};
    PFUNCTION() = 0;
    return true;
}

// Whether the steps work out the primitive of function code `code`: + − × and the comparisons.
static inline bool step_primitive(Word code) {
    return (code >= TK_PLUS && code <= TK_TIMES) || (code >= TK_LESS && code <= TK_NOT_EQUAL);
}

// A simple numeric scalar in an argument register, boxed or not: its element type, its box's
// type word and its number.
struct StepArg {
    int type;
    Word tw;
    int64_t i;
    double d;
};

// (d is set for a double only; a double step converts the integers it meets.)
STEP_INLINE bool step_arg(const UnboxedRegs *u, int r, StepArg *a) {
    if (u->mask >> r & 1) {
        const Unboxed &x = u->r[r];
        a->tw = x.tw;
        a->type = unboxed_type(x.tw);
        a->i = x.bits;
        if (a->type == ET_DOUBLE) memcpy(&a->d, &x.bits, sizeof a->d);
        return true;
    }
    Word *p = simple_scalar_block(reg_ctx.regs[r].value);
    if (!p) return false;
    a->type = ws_elem_type(p);
    if (a->type < ET_BOOL || a->type > ET_DOUBLE) return false;
    a->tw = p[2];
    if (a->type == ET_DOUBLE) a->d = scalar_double(p, a->type);
    else a->i = scalar_int(p, a->type);
    return true;
}
STEP_INLINE double step_double(const StepArg &a) { return a.type == ET_DOUBLE ? a.d : (double)a.i; }

// Whether Larg and Rarg hold one block, or would once boxed.
STEP_INLINE bool step_same_block(const UnboxedRegs *u) {
    bool lu = u->mask >> REG_LARG & 1, ru = u->mask >> REG_RARG & 1;
    if (!lu && !ru) return Larg() == Rarg();
    if (lu && ru) {
        Word a = unboxed_identity(u->r[REG_LARG]);
        return u->r[REG_LARG].id == u->r[REG_RARG].id || (a && a == unboxed_identity(u->r[REG_RARG]));
    }
    Word a = unboxed_identity(u->r[lu ? REG_LARG : REG_RARG]);
    return a && a == (lu ? Rarg() : Larg());
}

// Whether argument register r holds the shared 1, boxed or not.
STEP_INLINE bool step_shared_one(const UnboxedRegs *u, int r) {
    Word one = reg_ctx.shared_scalars[1];
    return (u->mask >> r & 1) ? u->r[r].id == one : reg_ctx.regs[r].value == one;
}

// Drops argument register r after a step, boxed or not.
STEP_INLINE void step_drop(UnboxedRegs *u, int r) {
    if (u->mask >> r & 1) u->mask &= ~(1u << r);
    else if (reg_ctx.regs[r].value) drop_argument(r);
}

// Rslt emptied, boxed or not.
STEP_INLINE void rslt_clear(UnboxedRegs *u) {
    u->mask &= ~(1u << REG_RSLT);
    if (Rslt()) pi_reg_set(REG_RSLT, 0);
}

// Whether the boxed scalar in argument register r may take a result of the type word `tw` in
// place: a plain scalar of that type (the squeezed flag aside), not a shared one, seen only by
// the register, or also by the slot that the word `next` releases.
static inline __attribute__((always_inline)) bool result_in_place(int r, Word tw, const int32_t *next) {
    Word v = reg_ctx.regs[r].value;
    if (!v) return false;
    Word *p = ws_ptr(v);
    if ((p[2] & ~TF_SQUEEZED) != (tw & ~TF_SQUEEZED)) return false;
    if (v == reg_ctx.shared_scalars[0] || v == reg_ctx.shared_scalars[1]) return false;
    if (p[1] == 1) return true;
    if (p[1] != 2) return false;
    uint32_t w = (uint32_t)*next;
    return bc_op(w) == BC_LOAD && bc_reg(w) == BC_NOREG && bc_kind(w) == BCK_SLOT &&
           pi_top_frame()[BCF_SLOTS + bc_index(w)] == v;
}

// Whether the words from `next` on move Rslt into an argument register and apply a scalar
// primitive within the next loads: the result then stays unboxed.
static inline bool result_feeds_step(const int32_t *next) {
    uint32_t w = (uint32_t)next[0];
    if (bc_op(w) != BC_LOAD || (bc_reg(w) != BC_LARG && bc_reg(w) != BC_RARG) || bc_kind(w) != BCK_REG ||
        bc_index(w) != BC_RSLT)
        return false;
    for (int k = 1; k <= 3; k++) {
        uint32_t x = (uint32_t)next[k];
        if (bc_op(x) == BC_EVAL) return step_primitive(bc_field(x));
        if (bc_op(x) != BC_LOAD) return false;
    }
    return false;
}

// Whether the next two words release slot k and give it the result.
static inline bool result_to_slot(const int32_t *next) {
    uint32_t w0 = (uint32_t)next[0], w1 = (uint32_t)next[1];
    return bc_op(w0) == BC_LOAD && bc_reg(w0) == BC_NOREG && bc_kind(w0) == BCK_SLOT &&
           w1 == bc_word_operand(BC_STORE, BC_RSLT, 0, BCK_SLOT, bc_index(w0));
}
static inline bool result_stays_unboxed(const int32_t *next) {
    return result_to_slot(next) || result_feeds_step(next);
}

// Value slot k of the frame on top, which has room for unboxed scalars, takes x (its box goes).
STEP_INLINE void slot_set_unboxed(Word k, const Unboxed &x) {
    Word *f = pi_top_frame();
    Word *sh = frame_shadows(f);
    Word &cell = f[BCF_SLOTS + k];
    if ((uint64_t)cell >= SMALL_CODE_LIMIT) ws_release(&cell);
    cell = 0;
    sh[3 * k] = x.tw;
    sh[3 * k + 1] = x.bits;
    sh[3 * k + 2] = x.id;
}

// Rslt := the scalar of type word tw and bits `bits` after a step, the arguments dropped:
// unboxed when the next two words release slot k and give it the result (`i←i+1`, done here)
// or when another step uses it (in a loop that makes unboxed scalars); else boxed as the
// application gives it, written into an argument's block where result_in_place allows.
STEP_INLINE void step_result(UnboxedRegs *u, Word tw, Word bits, const int32_t *next) {
    rslt_clear(u);
    uint32_t w0 = (uint32_t)next[0];
    bool to_slot = result_to_slot(next);
    if (u->on && (to_slot || result_feeds_step(next))) {
        Word *f = pi_top_frame();
        Word *sh = frame_shadows(f);
        if (sh || !to_slot) {
            step_drop(u, REG_LARG);
            step_drop(u, REG_RARG);
            PFUNCTION() = 0;
            Unboxed x{tw, bits, unboxed_id_own()};
            if (!to_slot) {
                u->r[REG_RSLT] = x;
                u->mask |= 1u << REG_RSLT;
                return;
            }
            slot_set_unboxed(bc_index(w0), x);
            pi_set_cursor(reinterpret_cast<const uint8_t *>(next + 2));
            return;
        }
    }
    int type = unboxed_type(tw);
    int from = result_in_place(REG_LARG, tw, next) ? REG_LARG : result_in_place(REG_RARG, tw, next) ? REG_RARG : 0;
    Word *p;
    if (from) {
        p = ws_ptr(reg_ctx.regs[from].value);
        reg_ctx.regs[from] = RegSlot{0, 0, nullptr};
        p[2] = tw;
        Word *d = ws_array_data(p);
        d[0] = 0;
        memcpy(d, &bits, ElementTypeInfoTable[type].size);
        step_drop(u, REG_LARG);
        step_drop(u, REG_RARG);
    } else {
        // The arguments go first: a block may move at the allocation, and a constant's
        // unboxed copy names its block.
        step_drop(u, REG_LARG);
        step_drop(u, REG_RARG);
        unboxed_box_registers(u);
        p = acc_make_scalar(type, &bits);
        p[2] = tw;
    }
    PFUNCTION() = 0;
    pi_reg_set(REG_RSLT, ws_word(p));
}

static inline Word double_bits(double v) {
    Word b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// + − × of a Boolean scalar b and a number x of type xt (the Boolean on the left when
// `bool_left`), other than the shared 1's step, as the engine gives it: a Boolean argument
// takes the kernels of the number's type, int8 and int16 ones one width up (an int16 or int32
// result whatever its value), int32 into itself or a double where it overflows, a double into
// itself. The result's type word and bits into *tw and *bits; false where the kernels would be
// others (a double result under ⎕FR 1287) or give an error.
STEP_INLINE bool bool_number_step(Word code, int xt, int64_t b, int64_t x, double xd, bool bool_left, UnboxedRegs *u,
                                  Word *tw, Word *bits) {
    if (xt == ET_DOUBLE) {
        if (!fr_binary_in(u)) return false;
        double a = bool_left ? (double)b : xd, c = bool_left ? xd : (double)b;
        double v = code == TK_PLUS ? a + c : code == TK_MINUS ? a - c : a * c;
        if (!std::isfinite(v)) return false;
        *tw = TypeWordTable[ET_DOUBLE][0];
        *bits = double_bits(v);
        return true;
    }
    int64_t a = bool_left ? b : x, c = bool_left ? x : b;
    int64_t v = code == TK_PLUS ? a + c : code == TK_MINUS ? a - c : a * c;
    int t = xt == ET_INT8 ? ET_INT16 : ET_INT32;
    if (v != (int32_t)v) {
        if (!fr_binary_in(u)) return false;
        *tw = TypeWordTable[ET_DOUBLE][0];
        *bits = double_bits((double)v);
        return true;
    }
    *tw = TypeWordTable[t][0];
    *bits = v;
    return true;
}

// The result of a step: a comparison's Boolean t, or the number of type word tw and bits.
struct StepOut {
    bool compare, t;
    Word tw, bits;
};

// The primitive `code` on two simple numeric scalars (see above) into *o; false when the
// ordinary application must run. `same`: they are one block (asked of − only); the ones: the
// shared 1 is that argument.
STEP_INLINE bool step_compute(Word code, const StepArg &l, const StepArg &r, bool (*same)(const void *),
                                const void *who, bool left_one, bool right_one, StepOut *o, UnboxedRegs *u) {
    int lt = l.type, rt = r.type;
    if (code >= TK_LESS && code <= TK_NOT_EQUAL) {
        // Two Booleans under < and ≠ answer the right argument's own block (the engine's).
        if (lt == ET_DOUBLE || rt == ET_DOUBLE) return false;
        if (lt == ET_BOOL && rt == ET_BOOL && (code == TK_LESS || code == TK_NOT_EQUAL)) return false;
        int64_t a = l.i, b = r.i;
        o->compare = true;
        o->t = code == TK_LESS ? a < b : code == TK_LESS_EQ ? a <= b : code == TK_EQUAL ? a == b
             : code == TK_GREATER_EQ ? a >= b : code == TK_GREATER ? a > b : a != b;
        return true;
    }
    if (code < TK_PLUS || code > TK_TIMES) return false;
    if (code == TK_MINUS && same(who)) return false;
    o->compare = false;
    bool step = code != TK_TIMES && (right_one || (code == TK_PLUS && left_one));
    if (step) {
        // X±1 with the shared 1: X's own type when it does not wrap (the in-place step).
        const StepArg &x = right_one ? l : r;
        int t = x.type;
        if (t == ET_BOOL) return false;
        Word tw = x.tw & ~TF_SQUEEZED;
        if (tw != (TypeWordTable[t][0] & ~TF_SQUEEZED)) return false;
        int d = code == TK_PLUS ? 1 : -1;
        o->tw = tw;
        if (t == ET_DOUBLE) {
            if (!fr_binary_in(u)) return false;
            o->bits = double_bits(step_double(x) + d);
            return true;
        }
        int64_t v = x.i + d;
        if ((t == ET_INT8 && v != (int8_t)v) || (t == ET_INT16 && v != (int16_t)v) ||
            (t == ET_INT32 && v != (int32_t)v))
            return false;
        o->bits = v;
        return true;
    }
    if (lt == ET_BOOL && rt == ET_BOOL) return false;
    if (lt == ET_BOOL || rt == ET_BOOL) {
        const StepArg &x = lt == ET_BOOL ? r : l;
        return bool_number_step(code, x.type, lt == ET_BOOL ? l.i : r.i, x.i, x.d, lt == ET_BOOL, u, &o->tw, &o->bits);
    }
    int wide = lt > rt ? lt : rt;
    if (wide != ET_DOUBLE) {
        int64_t a = l.i, b = r.i;
        int64_t v = code == TK_PLUS ? a + b : code == TK_MINUS ? a - b : a * b;
        // One type wider where it does not fit; an int32 that overflows becomes a double below.
        if (wide == ET_INT8 && v != (int8_t)v) wide = ET_INT16;
        else if (wide == ET_INT16 && v != (int16_t)v) wide = ET_INT32;
        if (wide != ET_INT32 || v == (int32_t)v) {
            o->tw = TypeWordTable[wide][0];
            o->bits = v;
            return true;
        }
    }
    if (!fr_binary_in(u)) return false;
    double a = step_double(l), b = step_double(r);
    double v = code == TK_PLUS ? a + b : code == TK_MINUS ? a - b : a * b;
    if (!std::isfinite(v)) return false;
    o->tw = TypeWordTable[ET_DOUBLE][0];
    o->bits = double_bits(v);
    return true;
}

// The step's result given (its arguments still in registers are dropped): a comparison's
// Boolean taken by the jump that tests it, or given to the slot that the next two words give
// it (`b←i<n`), or into Rslt; a number as step_result gives it.
STEP_INLINE void step_apply(UnboxedRegs *u, const StepOut &o, const int32_t *next) {
    if (!o.compare) return step_result(u, o.tw, o.bits, next);
    step_drop(u, REG_LARG);
    step_drop(u, REG_RARG);
    PFUNCTION() = 0;
    rslt_clear(u);
    if (tested_at_jump(next)) {
        // The Boolean would only be moved to Rarg and tested: the jump is taken on it here.
        jump_on(o.t, next, u);
        return;
    }
    Word t = ws_word(acc_bool_scalar(o.t));
    uint32_t w0 = (uint32_t)next[0], w1 = (uint32_t)next[1];
    if (bc_op(w0) == BC_LOAD && bc_reg(w0) == BC_NOREG && bc_kind(w0) == BCK_SLOT &&
        w1 == bc_word_operand(BC_STORE, BC_RSLT, 0, BCK_SLOT, bc_index(w0))) {
        Word *f = pi_top_frame();
        Word &cell = f[BCF_SLOTS + bc_index(w0)];
        if ((uint64_t)cell >= SMALL_CODE_LIMIT) ws_release(&cell);
        cell = t;
        if (Word *sh = frame_shadows(f)) sh[3 * bc_index(w0)] = 0;
        pi_set_cursor(reinterpret_cast<const uint8_t *>(next + 2));
        return;
    }
    pi_reg_set(REG_RSLT, t);
}

static bool registers_same_block(const void *u) { return step_same_block(static_cast<const UnboxedRegs *>(u)); }

// The primitive `code` on Larg and Rarg worked out here (see above); false when the ordinary
// application must run (nothing changed then). `next` is the word after the call's tokoff.
STEP_INLINE bool scalar_step(Word code, const int32_t *next, UnboxedRegs *u) {
    if (parse_monitor_on || (uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT) return false;
    StepArg l, r;
    if (!step_arg(u, REG_LARG, &l) || !step_arg(u, REG_RARG, &r)) return false;
    StepOut o{};
    if (!step_compute(code, l, r, registers_same_block, u, step_shared_one(u, REG_LARG),
                      step_shared_one(u, REG_RARG), &o, u))
        return false;
    step_apply(u, o, next);
    return true;
}

static __attribute__((noinline)) bool scalar_step_unboxed(Word code, const int32_t *next, UnboxedRegs *u) {
    return scalar_step(code, next, u);
}
// The step in a loop that makes no unboxed scalars (its registers hold none): the same, with
// the tests for them gone.
static __attribute__((noinline)) bool scalar_step_boxed(Word code, const int32_t *next, UnboxedRegs *u) {
    UnboxedRegs none;
    none.mask = 0;
    none.on = false;
    none.fr = -1;
    bool done = scalar_step(code, next, &none);
    if (none.on) u->on = true;
    return done;
}

// ---- Grouped steps ----
//
// The usual statement `x f y` with f one of the scalar steps' primitives compiles to one or two
// loads into Larg and Rarg, the eval and its tokoff. At the first load the whole group is done
// at once when the step serves it: each argument read where it lies (an unboxed or boxed slot, a
// constant, a register), the loads' moves done, the eval's settings made, the result given as
// the step gives it.

// The moves of load word w done after its grouped step read it: a slot's or register's
// value that the word moves goes.
STEP_INLINE void group_consume(UnboxedRegs *u, uint32_t w) {
    if (!w || bc_copy(w)) return;
    uint32_t i = bc_index(w);
    if (bc_kind(w) == BCK_SLOT) {
        Word *f = pi_top_frame();
        Word *sh = frame_shadows(f);
        if (sh && sh[3 * i]) sh[3 * i] = 0;
        else ws_release(&f[BCF_SLOTS + i]);
    } else if (bc_kind(w) == BCK_REG) {
        step_drop(u, (int)i);
    }
}

// A group's argument, read where it lies (an unboxed or boxed slot, a constant, a register,
// unboxed or boxed) without moving it: its type, number (the double in d), type word, the
// block it is or stands for (0 a box of its own) and its own box's id (0 none).
struct LeanArg {
    int type;
    int64_t i;
    double d;
    Word tw, block, own;
};

// (`identity` false: the block and own id are not wanted, a comparison's arguments.)
STEP_INLINE bool lean_unboxed(const Unboxed &x, LeanArg *g, bool identity = true) {
    g->tw = x.tw;
    g->type = unboxed_type(x.tw);
    g->i = x.bits;
    if (g->type == ET_DOUBLE) memcpy(&g->d, &x.bits, sizeof g->d);
    if (!identity) return true;
    g->own = (x.id & 15) == UB_ID_OWN ? x.id : 0;
    g->block = g->own ? 0 : unboxed_identity(x);
    return true;
}

// A box (a block or a small code) that holds a simple numeric scalar, as an argument.
STEP_INLINE bool lean_box(Word box, LeanArg *g) {
    if ((uint64_t)box < SMALL_CODE_LIMIT) return false;
    Word *p = ws_ptr(box);
    Word t2 = p[2];
    int t = (int)(t2 >> 8 & 15);
    if ((t2 & 0xFF) != BK_SIMPLE || t < ET_BOOL || t > ET_DOUBLE) return false;
    g->type = t;
    if (t == ET_DOUBLE) g->d = scalar_double(p, t);
    else g->i = scalar_int(p, t);
    g->tw = t2;
    g->block = box;
    g->own = 0;
    return true;
}

STEP_INLINE bool lean_arg(const UnboxedRegs *u, Word *f, const Word *sh, uint32_t w, int reg, LeanArg *g,
                          bool identity = true) {
    Word box;
    if (w) {
        uint32_t kind = bc_kind(w), i = bc_index(w);
        if (kind == BCK_SLOT) {
            if (sh && sh[3 * i]) return lean_unboxed(Unboxed{sh[3 * i], sh[3 * i + 1], sh[3 * i + 2]}, g, identity);
            box = f[BCF_SLOTS + i];
        } else if (kind == BCK_LST) {
            box = ws_ptr(pi_name_entry((int)i))[SYM_VALUE];
        } else if (kind == BCK_REG && i >= BC_LARG && i <= BC_SCRATCH) {
            reg = (int)i;
            goto from_register;
        } else {
            return false;
        }
        goto boxed;
    }
from_register:
    if (u->mask >> reg & 1) return lean_unboxed(u->r[reg], g, identity);
    box = reg_ctx.regs[reg].value;
boxed:
    return lean_box(box, g);
}

STEP_INLINE bool fits_type(int t, int64_t v) {
    return t == ET_INT8 ? v == (int8_t)v : t == ET_INT16 ? v == (int16_t)v : v == (int32_t)v;
}
STEP_INLINE double lean_double(const LeanArg &g) { return g.type == ET_DOUBLE ? g.d : (double)g.i; }

// The primitive `code` on a group's arguments as the step works it out: a comparison's
// Boolean into *t, or a number's type word and bits into *tw and *v; false (nothing changed)
// when the step does not serve them.
STEP_INLINE bool lean_compute(Word code, const LeanArg &l, const LeanArg &r, UnboxedRegs *u, bool *t, Word *tw,
                              Word *v) {
    int lt = l.type, rt = r.type;
    if (code >= TK_LESS) {
        if (lt == ET_DOUBLE || rt == ET_DOUBLE) return false;
        if (lt == ET_BOOL && rt == ET_BOOL && (code == TK_LESS || code == TK_NOT_EQUAL)) return false;
        int64_t a = l.i, b = r.i;
        *t = code == TK_LESS ? a < b : code == TK_LESS_EQ ? a <= b : code == TK_EQUAL ? a == b
           : code == TK_GREATER_EQ ? a >= b : code == TK_GREATER ? a > b : a != b;
        return true;
    }
    if (code == TK_MINUS && ((l.own && l.own == r.own) || (l.block && l.block == r.block))) return false;
    Word one = reg_ctx.shared_scalars[1];
    bool right_one = r.block == one, left_one = l.block == one;
    if (code != TK_TIMES && (right_one || (code == TK_PLUS && left_one))) {
        // X±1 with the shared 1: X's own type when it does not wrap.
        const LeanArg &x = right_one ? l : r;
        *tw = x.tw & ~TF_SQUEEZED;
        if (x.type == ET_BOOL || *tw != (TypeWordTable[x.type][0] & ~TF_SQUEEZED)) return false;
        int d = code == TK_PLUS ? 1 : -1;
        if (x.type == ET_DOUBLE) {
            if (!fr_binary_in(u)) return false;
            *v = double_bits(x.d + d);
        } else {
            *v = x.i + d;
            if (!fits_type(x.type, *v)) return false;
        }
        return true;
    }
    if (lt == ET_BOOL || rt == ET_BOOL) return false;
    int wide = lt > rt ? lt : rt;
    *tw = TypeWordTable[wide][0];
    if (wide == ET_DOUBLE) {
        if (!fr_binary_in(u)) return false;
        double a = lean_double(l), b = lean_double(r);
        double x = code == TK_PLUS ? a + b : code == TK_MINUS ? a - b : a * b;
        if (!std::isfinite(x)) return false;
        *v = double_bits(x);
    } else {
        *v = code == TK_PLUS ? l.i + r.i : code == TK_MINUS ? l.i - r.i : l.i * r.i;
        if (!fits_type(wide, *v)) return false;
    }
    return true;
}

// l | r or l ÷ r of two Boolean or small integer scalars as the engine's kernels give them:
// *shared set for a result that is the shared Boolean *v, else a number's type word and bits
// into *tw and *v; false (nothing changed) for other arguments, a zero divisor, and a double
// quotient under ⎕FR 1287.
STEP_INLINE bool lean_divide_residue(Word code, const LeanArg &l, const LeanArg &r, UnboxedRegs *u, bool *shared,
                                     Word *tw, Word *v) {
    if (l.type < ET_BOOL || l.type > ET_INT32 || r.type < ET_BOOL || r.type > ET_INT32) return false;
    int64_t x;
    if (code == TK_STILE) {
        int t = dfn_typed_residue(l.type, l.i, r.type, r.i, &x);
        *shared = t < 0;
        if (*shared && !pi_is_block(reg_ctx.shared_scalars[x])) return false;
        if (!*shared) *tw = TypeWordTable[t][0];
        *v = (Word)x;
        return true;
    }
    int t = dfn_typed_quotient(l.i, r.i, &x);
    if (t == ET_INT32) {
        *tw = TypeWordTable[ET_INT32][0];
        *v = (Word)x;
        return true;
    }
    if (!t || !fr_binary_in(u)) return false;
    *tw = TypeWordTable[ET_DOUBLE][0];
    *v = double_bits((double)l.i / (double)r.i);
    return true;
}

// Whether a group of function `code` may be done by group_lean: the scalar steps' primitives,
// | and ÷.
static inline bool lean_primitive(Word code) { return step_primitive(code) || code == TK_STILE || code == TK_DIVIDE; }

// The group done as the step does it, when the step serves it and its result is a comparison's
// jump, a shared Boolean or a number that stays unboxed; anything else (nothing changed then)
// is left to the loads and the eval.
static inline bool group_lean(const int32_t *eval, uint32_t wl, uint32_t wr, Word code, UnboxedRegs *u) {
    Word *f = pi_top_frame();
    Word *sh = frame_shadows(f);
    LeanArg l, r;
    if (!lean_arg(u, f, sh, wl, REG_LARG, &l) || !lean_arg(u, f, sh, wr, REG_RARG, &r)) return false;
    const int32_t *next = eval + 2;
    bool t = false, shared = false;
    Word tw = 0, v = 0;
    bool compare = code >= TK_LESS;
    if (compare && !tested_at_jump(next)) return false;
    if (code == TK_STILE || code == TK_DIVIDE) {
        if (!lean_divide_residue(code, l, r, u, &shared, &tw, &v)) return false;
    } else if (!lean_compute(code, l, r, u, &t, &tw, &v)) {
        return false;
    }
    if (!compare && !shared && !sh && !result_feeds_step(next)) return false;
    group_consume(u, wl);
    group_consume(u, wr);
    step_drop(u, REG_LARG);
    step_drop(u, REG_RARG);
    slot_release(&PFUNCTION());
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)bc_flag5((uint32_t)*eval);
    rslt_clear(u);
    if (compare) {
        pi_set_cursor(reinterpret_cast<const uint8_t *>(next));
        jump_on(t, next, u);
        return true;
    }
    if (shared) {
        Word b = reg_ctx.shared_scalars[v];
        ws_add_ref(b);
        pi_reg_set(REG_RSLT, b);
        pi_set_cursor(reinterpret_cast<const uint8_t *>(next));
        return true;
    }
    Word id = unboxed_id_own();
    if (result_to_slot(next) && sh) {
        slot_set_unboxed(bc_index((uint32_t)next[0]), Unboxed{tw, v, id});
        pi_set_cursor(reinterpret_cast<const uint8_t *>(next + 2));
        return true;
    }
    u->r[REG_RSLT] = Unboxed{tw, v, id};
    u->mask |= 1u << REG_RSLT;
    pi_set_cursor(reinterpret_cast<const uint8_t *>(next));
    return true;
}

// The eval word of a group that begins with the load word at `at` (into Larg or Rarg) and
// that a step may serve, or null.
static inline const int32_t *group_eval(const int32_t *at) {
    uint32_t w1 = (uint32_t)at[1];
    const int32_t *eval = at + 1;
    if (bc_op(w1) != BC_EVAL) {
        if (bc_op(w1) != BC_LOAD || bc_reg(w1) + bc_reg((uint32_t)at[0]) != BC_LARG + BC_RARG || bc_op((uint32_t)at[2]) != BC_EVAL)
            return nullptr;
        eval = at + 2;
    }
    uint32_t we = (uint32_t)*eval;
    Word code = bc_field(we);
    if (!lean_primitive(code) || bc_flag7(we)) return nullptr;
    // A number boxed at once is left to the eval, which may write it into an argument's block.
    if ((code <= TK_TIMES || code == TK_DIVIDE) && !result_stays_unboxed(eval + 2)) return nullptr;
    return eval;
}

// The group from the load word at `at` to its eval word, done when a step serves it (then the
// position is past it).
STEP_INLINE bool group_step(const int32_t *at, const int32_t *eval, UnboxedRegs *u) {
    uint32_t wl = 0, wr = 0;
    (bc_reg((uint32_t)at[0]) == BC_LARG ? wl : wr) = (uint32_t)at[0];
    if (eval == at + 2) (bc_reg((uint32_t)at[1]) == BC_LARG ? wl : wr) = (uint32_t)at[1];
    uint32_t we = (uint32_t)*eval;
    Word code = bc_field(we);
    if (parse_monitor_on || (uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT) return false;
    return group_lean(eval, wl, wr, code, u);
}

// A fused group (bc_fuse_groups) from its first word at `at`: the six words are known, so the
// usual case (nothing in Larg, Rarg or PFUNCTION; the step serves the arguments) is done
// here without looking at them again; anything else as group_step does it. The same work as
// group_lean, in the same order; false when the words must run one by one.
template <bool COMPARE> STEP_INLINE bool group_fused(const int32_t *at, UnboxedRegs *u) {
    if ((u->mask & (1u << REG_LARG | 1u << REG_RARG)) || Larg() || Rarg() || PFUNCTION() || parse_monitor_on ||
        (uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT)
        return group_step(at, at + 2, u);
    uint32_t w0 = (uint32_t)at[0], w1 = (uint32_t)at[1], we = (uint32_t)at[2];
    Word *f = pi_top_frame();
    Word *sh = frame_shadows(f);
    LeanArg a, b;
    if (!lean_arg(u, f, sh, w0, 0, &a, !COMPARE) || !lean_arg(u, f, sh, w1, 0, &b, !COMPARE)) return false;
    bool left_first = bc_reg(w0) == BC_LARG;
    Word code = bc_field(we);
    bool t = false;
    Word tw = 0, v = 0;
    if (!lean_compute(code, left_first ? a : b, left_first ? b : a, u, &t, &tw, &v)) return false;
    const bool compare = COMPARE;
    if (!compare && !sh) return false;
    if (!bc_copy(w0)) group_consume(u, w0);
    if (!bc_copy(w1)) group_consume(u, w1);
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)bc_flag5(we);
    rslt_clear(u);
    if (compare) {
        uint32_t wj = (uint32_t)at[5];
        if (t != (bc_op(wj) == BC_JUMPTRUE)) {
            pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 6));
            return true;
        }
        Word to = bc_field(wj), ip = (Word)(at + 6 - code_data());
        set_position(to);
        if (to < ip) {
            u->on = true;
            unboxed_box_registers(u);
            if (check_point()) u->fr = -1;
        }
        return true;
    }
    Unboxed x{tw, v, unboxed_id_own()};
    slot_set_unboxed(bc_index((uint32_t)at[4]), x);
    if (bc_copy((uint32_t)at[5])) {
        // Copied: Rslt holds the value too, as one box with the slot's.
        u->r[REG_RSLT] = x;
        u->mask |= 1u << REG_RSLT;
    }
    pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 6));
    return true;
}

// ---- Typed loops ----
//
// A loop whose backward jump carries BC_JUMP_TYPED (bc_mark_typed_loops) is only fused groups
// over slots and constants and the round of a :For over a slot's values. At that jump, when
// the registers are empty, one thread runs and every slot and constant the loop names holds a
// simple numeric scalar (and the :For's values a simple integer vector), its rounds run here on
// the numbers themselves: each group worked out by lean_compute on the arguments as the fused
// group reads them, the results kept as numbers with their type words, nothing boxed, the
// words not read again. What a group's step does not serve (a result one type wider, a double
// under ⎕FR 1287, Boolean arguments, x−x on one block) stops it there: the slots it wrote get
// their numbers as unboxed scalars, the :For item goes to Rslt as the item word gives it, and
// the words go on from that group's first, which then does what it always did. A test's or the
// :For's exit leaves the same way at the exit's target; an interrupt at the round's end is
// raised as the jump's check point raises it.

const int TYPED_SLOTS = 8, TYPED_CONSTANTS = 8, TYPED_ITEM = TYPED_SLOTS + TYPED_CONSTANTS;
const int TYPED_GROUPS = 32;

// How a group's round runs: the :For's round; a test or step through lean_compute; or, where
// the arguments' types (as the last plan found them) make the outcome sure up to an overflow,
// at once: a comparison of two integers, a sum, difference or product of two integers or with
// a double, X±1 with the shared 1.
enum TypedMode : uint8_t {
    TM_FOR, TM_TEST, TM_STEP, TM_TEST_INT, TM_INT_ONE, TM_DBL_ONE,
    TM_INT_ADD, TM_INT_SUB, TM_INT_MUL, TM_DBL_ADD, TM_DBL_SUB, TM_DBL_MUL,
};

// A number as the loop keeps it: an integer or a double, as its argument's type says.
union TypedNum {
    int64_t i;
    double d;
};

struct TypedGroup {
    TypedMode mode;
    uint8_t left, right, dest;  // value indexes (dest: the step's slot)
    bool on_true;               // a test's exit is taken when the comparison gives 1
    bool takes_item;            // an argument is the :For item
    int8_t carry;               // the value index of its argument from Rslt (-1 none)
    uint8_t want;               // the eval's result-wanted flag
    // A planned integer test: bit 0, 1 or 2 set when the exit is taken for left < = > right.
    uint8_t exits;
    // A planned step: whether the arguments are doubles; whether its write leaves the slot as
    // the plan saw it.
    bool left_double, right_double, stable;
    uint8_t x;     // X±1: X's value index
    int8_t delta;  // and the addend
    Word code;     // the primitive
    Word at;       // the group's first word
    Word exit;     // a test's or the :For's exit
    // A planned step's result: its type word and element type, the bounds an integer one holds.
    Word tw;
    int type;
    int64_t lo, hi;
};

// The loop's state: its slots' and constants' numbers and arguments (the arguments' own numbers
// are brought up to date only where lean_compute or a plan reads them), the :For item (its
// argument made only where a round needs it) with what the item reads.
struct TypedState {
    TypedNum num[TYPED_ITEM + 1];
    LeanArg v[TYPED_ITEM + 1];
    Word slot[TYPED_SLOTS];
    int slots, constants;
    unsigned written;
    int want;  // the result-wanted flag as the last group left it (-1 none ran)
    Word *counter;
    const void *values;
    int values_type;
    // Whether the item is no shared scalar nor Boolean (what a planned round takes for
    // granted), and the range of the shared small integers' cache (empty without one).
    bool item_plain;
    int64_t cache_lo, cache_hi;
    // Set where a step gives a slot another type word (an interpreted loop's rounds keep the
    // last complete round's then).
    bool rewritten;
};

// A box of the loop's own for slot value k written, unlike any other.
static inline Word typed_own(int k) { return (Word)(k + 1) << 4 | 15; }

// The value index of operand word w, read into the state on first sight; -1 when it holds no
// simple numeric scalar.
static int typed_operand(TypedState &s, UnboxedRegs *u, Word *f, const Word *sh, uint32_t w) {
    uint32_t kind = bc_kind(w), i = bc_index(w);
    if (kind == BCK_REG) return TYPED_ITEM;
    int k;
    if (kind == BCK_SLOT) {
        for (k = 0; k < s.slots; k++)
            if (s.slot[k] == i) return k;
        if (s.slots == TYPED_SLOTS || !lean_arg(u, f, sh, w, 0, &s.v[s.slots])) return -1;
        s.slot[s.slots] = i;
        k = s.slots++;
    } else {
        if (s.constants == TYPED_CONSTANTS || !lean_arg(u, f, sh, w, 0, &s.v[TYPED_SLOTS + s.constants])) return -1;
        k = TYPED_SLOTS + s.constants++;
    }
    if (s.v[k].type == ET_DOUBLE) s.num[k].d = s.v[k].d;
    else s.num[k].i = s.v[k].i;
    return k;
}

// Value k's argument with its number.
static inline LeanArg &typed_arg(TypedState &s, int k) {
    LeanArg &g = s.v[k];
    if (k == TYPED_ITEM) {
        // The item as for_item_unboxed gives it.
        int32_t x = (int32_t)s.num[k].i;
        Word shared = value_block(x);
        g.tw = shared ? ws_ptr(shared)[2]
             : TypeWordTable[x == 0 || x == 1 ? ET_BOOL : x >= INT8_MIN && x <= INT8_MAX ? ET_INT8
                             : x >= INT16_MIN && x <= INT16_MAX ? ET_INT16 : ET_INT32][0] | TF_SQUEEZED;
        g.type = unboxed_type(g.tw);
        g.block = shared;
        g.own = 0;
    }
    if (g.type == ET_DOUBLE) g.d = s.num[k].d;
    else g.i = s.num[k].i;
    return g;
}

static void typed_bounds(TypedGroup &t, int type) {
    t.lo = type == ET_INT8 ? INT8_MIN : type == ET_INT16 ? INT16_MIN : INT32_MIN;
    t.hi = type == ET_INT8 ? INT8_MAX : type == ET_INT16 ? INT16_MAX : INT32_MAX;
}

// The mode of group t from its arguments as they are (the item's planned as an unshared
// integer wider than Boolean, which each round checks): what lean_compute would do with them,
// where it does it whatever their numbers.
static void typed_plan(TypedState &s, TypedGroup &t, UnboxedRegs *u) {
    if (t.mode == TM_FOR) return;
    bool test = t.code >= TK_LESS;
    t.mode = test ? TM_TEST : TM_STEP;
    LeanArg item{ET_INT32, 0, 0, TypeWordTable[ET_INT32][0], 0, 0};
    const LeanArg &l = t.left == TYPED_ITEM ? item : s.v[t.left];
    const LeanArg &r = t.right == TYPED_ITEM ? item : s.v[t.right];
    const LeanArg &other = t.left == TYPED_ITEM ? r : l;
    if (test) {
        if (l.type == ET_DOUBLE || r.type == ET_DOUBLE || l.type == ET_BOOL || r.type == ET_BOOL) return;
        Word c = t.code;
        unsigned taken = (c == TK_LESS ? 1 : c == TK_LESS_EQ ? 3 : c == TK_EQUAL ? 2 : c == TK_GREATER_EQ ? 6
                          : c == TK_GREATER ? 4 : 5);
        t.exits = (uint8_t)(t.on_true ? taken : ~taken & 7);
        t.mode = TM_TEST_INT;
        return;
    }
    const LeanArg &d = s.v[t.dest];
    if (t.code == TK_MINUS && ((l.own && l.own == r.own) || (l.block && l.block == r.block))) return;
    Word one = reg_ctx.shared_scalars[1];
    bool right_one = r.block == one, left_one = l.block == one;
    if (t.code != TK_TIMES && (right_one || (t.code == TK_PLUS && left_one))) {
        t.x = right_one ? t.left : t.right;
        const LeanArg &x = right_one ? l : r;
        if (t.x == TYPED_ITEM || x.type == ET_BOOL || (x.tw & ~TF_SQUEEZED) != (TypeWordTable[x.type][0] & ~TF_SQUEEZED))
            return;
        t.delta = t.code == TK_PLUS ? 1 : -1;
        t.tw = x.tw & ~TF_SQUEEZED;
        t.type = x.type;
        if (x.type == ET_DOUBLE) {
            if (fr_binary_in(u)) t.mode = TM_DBL_ONE;
        } else {
            typed_bounds(t, x.type);
            t.mode = TM_INT_ONE;
        }
    } else {
        if (l.type == ET_BOOL || r.type == ET_BOOL) return;
        // With the item, whose type varies from round to round, only where the other argument's
        // type is the wider.
        if (t.takes_item && other.type < ET_INT32) return;
        int wide = l.type > r.type ? l.type : r.type;
        t.tw = TypeWordTable[wide][0];
        t.type = wide;
        int op = t.code == TK_PLUS ? 0 : t.code == TK_MINUS ? 1 : 2;
        if (wide == ET_DOUBLE) {
            if (!fr_binary_in(u)) return;
            t.left_double = l.type == ET_DOUBLE;
            t.right_double = r.type == ET_DOUBLE;
            t.mode = (TypedMode)(TM_DBL_ADD + op);
        } else {
            typed_bounds(t, wide);
            t.mode = (TypedMode)(TM_INT_ADD + op);
        }
    }
    t.stable = (s.written >> t.dest & 1) && d.tw == t.tw && d.own == typed_own(t.dest);
}

static void typed_plan_all(TypedState &s, TypedGroup *g, int n, UnboxedRegs *u) {
    for (int k = 0; k < n; k++) typed_plan(s, g[k], u);
}

// Slot value k takes a step's result of type word tw (its number already in place).
static void typed_write(TypedState &s, int k, Word tw) {
    LeanArg &d = s.v[k];
    d.tw = tw;
    d.type = unboxed_type(tw);
    d.block = 0;
    d.own = typed_own(k);
    s.written |= 1u << k;
    s.rewritten = true;
}

// The words go on at `to`: the slots written get their numbers, the value of index `carry`
// (-1 none) goes to Rslt (the item as the item word gives it, a step's as one box with its
// slot's), the result-wanted flag as the last group left it.
static void typed_leave(TypedState &s, UnboxedRegs *u, Word to, int carry = -1) {
    for (int k = 0; k < s.slots; k++)
        if (s.written >> k & 1) {
            const LeanArg &g = s.v[k];
            Word bits = g.type == ET_DOUBLE ? double_bits(s.num[k].d) : (Word)s.num[k].i;
            Unboxed x{g.tw, bits, unboxed_id_own()};
            slot_set_unboxed(s.slot[k], x);
            if (k == carry) {
                u->r[REG_RSLT] = x;
                u->mask |= 1u << REG_RSLT;
            }
        }
    if (carry == TYPED_ITEM) {
        const LeanArg &g = typed_arg(s, TYPED_ITEM);
        u->r[REG_RSLT] = Unboxed{g.tw, g.i, g.block ? unboxed_id_value((int32_t)g.i) : unboxed_id_own()};
        u->mask |= 1u << REG_RSLT;
    }
    if (s.want >= 0) interp_flags[IFB_RESULT_WANTED] = (uint8_t)s.want;
    set_position(to);
}

// The loop whose typed rounds last could not start or went back to the words before a round
// was done: its jump tries again only every 64th time (a frame at the same place later is
// only slower for a while).
static struct {
    const Word *frame;
    Word jump;
    unsigned skips;
} typed_refused;

static void typed_refuse(const Word *f, Word jump) {
    typed_refused.frame = f;
    typed_refused.jump = jump;
    typed_refused.skips = 0;
}

// Why typed rounds stopped: at a test's or the :For's exit, at a group the steps do not serve,
// for an interrupt at a round's end, or (an interpreted loop's) for the line step's due work.
enum TypedStopKind { TS_EXIT, TS_BAIL, TS_INTERRUPT, TS_DUE };
struct TypedStop {
    TypedStopKind kind;
    int group;
    bool rounds;  // a round was done
};

// What an interpreted loop's rounds keep of the last round done: the slots' numbers and
// arguments, which slots were written, the :For's counter, and the rounds done.
struct TypedRound {
    TypedNum num[TYPED_SLOTS];
    LeanArg v[TYPED_SLOTS];
    unsigned written;
    Word index;
    int64_t count;
};

// The rounds of the planned groups g[0..n) until one stops them. An interpreted loop's
// (INTERP) keeps each round's end in *kept and stops every 256th round when the line step
// has work due.
template <bool INTERP>
static inline __attribute__((always_inline)) TypedStop typed_rounds(TypedState &s, TypedGroup *g, int n,
                                                                   UnboxedRegs *u, TypedRound *kept) {
    typed_plan_all(s, g, n, u);
    TypedNum *num = s.num;
    bool rounds = false;
    for (;;) {
        for (int k = 0; k < n; k++) {
            const TypedGroup &t = g[k];
            TypedMode mode = t.mode;
            // The item's round checks what the plan took for granted.
            if (t.takes_item && !s.item_plain) mode = TM_STEP;
            int64_t iv;
            double dv;
            switch (mode) {
            case TM_FOR: {
                Word at = s.counter[0];
                s.counter[0] = at + 1;
                if (at == s.counter[1]) return TypedStop{TS_EXIT, k, rounds};
                int32_t x;
                switch (s.values_type) {
                case ET_INT8: x = static_cast<const int8_t *>(s.values)[at]; break;
                case ET_INT16: x = static_cast<const int16_t *>(s.values)[at]; break;
                default: x = static_cast<const int32_t *>(s.values)[at]; break;
                }
                num[TYPED_ITEM].i = x;
                // value_block(x) is 0 outside the cache, but for the shared Booleans.
                s.item_plain = (uint32_t)x > 1 && (x < s.cache_lo || x > s.cache_hi);
                continue;
            }
            case TM_TEST_INT: {
                int64_t a = num[t.left].i, b = num[t.right].i;
                s.want = t.want;
                if (t.exits >> ((a > b) - (a < b) + 1) & 1) return TypedStop{TS_EXIT, k, rounds};
                continue;
            }
            case TM_INT_ONE: iv = num[t.x].i + t.delta; goto int_result;
            case TM_INT_ADD: iv = num[t.left].i + num[t.right].i; goto int_result;
            case TM_INT_SUB: iv = num[t.left].i - num[t.right].i; goto int_result;
            case TM_INT_MUL: iv = num[t.left].i * num[t.right].i; goto int_result;
            case TM_DBL_ONE:
                num[t.dest].d = num[t.x].d + t.delta;
                goto result;
            case TM_DBL_ADD: case TM_DBL_SUB: case TM_DBL_MUL: {
                double a = t.left_double ? num[t.left].d : (double)num[t.left].i;
                double b = t.right_double ? num[t.right].d : (double)num[t.right].i;
                dv = mode == TM_DBL_ADD ? a + b : mode == TM_DBL_SUB ? a - b : a * b;
                if (!std::isfinite(dv)) return TypedStop{TS_BAIL, k, rounds};
                num[t.dest].d = dv;
                goto result;
            }
            default: {
                bool r = false;
                Word tw = 0, v = 0;
                const LeanArg &l = typed_arg(s, t.left), &rr = typed_arg(s, t.right);
                if (!lean_compute(t.code, l, rr, u, &r, &tw, &v)) return TypedStop{TS_BAIL, k, rounds};
                s.want = t.want;
                if (t.code >= TK_LESS) {
                    if (r == t.on_true) return TypedStop{TS_EXIT, k, rounds};
                    continue;
                }
                if (unboxed_type(tw) == ET_DOUBLE) memcpy(&num[t.dest].d, &v, sizeof(double));
                else num[t.dest].i = v;
                typed_write(s, t.dest, tw);
                typed_plan_all(s, g, n, u);
                continue;
            }
            }
        int_result:
            if (iv < t.lo || iv > t.hi) return TypedStop{TS_BAIL, k, rounds};
            num[t.dest].i = iv;
        result:
            s.want = t.want;
            if (!t.stable) {
                typed_write(s, t.dest, t.tw);
                typed_plan_all(s, g, n, u);
            }
        }
        rounds = true;
        if constexpr (INTERP) {
            kept->count++;
            for (int k = 0; k < s.slots; k++) kept->num[k] = num[k];
            if (s.counter) kept->index = s.counter[0];
            if (s.rewritten) {
                memcpy(kept->v, s.v, sizeof(LeanArg) * (size_t)s.slots);
                kept->written = s.written;
                s.rewritten = false;
            }
            if (!(kept->count & 255) && ctrl_typed_run_due()) return TypedStop{TS_DUE, 0, true};
        }
        if (__builtin_expect(intr_check && (intr_weak || intr_pending), 0)) return TypedStop{TS_INTERRUPT, 0, true};
    }
}

static void typed_state_init(TypedState &s) {
    s.slots = s.constants = 0;
    s.written = 0;
    s.want = -1;
    s.counter = nullptr;
    s.num[TYPED_ITEM].i = 0;
    s.item_plain = false;
    s.rewritten = false;
    s.cache_lo = 1;
    s.cache_hi = 0;
    if ((uint64_t)reg_ctx.smallint_cache >= SMALL_CODE_LIMIT) {
        s.cache_lo = reg_ctx.cache_lo;
        s.cache_hi = reg_ctx.cache_hi;
    }
}

// The :For round's values (a simple integer vector holding the counter's range) into the
// state; false when they do not serve.
static bool typed_for_values(TypedState &s, Word values, Word *counter) {
    if (!pi_is_block(values)) return false;
    Word *a = ws_ptr(values);
    int type = ws_elem_type(a);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) != 1 || type < ET_INT8 || type > ET_INT32) return false;
    if (counter[1] > a[3] || counter[0] > counter[1]) return false;
    s.counter = counter;
    s.values = ws_array_data(a);
    s.values_type = type;
    return true;
}

// The typed loop from `head` to its jump at `jump`, entered at the jump (the position at head);
// nothing done when its arguments do not allow it.
static __attribute__((noinline)) void typed_loop(UnboxedRegs *u, Word head, Word jump) {
    if (u->mask || Larg() || Rarg() || Rslt() || PFUNCTION() || parse_monitor_on || thread_count() >= 2 ||
        (uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT)
        return;
    Word *f = pi_top_frame();
    Word *sh = frame_shadows(f);
    if (!sh) return;
    if (typed_refused.frame == f && typed_refused.jump == jump && (++typed_refused.skips & 63)) return;
    const int32_t *c = code_data();
    TypedState s;
    typed_state_init(s);
    TypedGroup g[TYPED_GROUPS];
    int n = 0, carry = -1;
    for (Word p = head; p < jump;) {
        uint32_t w = (uint32_t)c[p];
        if (n == TYPED_GROUPS) return typed_refuse(f, jump);
        TypedGroup &t = g[n++];
        t.at = p;
        t.takes_item = false;
        t.carry = -1;
        if (bc_op(w) == BC_FORCOND) {
            carry = TYPED_ITEM;
            // The counter and count in the uslots, the values a simple integer vector holding them.
            t.mode = TM_FOR;
            t.exit = bc_field((uint32_t)c[p + 2]);
            Word k = bc_index((uint32_t)c[p + 3]);
            if (sh[3 * k] || !typed_for_values(s, f[BCF_SLOTS + k], &uslot(w, 0))) return typed_refuse(f, jump);
            p += 5;
            continue;
        }
        uint32_t w0 = bc_unfused(w), w1 = (uint32_t)c[p + 1], we = (uint32_t)c[p + 2];
        bool left_first = bc_reg(w0) == BC_LARG;
        int a = typed_operand(s, u, f, sh, w0), b = typed_operand(s, u, f, sh, w1);
        if (b == TYPED_ITEM) t.carry = (int8_t)(b = carry);
        carry = -1;
        if (a < 0 || b < 0) return typed_refuse(f, jump);
        t.left = (uint8_t)(left_first ? a : b);
        t.right = (uint8_t)(left_first ? b : a);
        t.takes_item = a == TYPED_ITEM || b == TYPED_ITEM;
        t.want = (uint8_t)bc_flag5(we);
        t.code = bc_field(we);
        bool test = bc_op(w) == BC_FUSED_TEST;
        if (!step_primitive(t.code) || test != (t.code >= TK_LESS)) return typed_refuse(f, jump);
        t.mode = TM_TEST;
        if (test) {
            uint32_t wj = (uint32_t)c[p + 5];
            t.on_true = bc_op(wj) == BC_JUMPTRUE;
            t.exit = bc_field(wj);
        } else {
            Word k = bc_index((uint32_t)c[p + 5]);
            int d = -1;
            for (int j = 0; j < s.slots; j++)
                if (s.slot[j] == k) d = j;
            if (d < 0) {
                // A slot the loop only writes: read only after a round wrote it.
                if (s.slots == TYPED_SLOTS) return typed_refuse(f, jump);
                s.slot[s.slots] = k;
                s.v[s.slots] = LeanArg{};
                d = s.slots++;
            }
            t.dest = (uint8_t)d;
            if (bc_copy((uint32_t)c[p + 5])) carry = d;
        }
        p += 6;
    }
    TypedStop st = typed_rounds<false>(s, g, n, u, nullptr);
    switch (st.kind) {
    case TS_EXIT: return typed_leave(s, u, g[st.group].exit);
    case TS_INTERRUPT:
        typed_leave(s, u, head);
        check_point_interrupt();
    default:
        // A group the steps do not serve: its words go on from its first. A loop that has not
        // finished a round so is not tried again for a while.
        if (!st.rounds) typed_refuse(f, jump);
        typed_leave(s, u, g[st.group].at, g[st.group].carry);
    }
}

// ---- Loops on the typed calls' steps ----
//
// A tradfn compiled with BC_SLOTS_LOOPS keeps its names in the symbol table, so that a :While
// loop the groups do not serve (:If blocks, ÷, |) runs its rounds as the interpreted loop runs
// them (core/typed_runs.h): at the loop's backward jump, with nothing in the registers, the
// rounds run from its test on the names' values, and the names take those of the last round
// done; the code goes on at the test (where the jump goes anyway), which then says whether
// the loop goes on, unless the rounds ran the test themselves and it said stop: then the code
// goes on at the loop's exit (answered; 0: at the test). The loop's first arrival comes to such
// a jump too, placed after the loop's own backward jump, so that its first round runs typed as
// well.
// Where the code of a :While test starting at `head` goes when the test says stop: its jumpfalse's
// target, when the words before that only load registers and evaluate the test (reading the
// names, keeping nothing); 0 otherwise.
static Word while_exit(Word head, Word jump) {
    const int32_t *c = code_data();  // read again: the rounds' boxes may have moved the code
    for (Word p = head; p < jump; p++) {
        uint32_t op = bc_op((uint32_t)c[p]);
        if (op == BC_JUMPFALSE) return bc_field((uint32_t)c[p]);
        if (op != BC_LOAD && op != BC_EVAL && op != BC_TOKOFF) return 0;
    }
    return 0;
}

static __attribute__((noinline)) Word typed_steps_loop(Word head, Word jump) {
    if (Larg() || Rarg() || Rslt() || PFUNCTION()) return 0;
    Word *f = pi_top_frame();
    Word *fn = ws_ptr(f[BCF_FUNCTION]);
    if (ws_kind(fn) != BK_FNBODY) return 0;
    const int32_t *c = code_data();
    // The test's first token offset names the :While line.
    for (Word p = head; p < jump; p++)
        if (bc_op((uint32_t)c[p]) == BC_TOKOFF) {
            Word line = fn[FNH_BODY];
            int link = ctrl_while_record(line, fn_line_of_offset(ws_ptr(line), bc_field((uint32_t)c[p])));
            bool arrival = bc_op((uint32_t)c[jump - 1]) == BC_JUMP && bc_field((uint32_t)c[jump - 1]) == head;
            bool exited = false;
            if (link >= 0) ctrl_typed_loop_compiled(line, link, arrival, &exited);
            return exited ? while_exit(head, jump) : 0;
        }
    return 0;
}

// ---- Typed runs of interpreted loops ----
//
// The same rounds on the names of an interpreted loop (bc_typed_run): each name the loop reads
// holds a simple numeric scalar in a plain variable of the current space, and the names it
// writes are plain variables without a trigger or an editor window on them (their stores
// would be heard). When the rounds stop, whatever stopped them, the names take their values
// as of the last round done, and the interpreter goes on from that round's end: a round left
// unfinished changed nothing outside the state kept here, and is run again by the interpreter.

bool bc_typed_variable(Word *s) {
    return ws_kind(s) == BK_SYMBOL && sym_class(s) == NC_VARIABLE && sym_owner_space(s) == ns_current() &&
           !(s[2] & SYMF_EDIT) && (!(s[2] & SYMF_ROOT_COPY) || (s[2] & SYMF_SHADOWED)) && pi_is_array(s[SYM_VALUE]) &&
           !(ws_ptr(s[SYM_VALUE])[2] & TF_MAPPED);
}

// The symbol of name-list entry i when it is a plain variable of the current space whose
// stores nothing hears, holding an array; else null.
static Word *typed_symbol(Word i) {
    Word *s = ws_ptr(pi_name_entry((int)i));
    return bc_typed_variable(s) ? s : nullptr;
}

// The value index of an interpreted loop's operand, read into the state on first sight; -1
// when it is no simple numeric scalar of a plain variable or a constant.
static int typed_name_operand(TypedState &s, uint8_t kind, Word entry) {
    if (kind == BTO_ITEM) return TYPED_ITEM;
    int k;
    if (kind == BTO_NAME) {
        for (k = 0; k < s.slots; k++)
            if (s.slot[k] == entry) return k;
        Word *sym = typed_symbol(entry);
        if (s.slots == TYPED_SLOTS || !sym || !lean_box(sym[SYM_VALUE], &s.v[s.slots])) return -1;
        s.slot[s.slots] = entry;
        k = s.slots++;
    } else {
        if (s.constants == TYPED_CONSTANTS ||
            !lean_box(ws_ptr(pi_name_entry((int)entry))[SYM_VALUE], &s.v[TYPED_SLOTS + s.constants]))
            return -1;
        k = TYPED_SLOTS + s.constants++;
    }
    if (s.v[k].type == ET_DOUBLE) s.num[k].d = s.v[k].d;
    else s.num[k].i = s.v[k].i;
    return k;
}

// The names written take their numbers: in the name's own block where only the name holds a
// scalar of that type (as name←name f… leaves it), else in a new one. The new blocks are made
// first, so that a WS FULL changes no name.
static void typed_commit(const TypedState &s) {
    LocalRoot fresh[TYPED_SLOTS];
    bool boxed[TYPED_SLOTS] = {};
    int made = 0;
    for (int k = 0; k < s.slots; k++) {
        if (!(s.written >> k & 1)) continue;
        const LeanArg &g = s.v[k];
        Word bits = g.type == ET_DOUBLE ? double_bits(s.num[k].d) : (Word)s.num[k].i;
        Word *p = ws_ptr(ws_ptr(pi_name_entry((int)s.slot[k]))[SYM_VALUE]);
        if (p[1] == 1 && ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0 && ws_elem_type(p) == g.type &&
            ws_block_words(p) == ws_array_words(g.type, 0, 1))
            continue;
        Word *q = acc_make_scalar(g.type, &bits);
        q[2] = g.tw;
        roots_link(&fresh[made++], ws_word(q));
        boxed[k] = true;
    }
    for (int k = 0, m = 0; k < s.slots; k++) {
        if (!(s.written >> k & 1)) continue;
        Word *sym = ws_ptr(pi_name_entry((int)s.slot[k]));
        if (boxed[k]) {
            Word old = sym[SYM_VALUE];
            sym[SYM_VALUE] = fresh[m].value;
            fresh[m++].value = 0;
            slot_release(&old);
            continue;
        }
        const LeanArg &g = s.v[k];
        Word bits = g.type == ET_DOUBLE ? double_bits(s.num[k].d) : (Word)s.num[k].i;
        Word *p = ws_ptr(sym[SYM_VALUE]);
        p[2] = g.tw;
        Word *d = ws_array_data(p);
        d[0] = 0;
        memcpy(d, &bits, ElementTypeInfoTable[g.type].size);
    }
    while (made) roots_unlink(&fresh[--made]);
}

int64_t bc_typed_run(const BcTypedLoop &loop, Word *index, Word count, Word values) {
    TypedState s;
    typed_state_init(s);
    UnboxedRegs u;
    u.mask = 0;
    u.on = false;
    u.fr = -1;
    Word counter[2] = {index ? *index : 0, count};
    TypedGroup g[TYPED_GROUPS];
    int n = loop.groups;
    for (int k = 0; k < n; k++) {
        const BcTypedGroup &b = loop.g[k];
        TypedGroup &t = g[k];
        t.at = t.exit = 0;
        t.takes_item = false;
        t.carry = -1;
        t.want = 0;
        if (k == 0 && loop.for_round) {
            // Its control variable is assigned every round as a name is.
            t.mode = TM_FOR;
            if (!typed_symbol(loop.variable) || !typed_for_values(s, values, counter)) return 0;
            continue;
        }
        int l = typed_name_operand(s, b.left_kind, b.left), r = typed_name_operand(s, b.right_kind, b.right);
        if (l < 0 || r < 0) return 0;
        t.left = (uint8_t)l;
        t.right = (uint8_t)r;
        t.takes_item = l == TYPED_ITEM || r == TYPED_ITEM;
        t.code = b.code;
        t.mode = TM_TEST;
        t.on_true = b.on_true;
        if (b.test) continue;
        int d = -1;
        for (int j = 0; j < s.slots; j++)
            if (s.slot[j] == b.dest) d = j;
        if (d < 0) {
            // A name the loop only writes: read only after a round wrote it.
            if (s.slots == TYPED_SLOTS || !typed_symbol(b.dest)) return 0;
            s.slot[s.slots] = b.dest;
            s.v[s.slots] = LeanArg{};
            d = s.slots++;
        }
        t.dest = (uint8_t)d;
    }
    TypedRound kept;
    kept.count = 0;
    kept.index = counter[0];
    kept.written = 0;
    for (int k = 0; k < s.slots; k++) {
        kept.num[k] = s.num[k];
        kept.v[k] = s.v[k];
    }
    typed_rounds<true>(s, g, n, &u, &kept);
    if (!kept.count) return 0;
    for (int k = 0; k < s.slots; k++) {
        s.num[k] = kept.num[k];
        s.v[k] = kept.v[k];
    }
    s.written = kept.written;
    typed_commit(s);
    if (index) *index = kept.index;
    return kept.count;
}

// ---- Calls of compiled dfns from compiled code ----
//
// A compiled dfn (a function, not an operator) that compiled code calls runs on in the same
// loop: its frame is pushed as the main loop's action would push it, and its return comes
// back to the caller's next word, with the result check the main loop makes after an
// application (VALUE ERROR where a value is required and none came). Only the loop that made
// the call knows of it: a call out of compiled code leaves the loop for the main loop, and a
// frame resumed from there returns through it as always.

static void enter_dfn(bool looked, const Word *same);
static bool runs_compiled(Word fn, const Word **same);
static inline bool next_item_unboxed(uint32_t w, Unboxed *item);
static bool body_quiet(Word body);
static inline bool next_item_quiet(uint32_t w, Unboxed *item);
static void body_leave(uint32_t w);
static bool enter_again();

// Whether the call that the eval word asks for is of a compiled dfn that runs here: 1 when its
// frame is pushed and the next word is its first, 2 when it ran as a typed call (its result in
// Rslt, the next word the caller's), 0 otherwise.
static inline __attribute__((always_inline)) int dfn_call_direct() {
    Word f = PFUNCTION();
    if ((uint64_t)f < SMALL_CODE_LIMIT || !Rarg()) return 0;
    if (f == pi_top_frame()[BCF_FUNCTION] && enter_again()) return 1;
    Word *p = ws_ptr(f);
    if (ws_kind(p) != BK_RECORD || frame_subtype(p) != DFN_FRAME_SUBTYPE) return 0;
    // A dfn that runs compiled had the recursion's caller looked for on the way.
    const Word *same = nullptr;
    if ((p[DFN_FLAGS] & DFNF_KIND) != DFN_KIND_FN || !runs_compiled(f, &same)) return 0;
    // Another dfn (a recursion's own calls ran typed from its first call, or cannot).
    if (f != pi_top_frame()[BCF_FUNCTION] && dfn_typed_call()) {
        interp_flags[IFB_ITEM] = 1;
        return 2;
    }
    enter_dfn(true, same);
    return 1;
}

// The dfn whose body ended with word w, called by dfn_call_direct, returns into its caller.
static inline __attribute__((always_inline)) void dfn_return_direct(uint32_t w) {
    body_leave(w);
    interp_flags[IFB_ITEM] = 1;
    if (!Rslt() && interp_flags[IFB_RESULT_WANTED] == 1) parse_check_result();
    Word *f = pi_top_frame();
    if (!bc_frame_is(f) || (frame_line_word(f) & 0xFF) != LW_RUNNING) sys_error(490);
}

// The loop: runs until a word ends the body; answers that word. It has two forms: UB false makes no unboxed scalar (code that runs once or recurses
// gains nothing from them and pays for their tests), and goes on in the UB form at its first
// backward jump or :For; both read and box the unboxed scalars a frame's slots hold. `direct`
// counts the dfn frames above the one the loop began in, called by dfn_call_direct.
// rarg (the UB form only): the body starts with Rarg holding that unboxed scalar.
// (Built without cross-jumping: the compiler would merge the handlers' identical fetch and
// dispatch tails into a few shared indirect jumps, each of which then follows many different
// words and is mispredicted far more often than one jump a handler.)
template <bool UB> static __attribute__((optimize("no-crossjumping"))) uint32_t bc_exec_loop(int direct, const Unboxed *rarg = nullptr) {
    // Each handler ends with the fetch and dispatch of the next word through this table. The
    // words that end a body leave the loop; a fused group's first word runs as its load here
    // (the load's handler reads no opcode bits).
    static void *const handlers[32] = {
        &&op_leave, &&op_leave, &&op_leave, &&op_leave, &&op_eval, &&op_load,
        &&op_store, &&op_optos, &&op_derv, &&op_strand, &&op_velt, &&op_quadcons,
        &&op_quadvar, &&op_setquadvar, &&op_jumpfalse, &&op_jumptrue, &&op_tailrecurse, &&op_tokoff,
        &&op_bracketindex, &&op_leave, &&op_jump, &&op_defined, &&op_branch, &&op_leave,
        &&op_forin, &&op_forcond, &&op_forvelt, &&op_error, &&op_wrap, &&op_unwrap,
        &&op_load_plain, &&op_load_plain};
    // The UB form's table: the words that do not take an unboxed scalar box the registers
    // first, and ⎕FR is read again after them.
    static void *const boxing[32] = {
        &&op_box, &&op_box, &&op_box, &&op_box, &&op_eval, &&op_load,
        &&op_store, &&op_box, &&op_box, &&op_box, &&op_box, &&op_box,
        &&op_box, &&op_box, &&op_box, &&op_box, &&op_box, &&op_tokoff,
        &&op_box, &&op_box, &&op_jump, &&op_box, &&op_box, &&op_box,
        &&op_box, &&op_forcond, &&op_forvelt, &&op_box, &&op_box, &&op_box,
        &&op_fused_test, &&op_fused_step};
    UnboxedRegs u;
    u.mask = 0;
    u.on = UB;
    u.fr = -1;
    // An each's items run here one after another (op_leave): `checked` once an item began after
    // next_item's full tests, `loud` once an eval called out since, `quiet` whether the body
    // is quiet (body_quiet; -1 not asked yet). After a quiet item of a quiet body the next one
    // is asked only what such an item may change (next_item_quiet).
    bool checked = false, loud = false;
    int8_t quiet = -1;
    if (UB && rarg) {
        u.r[REG_RARG] = *rarg;
        u.mask = 1u << REG_RARG;
    }
    const int32_t *at;
    Word ip;
    uint32_t w;
    // The fetch reads only the position; a handler that needs the index of the word after
    // its own (ip) works it out first thing, before anything can move the code array.
#define BC_NEXT                                                                                \
    do {                                                                                       \
        at = reinterpret_cast<const int32_t *>(pi_cursor());                                   \
        w = (uint32_t)*at;                                                                     \
        pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 1));                              \
        goto *(UB ? boxing : handlers)[bc_op(w)];                                               \
    } while (0)
    // After a backward jump: the UB form goes on from here, in a frame with room for unboxed
    // scalars.
#define BC_LOOPING                                                                             \
    do {                                                                                       \
        if constexpr (!UB) {                                                                   \
            frame_shadows_room();                                                              \
            return bc_exec_loop<true>(direct);                                                 \
        }                                                                                      \
        BC_NEXT;                                                                               \
    } while (0)
    BC_NEXT;
    {
    op_box:
        // Anything may change ⎕FR from here. Boxing may move the code array: the word is
        // found again from the position.
        u.fr = -1;
        unboxed_box_registers(&u);
        at = reinterpret_cast<const int32_t *>(pi_cursor()) - 1;
        goto *handlers[bc_op(w)];
    op_leave:
        if (!direct) {
            // An each's next item of a simple integer vector (the body entered with rarg, its
            // registers boxed by the ret): the body again here, as bc_execute would run it.
            if constexpr (UB)
                if (rarg && !u.mask) {
                    bool again = checked && !loud;
                    if (again && quiet < 0) quiet = body_quiet(body_of(pi_top_frame()));
                    if (again && quiet ? next_item_quiet(w, &u.r[REG_RARG]) : next_item_unboxed(w, &u.r[REG_RARG])) {
                        u.mask = 1u << REG_RARG;
                        u.fr = -1;
                        checked = true;
                        loud = false;
                        BC_NEXT;
                    }
                }
            return w;
        }
        dfn_return_direct(w);
        direct--;
        BC_NEXT;
    op_eval: {
        if (bc_field(w)) {
            slot_release(&PFUNCTION());
            PFUNCTION() = bc_field(w);
        }
        // Bit 7: the caller's want; without bit 5 a call that gives nothing is no error.
        interp_flags[IFB_RESULT_WANTED] = eval_want(w);
        pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 2));  // past the tokoff: where a callee returns to
        if (PFUNCTION() == TK_FORMAT && format_catenate(at, &u)) BC_NEXT;
        if (step_primitive(PFUNCTION()) &&
            (UB ? scalar_step_unboxed : scalar_step_boxed)(PFUNCTION(), at + 2, &u)) {
            if (u.on) BC_LOOPING;  // a comparison's jump went back
            BC_NEXT;
        }
        unboxed_box_registers(&u);
        u.fr = -1;
        loud = true;
        if (int called = dfn_call_direct()) {
            if (called == 1) direct++;
            BC_NEXT;
        }
        parse_apply_fn((int)bc_flag6(w));
        BC_NEXT;
    }
    op_fused_test:
        // A fused group (bc_fuse_groups): done at once when a step serves it, else word by word.
        // (Only the UB form's table leads here.)
        if constexpr (UB)
            if (group_fused<true>(at, &u)) BC_NEXT;
        w = bc_unfused(w);
        goto op_load_plain;
    op_fused_step:
        if constexpr (UB)
            if (group_fused<false>(at, &u)) BC_NEXT;
        w = bc_unfused(w);
        goto op_load_plain;
    op_load:
        if constexpr (UB) {
            if (bc_reg(w) == BC_LARG || bc_reg(w) == BC_RARG)
                if (const int32_t *eval = group_eval(at))
                    if (group_step(at, eval, &u)) BC_NEXT;
        }
    op_load_plain: {
        uint32_t r = bc_reg(w);
        // A move or copy between a slot or register and an argument register, inline.
        uint32_t kind = bc_kind(w);
        if (r >= BC_LARG && r <= BC_SCRATCH && (kind == BCK_SLOT || (kind == BCK_REG && bc_index(w) >= BC_LARG && bc_index(w) <= BC_SCRATCH))) {
            uint32_t i = bc_index(w);
            // The values of a :For read for its item where they lie.
            if (UB && r == BC_RARG && kind == BCK_SLOT && bc_copy(w) && bc_op((uint32_t)at[1]) == BC_FORVELT) {
                Word *f = pi_top_frame();
                Word *sh = frame_shadows(f);
                Word values = f[BCF_SLOTS + i];
                if (!(sh && sh[3 * i]) && values && for_item_unboxed((uint32_t)at[1], &u, values)) {
                    pi_set_cursor(reinterpret_cast<const uint8_t *>(at + 2));
                    BC_NEXT;
                }
            }
            // An unboxed scalar moves or is copied as it is.
            if (!UB && kind == BCK_SLOT) {
                Word *sh = frame_shadows(pi_top_frame());
                if (sh && sh[3 * i]) unboxed_box_slot(i);
            } else if (kind == BCK_SLOT) {
                Word *sh = frame_shadows(pi_top_frame());
                if (sh && sh[3 * i]) {
                    u.r[r] = Unboxed{sh[3 * i], sh[3 * i + 1], sh[3 * i + 2]};
                    if (!bc_copy(w)) sh[3 * i] = 0;
                    u.mask |= 1u << r;
                    reg_ctx.regs[r] = RegSlot{0, 0, nullptr};
                    BC_NEXT;
                }
            } else if (UB && (u.mask >> i & 1)) {
                u.r[r] = u.r[i];
                if (!bc_copy(w)) u.mask &= ~(1u << i);
                u.mask |= 1u << r;
                reg_ctx.regs[r] = RegSlot{0, 0, nullptr};
                BC_NEXT;
            }
            Word v = move_or_copy(w);
            if (!v && unassigned_read(w)) {
                unboxed_box_registers(&u);
                err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
            }
            if constexpr (UB) u.mask &= ~(1u << r);
            reg_ctx.regs[r] = RegSlot{v, 0, nullptr};
            BC_NEXT;
        }
        // A constant, or the running function (∇) or an operand, into a register.
        if ((kind == BCK_LST || kind == BCK_OPERAND) && r >= BC_LARG && r <= BC_PFUNCTION && r != BC_LPFUN) {
            Word v = kind == BCK_LST ? ws_ptr(pi_name_entry((int)bc_index(w)))[SYM_VALUE]
                                     : pi_top_frame()[BCF_FUNCTION + bc_index(w)];
            // A numeric scalar constant into an argument register unboxed, the name list
            // holding its box.
            if (UB && kind == BCK_LST && r <= BC_SCRATCH) {
                Word *p = simple_scalar_block(v);
                int t = p ? ws_elem_type(p) : 0;
                if (t >= ET_BOOL && t <= ET_DOUBLE && !(p[2] & TF_MAPPED)) {
                    Word bits;
                    if (t == ET_DOUBLE) memcpy(&bits, ws_array_data(p), sizeof bits);
                    else bits = scalar_int(p, t);
                    u.r[r] = Unboxed{p[2], bits, v};
                    u.mask |= 1u << r;
                    reg_ctx.regs[r] = RegSlot{0, 0, nullptr};
                    BC_NEXT;
                }
            }
            ws_add_ref(v);
            if (r == BC_PFUNCTION) PFUNCTION() = v;
            else {
                if constexpr (UB) u.mask &= ~(1u << r);
                reg_ctx.regs[r] = RegSlot{v, 0, nullptr};
            }
            BC_NEXT;
        }
        if (!r) {
            if (kind == BCK_SLOT) {
                Word *f = pi_top_frame();
                if (Word *sh = frame_shadows(f)) sh[3 * bc_index(w)] = 0;
                Word &cell = f[BCF_SLOTS + bc_index(w)];
                if ((uint64_t)cell >= SMALL_CODE_LIMIT) ws_release(&cell);
                else cell = 0;
                BC_NEXT;
            }
            if (kind == BCK_REG && bc_index(w) <= BC_SCRATCH) u.mask &= ~(1u << bc_index(w));
            if (Word *cell = operand_cell(w)) slot_release(cell);
            BC_NEXT;
        }
        unboxed_box_registers(&u);
        u.fr = -1;
        Word v = fetch(w);
        if (!v && unassigned_read(w)) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
        bc_exec_put_register(r, v);
        BC_NEXT;
    }
    op_store: {
        if (bc_kind(w) == BCK_SLOT && bc_reg(w) >= BC_LARG && bc_reg(w) <= BC_SCRATCH) {
            uint32_t r = bc_reg(w), k = bc_index(w);
            if (UB && (u.mask >> r & 1)) {
                Word *f = pi_top_frame();
                Word *sh = frame_shadows(f);
                if (sh && (u.r[r].id & 15) != UB_ID_CONSTANT) {
                    const Unboxed &x = u.r[r];
                    sh[3 * k] = x.tw;
                    sh[3 * k + 1] = x.bits;
                    sh[3 * k + 2] = x.id;
                    f[BCF_SLOTS + k] = 0;
                    if (!bc_copy(w)) u.mask &= ~(1u << r);
                    BC_NEXT;
                }
                unboxed_box_registers(&u);
            }
            RegSlot &from = reg_ctx.regs[r];
            Word v = from.value;
            if (bc_copy(w)) ws_add_ref(v);
            else from = RegSlot{0, 0, nullptr};
            Word *f = pi_top_frame();
            if (Word *sh = frame_shadows(f)) sh[3 * k] = 0;
            f[BCF_SLOTS + k] = v;
            BC_NEXT;
        }
        unboxed_box_registers(&u);
        u.fr = -1;
        Word *from = register_cell(bc_reg(w));
        Word v = *from;
        if (bc_copy(w)) ws_add_ref(v);
        else {
            *from = 0;
            if (bc_reg(w) <= BC_SCRATCH) reg_ctx.regs[bc_reg(w)].acc = nullptr;
        }
        Word *cell = operand_cell(w);
        if (!cell && bc_kind(w) == BCK_SYM_ARRAY && (bc_index(w) & BC_SYM_LOCAL)) {
            store_name(bc_index(w) & ~BC_SYM_LOCAL, v);
            BC_NEXT;
        }
        if (!cell) not_built();
        *cell = v;
        BC_NEXT;
    }
    op_derv: {
        if (bc_field(w)) {
            slot_release(&PFUNCTION());
            PFUNCTION() = bc_field(w);
        }
        Word *node;
        Word v = PFUNCTION();
        if (pi_is_node(v) && !ws_ptr(v)[FNN_LEFT] && !ws_ptr(v)[FNN_RIGHT]) {
            // A monadic dfn operator's name holds it as a node awaiting its operand,
            // shared with the name: a node of its own with the same operator.
            node = make_fn_node(0);
            node[FNN_CODE] = ws_ptr(PFUNCTION())[FNN_CODE];
            ws_add_ref(node[FNN_CODE]);
        } else {
            node = fn_node_wrap(&PFUNCTION());
        }
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_word(node);
        BC_NEXT;
    }
    op_strand:
        ip = (Word)(at - code_data()) + 1;
        set_position(strand(ip));
        BC_NEXT;
    op_velt: velt(w); BC_NEXT;
    op_quadcons:
    niladic_sysfn_value((int)bc_field(w));
        BC_NEXT;
    op_quadvar: {
        Word v = sysvar_value((int)bc_field(w));
        if (!v) err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
        pi_reg_set(REG_RSLT, v);
        BC_NEXT;
    }
    op_setquadvar:
    // Bit 5: a call's value shown only when the call gave one.
        if (!bc_flag5(w) || Rarg()) host_assign_quad((int)bc_field(w), 0);
        BC_NEXT;
    op_jumpfalse: op_jumptrue: {
        ip = (Word)(at - code_data()) + 1;
        // The shared Boolean scalars, which the comparisons give, tested here.
        int t;
        if (Rarg() && (Rarg() == reg_ctx.shared_scalars[0] || Rarg() == reg_ctx.shared_scalars[1])) {
            t = Rarg() == reg_ctx.shared_scalars[1];
            if ((uint64_t)Rarg() >= SMALL_CODE_LIMIT) ws_release(&Rarg());
            reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        } else {
            t = ctrl_test();
        }
        slot_release(&Rarg());
        if (t == (bc_op(w) == BC_JUMPTRUE)) {
            Word to = bc_field(w);
            set_position(to);
            if (to < ip) {
                check_point();
                BC_LOOPING;
            }
        }
        BC_NEXT;
    }
    op_jump: {
        ip = (Word)(at - code_data()) + 1;
        Word to = bc_field(w);
        set_position(to);
        if (to < ip) {
            unboxed_box_registers(&u);
            if (check_point()) u.fr = -1;
            if constexpr (UB)
                if (w & BC_JUMP_TYPED) typed_loop(&u, to, ip - 1);
            if ((uint32_t)code_data()[body_of(pi_top_frame()) + 1] & BC_SLOTS_LOOPS)
                if (Word exit = typed_steps_loop(to, ip - 1)) {
                    // The test said stop: it has nothing left to do, nor has the loop.
                    set_position(exit);
                    BC_NEXT;
                }
            BC_LOOPING;
        }
        BC_NEXT;
    }
    op_tailrecurse:
    set_position(bc_field(w));
        release_slots_after(__builtin_popcount(sysvar_mask(pi_line(), body_of(pi_top_frame()))));
        check_point();
        BC_LOOPING;
    op_tokoff: BC_NEXT;
    op_bracketindex: {
        ip = (Word)(at - code_data()) + 1;
        Word items = ip;
        while (bc_op((uint32_t)code_data()[ip]) == BC_ARGUMENT) ip++;
        set_position(ip + 1);  // past the tokoff
        slot_release(&PFUNCTION());
        PFUNCTION() = BC_CODE_INDEX;
        interp_flags[IFB_RESULT_WANTED] = 1;
        bc_exec_bracket_index(items, ip - items, bc_flag5(w));
        BC_NEXT;
    }
    op_optos:
        ip = (Word)(at - code_data()) + 1;
        set_position(ip + 1);
        inline_dfn(bc_field(w), bc_field((uint32_t)code_data()[ip]));
        BC_NEXT;
    op_defined: {
        bool has = Larg() != 0;
        if (bc_flag5(w)) has = !has;
        Word v = reg_ctx.shared_scalars[has ? 1 : 0];
        ws_add_ref(v);
        pi_reg_set(REG_RARG, v);
        BC_NEXT;
    }
    op_branch: {
        ip = (Word)(at - code_data()) + 1;
        Word l = branch_line();
        if (l < 0) BC_NEXT;
        Word to = (uint32_t)code_data()[bc_field(w) + l] >> 8;
        set_position(to);
        if (to < ip) {
            check_point();
            BC_LOOPING;
        }
        BC_NEXT;
    }
    op_forin:
        for_in(w);
        BC_LOOPING;
    op_forcond: {
        Word &counter = uslot(w, 0);
        bool more = counter != uslot(w, 1);
        counter++;
        rslt_clear(&u);
        if (tested_at_jump(at + 1)) {
            jump_on(more, at + 1, &u);
            if (u.on) BC_LOOPING;
            BC_NEXT;
        }
        Word v = reg_ctx.shared_scalars[more ? 1 : 0];
        ws_add_ref(v);
        pi_reg_set(REG_RSLT, v);
        BC_NEXT;
    }
    op_forvelt:
        unboxed_box_registers(&u);
        for_item(w, &u);
        BC_NEXT;
    op_error: err_raise(bc_field(w), 0, 0, BC_EXEC_SOURCE, XL_NOT_BUILT);
    op_wrap: wrap(); BC_NEXT;
    op_unwrap: unwrap(); BC_NEXT;
    }
#undef BC_NEXT
#undef BC_LOOPING
}

static uint32_t bc_exec_run() { return bc_exec_loop<false>(0); }

// x[i;j;...]: Larg the first index item, Rarg the array, the n argument words from item
// `items` on the others from the last to the second. The bracket's kernel finds the array in
// Larg and the first index in Rarg above a context frame of subtype 2, the other items in
// index frames above that (the second on top). A target (the array a reference record)
// selects, with the record's symbol, the positions its selective assignment updates.
static void bc_exec_bracket_index(Word items, Word n, bool target) {
    // The items are fetched while this frame is on top (slots are its words); a vector holds
    // them until their frames exist.
    LocalRoot held;
    roots_link(&held, 0);
    if (n) {
        Word *v = ws_alloc_array(ET_POINTER, 1, n);
        memset(ws_array_data(v), 0, (size_t)n * sizeof(Word));
        held.value = ws_word(v);
        for (Word k = 0; k < n; k++) {
            uint32_t w = (uint32_t)code_data()[items + k];
            Word x = w != BC_ARGUMENT ? fetch(w) : 0;
            if (!x && w != BC_ARGUMENT) {
                // An index without a value is no elided one.
                slot_release(&held.value);
                roots_unlink(&held);
                err_raise(EN_VALUE, 0, 0, BC_EXEC_SOURCE, XL_VALUE);
            }
            ws_array_data(ws_ptr(held.value))[k] = x;
        }
    }
    std::swap(Larg(), Rarg());
    std::swap(reg_ctx.regs[REG_LARG].acc, reg_ctx.regs[REG_RARG].acc);
    LocalRoot l, r;
    roots_link(&l, reg_take(REG_LARG));
    roots_link(&r, reg_take(REG_RARG));
    si_push_context(2);
    pi_reg_set(REG_LARG, l.value);
    pi_reg_set(REG_RARG, r.value);
    roots_unlink(&r);
    roots_unlink(&l);
    for (Word k = 0; k < n; k++) {
        Word *f = frame_push_class(5, FC_INDEX, 0);
        Word *x = ws_array_data(ws_ptr(held.value)) + k;
        f[4] = *x;
        *x = 0;
    }
    slot_release(&held.value);
    roots_unlink(&held);
    if (target) {
        Word s = ws_ptr(Larg())[SAW_TARGET];
        ws_add_ref(s);
        pi_reg_set(REG_LARG, s);
        selassi_bracket();
    } else {
        bracket_index_core();
    }
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    while (frame_class(pi_top_frame()) == FC_INDEX) frame_pop();
    si_pop_context();
}

// The closure of the inline dfn whose body starts at item `body` into PFUNCTION: a dfn value
// over the running function's text (its closing brace at token offset `closing`), its names
// and this code array.
static void inline_dfn(Word body, Word closing) {
    Word *b = ws_alloc_words(DFN_WORDS);
    b[1] = 1;
    b[2] = DFN_TYPE;
    memset(b + 3, 0, (DFN_WORDS - 3) * sizeof(Word));
    b[DFN_COUNT] = DFN_COUNT_WORD;
    Word *fn = ws_ptr(pi_top_frame()[BCF_FUNCTION]);
    Word line = ws_kind(fn) == BK_FNBODY ? fn[FNH_BODY] : fn[DFN_LINE];
    ws_add_ref(line);
    b[DFN_LINE] = line;
    ws_add_ref(reg_ctx.local_names);
    b[DFN_NAMES] = reg_ctx.local_names;
    ws_add_ref(pi_line());
    b[DFN_CODE] = pi_line();
    b[DFN_CODE_BODY] = body;
    // The token's offset names the closing record's last byte; its code byte is before it.
    const uint8_t *c = tok_at_offset(ws_ptr(line), closing - 1);
    Word open = tok_u16_hilo(c - 2);
    b[DFN_BODY_START] = tok_u16_hilo(tok_at_offset(ws_ptr(line), open) - 2);
    b[DFN_DEPTH] = c[-3];
    b[DFN_FLAGS] = (Word)DFN_KIND_FN | DFNF_MADE | DFNF_EXPORTED;
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(b);
}

// ---- Entry and return ----

// Pushes the frame for the body at item body of the code array in PFUNCTION's code.
static void push_frame(Word code, Word body) {
    const int32_t *c = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))));
    Word slots = (uint32_t)c[body + 1] >> 8, uslots = (uint32_t)c[body + 2] >> 8;
    LocalRoot held;
    ws_add_ref(code);
    roots_link(&held, code);
    Word *f = frame_push(BC_FRAME_SUBTYPE, slots + uslots + 11, slots + BCF_FIXED);
    frame_position(f) = (Word)(pi_cursor() - reinterpret_cast<uint8_t *>(pi_line()));
    bool applying = parse_apply_offset && frame_position(f) == (Word)parse_apply_cursor &&
                    pi_kind(pi_line()) == BK_SIMPLE;
    frame_line_word(f) = applying ? parse_apply_offset << LW_APPLY_SHIFT : 0;
    f[BCF_CALLER_LINE] = reg_take(REG_LINE);
    f[BCF_CALLER_NAMES] = reg_ctx.local_names;
    reg_ctx.local_names = 0;
    f[BCF_PENDING] = root_slot(RT_PENDING_FN);
    root_slot(RT_PENDING_FN) = 0;
    reg_ctx.regs[REG_LINE] = RegSlot{held.value, held.value, nullptr};
    roots_unlink(&held);
}

// The line word's bits for a call's running state and what its caller wants, taken from the
// application's flags (the target and welcome flags are the call's alone: cleared).
static inline Word call_flags() {
    Word lw = LW_RUNNING;
    if (interp_flags[IFB_TARGET]) lw |= LW_TARGET;
    if (interp_flags[IFB_RESULT_WANTED]) lw |= LW_RESULT;
    if (interp_flags[IFB_RESULT_WANTED] == 2) lw |= LW_OPTIONAL;
    if (interp_flags[IFB_VALUE_WELCOME]) lw |= LW_WELCOME;
    interp_flags[IFB_VALUE_WELCOME] = 0;
    interp_flags[IFB_TARGET] = 0;
    return lw;
}

static void enter_common(Word names, Word body) {
    ws_add_ref(names);
    reg_ctx.local_names = names;
    Word *f = pi_top_frame();
    Word lw = call_flags();
    frame_line_word(f) = (frame_line_word(f) & ~(((Word)1 << LW_APPLY_SHIFT) - 1)) | lw | (frame_line_word(f) & LW_SHADOWS);
    f[BCF_FUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    bc_sysvars_localise(body);
    set_position(body + 3);
}

[[noreturn]] static void stale() { err_raise(EN_INTERNAL, XD_STALE, 0, BC_EXEC_SOURCE, XL_VERSION); }

static bool version_ok(Word code) {
    Word *c = ws_ptr(code);
    return c && ws_array_count(c) > 0 &&
           static_cast<int32_t *>(static_cast<void *>(ws_array_data(c)))[0] == BC_VERSION;
}

static void enter_tradfn() {
    tradfn_valence_check();
    tradfn_niladic_context();
    Word fn = PFUNCTION();
    Word code = ws_ptr(fn)[FNH_COMPILED];
    if (!version_ok(code)) stale();
    // Names that functions it calls see are localised as an interpreted call localises them,
    // the arguments given to their names; the localisation frame lies under the code's.
    const int32_t *c = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))));
    bool named = ((uint32_t)c[2] & BC_SLOTS_NAMED) && pi_is_block(ws_ptr(fn)[FNH_TEMPLATE]);
    if (named) {
        locals_apply_template();
        slot_release(&Larg());
        slot_release(&Rarg());
        code = ws_ptr(PFUNCTION())[FNH_COMPILED];
    }
    push_frame(code, 1);
    enter_common(ws_ptr(PFUNCTION())[FNH_NAMES], 1);
    frame_line_word(pi_top_frame()) |= LW_SCOPE_END;
    if (named) frame_line_word(pi_top_frame()) |= LW_LOCALS;
    // As at a dfn's call (enter_dfn): an interpreted call's first line would see the interrupt.
    if (intr_check && (intr_weak || intr_pending)) check_point_interrupt();
}

// A compiled dfn calling itself (∇ names the running function, in PFUNCTION): its frame pushed
// as enter_dfn pushes it when nothing differs from the running call's entry. What runs_compiled
// and enter_dfn would find out holds already: the caller of the same kind is the frame on top,
// the code is the one running (its version was checked when the running call entered), the
// record is the same. Answers false, having changed nothing, when something the running call's
// entry did not meet is asked for: a call that hides names, a body reading a left argument not
// given, stops, the profiler, the tracer, other code.
static __attribute__((noinline)) bool enter_again() {
    Word *p = ws_ptr(PFUNCTION());
    if (ws_kind(p) != BK_RECORD || frame_subtype(p) != DFN_FRAME_SUBTYPE) return false;
    Word flags = p[DFN_FLAGS];
    if ((flags & DFNF_KIND) != DFN_KIND_FN || (flags & DFNF_STOPS) || p[DFN_NEXT]) return false;
    if (p[DFN_CODE] != pi_line() || prof_active || interp_flags[IFB_TRACE]) return false;
    Word caller = line_word(pi_top_frame());
    if ((caller >> LW_HIDE_SHIFT) & LW_HIDE_MASK) return false;
    Word body = p[DFN_CODE_BODY];
    const int32_t *c = code_data();
    if (((uint32_t)c[body + 1] & BC_SLOTS_LEFT_READ) && !Larg()) return false;
    Word slots = (uint32_t)c[body + 1] >> 8, uslots = (uint32_t)c[body + 2] >> 8;
    bool sysvars = (uint32_t)c[body] >> 5;
    // push_frame: the register holds the code across the allocation.
    Word *f = frame_push(BC_FRAME_SUBTYPE, slots + uslots + 11, slots + BCF_FIXED);
    Word code = pi_line();
    Word at = (Word)(pi_cursor() - reinterpret_cast<uint8_t *>(code));
    frame_position(f) = at;
    Word lw = parse_apply_offset && at == (Word)parse_apply_cursor ? parse_apply_offset << LW_APPLY_SHIFT : 0;
    ws_add_ref(code);
    f[BCF_CALLER_LINE] = code;
    reg_ctx.regs[REG_LINE] = RegSlot{code, code, nullptr};
    f[BCF_CALLER_NAMES] = reg_ctx.local_names;
    f[BCF_PENDING] = root_slot(RT_PENDING_FN);
    root_slot(RT_PENDING_FN) = 0;
    // enter_common, and what enter_dfn adds for a call that hides nothing.
    Word names = ws_ptr(PFUNCTION())[DFN_NAMES];
    ws_add_ref(names);
    reg_ctx.local_names = names;
    lw |= call_flags() | (caller & LW_SCOPE_END);
    frame_line_word(f) = lw;
    f[BCF_FUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    if (sysvars) bc_sysvars_localise(body);
    set_position(body + 3);
    return true;
}

static void enter_dfn(bool looked, const Word *same) {
    // An operator's operands (in its private copy): a dfn among them is bound to the names it
    // sees, as an interpreted call binds it.
    bool op = (ws_ptr(PFUNCTION())[DFN_FLAGS] & DFNF_KIND) > DFN_KIND_FN;
    if (op)
        for (int w : {DFN_AA, DFN_WW}) {
            LocalRoot operand;
            roots_link(&operand, ws_ptr(PFUNCTION())[w]);
            ws_ptr(PFUNCTION())[w] = 0;
            dfn_make_closure(&operand.value);
            ws_ptr(PFUNCTION())[w] = operand.value;
            roots_unlink(&operand);
        }
    Word *d = ws_ptr(PFUNCTION());
    Word code = d[DFN_CODE], body = d[DFN_CODE_BODY];
    if (!version_ok(code)) stale();
    // A call from outside the dfn's lexical home hides the running dfns' names from its depth
    // on, as an interpreted call does.
    Word depth = d[DFN_DEPTH];
    bool outer = false, alone = true;
    if (!looked) same = caller_of_same_kind(d);
    if (const Word *caller = same) {
        Word lw = line_word(caller), hide = (lw >> LW_HIDE_SHIFT) & LW_HIDE_MASK;
        alone = (lw & LW_SCOPE_END) != 0;
        outer = hide != 0;
        if (outer) depth = hide - 1;
    } else if (Word *near = dfn_nearest_frame()) {
        if (near[DFN_LINE] != ws_ptr(PFUNCTION())[DFN_LINE]) depth = 0;
        outer = near[DFN_DEPTH] >= depth;
        alone = false;
    }
    push_frame(code, body);
    if (outer) {
        Word hidden = dfn_hide_names(depth);
        pi_top_frame()[BCF_HIDDEN] = hidden;
    }
    enter_common(ws_ptr(PFUNCTION())[DFN_NAMES], body);
    // Calls from here need not walk the frames under it again (a deep recursion would).
    if (alone) frame_line_word(pi_top_frame()) |= LW_SCOPE_END;
    if (outer) frame_line_word(pi_top_frame()) |= (depth + 1) << LW_HIDE_SHIFT;
    if (op) {
        Word *f = pi_top_frame();
        Word *fn = ws_ptr(f[BCF_FUNCTION]);
        f[BCF_LEFT_OPERAND] = fn[DFN_AA];
        f[BCF_RIGHT_OPERAND] = fn[DFN_WW];
        ws_add_ref(f[BCF_LEFT_OPERAND]);
        ws_add_ref(f[BCF_RIGHT_OPERAND]);
    }
    // A dfn's call is where an interrupt that came meanwhile stops the work, as at an
    // interpreted dfn's body start: an each of a dfn that has no loop has no other place.
    if (intr_check && (intr_weak || intr_pending)) check_point_interrupt();
}

// Pops the frame on top as frame_pop does; when the list holds its only reference, its counted
// words are released here and the block freed at once, without the release cascade's queue.
static void frame_free_top() {
    Word *f = pi_top_frame();
    if (f[1] != 1 || ws_release_running()) return frame_pop();
    reg_ctx.frame_list = f[3];
    f[3] = 0;
    for (Word i = f[4] - 1; i >= 0; i--) {
        Word &c = f[5 + i];
        if ((uint64_t)c < SMALL_CODE_LIMIT) {
            c = 0;
            continue;
        }
        // A dfn's record (the running function) that others hold too loses a count and
        // nothing else: its kind's release decides only at the last count.
        Word *q = ws_ptr(c);
        if (ws_kind(q) == BK_RECORD && frame_subtype(q) == DFN_FRAME_SUBTYPE && q[1] > 1) {
            q[1]--;
            c = 0;
            continue;
        }
        ws_release(&c);
    }
    ws_free_block(f);
}

static void frame_pop_view();

// Drops the reference a word that is not a register holds.
static inline void word_release(Word *c) {
    if ((uint64_t)*c >= SMALL_CODE_LIMIT) ws_release(c);
    else *c = 0;
}

Word bc_frame_pop() {
    Word cw = fn_class_word(pi_top_frame()[BCF_FUNCTION]);
    frame_pop_view();
    return cw;
}

// The callers' view comes back from the frame on top: their pending function, names, line and
// position, and the flags of their application.
static inline __attribute__((always_inline)) void callers_view_back() {
    Word *f = pi_top_frame();
    Word lw = frame_line_word(f);
    word_release(&root_slot(RT_PENDING_FN));
    f = pi_top_frame();
    root_slot(RT_PENDING_FN) = f[BCF_PENDING];
    f[BCF_PENDING] = 0;
    word_release(&reg_ctx.local_names);
    f = pi_top_frame();
    reg_ctx.local_names = f[BCF_CALLER_NAMES];
    f[BCF_CALLER_NAMES] = 0;
    word_release(&reg_ctx.regs[REG_LINE].value);
    f = pi_top_frame();
    Word line = f[BCF_CALLER_LINE];
    f[BCF_CALLER_LINE] = 0;
    reg_ctx.regs[REG_LINE] = RegSlot{line, line + frame_position(f), nullptr};
    interp_flags[IFB_TARGET] = (lw & LW_TARGET) ? 1 : 0;
    interp_flags[IFB_RESULT_WANTED] = !(lw & LW_RESULT) ? 0 : (lw & LW_OPTIONAL) ? 2 : 1;
    interp_flags[IFB_VALUE_WELCOME] = (lw & LW_WELCOME) ? 1 : 0;
}

// Whether the frame is held by the frame list alone, outside a release cascade, with no hidden
// names, operands, parked arguments or pending function of its own.
static inline bool frame_plain(const Word *f) {
    return f[1] == 1 && !ws_release_running() && !root_slot(RT_PENDING_FN) &&
           !(f[BCF_HIDDEN] | f[BCF_LEFT_OPERAND] | f[BCF_RIGHT_OPERAND] | f[BCF_PARK_L] | f[BCF_PARK_R]);
}

// frame_pop_view of the usual dfn frame: held by the frame list alone, outside a release
// cascade, with no localised system variable, hidden names, operands, parked arguments or
// pending function of its own; false (nothing changed) for any other.
static inline bool frame_pop_plain() {
    Word *f = pi_top_frame();
    if (!frame_plain(f)) return false;
    Word *fn = ws_ptr(f[BCF_FUNCTION]);
    if (ws_kind(fn) != BK_RECORD || sysvar_mask(pi_line(), fn[DFN_CODE_BODY])) return false;
    callers_view_back();
    f = pi_top_frame();
    // frame_free_top, knowing the words under the value slots empty but the function.
    reg_ctx.frame_list = f[3];
    f[3] = 0;
    for (Word i = f[4] - 1; i >= BCF_SLOTS - 5; i--) word_release(&f[5 + i]);
    Word &c = f[BCF_FUNCTION];
    Word *q = ws_ptr(c);
    if (q[1] > 1) {
        q[1]--;
        c = 0;
    } else {
        ws_release(&c);
    }
    ws_free_block(f);
    // The frame's words take the next small blocks, as a parenthesis's frame's do: the next
    // call's frame, pushed before its values, finds them again rather than a hole left behind.
    ws_reuse_freed(f);
    return true;
}

// bc_frame_pop without the class word.
static void frame_pop_view() {
    if (frame_pop_plain()) return;
    Word *f = pi_top_frame();
    sysvars_restore(f, pi_line(), body_of(f));
    callers_view_back();
    f = pi_top_frame();
    if (!f[BCF_HIDDEN]) return frame_free_top();
    LocalRoot hidden;
    roots_link(&hidden, f[BCF_HIDDEN]);
    f[BCF_HIDDEN] = 0;
    frame_free_top();
    dfn_unhide_names(&hidden.value);
    slot_release(&hidden.value);
    roots_unlink(&hidden);
}

void bc_frame_caller_view(const Word *f, Word *line, Word *cursor, Word *names, Word *pending) {
    *line = f[BCF_CALLER_LINE];
    *cursor = f[BCF_CALLER_LINE] + f[5 + f[4]];
    *names = f[BCF_CALLER_NAMES];
    *pending = f[BCF_PENDING];
}

Word bc_frame_hide_depth(const Word *f) {
    return bc_frame_is(f) ? (Word)(((uint64_t)line_word(f) >> LW_HIDE_SHIFT) & LW_HIDE_MASK) : 0;
}

bool bc_frame_runs_tradfn(const Word *f) { return bc_frame_is(f) && pi_kind(f[BCF_FUNCTION]) == BK_FNBODY; }

bool bc_frame_ends_dfn_scope(const Word *f) { return (line_word(f) & LW_SCOPE_END) != 0; }

Word bc_frame_caller_apply(const Word *f) { return (Word)((uint64_t)line_word(f) >> LW_APPLY_SHIFT); }

bool bc_is_code_array(Word v) {
    if (pi_kind(v) != BK_SIMPLE) return false;
    Word *c = ws_ptr(v);
    return ws_elem_type(c) == ET_INT32 && (c[2] & TF_SQUEEZED) && version_ok(v);
}

Word bc_position_line(Word fn, Word code, Word offset) {
    Word *p = ws_ptr(fn);
    if (!p) return 0;
    Word table = ws_kind(p) == BK_FNBODY ? p[FNH_BODY] : p[DFN_LINE];
    if (!bc_is_code_array(code)) code = bc_code_of(fn);
    if (!bc_is_code_array(code)) return 0;
    Word *c = ws_ptr(code);
    const int32_t *d = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(c)));
    Word at = offset - (Word)(reinterpret_cast<const uint8_t *>(d) - reinterpret_cast<const uint8_t *>(c));
    if (at < 0 || at % 4) return 0;
    at /= 4;
    // A call leaves the position past the tokoff that follows it; an error word stops on it.
    for (Word k : {at, at - 1})
        if (k >= 1 && k < (Word)ws_array_count(c) && bc_op((uint32_t)d[k]) == BC_TOKOFF)
            return si_line_of_offset(table, bc_field((uint32_t)d[k]));
    return 0;
}

static bool list_has_frame(Word list) {
    for (Word f = list; f; f = ws_ptr(f)[3])
        if (bc_frame_is(ws_ptr(f))) return true;
    return false;
}

bool bc_frames_pendent() {
    if (list_has_frame(reg_ctx.frame_list)) return true;
    if (!thread_list()) return false;
    Word *running = thread_running();
    for (Word i = 0, n = thread_count(); i < n; i++) {
        Word *t = thread_entry(i);
        if (t && t != running && list_has_frame(t[TR_FRAMES])) return true;
    }
    return false;
}

bool bc_runs_compiled(Word fn) { return runs_compiled(fn, nullptr); }

// bc_runs_compiled; for a dfn that runs compiled, *same (when asked) gets its
// caller_of_same_kind.
static bool runs_compiled(Word fn, const Word **same) {
    Word code = bc_code_of(fn);
    if (!code) return false;
    if (!version_ok(code)) {
        // Code from another version is never run; a tradfn's goes on the way.
        if (pi_kind(fn) == BK_FNBODY) bc_discard(fn);
        return false;
    }
    if (prof_active || interp_flags[IFB_TRACE]) return false;
    Word *p = ws_ptr(fn);
    // A running dfn's frame (∇ in interpreted code names it) keeps the caller's flag bytes
    // where a dfn value keeps its body index: the call runs interpreted, as its caller does.
    if (ws_kind(p) == BK_RECORD && p[DFN_NEXT]) return false;
    // A body that reads its left argument, called without one: the read is a VALUE ERROR.
    Word body = ws_kind(p) == BK_FNBODY ? 1 : p[DFN_CODE_BODY];
    const int32_t *c = static_cast<const int32_t *>(static_cast<void *>(ws_array_data(ws_ptr(code))));
    if (((uint32_t)c[body + 1] & BC_SLOTS_LEFT_READ) && !Larg()) return false;
    if (ws_kind(p) == BK_FNBODY) {
        Word *body = ws_ptr(p[FNH_BODY]);
        for (Word l = 0, n = fn_line_count(body); l < n; l++)
            if (fn_line_entry(body, l) & LINE_SETTINGS) return false;
        return true;
    }
    if (p[DFN_FLAGS] & DFNF_STOPS) return false;
    // An operator's code serves only operands of the kinds it was compiled for.
    int kind = (int)(p[DFN_FLAGS] & DFNF_KIND);
    if (kind == DFN_KIND_MONADIC_OP || kind == DFN_KIND_DYADIC_OP) {
        auto is_fn = [](Word v) {
            int nc = value_name_class(v);
            return nc == NC_FUNCTION || nc == NC_OPERATOR;
        };
        if (is_fn(p[DFN_AA]) != ((p[DFN_FLAGS] & DFNF_CODE_LEFT_FN) != 0)) return false;
        if (kind == DFN_KIND_DYADIC_OP &&
            is_fn(p[DFN_WW]) != ((p[DFN_FLAGS] & DFNF_CODE_RIGHT_FN) != 0))
            return false;
    }
    // A recursion's call finds the dfn frame its caller's call found, which let that one run.
    const Word *caller = caller_of_same_kind(p);
    if (same) *same = caller;
    if (caller) return true;
    Word *near = dfn_nearest_frame();
    return !(near && (near[DFN_FLAGS] & DFNF_STOPS));
}

static Word body_end(uint32_t w);

// The dfn on top, whose body ended with word w, was applied by the operator frame under it
// for one item (each, reduce, scan), and that frame has another: the result becomes its item
// and the body starts again in the same frame on the next item's arguments, its value slots
// empty, as an interpreted dfn's frame goes on from item to item. False, with nothing changed,
// where the usual return must run: no result (or a shy one nobody takes), the last item, a frame that is not the plain
// kind frame_pop_plain pops (localised system variables, hidden names, operands), a body that
// reads a left argument the call has not got, and anything that watches calls (stops, the
// profiler, the tracer, another thread, an interrupt). Each applying the dfn to the items of a
// simple integer vector gives the next one unboxed, as the scalar pk_int_scalar gives: then
// *item holds it for Rarg and the answer is 2 (else 1).
const uint32_t BC_DROP_LARG = bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_REG, BC_LARG);

// next_item's tests, which change nothing: the dfn when it may go on to another item, else 0.
static inline Word next_item_dfn(uint32_t w) {
    Word *f = pi_top_frame();
    if (bc_flag5(w) && !(frame_line_word(f) & (LW_RESULT | LW_WELCOME))) return 0;
    if (!Rslt() || !frame_plain(f)) return 0;
    if (prof_active || interp_flags[IFB_TRACE] || thread_count() > 1 || (intr_check && (intr_weak || intr_pending)))
        return 0;
    Word fn = f[BCF_FUNCTION];
    const Word *d = ws_ptr(fn);
    if (ws_kind(d) != BK_RECORD || (d[DFN_FLAGS] & DFNF_KIND) != DFN_KIND_FN || (d[DFN_FLAGS] & DFNF_STOPS))
        return 0;
    Word body = d[DFN_CODE_BODY];
    if (sysvar_mask(pi_line(), body) || (((uint32_t)code_data()[body + 1] & BC_SLOTS_LEFT_READ) && !Larg()))
        return 0;
    return f[3] ? fn : 0;
}

// The call's entry again, once the operator has the next item: its slots empty, its caller's
// flags as enter_common takes them. The operator's later applications are not the application
// its line began (an error in them points at the call's place in that line, not at the
// operator's token).
static inline void next_item_entry(Word fn) {
    if (frame_slots(pi_top_frame())) release_slots_after(0);
    Word &lw = frame_line_word(pi_top_frame());
    lw &= ((Word)1 << LW_APPLY_SHIFT) - 1;
    interp_flags[IFB_TARGET] = 0;
    interp_flags[IFB_VALUE_WELCOME] = 0;
    interp_flags[IFB_RESULT_WANTED] = !(lw & LW_RESULT) ? 0 : (lw & LW_OPTIONAL) ? 2 : 1;
    // A monadic body begins by dropping Larg, which does nothing when Larg is empty: the item
    // starts past that word.
    Word start = ws_ptr(fn)[DFN_CODE_BODY] + 3;
    if ((uint32_t)code_data()[start] == BC_DROP_LARG && !Larg()) start++;
    set_position(start);
}

// next_item for each over a simple integer vector alone: true when the next item is in *item;
// false with nothing changed otherwise.
// (The compiled loop's own, to run the next item without leaving it.)
static inline bool next_item_unboxed(uint32_t w, Unboxed *item) {
    Word fn = next_item_dfn(w);
    int32_t v;
    if (!fn || !op_each_per_item_next_int(ws_ptr(pi_top_frame()[3]), fn, &v)) return false;
    next_item_entry(fn);
    *item = int_item_unboxed(v);
    return true;
}

// A quiet body: its words only move values between registers, slots and constants, apply
// functions (evals), set token offsets, jump forward within it and return, its last word a
// return or a jump. It calls out only at an eval the executor does not serve itself, nor does
// anything else run meanwhile (a backward jump's check point, a name's value, an operand or a
// closure could run anything: a body with one is not quiet). An item of it whose evals were
// all served changes none of what next_item_dfn and op_each_per_item_next_int found of the
// frames, the dfn and the values, so the next item needs asking only what may differ: the
// result, the return's own want, the items left, and the interrupt, profiler and tracer flags
// set from outside.
static bool body_quiet(Word body) {
    const int32_t *c = code_data();
    Word n = ws_array_count(ws_ptr(pi_line()));
    // It ends where the next body's words begin (their localised system variables) or at the end.
    Word end = body + 3;
    while (end < n && bc_op((uint32_t)c[end]) != BC_SYSVARS) end++;
    if (end == body + 3 || (bc_op((uint32_t)c[end - 1]) != BC_RET && bc_op((uint32_t)c[end - 1]) != BC_JUMP))
        return false;
    for (Word i = body + 3; i < end; i++) {
        uint32_t w = bc_unfused((uint32_t)c[i]), op = bc_op(w), kind = bc_kind(w);
        if (op == BC_LOAD ? kind != BCK_REG && kind != BCK_SLOT && kind != BCK_LST
            : op == BC_STORE ? kind != BCK_SLOT
            : op == BC_JUMP || op == BC_JUMPFALSE || op == BC_JUMPTRUE ? (Word)bc_field(w) <= i || (Word)bc_field(w) >= end
            : op != BC_EVAL && op != BC_TOKOFF && op != BC_RET)
            return false;
    }
    return true;
}

// next_item_unboxed after a quiet item of a quiet body that began by it.
static inline bool next_item_quiet(uint32_t w, Unboxed *item) {
    Word *f = pi_top_frame();
    if (!Rslt() || (bc_flag5(w) && !(frame_line_word(f) & (LW_RESULT | LW_WELCOME))) || prof_active ||
        interp_flags[IFB_TRACE] || (intr_check && (intr_weak || intr_pending)))
        return false;
    int32_t v;
    if (!op_each_next_int(ws_ptr(f[3]), &v)) return false;
    next_item_entry(pi_top_frame()[BCF_FUNCTION]);
    *item = int_item_unboxed(v);
    return true;
}

static int next_item(uint32_t w, Unboxed *item) {
    Word fn = next_item_dfn(w);
    if (!fn) return 0;
    Word *f = pi_top_frame();
    int32_t v;
    if (op_each_per_item_next_int(ws_ptr(f[3]), fn, &v)) {
        next_item_entry(fn);
        *item = int_item_unboxed(v);
        return 2;
    }
    if (op_per_item_operand(ws_ptr(f[3])) != fn) return 0;
    LocalRoot op;
    ws_add_ref(f[3]);
    roots_link(&op, f[3]);
    bool next = op_per_item_next(&op.value);
    slot_release(&op.value);
    roots_unlink(&op);
    if (!next) return 0;
    next_item_entry(fn);
    return 1;
}

Word bc_execute(int mode) {
    if (mode == 0) {
        if (ws_kind(ws_ptr(PFUNCTION())) == BK_FNBODY) enter_tradfn();
        else enter_dfn(false, nullptr);
    } else {
        Word *f = pi_top_frame();
        if (!bc_frame_is(f) || (frame_line_word(f) & 0xFF) != LW_RUNNING) sys_error(490);
        if (mode == 3) unpark();
    }
    uint32_t w = bc_exec_run();
    Unboxed item;
    while (int next = next_item(w, &item)) w = next == 2 ? bc_exec_loop<true>(0, &item) : bc_exec_run();
    Word *fn = ws_ptr(pi_top_frame()[BCF_FUNCTION]);
    Word flags = ws_kind(fn) == BK_FNBODY ? (fn[2] >> 4) & 0xFFFF : 0;
    bool locals = frame_line_word(pi_top_frame()) & LW_LOCALS;
    Word cw = body_end(w);
    if (locals) si_pop_locals();
    if (cw & FCW_DFN) {
        interp_flags[IFB_ITEM] = 1;
        return cw;
    }
    fn_return(flags);
}

// The body on top ended with word w: a shy result nobody wants goes, the arguments go, the
// frame is popped. Answers the class word of its function.
static Word body_end(uint32_t w) {
    Word cw = fn_class_word(pi_top_frame()[BCF_FUNCTION]);
    body_leave(w);
    return cw;
}

// body_end without the class word.
static void body_leave(uint32_t w) {
    if (bc_flag5(w) && !(frame_line_word(pi_top_frame()) & (LW_RESULT | LW_WELCOME))) slot_release(&Rslt());
    slot_release(&Larg());
    slot_release(&Rarg());
    frame_pop_view();
}
