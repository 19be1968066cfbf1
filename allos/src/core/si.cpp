// State-indicator frames: context and function frames, word frames, localisation frames,
// the queries over the FrameList and the error-location record.
//
// Not here yet (each a one-line note where the design consults it): dfn frames, bytecode
// frames, the profiler, the tracer and editor windows, shared variables, the GUI framework's
// shadow frames and .NET.
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "bytecode/bc.h"
#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "core/trap.h"
#include "display/dmx.h"
#include "editor/editstatus.h"
#include "editor/trace.h"
#include "gui/shadow.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/functions/rundfn.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sysfns/nameclass.h"
#include "sysfns/profile.h"
#include "sm/sm.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"
#include "wsimage/mapfile.h"

int si_locals_filled;

static inline Word &line_value() { return reg_ctx.regs[REG_LINE].value; }
static inline Word &line_cursor() { return reg_ctx.regs[REG_LINE].pos; }

// Unlinks the top frame; the caller owns the list's reference to it.
static Word *unlink_top() {
    Word *p = pi_top_frame();
    reg_ctx.frame_list = p[3];
    p[3] = 0;
    return p;
}

// Drops the list's reference to an unlinked frame whose slots have been emptied: a frame held
// only by the list is freed in place.
static void free_frame(Word *p) {
    if (p[1] > 1) {
        Word holder = ws_word(p);
        ws_release(&holder);
    } else {
        ws_free_block(p);
    }
}

static void put_register(int r, Word v) {
    RegSlot &s = reg_ctx.regs[r];
    s.value = v;
    s.pos = 0;
    s.acc = nullptr;
}

// The saved flag bytes come back; bits of bytes 14 and 18 set meanwhile stay set. The two
// bytes are kept aside rather than merged into a copy on the stack: reading that copy back
// whole right after its bytes were written would wait for those stores (every call pays it).
static void flags_restore(const void *saved) {
    uint8_t deferred = interp_flags[IFB_DEFERRED], property = interp_flags[IFB_PROPERTY];
    memcpy(interp_flags, saved, INTERP_FLAG_BYTES);
    interp_flags[IFB_DEFERRED] |= deferred;
    interp_flags[IFB_PROPERTY] |= property;
}

static inline bool si_is_fn_frame(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == FC_FN;
}

// ---- Context frames ----

