// Scan f\ and f⍀ (op_scan): item k of each vector along the axis is x0 f (x1 f (… f xk)).
//
// Plan, by the operand and the argument:
//  - A scalar primitive with a scalar-engine kernel (op_kernel_select) runs without the
//    interpreter, under the engine's overflow retry point: an integer kernel that overflows
//    restarts the scan with the next kernel whose operand and result types agree.
//     - + × ⌈ ⌊ on int8, int16, int32 and double: the typed kernels of scankern.cpp.
//     - Booleans under a function with a bit kernel: sf_bool_scan (+ ≠ = ∧ ∨ < ≤ × ⌈ ⌊ along
//       any axis, ⍱ ⍲ ≥ > along the last).
//     - The other associative functions (+ ∨ ∧ ⌈ ⌊ × on other types) and < ≤ = ≠ on what the
//       bit kernels leave: op_scan_accumulate, one item kernel call per result item, left to
//       right; < and ≤ through this file's step routines.
//       An argument of 0s and 1s in another type is squeezed to Boolean first for < ≤ = ≠
//       (and ≥ > ⍱ ⍲); any other argument of theirs takes the interpreter's path.
//     - Minus-scan of small integers (of any numeric type under op_alt_model_switch) and
//       divide-scan without zeros under the switch: APL models, one multiplication or power
//       and one plus- or times-scan (run_dfn_text; they do not come back).
//     - Other minus- and divide-scans of int8 … double: one pass through op_scan_alternating
//       (scankern.cpp), unless it declines.
//     - Everything else (| * ⍱ ⍲ ≥ > …, and what op_scan_alternating declines): the quadratic
//       path through the item kernel, each result item the right-to-left reduction of its prefix.
//  - Any other operand: the quadratic path through parse_apply_fn, one application per
//    pair, resumable from an OperatorFrame of 18 words like reduce's.
//  - Interpreter flag byte 0 is 1 while the scan applies its operand, and is put back on every
//    path before the scan ends.
//
// Routines: op_scan, op_scan_accumulate with the Boolean step routines (op_scan_step_less …), the
// models of minus-scan and divide-scan (op_alt_model_switch); the quadratic paths through the item
// kernel and the main loop (an 18-word frame).
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/functions/rundfn.h"
#include "operators/op.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"

// The plain state words of the scan frame, after its three counted slots.
enum ScanFrameWord {
    SFW_J = 8,         // position within spacing
    SFW_N = 9,         // offset of the item being produced within its block
    SFW_P = 10,        // block start
    SFW_O = 11,        // next offset to combine; SCAN_STORE or SCAN_LOAD
    SFW_I = 12,        // next result item
    SFW_COUNT = 13,
    SFW_SPACING = 14,
    SFW_BLOCK = 15,
    SFW_SCALAR = 16,   // the operand-is-scalar flag (0 on this path)
    SFW_FLAG = 17,     // the caller's interpreter flag byte 0
};
const Word SCAN_STORE = -1, SCAN_LOAD = -2;

// The state of the < and ≤ steps, reset at the start of every vector along the axis.
static int64_t scan_step_state;

// ---- Accessor positions ----

// Puts the accessor's cursor at item i of its array.
static void acc_seek(Accessor *a, int64_t i) {
    if (a->elem_type == ET_BOOL) {
        a->cursor = a->data + (i >> 3);
        a->bit_mask = (uint8_t)(0x80 >> (i & 7));
    } else {
        a->cursor = a->data + i * ElementTypeInfoTable[a->elem_type].size;
    }
}

// Copies the item under the reader into the result writer (the same representation).
static void scanop_copy_item(Accessor *from) {
    acc_next(from);
    memcpy(sf_result.item, from->item, sizeof sf_result.item);
    acc_next(&sf_result);
}

// ---- Step routines of the Boolean comparisons ----

// One Boolean result item through the writer.
static inline void scanop_put_bit(int v) {
    sf_result.item[0] = (uint8_t)v;
    acc_next(&sf_result);
}

// n result items of a Boolean step: a the previous result item, b the argument item.
template <class Step> static void step_items(int64_t n, Step step) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        scanop_put_bit(step(sf_left.item[0] & 1, sf_right.item[0] & 1));
    }
}

void op_scan_step_equal(int64_t n) { step_items(n, [](int a, int b) { return a == b; }); }
void op_scan_step_not_equal(int64_t n) { step_items(n, [](int a, int b) { return a != b; }); }

// Only the first 1 of a vector survives.
void op_scan_step_less(int64_t n) {
    step_items(n, [](int a, int b) {
        if (!scan_step_state) scan_step_state = a + 1;
        if (scan_step_state != 1) return 0;
        scan_step_state = b + 1;
        return b;
    });
}

