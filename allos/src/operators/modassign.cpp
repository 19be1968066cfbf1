// Modified assignment: target f← value, as a resumable state machine on the frame list.
//
// Plan:
//  - Entry checks the target, pushes a space frame and the 20-word frame (node, target, value
//    counted; the state words after them) and chooses a state by the target's kind. Every
//    application of f, and every ordinary assignment it makes, goes through parse_apply_fn: a
//    primitive returns and the state machine goes on in place; anything else comes back through
//    op_apply (1, 58) in the state stored before the call. Nothing lives in C++ locals across
//    an application: block addresses are read again from the frame after each call.
//  - A name: its value f value, assigned back with ←. A strand: name by name (a nested strand
//    runs the node f← again, recursively, through the dispatcher); names assigned before a
//    failing one keep their new values.
//  - A selective or bracket target: the substitution record is completed, the selection and the
//    value are checked to conform, then the in-place paths (9.122, below) are tried. Otherwise
//    positions run on a private nested copy of the value, item by item (state 2), and index
//    paths (from ⊃ and pick) walk the path structure (state 3, op_modify_paths); the rebuilt
//    value is assigned to the name with ←, so a failure in f leaves the variable as it was and a
//    system variable's own validation decides what it takes.
//  - In place, for a simple target that is not a system variable: + on int32 or double data
//    adds into the variable's own array when nothing else holds it (else into a private copy);
//    an overflow abandons the kernel with no item changed. Any other scalar primitive with
//    distinct positions runs as one gather, one application and one indexed store.
//  - name,←Y on a variable holding a vector tries the in-place append first
//    (idiom_catenate_assign), which declines before anything changes.
//  - A property (named, dotted, or an element reference an indexed target left): its get
//    accessor runs through the main loop (state 20) and the frame resumes with the value
//    (21); f applies; the set accessor takes the result (22) and the frame resumes to finish.
#include "operators/modassign.h"

#include <cmath>
#include <cstring>

#include "bytecode/assign_in_place.h"
#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/iass.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "oo/classes.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

// States of the frame (word 12).
enum ModAssignState {
    MS_NAME = 0, MS_STRAND = 1, MS_POSITIONS = 2, MS_PATHS = 3, MS_PATHS_RUN = 4,
    MS_STRAND_NEXT = 5, MS_STRAND_ASSIGN = 6, MS_FINISH = 7,
    MS_PROP_READ = 20, MS_PROP_APPLY = 21, MS_PROP_STORE = 22,
};
// Registers of the in-place paths: the target's value and the typed working array.
const int WREG = REG_WORK, TREG = REG_WORK + 1;

[[noreturn]] static void ma_error(uint32_t en, int32_t line, int32_t detail = 0) {
    err_raise(en, detail, 0, OP_SOURCE, line);
}

// Accessors at file level: a register's accessor word never points into a dead stack frame.
static Accessor in_acc, out_acc, modassign_val_acc;

static Word &reg(int r) { return reg_ctx.regs[r].value; }
static bool modassign_is_simple(Word v) { return pi_kind(v) == BK_SIMPLE; }
static bool is_property_member(Word v) {
    return pi_kind(v) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == 0x0C;
}

// ---- Applications ----

// Applies f (the node's left operand) to Larg and Rarg; returns only for a primitive f.
static void apply_f(Word state) {
    Word *f = pi_top_frame();
    f[MAW_STATE] = state;
    op_apply_operand(ws_ptr(f[MAW_NODE])[FNN_LEFT]);
    parse_check_result();
}

// Assigns Rslt to target (counted here) with an ordinary ←; the value ← leaves is dropped.
static void assign_back(Word target) {
    ws_add_ref(target);
    pi_reg_set(REG_LARG, target);
    pi_reg_move(REG_RSLT, REG_RARG);
    slot_release(&PFUNCTION());
    PFUNCTION() = TK_ASSIGN;
    parse_apply_fn(0);
    sf_reg_drop(REG_RSLT);
}

// The item i of the frame's value (a one-item value serves every i) into Rarg.
static void value_item(Word i) {
    Word *v = ws_ptr(pi_top_frame()[MAW_VALUE]);
    sf_reg_drop(REG_RARG);
    pk_item_scalar(&Rarg(), v, ws_array_count(v) == 1 ? 0 : i);
}

// ---- Reading the target ----

// The value of a symbol's cell, counted, into *out; 0 when it has none.
static void symbol_value(Word *s, Word *out) {
    if (sym_class(s) == NC_SYSTEM) {
        sysvar_value_for_update(s, out);
        return;
    }
    Word v = s[SYM_VALUE];
    ws_add_ref(v);
    *out = v;
}