void si_push_context(int subtype) {
    Word *f = frame_push_class(CONTEXT_FRAME_WORDS, FC_CONTEXT, subtype);
    f[CTXW_LARG] = reg_take(REG_LARG);
    f[CTXW_RARG] = reg_take(REG_RARG);
    f[CTXW_PFUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    f[CTXW_FN_OFFSET] = parse_fn_offset;
    memcpy(f + CTXW_FLAGS, interp_flags, INTERP_FLAG_BYTES);
    interp_flags[IFB_SELECTIVE] = 0;
}

// The flag bytes saved by a push come back, but byte 0 (a value wanted), which keeps what the
// group left.
static void context_flags_restore(const void *saved) {
    uint8_t result_wanted = interp_flags[IFB_RESULT_WANTED];
    flags_restore(saved);
    interp_flags[IFB_RESULT_WANTED] = result_wanted;
}

void si_pop_context() {
    Word *f = unlink_top();
    put_register(REG_LARG, f[CTXW_LARG]);
    put_register(REG_RARG, f[CTXW_RARG]);
    PFUNCTION() = f[CTXW_PFUNCTION];
    parse_fn_offset = f[CTXW_FN_OFFSET];
    f[CTXW_LARG] = f[CTXW_RARG] = f[CTXW_PFUNCTION] = f[CTXW_FN_OFFSET] = 0;
    context_flags_restore(f + CTXW_FLAGS);
    free_frame(f);
    // A parenthesis or bracket of a line: its frame's words take the next small blocks.
    ws_reuse_freed_next(f);
}

void si_hold_context(HeldContext *h) {
    roots_link(&h->larg, reg_take(REG_LARG));
    roots_link(&h->rarg, reg_take(REG_RARG));
    roots_link(&h->fn, PFUNCTION());
    PFUNCTION() = 0;
    h->fn_offset = parse_fn_offset;
    memcpy(h->flags, interp_flags, INTERP_FLAG_BYTES);
    interp_flags[IFB_SELECTIVE] = 0;
}

void si_restore_context(HeldContext *h) {
    PFUNCTION() = h->fn.value;
    roots_unlink(&h->fn);
    put_register(REG_RARG, h->rarg.value);
    roots_unlink(&h->rarg);
    put_register(REG_LARG, h->larg.value);
    roots_unlink(&h->larg);
    parse_fn_offset = h->fn_offset;
    context_flags_restore(h->flags);
}

// ---- Function frames ----

// Everything is read after the allocation, so a WS FULL leaves registers and list unchanged.
Word *si_push_fn_frame(int subtype) {
    Word *f = frame_push_class(FN_FRAME_WORDS, FC_FN, subtype);
    f[2] |= FN_FRAME_BIT;
    f[FNW_CURSOR] = line_cursor() - line_value();
    f[FNW_LINE] = reg_take(REG_LINE);
    f[FNW_NAMES] = reg_ctx.local_names;
    reg_ctx.local_names = 0;
    f[FNW_PENDING] = root_slot(RT_PENDING_FN);
    root_slot(RT_PENDING_FN) = 0;
    Word space = root_slot(RT_CURRENT_SPACE), instance = root_slot(RT_THIS_LEVEL);
    ws_add_ref(space);
    ws_add_ref(instance);
    f[FN_FRAME_SPACE] = space;
    f[FN_FRAME_INSTANCE] = instance;
    memcpy(f + FNW_FLAGS, interp_flags, INTERP_FLAG_BYTES);
    interp_flags[IFB_LINE_STARTED] = 0;
    interp_flags[IFB_VALUE_WELCOME] = 0;
    // The profiler is told by the caller, once the frame holds its function.
    return f;
}

void si_pop_fn_frame() {
    Word *f = pi_top_frame();
    int window = frame_window(f);
    if (frame_subtype(f) == FNF_EXECUTE) si_restore_frames(f);  // lifted frames go back
    if (prof_active && (frame_subtype(f) == FNF_RUNNING || frame_subtype(f) == FNF_SUSPENDED))
        prof_leave();
    // Releases can cascade into anything, so the unlinked frame is held in a local root.
    LocalRoot hold;
    roots_link(&hold, ws_word(unlink_top()));
    slot_release(&reg_ctx.local_names);
    slot_release(&line_value());
    f = ws_ptr(hold.value);
    reg_ctx.local_names = f[FNW_NAMES];
    line_value() = f[FNW_LINE];
    line_cursor() = f[FNW_LINE] + f[FNW_CURSOR];
    reg_ctx.regs[REG_LINE].acc = nullptr;
    // Whatever the nested level left pending belongs to no one once its level is gone.
    slot_release(&root_slot(RT_PENDING_FN));
    f = ws_ptr(hold.value);
    root_slot(RT_PENDING_FN) = f[FNW_PENDING];
    f[FNW_NAMES] = f[FNW_LINE] = f[FNW_PENDING] = 0;
    flags_restore(f + FNW_FLAGS);
    interp_flags[IFB_CLASS_MEMBER] = 0;
    for (int w : {(int)FNW_FUNCTION, FN_FRAME_SPACE, FN_FRAME_INSTANCE, (int)FNW_OWN_NAMES})
        slot_release(&ws_ptr(hold.value)[w]);
    // :Disposable frames of the control chain dispose of their objects with .NET.
    slot_release(&ws_ptr(hold.value)[FNW_CONTROL]);
    roots_unlink(&hold);
    free_frame(ws_ptr(hold.value));
    // The tracer that showed the level closes (or follows the level below it).
    if (window) trace_level_popped(window);
}

// ---- Word frames ----

void frame_push_word(Word word) {
    Word *f = frame_new(0, 1, 0);
    f[5] = word;
    f[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(f);
}

Word frame_pop_word() {
    Word *f = unlink_top();
    Word word = f[5];
    free_frame(f);
    return word;
}

// ---- Localisation ----

const int SYSVAR_FR = 21;

static int sysvar_code(const Word *sym) { return (int)((sym[2] & SYMF_SYSCODE) >> 4); }

// The unfilled triples are cleared before a lookup that may compact, so that the walkers
// see only valid words.
static void clear_unfilled(Word *f) {
    for (Word i = si_locals_filled; i < f[4]; i++)
        memset(f + LOCALS_FIRST_TRIPLE + 3 * i, 0, 3 * sizeof(Word));
}

void si_localise_name(int token, Word value, int cls, Word *names) {
    si_localise_symbol(ws_ptr(names[3 + token - TOKEN_FIRST_NAME]), value, cls);
}

void si_localise_symbol(Word *sym, Word value, int cls) {
    LocalRoot held;
    roots_link(&held, value);
    if (cls != NC_SYSTEM && sym_owner_space(sym) != ns_current()) {
        clear_unfilled(pi_top_frame());
        sym = sym_lookup_own_name(sym_insert, sym);
    }
    roots_unlink(&held);
    value = held.value;  // the lookup may have compacted
    // The cell first: a missing one is an error before the triple is taken.
    Word *place = cls == NC_SYSTEM ? sysvar_cell(sysvar_code(sym)) : &sym[SYM_VALUE];
    Word *t = pi_top_frame() + LOCALS_FIRST_TRIPLE + 3 * si_locals_filled++;
    ws_add_ref(ws_word(sym));
    t[LOCT_SYMBOL] = ws_word(sym);
    Word flags = sym[2];
    t[LOCT_VALUE] = *place;
    *place = value;
    // An open editor window on the name moves into bits 4-11 and is read-only while the local
    // shadows the name it edits.
    int window = (int)((flags & SYMF_EDIT) >> 16);
    t[LOCT_STATE] = sym_class(sym) | ((flags & SYMF_ATTR30) ? LOCS_ATTR30 : 0) |
                    ((flags & SYMF_SHADOWED) ? LOCS_SHADOWED : 0) | (Word)window << 4;
    if (window) {
        sym[2] &= ~SYMF_EDIT;
        jedit_make_readonly(window);
    }
    sym_set_class(sym, cls);
    sym[2] |= SYMF_SHADOWED;
    if (cls == NC_VARIABLE && ws_is_block(value) && ws_kind(ws_ptr(value)) == BK_SYMBOL) {
        slot_release(&sym[SYM_VALUE]);
        sym[SYM_VALUE] = t[LOCT_VALUE];
        ws_add_ref(t[LOCT_VALUE]);
        if (!t[LOCT_VALUE]) sym_set_class(sym, NC_UNDEFINED);
    }
    // With flag byte 14 set the new value is walked for indirect values once traversal exists.
}

// The frame depth links below the top (0: the top frame).
static Word *frame_at_depth(Word depth) {
    Word *f = pi_top_frame();
    while (depth-- > 0 && f) f = ws_ptr(f[3]);
    return f;
}

// Puts one triple's saved value back into its symbol or system-variable cell.
static void put_back_value(Word depth, Word i) {
    Word *t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
    Word *sym = ws_ptr(t[LOCT_SYMBOL]);
    if ((t[LOCT_STATE] & LOCS_CLASS) != NC_SYSTEM) {
        // An editor window opened on the local value is closed once the editor exists. A GUI
        // object made under the local name goes with it (the frame is found again after).
        name_drop_gui_objects(sym);
        t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
        sym = ws_ptr(t[LOCT_SYMBOL]);
        slot_release(&sym[SYM_VALUE]);
        sym[SYM_VALUE] = t[LOCT_VALUE];
        t[LOCT_VALUE] = 0;
        return;
    }
    int code = sysvar_code(sym);
    if (sysvar_scope(code) == SVS_SPACE) ns_sysvars_unshare();
    Word *cell = sysvar_cell(code);  // after the unsharing, which may have moved blocks
    t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
    // ⎕TRAP's saved value may be a trap level's record, ⎕DMX's a held diagnostic record.
    if (code == SVN_TRAP) return trap_state_restore(&t[LOCT_VALUE]);
    if (code == SVN_DMX) return dmx_set_thread(&t[LOCT_VALUE]);
    if (code == SVN_SM) return sm_state_pop(&t[LOCT_VALUE]);
    slot_release(cell);
    *cell = t[LOCT_VALUE];
    t[LOCT_VALUE] = 0;
    // Putting back ⎕USING drops the cached .NET search handle once .NET exists.
    if (code == SYSVAR_FR) sf_select_float_rep(quad_fr());
}

void si_restore_triple(Word depth, Word i) {
    Word *t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
    if (!t[LOCT_SYMBOL]) return;
    put_back_value(depth, i);
    t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
    Word *sym = ws_ptr(t[LOCT_SYMBOL]);
    Word state = t[LOCT_STATE];
    sym_set_class(sym, (int)(state & LOCS_CLASS));
    sym[2] &= ~(SYMF_ATTR30 | SYMF_SHADOWED);
    if (state & LOCS_ATTR30) sym[2] |= SYMF_ATTR30;
    if (state & LOCS_SHADOWED) sym[2] |= SYMF_SHADOWED;
    if (state & LOCS_WINDOW) {
        sym[2] = (sym[2] & ~SYMF_EDIT) | (state & LOCS_WINDOW) << 12;
        jedit_make_writable((int)((state & LOCS_WINDOW) >> 4));
    }
    slot_release(&t[LOCT_SYMBOL]);
    // With shared variables in use, their partners are waited for here.
}

// One triple's values exchanged: the symbol's (or its system variable's cell's) value and
// class with those kept in the triple.
static void swap_triple(Word *t) {
    Word *sym = ws_ptr(t[LOCT_SYMBOL]);
    Word *place = &sym[SYM_VALUE];
    if ((t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM || sym_class(sym) == NC_SYSTEM) {
        int code = sysvar_code(sym);
        // ⎕DMX lives in the running thread's record. ⎕TRAP's cell is shared: it swaps as any
        // name does, so a thread's :Trap and guard levels never show in another thread. The
        // value saved in the frame may be a trap level's record (its table first), which the
        // cell then holds while the thread is out; every reader takes the table from it.
        if (code == SVN_DMX) return;
        // ⎕SM's triple keeps the pair of its saved form and screen: those are exchanged.
        if (code == SVN_SM) return sm_state_swap(&t[LOCT_VALUE]);
        place = sysvar_cell(code);
    } else {
        int cls = sym_class(sym);
        sym_set_class(sym, (int)(t[LOCT_STATE] & LOCS_CLASS));
        t[LOCT_STATE] = (t[LOCT_STATE] & ~LOCS_CLASS) | (Word)cls;
    }
    Word v = *place;
    *place = t[LOCT_VALUE];
    t[LOCT_VALUE] = v;
}

void si_swap_locals(int in) {
    Word count = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) count++;
    // Out: newest frame first, so that a name localised twice ends with its global value; in:
    // oldest first.
    for (Word k = 0; k < count; k++) {
        Word depth = in ? count - 1 - k : k;
        Word *f = frame_at_depth(depth);
        if (frame_class(f) != FC_LOCALS) continue;
        Word n = f[4];
        for (Word i = in ? 0 : n - 1; in ? i < n : i >= 0; i += in ? 1 : -1) {
            Word *t = frame_at_depth(depth) + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL]) swap_triple(t);
        }
    }
}