// Items up to and including the first 0, ones after it.
void op_scan_step_less_equal(int64_t n) {
    step_items(n, [](int a, int b) {
        if (!scan_step_state) scan_step_state = a + 1;
        if (scan_step_state != 2) return 1;
        scan_step_state = b + 1;
        return b;
    });
}

// ---- Accumulation ----

void op_scan_accumulate(int64_t count, int64_t spacing, int64_t block) {
    if (sf_result.elem_type != sf_right.target_type) sf_overflow_retry();
    acc_open(&sf_left, &Rslt(), 0);
    acc_set_target(&sf_left, &Rslt(), sf_result.elem_type, 0);
    int64_t length = spacing ? block / spacing : 0;
    SfItemLoop kernel = op_kernel.item_loop;
    for (int64_t p = 0; p < count; p += block) {
        for (int64_t j = 0; j < spacing; j++) {
            int64_t first = p + j;
            if (spacing > 1) {
                acc_seek(&sf_right, first);
                acc_seek(&sf_result, first);
            }
            scanop_copy_item(&sf_right);
            scan_step_state = 0;
            if (spacing == 1) {
                kernel(length - 1);  // every reader and the writer advance by one item a call
                acc_next(&sf_left);  // past the vector's last item
                continue;
            }
            for (int64_t k = 1; k < length; k++) {
                int64_t s = first + k * spacing;
                acc_seek(&sf_left, s - spacing);
                acc_seek(&sf_right, s);
                acc_seek(&sf_result, s);
                kernel(1);
            }
        }
    }
}

// ---- The kernel choice ----

// Whether a scalar-engine kernel serves the operand on Rarg's type (see redkern.h).
int op_scan_kernel_usable(Word fn) {
    if (pi_is_block(fn)) return 0;
    int code = (int)fn, t = ws_elem_type(ws_ptr(Rarg()));
    if (code >= TK_NOR && code <= TK_NOT_EQUAL && t != ET_BOOL) {
        if (!pk_squeeze(ws_ptr(Rarg()))) return 0;
        t = ws_elem_type(ws_ptr(Rarg()));
        if (t != ET_BOOL) return 0;
    }
    op_kernel_select(code, t, t, 0);
    return op_kernel.item_loop != nullptr;
}

// The typed kernel of + × ⌈ ⌊ on the argument's type when it was int8 … double; 0 when none
// runs (or it cannot write the result's type).
static int scanop_scan_typed(int code, int type, int64_t count, int64_t spacing, int64_t block) {
    if (type < ET_INT8 || type > ET_DOUBLE) return 0;
    switch (code) {
    case TK_PLUS: return op_scan_plus(count, spacing, block);
    case TK_TIMES: return op_scan_times(count, spacing, block);
    case TK_CEILING: return op_scan_max(count, spacing, block);
    case TK_FLOOR: return op_scan_min(count, spacing, block);
    default: return 0;
    }
}

// The quadratic path through the item kernel: result item S ← argument item U f result item S
// for U from the item before S down to the vector's first; Rslt holds the kernel's type.
static void scan_items_quadratic(int64_t count, int64_t spacing, int64_t block) {
    static Accessor arg;  // Rarg read in the result's type, for the first copy of each item
    acc_open(&arg, &Rarg(), 0);
    acc_set_target(&arg, &Rarg(), sf_result.elem_type, 0);
    acc_open(&sf_left, &Rarg(), 0);
    acc_set_target(&sf_left, &Rarg(), op_kernel.operand_type, 0);
    acc_open(&sf_right, &Rslt(), 0);
    acc_set_target(&sf_right, &Rslt(), op_kernel.operand_type, 0);
    SfItemLoop kernel = op_kernel.item_loop;
    for (int64_t p = 0; p < count; p += block)
        for (int64_t n = 0; n < block; n += spacing)
            for (int64_t j = 0; j < spacing; j++) {
                int64_t s = p + n + j;
                acc_seek(&arg, s);
                acc_seek(&sf_result, s);
                scanop_copy_item(&arg);
                for (int64_t o = n - spacing; o >= 0; o -= spacing) {
                    acc_seek(&sf_left, o + p + j);
                    acc_seek(&sf_right, s);
                    acc_seek(&sf_result, s);
                    kernel(1);
                }
            }
}

// ---- The models of minus-scan and divide-scan ----

int op_alt_model_switch;

const char SCAN_MINUS_VECTOR[] = "{+⍀⍵×(≢⍵)⍴1 ¯1}";
const char SCAN_MINUS_AXIS[] = "{+⍀[⍺]⍵×[⍺](⍴⍵)[⍺]⍴1 ¯1⊣⎕io←0}";
const char SCAN_DIVIDE_VECTOR[] = "{×⍀⍵*(≢⍵)⍴1 ¯1}";
const char SCAN_DIVIDE_AXIS[] = "{×⍀[⍺]⍵*[⍺](⍴⍵)[⍺]⍴1 ¯1⊣⎕io←0}";