void op_modassign_value() {
    Word t = Larg();
    LocalRoot v;
    roots_link(&v);
    if (pi_kind(t) == BK_SYMBOL) {
        symbol_value(ws_ptr(t), &v.value);
    } else if (pi_is_node(t)) {
        Word *n = ws_ptr(t);
        if (n[FNN_CODE] != 69 || pi_kind(n[FNN_LEFT]) != BK_SYMBOL) ma_error(EN_SYNTAX, MAL_READ_NODE);
        ns_push_frame();
        ns_set_current(ws_ptr(Larg())[FNN_RIGHT]);
        symbol_value(ws_ptr(ws_ptr(Larg())[FNN_LEFT]), &v.value);
        ns_pop_frame();
    } else {
        ma_error(EN_SYNTAX, MAL_READ_KIND);
    }
    if (!v.value) ma_error(EN_VALUE, MAL_NO_VALUE);
    if (pi_kind(v.value) == BK_INDIRECT && !is_property_member(v.value)) fsup_resolve(&v.value, 0, 1);
    pi_reg_set(REG_LARG, v.value);
    roots_unlink(&v);
}

// ---- Finish ----

static Word *finish() {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    sf_reg_drop(REG_RSLT);
    Word *f = pi_top_frame();
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)f[MAW_FLAG];
    bool dotted = pi_is_node(f[MAW_TARGET]) && !is_property_member(ws_ptr(f[MAW_TARGET])[FNN_LEFT]);
    if (f[MAW_FLAG]) {
        reg(REG_RARG) = f[MAW_VALUE];
        f[MAW_VALUE] = 0;
        if (f[MAW_SINGLE]) {
            prim_first();
            sf_reg_drop(REG_RARG);
        } else {
            pi_reg_move(REG_RARG, REG_RSLT);
        }
    }
    frame_pop();
    ns_pop_frame();
    // A dotted target's reading left the space frame of its name's space: it goes too.
    if (dotted && pi_top_frame() && pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
    return pi_top_frame();
}

// ---- In place (9.122) ----

void op_positions_int64() {
    Word v = Rslt();
    if (!modassign_is_simple(v)) return;
    int t = ws_elem_type(ws_ptr(v));
    if (t == ET_INT64) {
        ws_ptr(v)[2] |= TF_SQUEEZED;
        return;
    }
    if (!(ElementTypeInfoTable[t].flags & ETF_NUMERIC)) return;
    Accessor &in = in_acc, &out = out_acc;
    acc_open(&in, &Rslt(), 0);
    in.cursor = in.data;
    in.bit_mask = 0x80;
    out.elem_type = ET_INT64;
    out.target_type = t;
    out.rank = in.rank;
    out.count = in.count;
    memcpy(out.shape, in.shape, sizeof out.shape);
    LocalRoot z;
    roots_link(&z);
    acc_new_result(&out, &z.value);
    BulkCopyTable[t][ET_INT64](&out, &in, in.count);
    z.acc = nullptr;
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    ws_ptr(z.value)[2] |= TF_SQUEEZED;
    pi_reg_set(REG_RSLT, z.value);
    roots_unlink(&z);
}

int op_selmod_distinct(Word *slot, Word items) {
    Word n = ws_array_count(ws_ptr(*slot));
    const int64_t *p = reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(*slot)));
    int64_t last = 0;
    Word i = 0;
    for (; i < n && p[i] > last; i++) last = p[i];
    if (i == n) return last <= items ? 1 : 2;
    if (p[i] == 0) return 2;
    // Not increasing: a bit table of the target's items.
    Word words = (items + 63) / 64;
    Word *table = ws_alloc_words(words + 3);
    table[1] = 1;
    table[2] = BK_RAW;
    uint64_t *bits = reinterpret_cast<uint64_t *>(table + 3);
    memset(bits, 0, (size_t)words * 8);
    p = reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(*slot)));  // blocks may have moved
    int answer = 1;
    for (i = 0; i < n; i++) {
        int64_t q = p[i];
        if (q <= 0 || q > items) {
            answer = 2;
            break;
        }
        uint64_t m = 1ull << ((q - 1) & 63), &w = bits[(q - 1) >> 6];
        if (w & m) answer = 0;
        w |= m;
    }
    ws_free_block(table);
    return answer;
}