void si_pop_locals() {
    if (frame_subtype(pi_top_frame()) == SHADOW_FRAME_SUBTYPE) return frame_pop_shadow();
    for (Word i = pi_top_frame()[4] - 1; i >= 0; i--) si_restore_triple(0, i);
    free_frame(unlink_top());
}

// ---- Queries ----

int si_input_kind(Word *f) {
    for (; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls != FC_BASE && cls != FC_FN) continue;  // dfn frames are classified with dfns
        if (sub == 0 || sub == FNF_SUSPENDED) return 0;
        if (cls != FC_FN) continue;
        if (sub == FNF_INPUT) return 1;
        if (sub == FNF_EXECUTE && !f[FNW_SIDE_CHAIN]) return 2;
        if (sub == FNF_RUNNING) return 3;
    }
    return 0;
}

Word *si_innermost_fn_frame(Word *f) {
    for (; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls != FC_BASE && cls != FC_FN) continue;  // the first dfn frame comes with dfns
        if (sub == FNF_SUSPENDED || sub == FNF_RUNNING) return f;
        if (sub == 0 || sub == FNF_INPUT) return nullptr;
    }
    return nullptr;
}

int si_fn_state(Word *f, Word *function) {
    int state = 0;
    for (; f; f = ws_ptr(f[3])) {
        if (!si_is_fn_frame(f) || ws_ptr(f[FNW_FUNCTION]) != function) continue;
        if (frame_subtype(f) == FNF_RUNNING) return 2;  // dfn frames running it come with dfns
        if (frame_subtype(f) == FNF_SUSPENDED) state = 1;
    }
    return state;
}