// The model of - or ÷ scan along axis k when it serves the argument in Rarg (its length along
// the axis is length); runs it on the registers, the prepared result dropped. Returns when no
// model serves.
static void scan_model(int code, int k, int64_t length, uint8_t wanted) {
    Word *a = ws_ptr(Rarg());
    int type = ws_elem_type(a), rank = ws_rank(a);
    if (!(ElementTypeInfoTable[type].flags & ETF_NUMERIC)) return;
    bool use;
    if (code == TK_MINUS)
        use = op_alt_model_switch || type == ET_BOOL || type == ET_INT8 ||
              (type == ET_INT16 && (double)length <= 274877000000.0) ||
              (type == ET_INT32 && length <= 4194304);
    else
        use = code == TK_DIVIDE && op_alt_model_switch && (type <= ET_DOUBLE || type == ET_COMPLEX) &&
              op_no_zero_items(type, (int64_t)ws_array_count(a), ws_array_data(a));
    if (!use) return;
    sf_reg_drop(REG_RSLT);
    interp_flags[IFB_RESULT_WANTED] = wanted;
    if (rank != 1) Larg() = ws_word(pk_int_scalar(k));
    const char *text = code == TK_MINUS ? (rank == 1 ? SCAN_MINUS_VECTOR : SCAN_MINUS_AXIS)
                                        : (rank == 1 ? SCAN_DIVIDE_VECTOR : SCAN_DIVIDE_AXIS);
    run_dfn_text(RUN_DFN_APPLY, text);
}

// ---- The interpreter's path ----

// Takes the loop of the frame *slot from the value in Rarg (the last application's result, or
// nothing at the start) to its next application: Larg and Rarg loaded, true; false when every
// result item is stored. *slot is a root: the frame may move.
static bool scan_advance(Word *slot) {
    for (;;) {
        Word *f = ws_ptr(*slot);
        Word j = f[SFW_J], n = f[SFW_N], p = f[SFW_P], o = f[SFW_O], spacing = f[SFW_SPACING];
        if (o == SCAN_STORE) {  // Rarg holds item i
            ws_array_data(ws_ptr(f[OPF_RESULT]))[f[SFW_I]++] = reg_take(REG_RARG);
            if (++j == spacing) {
                j = 0;
                n += spacing;
                if (n == f[SFW_BLOCK]) n = 0, p += f[SFW_BLOCK];
            }
            f[SFW_J] = j, f[SFW_N] = n, f[SFW_P] = p, f[SFW_O] = o = SCAN_LOAD;
        }
        if (p >= f[SFW_COUNT]) return false;
        if (o == SCAN_LOAD) {  // the item itself ends the reduction of its prefix
            f[SFW_O] = n >= spacing ? n - spacing : SCAN_STORE;
            pk_item_scalar(&Rarg(), ws_ptr(f[OPF_RIGHT]), p + n + j);
            continue;
        }
        f[SFW_O] = o >= spacing ? o - spacing : SCAN_STORE;
        pk_item_scalar(&Larg(), ws_ptr(f[OPF_RIGHT]), p + o + j);
        return true;
    }
}

// Whether an application follows the one just made by frame f: the state words walked on
// without loading anything.
static bool scan_has_next(const Word *f) {
    Word j = f[SFW_J], n = f[SFW_N], p = f[SFW_P], o = f[SFW_O], spacing = f[SFW_SPACING];
    for (;;) {
        if (o == SCAN_STORE) {
            if (++j == spacing) {
                j = 0;
                n += spacing;
                if (n == f[SFW_BLOCK]) n = 0, p += f[SFW_BLOCK];
            }
            o = SCAN_LOAD;
        }
        if (p >= f[SFW_COUNT]) return false;
        if (o != SCAN_LOAD) return true;
        o = n >= spacing ? n - spacing : SCAN_STORE;
    }
}

// From the state in the top frame until op_finish.
static void scan_run() {
    while (scan_advance(&reg_ctx.frame_list)) {
        Word fn = ws_ptr(pi_top_frame()[OPF_NODE])[FNN_LEFT];
        ws_add_ref(fn);
        PFUNCTION() = fn;
        parse_apply_fn(0);  // a primitive returns; anything else resumes through op_apply
        Rarg() = reg_take(REG_RSLT);
    }
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)pi_top_frame()[SFW_FLAG];
    op_finish(0);
}