// The typed working array in TREG: WREG's own array (made private when positions repeat or
// others hold it) or a converted copy. Characters raise DOMAIN ERROR in the converting reader.
static void selmod_target_typed(int type, int distinct) {
    Word w = reg(WREG);
    if (ws_elem_type(ws_ptr(w)) == type) {
        ws_add_ref(w);
        pi_reg_set(TREG, w);
        if (!distinct || ws_ptr(w)[1] > 3 || (ws_ptr(w)[2] & TF_MAPPED)) ws_unshare(&reg(TREG));
        return;
    }
    Accessor &in = in_acc, &out = out_acc;
    acc_open(&in, &reg(WREG), 0);
    acc_set_target(&in, &reg(WREG), type, 0);
    out.elem_type = type;
    out.target_type = type;
    out.rank = in.rank;
    out.count = in.count;
    memcpy(out.shape, in.shape, sizeof out.shape);
    sf_reg_drop(TREG);
    acc_new_result(&out, &reg(TREG));
    for (int64_t k = 0; k < in.count; k++) {
        acc_next(&in);
        memcpy(out.item, in.item, ElementTypeInfoTable[type].size);
        acc_next(&out);
    }
    reg_ctx.regs[WREG].acc = reg_ctx.regs[TREG].acc = nullptr;
}

// The working array into the variable: Larg ← the record's name, assign_name_quick.
static int selmod_commit() {
    sf_reg_drop(REG_RARG);
    sf_reg_drop(REG_RSLT);
    sf_reg_drop(WREG);
    pi_reg_move(TREG, REG_RARG);
    ws_ptr(Rarg())[2] &= ~TF_SQUEEZED;
    Word s = ws_ptr(pi_top_frame()[MAW_TARGET])[SAW_TARGET];
    ws_add_ref(s);
    pi_reg_set(REG_LARG, s);
    assign_name_quick();
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    sf_reg_drop(REG_RSLT);
    return 1;
}

// Positions and their count (Rslt, int64).
static const int64_t *positions(Word *n) {
    *n = ws_array_count(ws_ptr(Rslt()));
    return reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(Rslt())));
}

// Adds the value's items (read as T; a one-item value repeats) at the positions. A private
// array is written as it goes; the variable's own array is written only once every sum is known
// to fit. On an overflow the working array is dropped and the answer is 0.
template <class T> static int selmod_add(int type) {
    Accessor &val = modassign_val_acc;
    acc_open(&val, &Rarg(), 0);
    acc_set_target(&val, &Rarg(), type, 0);
    reg_ctx.regs[REG_RARG].acc = nullptr;
    bool own = ws_ptr(reg(TREG))[1] > 1;
    Word n;
    const int64_t *pos = positions(&n);
    T *d = reinterpret_cast<T *>(ws_array_data(ws_ptr(reg(TREG))));
    bool one = val.count == 1;
    T x{};
    if (one) memcpy(&x, val.item, sizeof x);
    for (int pass = own ? 0 : 1; pass < 2; pass++) {
        acc_open(&val, &Rarg(), 0);
        acc_set_target(&val, &Rarg(), type, 0);
        reg_ctx.regs[REG_RARG].acc = nullptr;
        for (Word k = 0; k < n; k++) {
            if (!one) {
                acc_next(&val);
                memcpy(&x, val.item, sizeof x);
            }
            T *item = d + pos[k] - 1, sum;
            bool bad;
            if constexpr (sizeof(T) == 4) {
                bad = __builtin_add_overflow(*item, x, &sum);
            } else {
                // Items and values are finite: a sum that is not overflowed.
                sum = *item + x;
                bad = !std::isfinite(sum);
            }
            if (bad) {
                sf_reg_drop(TREG);
                return 0;
            }
            if (pass == 1) *item = sum;
        }
    }
    return selmod_commit();
}

// + on Boolean, int8, int16, int32 or double data; 1 when done.
static int selmod_plus(Word fn, int distinct) {
    if (pi_is_node(fn) && ws_ptr(fn)[FNN_CODE] == 69) fn = ws_ptr(fn)[FNN_LEFT];
    if (fn != TK_PLUS || !modassign_is_simple(Rarg())) return 0;
    int wt = ws_elem_type(ws_ptr(reg(WREG))), vt = ws_elem_type(ws_ptr(Rarg()));
    if (wt > ET_DOUBLE || vt > ET_DOUBLE) return 0;
    if (wt == ET_DOUBLE || vt == ET_DOUBLE) {
        // Under ⎕FR 1287 + gives decimals: the gather path computes as the engine would.
        if (quad_fr() == 1287) return 0;
        selmod_target_typed(ET_DOUBLE, distinct);
        return selmod_add<double>(ET_DOUBLE);
    }
    selmod_target_typed(ET_INT32, distinct);
    return selmod_add<int32_t>(ET_INT32);
}