void si_swap_top() {
    Word *a = pi_top_frame();
    if (!a || !a[3]) return;
    Word *b = ws_ptr(a[3]);
    a[3] = b[3];
    b[3] = ws_word(a);
    reg_ctx.frame_list = ws_word(b);
}


Word *si_fn_symbol(Word *function) {
    switch (ws_kind(function)) {
    case BK_CODE:
        return ws_is_block(function[3]) ? sym_follow_alias(ws_ptr(function[3])) : nullptr;
    case BK_FNBODY: {
        // The header line's label field holds the token of the function's own name.
        Word *names = ws_ptr(function[FNH_NAMES]);
        Word *body = ws_ptr(function[FNH_BODY]);
        if (!names || !body || fn_line_count(body) < 1) return nullptr;
        int t = (int)((fn_line_entry(body, 0) >> 4) & 0xFFF);
        int item = t >= TOKEN_FIRST_NAME ? t - TOKEN_FIRST_NAME : 4207 - t - TOKEN_FIRST_NAME;
        if (item >= (int)((names[2] >> 4) & 0xFFF) || !ws_is_block(names[3 + item])) return nullptr;
        return sym_follow_alias(ws_ptr(names[3 + item]));
    }
    case BK_RECORD:
        // A dfn names itself through its frame once dfns exist.
        return nullptr;
    default:
        sys_error(666);
    }
}