// Every application of the interpreter's path wants its result (flag byte 0 is 1 throughout).
Word op_scan_per_item_operand(const Word *f) { return ws_ptr(f[OPF_NODE])[FNN_LEFT]; }

bool op_scan_per_item_next(Word *slot, const Word *) {
    if (!Rslt() || !scan_has_next(ws_ptr(*slot))) return false;
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Rarg() = reg_take(REG_RSLT);
    return scan_advance(slot);
}

// ---- op_scan ----

static LocalRoot *scan_retry_roots;  // the local-root chain when the retry point was armed

void op_scan(int resume, int code, int axis) {
    if (resume) {
        if (!Rslt()) err_raise(EN_VALUE, 0, 0, OP_SOURCE, OPL_SCAN_NO_RESULT);
        Rarg() = reg_take(REG_RSLT);
        scan_run();
        return;
    }
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_SCAN_TARGET);
    if (Larg()) err_raise(EN_SYNTAX, OP_DETAIL_NO_LEFT, 0, OP_SOURCE, OPL_SCAN_LEFT);
    int k = axis >= 0 ? axis : axis_from_register(code == TK_BACKSLASH ? 1 : 0);
    if (!pi_is_array(Rarg()) && is_ns_ref(Rarg())) {
        Rslt() = reg_take(REG_RARG);
        slot_release(&PFUNCTION());
        return;
    }
    acc_open(&sf_right, &Rarg(), 0);  // DOMAIN ERROR for what is no array
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a), type = ws_elem_type(a);
    int64_t count = ws_array_count(a);
    if (count < 2 || a[3 + k] == 1) {
        Rslt() = reg_take(REG_RARG);
        slot_release(&PFUNCTION());
        return;
    }
    int64_t spacing = pk_shape_product(rank - k - 1, a + 4 + k), block = a[3 + k] * spacing;
    Word fn = ws_ptr(PFUNCTION())[FNN_LEFT];
    uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
    op_retry_count = 0;
    scan_retry_roots = roots_head;
    if (ctx_setjmp(&sf_retry_point)) {  // an integer kernel overflowed: the next one
        roots_head = scan_retry_roots;
        op_retry_count++;
    }
    int scalar = op_scan_kernel_usable(fn);
    a = ws_ptr(Rarg());
    sf_result.rank = rank;
    sf_result.count = count;
    memcpy(sf_result.shape, a + 3, (size_t)rank * sizeof(Word));
    Word *f = op_frame_push(scalar, code, op_frame_body(OP_SCAN_WORDS), OP_SCAN_SLOTS);
    interp_flags[IFB_RESULT_WANTED] = 1;
    if (!scalar) {
        f[SFW_J] = f[SFW_N] = f[SFW_P] = f[SFW_I] = f[SFW_SCALAR] = 0;
        f[SFW_O] = SCAN_LOAD;
        f[SFW_COUNT] = count;
        f[SFW_SPACING] = spacing;
        f[SFW_BLOCK] = block;
        f[SFW_FLAG] = wanted;
        scan_run();
        return;
    }
    if (ElementTypeInfoTable[op_kernel.result_type].flags & ETF_CHAR) {
        interp_flags[IFB_RESULT_WANTED] = wanted;
        err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_SCAN_CHAR_KERNEL);
    }
    int op = (int)fn;
    if (ws_elem_type(ws_ptr(Rarg())) == ET_BOOL && sf_bool_scan(op, count, spacing, block)) {
        interp_flags[IFB_RESULT_WANTED] = wanted;
        op_finish(1);
        return;
    }
    switch (op) {
    case TK_LESS: op_kernel.item_loop = op_scan_step_less; break;
    case TK_LESS_EQ: op_kernel.item_loop = op_scan_step_less_equal; break;
    case TK_EQUAL: op_kernel.item_loop = op_scan_step_equal; break;
    case TK_NOT_EQUAL: op_kernel.item_loop = op_scan_step_not_equal; break;
    default: break;
    }
    switch (op) {
    case TK_PLUS: case TK_TIMES: case TK_CEILING: case TK_FLOOR: case TK_OR: case TK_AND:
    case TK_LESS: case TK_LESS_EQ: case TK_EQUAL: case TK_NOT_EQUAL:
        if (!scanop_scan_typed(op, type, count, spacing, block))
            op_scan_accumulate(count, spacing, block);
        break;
    default:
        scan_model(op, k, block / spacing, wanted);
        if (!op_scan_alternating(op, count, spacing, block)) scan_items_quadratic(count, spacing, block);
        break;
    }
    // The post-check may take the overflow retry, which needs the argument: it runs first.
    if (op_kernel.post_check) op_kernel.post_check();
    interp_flags[IFB_RESULT_WANTED] = wanted;
    op_finish(1);
}