// Any other scalar primitive with distinct positions: gather, apply once, store once.
static int selmod_gather_apply(Word fn, Word count) {
    if (pi_is_block(fn) || fn < TK_PLUS || fn > 29) return 0;
    if (ws_rank(ws_ptr(Rslt())) > 1) {
        LocalRoot v;
        roots_link(&v, reg_take(REG_RARG));
        reg_ctx.regs[REG_RARG] = RegSlot{reg_take(REG_RSLT), 0, nullptr};
        prim_ravel();  // Rslt ← ,positions
        sf_reg_drop(REG_RARG);
        reg_ctx.regs[REG_RARG] = RegSlot{v.value, 0, nullptr};
        roots_unlink(&v);
        op_positions_int64();
    }
    // The record's selection becomes the positions; the gathered items go to Larg.
    Word *rec = ws_ptr(pi_top_frame()[MAW_TARGET]);
    slot_release(&rec[SAW_INDEX]);
    ws_add_ref(Rslt());
    ws_ptr(pi_top_frame()[MAW_TARGET])[SAW_INDEX] = Rslt();
    Word *t = ws_ptr(reg(WREG));
    int type = ws_elem_type(t);
    Word *g = ws_alloc_array(type, 1, count);
    g[3] = count;
    if (type == ET_BOOL && count) memset(ws_array_data(g), 0, (size_t)(count + 7) / 8);
    t = ws_ptr(reg(WREG));
    const Word *pos = ws_array_data(ws_ptr(Rslt()));
    Word offs[256];
    for (Word k = 0; k < count; k += 256) {
        Word m = count - k < 256 ? count - k : 256;
        for (Word j = 0; j < m; j++) offs[j] = pos[k + j] - 1;
        index_kernel(type)(reinterpret_cast<uint8_t *>(ws_array_data(g)),
                           reinterpret_cast<const uint8_t *>(ws_array_data(t)), k, 0, offs, m);
    }
    sf_reg_drop(REG_RSLT);
    sf_reg_drop(WREG);
    pi_reg_set(REG_LARG, ws_word(g));
    if (ws_rank(ws_ptr(Rarg())) > 1) {
        prim_ravel();
        sf_reg_drop(REG_RARG);
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
    parse_apply_fn(0);
    pi_reg_move(REG_RSLT, REG_RARG);
    Word r = pi_top_frame()[MAW_TARGET];
    ws_add_ref(r);
    pi_reg_set(REG_LARG, r);
    uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 0;
    int handed = assign_indexed(0);
    interp_flags[IFB_RESULT_WANTED] = wanted;
    if (handed) ctx_longjmp(&interp_control_point, LA_APPLY);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    sf_reg_drop(REG_RSLT);
    return 1;
}

int op_selmod_inplace() {
    if (!modassign_is_simple(Rslt()) || !modassign_is_simple(reg(WREG))) return 0;
    op_positions_int64();
    if (ws_elem_type(ws_ptr(Rslt())) != ET_INT64) return 0;
    Word count = ws_array_count(ws_ptr(Rslt()));
    if (count == 0) {
        sf_reg_drop(REG_RARG);
        sf_reg_drop(WREG);
        return 1;
    }
    int d = op_selmod_distinct(&Rslt(), ws_array_count(ws_ptr(reg(WREG))));
    if (d == 2) return 0;
    Word fn = ws_ptr(pi_top_frame()[MAW_NODE])[FNN_LEFT];
    if (selmod_plus(fn, d)) return 1;
    return d == 1 && selmod_gather_apply(fn, count);
}

// ---- Entry ----

// The state of a target; SYNTAX ERROR for the forms that cannot be assigned.
static Word modassign_classify(Word t) {
    switch (pi_kind(t)) {
    case BK_SYMBOL: return is_property_member(ws_ptr(t)[SYM_VALUE]) ? MS_PROP_READ : MS_NAME;
    case BK_FNNODE: {
        Word *n = ws_ptr(t);
        if (n[FNN_CODE] != 69) ma_error(EN_SYNTAX, MAL_NODE);
        Word m = n[FNN_LEFT];
        if (!pi_is_block(m)) ma_error(EN_SYNTAX, MAL_DOT_CODE);
        switch (pi_kind(m)) {
        case BK_SYMBOL: return is_property_member(ws_ptr(m)[SYM_VALUE]) ? MS_PROP_READ : MS_NAME;
        case BK_NESTED: return MS_STRAND;
        case BK_INDIRECT:
            if (!is_property_member(m)) ma_error(EN_SYNTAX, MAL_DOT_KIND10);
            return MS_PROP_READ;
        default: ma_error(EN_SYNTAX, MAL_DOT_MEMBER);
        }
    }
    case BK_NESTED: return MS_STRAND;
    case BK_FOURSLOT: return MS_POSITIONS;
    case BK_INDIRECT:
        if (!is_property_member(t) && !is_property_ref(t)) ma_error(EN_SYNTAX, MAL_BARE_KIND10);
        return MS_PROP_READ;
    default: ma_error(EN_SYNTAX, MAL_KIND);
    }
}

// A selective target: answers 1 when the in-place paths finished it, else the frame is set up
// for state 2 or 3 with the working copy in word 10.
static int enter_selective() {
    selassi_finish();
    // The finished record (a private copy when the frame shared it) replaces the frame's.
    Word finished = Larg();
    ws_add_ref(finished);
    slot_release(&pi_top_frame()[MAW_TARGET]);
    pi_top_frame()[MAW_TARGET] = finished;
    Word *rec = ws_ptr(Larg());
    bool single = rec[2] & SAF_PICK;
    pi_top_frame()[MAW_SINGLE] = single;
    if (single) {
        prim_enclose();
        pi_reg_move(REG_RSLT, REG_RARG);
        Word *f = pi_top_frame();
        ws_add_ref(Rarg());
        slot_release(&f[MAW_VALUE]);
        pi_top_frame()[MAW_VALUE] = Rarg();
    }
    rec = ws_ptr(Larg());
    Word sel = rec[SAW_INDEX];
    ws_add_ref(sel);
    pi_reg_set(REG_RSLT, sel);
    Word target = rec[SAW_TARGET];
    bool property = selassi_is_property(target);
    bool system = !property && sym_class(ws_ptr(target)) == NC_SYSTEM;
    sf_reg_drop(WREG);
    // A property target holds the value its get accessor gave.
    if (property) reg(WREG) = ws_counted(ws_array_data(ws_ptr(target))[SPT_VALUE]);
    else symbol_value(ws_ptr(target), &reg(WREG));
    if (!reg(WREG)) err_raise(EN_VALUE, 0, 0, "selassi", SELASSI_LINE_VALUE);
    if (pi_kind(reg(WREG)) == BK_INDIRECT) {
        if (is_property_member(reg(WREG))) ma_error(EN_NONCE, OPL_NONCE);  // a property selected
        fsup_resolve(&reg(WREG), 0, 1);
    }
    sf_reg_drop(REG_LARG);
    if (ws_array_count(ws_ptr(Rarg())) != 1) assign_conform(ws_ptr(Rslt()), ws_ptr(Rarg()));
    // A system variable takes its value only through ← and its own validation, a property
    // only through its set accessor.
    if (!system && !property && !single && op_selmod_inplace()) return 1;
    Word *f = pi_top_frame();
    f[MAW_SELECTION] = reg_take(REG_RSLT);
    f = pi_top_frame();
    bool paths = pi_kind(f[MAW_SELECTION]) == BK_NESTED;
    f[MAW_DEPTH] = paths ? 0 : ws_rank(ws_ptr(f[MAW_SELECTION]));
    f[MAW_INDEX] = 0;
    f[MAW_COUNT] = ws_array_count(ws_ptr(f[MAW_SELECTION]));
    f[MAW_WORK_RANK] = pi_is_array(reg(WREG)) ? ws_rank(ws_ptr(reg(WREG))) : 0;
    sf_reg_drop(REG_RARG);
    // Positions work on a private nested copy; the path walk copies the levels it changes.
    if (!paths) {
        // A reference is worked on as the nested scalar that holds it, as a primitive takes it:
        // the reference block itself is never copied.
        if (is_ns_ref(reg(WREG))) {
            Word *holder = ws_alloc_array(ET_POINTER, 0, 1);
            ws_array_data(holder)[0] = reg(WREG);  // the register's count moves into the scalar
            reg(WREG) = ws_word(holder);
        }
        pk_make_nested(&reg(WREG));
        ws_unshare(&reg(WREG));
    }
    pi_top_frame()[MAW_WORK] = reg_take(WREG);
    pi_top_frame()[MAW_STATE] = paths ? MS_PATHS : MS_POSITIONS;
    return 0;
}

// Entry: checks, the frames, the state; 1 when the in-place paths have finished it.
static bool enter() {
    if (!Larg()) ma_error(EN_SYNTAX, MAL_NO_TARGET, MAD_NO_TARGET);
    if (parse_stmt_in_progress || interp_fn_assign_marker || !(pi_is_array(Rarg()) || is_ns_ref(Rarg())))
        ma_error(EN_SYNTAX, MAL_FN_VALUE, MAD_FN_VALUE);
    Word state = modassign_classify(Larg());
    // name,←Y appends in place where it can (the idiom's handler, reached here until idioms
    // are dispatched).
    if (state == MS_NAME && ws_ptr(PFUNCTION())[FNN_LEFT] == TK_COMMA && idiom_catenate_assign()) {
        slot_release(&PFUNCTION());
        parse_set_target_flag();
        return true;
    }
    op_wrap_ref(&Rarg());
    ns_push_frame();
    Word *f = frame_push(OP_MODASSIGN_CODE, op_frame_body(OP_MODASSIGN_WORDS), OP_MODASSIGN_SLOTS);
    f[MAW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    ws_add_ref(Rarg());
    f[MAW_VALUE] = Rarg();
    ws_add_ref(Larg());
    f[MAW_TARGET] = Larg();
    f[MAW_STATE] = state;
    f[MAW_FLAG] = interp_flags[IFB_RESULT_WANTED];
    if (state == MS_POSITIONS && enter_selective()) {
        sf_reg_drop(REG_RSLT);
        interp_flags[IFB_RESULT_WANTED] = (uint8_t)pi_top_frame()[MAW_FLAG];
        finish();
        parse_set_target_flag();
        return true;
    }
    interp_flags[IFB_RESULT_WANTED] = 1;
    return false;
}

// ---- States ----

// The strand loop from name i (word 13): 1 when every name is done.
static bool strand_step() {
    Word *f = pi_top_frame();
    Word i = f[MAW_INDEX];
    if (i >= f[MAW_COUNT]) return true;
    Word strand = f[MAW_TARGET];
    if (pi_is_node(strand)) strand = ws_ptr(strand)[FNN_LEFT];
    sf_reg_drop(REG_LARG);
    pk_item_scalar(&Larg(), ws_ptr(strand), i);
    value_item(i);
    if (pi_kind(Larg()) == BK_NESTED) {
        // A nested strand: the node f← again, through the dispatcher.
        Word node = pi_top_frame()[MAW_NODE];
        ws_add_ref(node);
        slot_release(&PFUNCTION());
        PFUNCTION() = node;
        pi_top_frame()[MAW_STATE] = MS_STRAND_NEXT;
        parse_apply_fn(0);
        return false;  // a node never comes back here: the dispatcher resumes in state 5
    }
    op_modassign_value();
    apply_f(MS_STRAND_ASSIGN);
    return false;
}

// State 1's checks of the value.
static void strand_begin() {
    Word *f = pi_top_frame();
    Word strand = f[MAW_TARGET];
    if (pi_is_node(strand)) strand = ws_ptr(strand)[FNN_LEFT];
    Word n = ws_array_count(ws_ptr(strand));
    Word *v = ws_ptr(f[MAW_VALUE]);
    if (ws_rank(v) > 1) ma_error(EN_RANK, MAL_STRAND_RANK);
    Word c = ws_array_count(v);
    if (ws_rank(v) == 1 && c != 1 && c != n) ma_error(EN_LENGTH, MAL_STRAND_LENGTH);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    f[MAW_INDEX] = 0;
    f[MAW_COUNT] = n;
}

// State 2: item by item over the positions of the private nested copy.
static void positions_run(bool resumed) {
    for (;;) {
        Word *f = pi_top_frame();
        if (resumed) {
            // Store f's result into the item and go on with the next position.
            Word *sel = ws_ptr(f[MAW_SELECTION]);
            int64_t p = selassi_position(sel, f[MAW_INDEX]);
            // An enclosed result is the item it encloses, as A[i]←⊂x stores x.
            Word r = Rslt();
            if (pi_kind(r) == BK_NESTED && ws_rank(ws_ptr(r)) == 0) {
                Word inner = ws_array_data(ws_ptr(r))[0];
                ws_add_ref(inner);
                pi_reg_set(REG_RSLT, inner);
            }
            Word *items = ws_array_data(ws_ptr(pi_top_frame()[MAW_WORK]));
            Word old = items[p - 1];
            items[p - 1] = reg_take(REG_RSLT);
            slot_release(&old);
            pi_top_frame()[MAW_INDEX]++;
            resumed = false;
            continue;
        }
        Word *sel = ws_ptr(f[MAW_SELECTION]);
        Word n = ws_array_count(sel), i = f[MAW_INDEX];
        while (i < n && selassi_position(sel, i) == 0) i++;  // made-up items are skipped
        f[MAW_INDEX] = i;
        if (i >= n) return;
        int64_t p = selassi_position(sel, i);
        sf_reg_drop(REG_LARG);
        pk_item_scalar(&Larg(), ws_ptr(f[MAW_WORK]), p - 1);
        value_item(i);
        sf_reg_drop(REG_RSLT);
        apply_f(MS_POSITIONS);
        resumed = true;
    }
}

// The end of states 2 to 4: the rebuilt value assigned to the name, or to a property through
// its set accessor (the frame, holding the target, resumes to finish).
static void assign_rebuilt() {
    Word *f = pi_top_frame();
    pi_reg_set(REG_RSLT, f[MAW_WORK]);
    f[MAW_WORK] = 0;
    pk_simplify(&Rslt());
    pi_top_frame()[MAW_STATE] = MS_FINISH;
    Word target = ws_ptr(pi_top_frame()[MAW_TARGET])[SAW_TARGET];
    if (selassi_is_property(target)) {
        Word value = reg_take(REG_RSLT);
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        const Word *t = ws_array_data(ws_ptr(ws_ptr(pi_top_frame()[MAW_TARGET])[SAW_TARGET]));
        prop_assign_whole(t[SPT_PROPERTY], t[SPT_SPACE], value);
    }
    assign_back(target);
}

// ---- Index paths (9.109) ----

// Pushes a copy of the frame on top for the nested path group in Wreg paired with Rarg.
static void modassign_descend() {
    op_wrap_ref(&Rarg());
    Word *c = frame_new(OP_MODASSIGN_CODE, op_frame_body(OP_MODASSIGN_WORDS), OP_MODASSIGN_SLOTS);
    Word *f = pi_top_frame();
    memcpy(c + 4, f + 4, (OP_MODASSIGN_WORDS - 4) * 8);
    for (int w = MAW_NODE; w < MAW_NODE + OP_MODASSIGN_SLOTS; w++) ws_add_ref(c[w]);
    c[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(c);
    // The target moves up a level; the value and the group are this level's.
    slot_release(&f[MAW_WORK]);
    if (ws_array_count(ws_ptr(Rarg())) != 1) assign_conform(ws_ptr(reg(WREG)), ws_ptr(Rarg()));
    slot_release(&c[MAW_VALUE]);
    c[MAW_VALUE] = reg_take(REG_RARG);
    slot_release(&c[MAW_SELECTION]);
    c[MAW_SELECTION] = reg_take(WREG);
    c[MAW_INDEX] = 0;
    c[MAW_COUNT] = ws_array_count(ws_ptr(c[MAW_SELECTION]));
    c[MAW_DEPTH] = f[MAW_DEPTH] + 1;
}

// The references to the working copy f's store accounts for: its own root, and the target
// variable's when one path is stored into the array the variable holds (f has run by then, and
// a path fails before it writes, so an error still leaves the variable as it was).
static Word work_holders(const Word *f, Word work) {
    if (f[MAW_DEPTH] != 0 || f[MAW_COUNT] != 1 || pi_kind(f[MAW_TARGET]) != BK_FOURSLOT) return 1;
    Word t = ws_ptr(f[MAW_TARGET])[SAW_TARGET];
    if (pi_kind(t) != BK_SYMBOL) return 1;
    Word *sym = ws_ptr(t);
    return sym_class(sym) == NC_VARIABLE && sym[SYM_VALUE] == work ? 2 : 1;
}

// Stores Rslt at the path of word 11 into the target of word 10.
static void store_at_path() {
    pi_reg_move(REG_RSLT, REG_RARG);
    Word *x = ws_ptr(Rarg());
    if (!pi_is_array(Rarg()) || !(ws_kind(x) == BK_SIMPLE && ws_rank(x) == 0)) {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);  // the result is stored as one item
        ws_array_data(e)[0] = Rarg();
        reg_ctx.regs[REG_RARG] = RegSlot{ws_word(e), 0, nullptr};
    }
    Word *e = ws_alloc_array(ET_POINTER, 0, 1);
    Word *f = pi_top_frame();
    ws_array_data(e)[0] = f[MAW_PATH];
    f[MAW_PATH] = 0;
    LocalRoot cur, path;
    roots_link(&path, ws_word(e));
    Word holders = work_holders(f, f[MAW_WORK]);
    roots_link(&cur, f[MAW_WORK]);
    f[MAW_WORK] = 0;
    assign_at_paths(&cur.value, &path.value, holders);
    sf_reg_drop(REG_RSLT);
    pi_top_frame()[MAW_WORK] = reg_take(REG_RARG);
    slot_release(&cur.value);
    roots_unlink(&cur);
    slot_release(&path.value);
    roots_unlink(&path);
}

void op_modify_paths(int resume) {
    if (resume) {
        store_at_path();
        pi_top_frame()[MAW_INDEX]++;
    }
    for (;;) {
        Word *f = pi_top_frame();
        Word l = f[MAW_INDEX];
        if (l >= f[MAW_COUNT]) {
            if (f[MAW_DEPTH] == 0) return;
            Word w = f[MAW_WORK];
            f[MAW_WORK] = 0;
            frame_pop();
            f = pi_top_frame();
            slot_release(&f[MAW_WORK]);
            pi_top_frame()[MAW_WORK] = w;
            pi_top_frame()[MAW_INDEX]++;
            continue;
        }
        value_item(l);
        f = pi_top_frame();
        Word *group = ws_ptr(f[MAW_SELECTION]);
        sf_reg_drop(WREG);
        pk_item_scalar(&reg(WREG), group, l);
        if (pi_kind(reg(WREG)) == BK_NESTED) {
            modassign_descend();
            continue;
        }
        // A simple path: the item it reaches is f's left argument.
        Word t = pi_top_frame()[MAW_WORK];
        ws_add_ref(t);
        pi_reg_set(REG_LARG, t);
        Word *path = ws_ptr(reg(WREG));
        Word len = ws_array_count(path);
        bool skip = false;
        for (Word k = 0; k < len; k++) {
            int64_t p = selassi_position(ws_ptr(reg(WREG)), k);
            if (p == 0) {
                skip = true;
                break;
            }
            Word *a = ws_ptr(Larg());
            if (!pi_is_array(Larg())) {
                if (p != 1) err_raise(EN_INDEX, 0, 0, "iass", IASS_LINE_PATH_SCALAR);
                continue;
            }
            if (p < 0 || p > ws_array_count(a)) err_raise(EN_INDEX, 0, 0, "iass", IASS_LINE_PATH_LEVEL);
            LocalRoot item;
            roots_link(&item);
            pk_item_scalar(&item.value, a, p - 1);
            pi_reg_set(REG_LARG, item.value);
            roots_unlink(&item);
        }
        if (skip) {
            sf_reg_drop(REG_LARG);
            sf_reg_drop(REG_RARG);
            sf_reg_drop(WREG);
            pi_top_frame()[MAW_INDEX]++;
            continue;
        }
        f = pi_top_frame();
        slot_release(&f[MAW_PATH]);
        pi_top_frame()[MAW_PATH] = reg_take(WREG);
        sf_reg_drop(REG_RSLT);
        apply_f(MS_PATHS_RUN);
        store_at_path();
        pi_top_frame()[MAW_INDEX]++;
    }
}

// ---- The state machine ----

// Runs from the state in the frame; answers when the finish has run.
static Word *modassign_run(int resume) {
    for (;;) {
        Word *f = pi_top_frame();
        Word state = f[MAW_STATE];
        switch (state) {
        case MS_NAME:
            if (!resume) {
                op_modassign_value();
                apply_f(MS_NAME);
            }
            pi_top_frame()[MAW_STATE] = MS_FINISH;
            assign_back(pi_top_frame()[MAW_TARGET]);
            return finish();
        case MS_STRAND:
            strand_begin();
            pi_top_frame()[MAW_STATE] = MS_STRAND_NEXT;
            resume = 0;
            if (strand_step()) return finish();
            continue;  // a primitive f: state 6 next
        case MS_STRAND_ASSIGN: {
            Word strand = pi_top_frame()[MAW_TARGET];
            if (pi_is_node(strand)) strand = ws_ptr(strand)[FNN_LEFT];
            Word name = ws_array_data(ws_ptr(strand))[pi_top_frame()[MAW_INDEX]];
            pi_top_frame()[MAW_STATE] = MS_STRAND_NEXT;
            assign_back(name);
            resume = 1;
            continue;
        }
        case MS_STRAND_NEXT:
            sf_reg_drop(REG_RSLT);
            if (resume) pi_top_frame()[MAW_INDEX]++;
            resume = 0;
            if (strand_step()) return finish();
            continue;
        case MS_POSITIONS:
            positions_run(resume != 0);
            assign_rebuilt();
            return finish();
        case MS_PATHS: case MS_PATHS_RUN:
            pi_top_frame()[MAW_STATE] = MS_PATHS_RUN;
            op_modify_paths(resume && state == MS_PATHS_RUN);
            assign_rebuilt();
            return finish();
        case MS_PROP_READ:
            // A property: its get accessor gives the value (the frame resumes in state 21),
            // f applies, and its set accessor takes the result.
            pi_top_frame()[MAW_STATE] = MS_PROP_APPLY;
            prop_get(&pi_top_frame()[MAW_TARGET], 0);
        case MS_PROP_APPLY:
            sf_reg_drop(REG_LARG);
            pi_reg_move(REG_RSLT, REG_LARG);
            sf_reg_drop(REG_RARG);
            reg(REG_RARG) = ws_counted(pi_top_frame()[MAW_VALUE]);
            apply_f(MS_PROP_STORE);
            [[fallthrough]];
        case MS_PROP_STORE:
            pi_top_frame()[MAW_STATE] = MS_FINISH;
            sf_reg_drop(REG_RARG);
            pi_reg_move(REG_RSLT, REG_RARG);
            prop_call_set(&pi_top_frame()[MAW_TARGET], 0);
        default:
            return finish();
        }
    }
}

Word *op_modified_assign(int resume) {
    if (!resume) {
        if (enter()) return pi_top_frame();
    } else {
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
    }
    return modassign_run(resume);
}