void si_reload_fn_line() {
    Word *f = pi_top_frame();
    Word body = ws_ptr(f[FNW_FUNCTION])[FNH_BODY];
    ws_add_ref(body);
    slot_release(&line_value());
    line_value() = body;
    ws_add_ref(f[FNW_OWN_NAMES]);
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = f[FNW_OWN_NAMES];
    Word *b = ws_ptr(body);
    Word n = fn_line_count(b), line = f[FNW_LINE_NO];
    if (line >= n) line = n - 1;
    line_cursor() = body + (line >= 0 ? (Word)(fn_line_entry(b, line) >> 16) : 0);
}

Word *si_frame_of_window(int window) {
    if (!window) return nullptr;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        // The tracer byte of dfn frames comes with dfns.
        if (si_is_fn_frame(f) && ws_block_words(f) == FN_FRAME_WORDS &&
            (int32_t)f[FNW_TRACER] == window)
            return f;
    }
    return nullptr;
}

// Follows the chain of control records [0][hi][lo][code][111] from the dfn's record to the
// first whose code lies in lo..hi; the links lead from code byte to code byte.
static Word dfn_chain_find(Word *dfn, int lo, int hi) {
    Word *line = ws_ptr(dfn[DFN_LINE]);
    if (!line) return 0;
    Word bytes = ws_block_words(line) * 8;
    Word at = dfn[DFN_RECORD];
    for (Word steps = 0; at >= 2 && at < bytes && steps < bytes; steps++) {
        const uint8_t *code = tok_at_offset(line, at);
        if (*code >= lo && *code <= hi) return at;
        at = tok_u16_hilo(code - 2);
    }
    return 0;
}

Word si_dfn_open_brace(Word *dfn) { return dfn_chain_find(dfn, CTL_LBRACE, CTL_LBRACE); }

Word si_dfn_close_code(Word *dfn) {
    return dfn_chain_find(dfn, CTL_RBRACE_DFN, CTL_RBRACE_DYADIC_OP);
}

// ---- The error-location record ----

// Where a line's data begin: a TokenLine is an array, a function body raw data.
static uint8_t *line_data(Word *line) {
    return reinterpret_cast<uint8_t *>(ws_kind(line) == BK_SIMPLE ? ws_array_data(line) : line + 3);
}

// 1 before the first token (no cursor, or the cursor on the line's start byte), otherwise
// the cursor's offset from the data + 1, and 1 more when a function was pending.
static Word error_position(Word *line, Word cursor, Word pending) {
    uint8_t *data = line_data(line);
    uint8_t *at = reinterpret_cast<uint8_t *>(cursor);
    if (!at || at < data || *at == TK_LINE_START) return 1;
    return (at - data) + 1 + (pending ? 1 : 0);
}

Word si_error_location() {
    Word *rec = ws_alloc_words(FN_FRAME_WORDS);
    rec[1] = 1;
    rec[2] = BK_RECORD | (Word)FC_FN << 12;
    memset(rec + 3, 0, (FN_FRAME_WORDS - 3) * sizeof(Word));
    Word *target = si_cutback_target();
    // The view of the error's level: each frame above the target that ran a line holds its
    // caller's view (dfn frames give theirs once they exist).
    Word line = line_value(), cursor = line_cursor(), names = reg_ctx.local_names;
    Word pending = root_slot(RT_PENDING_FN);
    // The function being applied at the view's position, whose token the caret points at.
    Word apply = parse_apply_offset, apply_line = line, apply_cursor = (Word)parse_apply_cursor;
    for (Word *f = pi_top_frame(); f && f != target; f = ws_ptr(f[3])) {
        if (bc_frame_is(f)) {
            bc_frame_caller_view(f, &line, &cursor, &names, &pending);
            apply = bc_frame_caller_apply(f);
            apply_line = line;
            apply_cursor = cursor - line;
            continue;
        }
        if (pi_is_dfn_frame(f) && ws_is_block(f[DFN_CALLER_LINE])) {
            // A primitive's model that the error leaves: its caller's view.
            line = f[DFN_CALLER_LINE];
            cursor = line + f[DFN_RETURN];
            names = f[DFN_CALLER_NAMES];
            pending = f[DFN_CALLER_PENDING];
            apply = 0;
            continue;
        }
        if (frame_class(f) == FC_SERVICE && frame_subtype(f) == DFN_MODEL_SUBTYPE) {
            // Under the model: the primitive's own token in that view.
            apply = f[MODEL_FRAME_APPLY];
            apply_line = line;
            apply_cursor = f[MODEL_FRAME_CURSOR];
            continue;
        }
        if (!si_is_fn_frame(f)) continue;
        apply = 0;
        line = f[FNW_LINE];
        cursor = f[FNW_LINE] + f[FNW_CURSOR];
        names = f[FNW_NAMES];
        pending = f[FNW_PENDING];
    }
    // A thread started by compiled code has its code for a line: no statement to show.
    if (!ws_is_block(line) || !ws_is_block(names) || bc_is_code_array(line)) {
        ws_free_block(rec);
        return 0;
    }
    // The frame that says which function it was (dfn and bytecode frames once they exist);
    // the record takes its subtype, or 4 when the error's level is text being executed (⍎).
    bool in_execute = si_input_kind(target) == 2;
    for (Word *f = target; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (pi_is_dfn_frame(f) && f[DFN_LINE] == line && pi_kind(line) == BK_RAW) {
            // A dfn in a function body names the body's owner and its own line there (a
            // tail call may have dropped the frames of the dfns around it).
            rec[2] = (rec[2] & ~(Word)0xFF0) | (Word)FNF_RUNNING << 4;
            if (Word *sym = fn_name_entry(ws_word(f))) {
                rec[ELW_SYMBOL] = ws_word(sym);
                ws_add_ref(rec[ELW_SYMBOL]);
            }
            rec[ELW_LINE_NO] = si_frame_line(f);
            break;
        }
        if (cls != FC_BASE && cls != FC_FN) continue;
        bool stops = sub == 0 || sub == FNF_INPUT || sub == FNF_SUSPENDED;
        if (!stops && (cls != FC_FN || (sub != FNF_EXECUTE && sub != FNF_RUNNING))) continue;
        rec[2] = (rec[2] & ~(Word)0xFF0) | (Word)sub << 4;
        if (stops) break;
        if (sub == FNF_RUNNING) {
            Word *sym = si_fn_symbol(ws_ptr(f[FNW_FUNCTION]));
            rec[ELW_SYMBOL] = ws_word(sym);
            ws_add_ref(rec[ELW_SYMBOL]);
            rec[ELW_LINE_NO] = f[FNW_LINE_NO];
            break;
        }
    }
    if (in_execute) rec[2] = (rec[2] & ~(Word)0xFF0) | (Word)FNF_EXECUTE << 4;
    rec[ELW_POSITION] = error_position(ws_ptr(line), cursor, pending);
    // An error inside a function's application points at that function's token.
    if (apply && line == apply_line && cursor - line == apply_cursor) {
        Word *l = ws_ptr(line);
        rec[ELW_POSITION] = apply - (line_data(l) - reinterpret_cast<uint8_t *>(l));
    }
    parse_apply_offset = 0;  // one error, one record
    ws_add_ref(names);
    rec[ELW_NAMES] = names;
    ws_add_ref(line);
    rec[ELW_LINE] = line;
    Word diagnostics = root_slot(RT_DIAGNOSTICS);
    rec[ELW_DIAGNOSTICS] = diagnostics;
    root_slot(RT_DIAGNOSTICS) = 0;
    slot_release(&root_slot(RT_ERROR_LOCATION));
    root_slot(RT_ERROR_LOCATION) = ws_word(rec);
    return diagnostics;
}

// ---- Deferred release ----

void ws_free_deferred() {
    while (Word v = root_slot(RT_DEFERRED_RELEASE)) {
        Word *p = ws_ptr(v);
        root_slot(RT_DEFERRED_RELEASE) = p[3];
        // A block outside every heap and area is a mapped array, whose view goes back.
        if (ws_kind(p) == BK_SIMPLE && (p[2] & TF_MAPPED) && !ws_in_heap(p) &&
            !ws_heap_record_of(p)) {
            if (!mapped_unmap(p, 1)) sys_error(74);
            continue;
        }
        ws_free_block(p);
    }
}

const int32_t XFER_LINE_ABANDON = 429;

void xfer_abandon() {
    ws_free_deferred();
    objmap_clear();  // the entries give back their objects and counterparts first
    errno = EINVAL;
    err_raise(EN_DOMAIN, 0, (uint64_t)EINVAL << 32 | 1, "xfer", XFER_LINE_ABANDON);
}

// ---- Lifting frames: text run in an outer function's context ----

// Swaps the values and name classes of a localisation frame with its symbols' current ones:
// the names it hides come back, or are hidden again.
// The frame is held by a local root: unsharing system variables may move blocks.
static void locals_swap(Word *frame) {
    LocalRoot hold;
    ws_add_ref(ws_word(frame));
    roots_link(&hold, ws_word(frame));
    for (Word i = 0; i < ws_ptr(hold.value)[4]; i++) {
        Word *f = ws_ptr(hold.value);
        Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!t[LOCT_SYMBOL]) continue;
        Word *sym = ws_ptr(t[LOCT_SYMBOL]);
        int saved = (int)(t[LOCT_STATE] & LOCS_CLASS);
        Word *place = &sym[SYM_VALUE];
        int code = -1;
        if (saved == NC_SYSTEM) {
            code = sysvar_code(sym);
            if (sysvar_scope(code) == SVS_SPACE) ns_sysvars_unshare();
            place = sysvar_cell(code);  // after the unsharing, which may move blocks
            t = ws_ptr(hold.value) + LOCALS_FIRST_TRIPLE + 3 * i;
        } else {
            t[LOCT_STATE] = (t[LOCT_STATE] & ~(Word)LOCS_CLASS) | (Word)sym_class(sym);
            sym_set_class(sym, saved);
        }
        std::swap(*place, t[LOCT_VALUE]);
        if (code == SYSVAR_FR) sf_select_float_rep(quad_fr());
    }
    slot_release(&hold.value);
    roots_unlink(&hold);
}

// Exchanges the space and instance a SpaceFrame saved with the current ones.
static void space_exchange(Word *f) {
    Word s = root_slot(RT_CURRENT_SPACE), i = root_slot(RT_THIS_LEVEL);
    ws_add_ref(s);
    ws_add_ref(i);
    LocalRoot space, instance;
    roots_link(&space, f[SPACE_FRAME_SPACE]);
    roots_link(&instance, f[SPACE_FRAME_INSTANCE]);
    f[SPACE_FRAME_SPACE] = s;
    f[SPACE_FRAME_INSTANCE] = i;
    ns_set_current_instance(space.value, instance.value);
    slot_release(&space.value);
    slot_release(&instance.value);
    roots_unlink(&instance);
    roots_unlink(&space);
}

int si_lift_frames(Word n) {
    n++;
    Word *top = pi_top_frame();
    Word count = 0;
    for (Word *f; (f = ws_ptr(top[3]));) {
        int cls = frame_class(f);
        if (cls == FC_BASE) return 0;
        if ((cls == FC_FN && frame_subtype(f) != FNF_EXECUTE) || pi_is_dfn_frame(f)) {
            if (++count == n) return 1;
        } else if (cls == FC_LOCALS) {
            locals_swap(f);
        } else if (pi_tag(f) == SPACE_FRAME_TYPE) {
            space_exchange(f);
        }
        top = pi_top_frame();  // the exchanges may have moved blocks
        f = ws_ptr(top[3]);
        top[3] = f[3];  // the frame moves from the list onto the side chain
        f[3] = top[FNW_SIDE_CHAIN];
        top[FNW_SIDE_CHAIN] = ws_word(f);
    }
    return 0;
}

void si_restore_frames(Word *top) {
    LocalRoot hold;
    ws_add_ref(ws_word(top));
    roots_link(&hold, ws_word(top));
    while (Word c = ws_ptr(hold.value)[FNW_SIDE_CHAIN]) {
        Word *t = ws_ptr(hold.value), *f = ws_ptr(c);
        t[FNW_SIDE_CHAIN] = f[3];
        f[3] = t[3];
        t[3] = c;
        if (frame_class(f) == FC_LOCALS) locals_swap(f);
        else if (pi_tag(f) == SPACE_FRAME_TYPE) space_exchange(f);
    }
    slot_release(&hold.value);
    roots_unlink(&hold);
}
