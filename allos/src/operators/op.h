// Operators (op_): the dispatcher of derived functions and operator frames, the resumable
// OperatorFrame protocol with its operand calls and kernel choice, the tolerant comparisons,
// and the operators compose, commute and each; reduce and scan are declared here and live in
// their own files.
//
// Every derived function is applied through op_apply. With resume 0 it applies the function
// node in PFUNCTION to Larg (0 when monadic) and Rarg and returns with the result in Rslt (or
// with no result); with resume 1 it continues the frame on top of the FrameList after the main
// loop has applied what that frame asked for, and then jumps to the main loop with
// LA_APPLIED. Many handlers do not return at all: they hand an application to parse_apply_fn,
// which runs defined functions, dfns and derived functions through the main loop.
//
// Operators are state machines. One that applies an operand which is not a primitive keeps its
// loop state in an OperatorFrame (below), sets up one application and calls parse_apply_fn; a
// primitive returns at once and the loop goes on in place; anything else comes back through
// op_apply (1, the frame's subtype). Between applications nothing lives in C++ locals: block
// addresses are read again from the registers and the frame, positions kept as indices.
//
// Ownership: handlers consume PFUNCTION, Larg and Rarg and leave Rslt; a frame owns the
// references in its first c slots (word 4), the plain words after them are not references.
//
// Errors are raised from source "op".
//
// Declares the OperatorFrame words and sizes and every op_ routine.
#pragma once

#include <array>
#include <cstdint>

#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "memory/ws.h"
#include "scalar/sf.h"

constexpr char OP_SOURCE[] = "op";

// Lines of the errors raised from "op".
enum OpLine {
    OPL_NETCALL_NO_RESULT = 344,  // VALUE ERROR: a .NET call frame ended without a result
    OPL_NONCE = 524,              // NONCE ERROR: no handler for the code
    OPL_DEFOP_KIND = 637,         // SYNTAX ERROR: a defined operator that is no function or dop
    OPL_EACH_RANK = 955,          // RANK ERROR: ⊣¨ ⊢¨ of different ranks
    OPL_EACH_LENGTH = 958,        // LENGTH ERROR: ⊣¨ ⊢¨ of different lengths
    OPL_EACH_EMPTY_TARGET = 1004, // NONCE ERROR: an empty selective-assignment target
    OPL_EACH_LEFT_TARGET = 1207,  // DOMAIN ERROR: a selective-assignment target as left argument
    OPL_AXIS_TWICE = 1303,        // SYNTAX ERROR: an axis given twice
    OPL_AXIS_DERIVED = 1318,      // SYNTAX ERROR: an axis on a derived or defined function
    OPL_AXIS_DYADIC = 1328,       // SYNTAX ERROR: an axis on a monadic-only primitive used dyadically
    OPL_AXIS_MONADIC = 1360,      // SYNTAX ERROR: an axis on a dyadic-only primitive used monadically
    OPL_AXIS_NONE = 1383,         // SYNTAX ERROR: an axis on a primitive that takes none
    OPL_ISOLATE_A = 2738,         // SYNTAX ERROR: an isolate frame's service returned
    OPL_ISOLATE_B = 2747,
    OPL_TRIGGER_FRAME = 2769,     // SYNTAX ERROR: a trigger drain's state frame applied
    OPL_PROP_NO_RESULT = 2805,    // VALUE ERROR: a property's get function gave no result
    OPL_PROP_RANK = 2806,         // RANK ERROR: a property's get function gave a non-scalar
    OPL_DIST_EXTERNAL = 3192,     // NONCE ERROR: the third function kind from an external object
    OPL_DIST_MIXED = 3205,        // SYNTAX ERROR: distribution gave values and functions mixed
    OPL_COMPOSE_RIGHT_ARRAY = 3387,  // SYNTAX ERROR: f∘B with a left argument
    OPL_COMPOSE_LEFT_ARRAY = 3396,   // SYNTAX ERROR: A∘g with a left argument
    OPL_COMPOSE_ARRAYS = 3403,       // SYNTAX ERROR: both operands arrays
    OPL_OUTER_NO_LEFT = 3721,     // SYNTAX ERROR: ∘.f without a left argument
    OPL_OUTER_RANK = 3730,        // LIMIT ERROR: ∘.f's result rank above 15
    OPL_INNER_NO_LEFT = 3905,     // SYNTAX ERROR: f.g without a left argument
    OPL_INNER_LENGTH = 3914,      // LENGTH ERROR: f.g's inner lengths differ
    OPL_INNER_RANK = 3916,        // LIMIT ERROR: f.g's result rank above 15
    OPL_INNER_DOMAIN = 3960,      // DOMAIN ERROR: a +.× kernel's sum is infinite or undefined
    OPL_MIXED_RESULTS = 4615,     // VALUE ERROR: some items without a result
    OPL_NO_OPERAND = 4664,        // SYNTAX ERROR: a missing operand
    OPL_BOUND_LEFT = 6714,        // SYNTAX ERROR: a bound-argument function called dyadically
};
const int32_t OP_DETAIL_NO_LEFT = 24;  // "The function does not take a left argument"
const int32_t OP_DETAIL_NEEDS_LEFT = 23;  // "The function requires a left argument"
const int32_t OP_DETAIL_RANK_LIMIT = 46;  // "Rank of resultant array would exceed maximum permitted"

// ---- The OperatorFrame ----
//
// A FrameList frame of kind 5, class 5: word 0 the size (n + 5 words for n words after the
// header), 1 the count, 2 the type word 0x5005 | code << 4, 3 the next older frame, 4 c the
// number of counted slots that follow. Slot words from 5; the operator's plain state from 5 + c.
enum OpFrameWord {
    OPF_COUNT = 4,   // c, the counted slots
    OPF_NODE = 5,    // the function node (PFUNCTION at entry)
    OPF_RESULT = 6,  // the result under construction (a nested array of the result's shape)
    OPF_RIGHT = 7,   // the saved right argument
    OPF_LEFT = 8,    // the saved left argument (c = 4)
};
// Sizes in use (all words, header included) and their counted slots.
const int OP_EACH_WORDS = 12, OP_EACH_SLOTS = 4;      // each: i, n, the resume state
const int OP_REDUCE_WORDS = 17, OP_REDUCE_SLOTS = 3;  // reduce: nine state words
const int OP_SCAN_WORDS = 18, OP_SCAN_SLOTS = 3;      // scan
const int OP_PRODUCT_WORDS = 16, OP_PRODUCT_SLOTS = 4;  // outer product: seven state words
const int OP_COMPOSE_WORDS = 9, OP_COMPOSE_SLOTS = 2;  // compose: node, left; state, flag byte
const int OP_COMPOSE_ITEM_WORDS = 11, OP_COMPOSE_ITEM_SLOTS = 4;  // per item: + the kept f, g
// Words after the header of a frame of total size w, as frame_push and op_frame_push take them.
constexpr int op_frame_body(int w) { return w - 5; }

// Type words (low 16 bits) the operators test.
const Word OP_TAG_EACH = 0x5475;      // each frame (subtype 71)
const Word OP_TAG_COMPOSE = 0x5385;   // compose frame (subtype 56)
const Word OP_TAG_DFN = 0x5145;       // a dfn block and a dfn frame
const Word OP_TAG_ONE_SLOT = 0x5895;  // the one-slot frame of frame_push_owned
const Word OP_TAG_DEFOP = 0x5055;     // a traditional defined operator's frame (subtype 5)

// Words of a dfn block that hold a dop's operands (⍺⍺, ⍵⍵).
const int DFN_LEFT_OPERAND = 11, DFN_RIGHT_OPERAND = 12;

// ---- The dispatcher (dispatch.cpp) ----

// One row of the dispatch table: a handler taking the resume flag and the code.
typedef void (*OpHandler)(int resume, uint64_t code);
const int OP_TABLE_ROWS = 307;  // codes 0-306; 307-511 NONCE, 512 up defined operators
extern const std::array<OpHandler, OP_TABLE_ROWS> OpDispatchTable;
const Word OP_CODE_TRAIN = 210;  // the code of every node with the train bit (FN_TRAIN)
const Word OP_PRIMITIVE_LIMIT = 225;  // codes below it run from the primitive handler tables

// Applies (resume 0) or resumes (resume 1) by code; see the head of the file.
void op_apply(int resume, uint64_t code);
// Applies the node in PFUNCTION whose code is a defined operator (512 up); does not return
// when it starts the operator.
void op_apply_defined_op();
// A function with an axis (code 98): the axis register ← RPFUN, then LPFUN applied.
void op_axis_fn(int resume);

// ---- Frames, operand calls, kernel choice (frames.cpp) ----

// Scalar ≠ 0 (a kernel will run): Rslt allocated from sf_result's shape with the current
// kernel's result type, sf_left on Larg (when present) and sf_right on Rarg opened converting
// to its operand type; no frame, answers null. Scalar = 0: a nested Rslt of sf_result's shape,
// then a frame of code with n words after the header and c counted slots; PFUNCTION, Rslt,
// Rarg and Larg (when c = 4) move into words 5-8 and the registers are cleared. Answers it.
Word *op_frame_push(int scalar, int code, Word n, Word c);
// Scalar ≠ 0: releases Larg, PFUNCTION and Rarg. Scalar = 0: Rslt ← the top frame's result
// (the frame popped); all items with a value: an empty result gets its prototype and the
// result is simplified; none: no result; mixed: VALUE ERROR when flag byte 0 is set.
void op_finish(int scalar);
// The prototype of the empty array in Rslt from the value f produced for the prototypes.
void op_empty_proto();
// Calls the left operand of the node in PFUNCTION, parking the node in the top frame's word 5.
[[noreturn]] void op_call_operand();
// Applies fn (its reference counted here) to the argument registers as PFUNCTION: a primitive
// returns, anything else resumes through the operator's frame.
void op_apply_operand(Word fn);
// Drops the arguments and stores Rslt as item top[index_word] of the top frame's result; answers
// true when that was the last of top[count_word] items.
bool op_store_item(int index_word, int count_word);
// Per-item applications of a dfn operand: a dfn that an operator frame applies to one item
// after another stays on the FrameList and starts again on the next item when its body ends
// (core/dfn_call.cpp), instead of returning through the operator and being called afresh. Each,
// reduce and scan take part (PerItemTable, by the frame's type word); so does a dfn operator's
// derived function as their operand (op_apply_defined_op keeps its bound copy).
// The operand that frame f is applying to an item now, or 0 when f applies nothing per item.
Word op_per_item_operand(const Word *f);
// After an application of the frame referenced by *slot, with its result in Rslt: when another
// application of the same operand follows, hands Rslt to the operator, loads Larg and Rarg for
// the next one and answers true; otherwise changes nothing and answers false (the result goes
// back through the operator). May allocate: *slot is a root and follows the frame. right_spare,
// when given, is the slot of the last application's right argument in the dfn's frame (the
// frame keeps its reference): where only that slot holds it, a scalar of the right's items may
// take the next item in place (Rarg then holds it too).
bool op_per_item_next(Word *slot, const Word *right_spare = nullptr);
// A dfn frame that has just returned (its reference in *slot), its local names popped: the
// per-item compose frame on top keeps it for the next application of the same operand (the
// reference moves, answers true); otherwise answers false.
bool op_keep_returned_frame(Word *slot);
// A commute node f⍨ as the operand takes part too: f is the dfn, its arguments arranged by
// op_commute_arguments for every item.
// The rows' own routines (each.cpp, reduce.cpp, scanop.cpp). The each frame's plain words
// (item index, item count, resume state) and its resume states — the application of f to the
// items, to an item of a selection, the making of the prototype instances of empty arguments —
// are here for the operand's inline read, which every item of a dfn applied by each makes.
enum EachWord { EW_INDEX = 9, EW_COUNT = 10, EW_STATE = 11 };
const Word EACH_APPLYING = 1, EACH_TARGET = 2, EACH_PROTOTYPE = 3;
inline Word op_each_per_item_operand(const Word *f) {
    return f[EW_STATE] == EACH_APPLYING ? ws_ptr(f[OPF_NODE])[FNN_LEFT] : 0;
}
bool op_each_per_item_next(Word *slot, const Word *right_spare);
// Its two halves, for a caller that holds the frame without a root until something must be
// made: the next index taken and the last result stored, ⍵ written into right_spare's scalar
// where it can be (nothing allocated: f need not be a root), answering whether there is a next
// item and whether its items are loaded; then, only when they are not, the loading, which may
// allocate (*slot a root). Rarg is empty after the first half unless it took ⍵ in place.
enum EachNextStep { EACH_NO_NEXT = 0, EACH_NEXT_LOADED = 1, EACH_NEXT_TO_LOAD = 2 };
int op_each_next_step(Word *f, const Word *right_spare);
void op_each_load_items(Word *slot);
// Whether fn is f⍨ (a commute node; a train never is).
inline bool op_is_commute(Word fn) {
    return ws_is_block(fn) && ws_kind(ws_ptr(fn)) == BK_FNNODE && !(ws_ptr(fn)[2] & FN_TRAIN) &&
           ws_ptr(fn)[FNN_CODE] == TK_COMMUTE;
}
// Whether op_per_item_next takes frame f by op_each_per_item_next: each, its operand no f⍨.
inline bool op_is_plain_each(const Word *f) {
    return (f[2] & 0xFFFF) == OP_TAG_EACH && !op_is_commute(op_each_per_item_operand(f));
}
// The same for the each frame f applying fn itself (no f⍨) to the items of a simple int8, int16
// or int32 vector alone, whose next item it leaves to the caller: its number into *v. False,
// nothing changed, for any other frame and for the last item.
bool op_each_per_item_next_int(Word *f, Word fn, int32_t *v);
// Its next item alone, for a frame op_each_per_item_next_int served before whose kind, operand
// and values nothing has changed since.
bool op_each_next_int(Word *f, int32_t *v);
Word op_reduce_per_item_operand(const Word *f);
bool op_reduce_per_item_next(Word *slot, const Word *right_spare);
Word op_scan_per_item_operand(const Word *f);
bool op_scan_per_item_next(Word *slot, const Word *right_spare);
// A namespace reference in the slot becomes a nested scalar holding it (one item).
void op_wrap_ref(Word *slot);
// 1 when the operand is a value rather than a function; SYNTAX ERROR (4664) when missing.
int operand_is_array(Word operand, int strict);
// 1 when the operand is, or wraps, a defined function or a dfn; SYNTAX ERROR (4664) when
// missing. The second argument is reserved (callers pass 0).
int operand_is_defined_fn(Word operand, int flags);

// The kernel an operator runs for a scalar-primitive operand: a copy of the chosen descriptor
// and its address. op_retry_count counts the overflow retries of the running operator: the
// operator arms sf_retry_point, clears the count before its first try and raises it by one on
// each landing there, then calls op_kernel_select again.
extern ScalarKernel op_kernel;
extern const ScalarKernel *op_kernel_ptr;
extern int op_retry_count;
// Makes the kernel for code on the two element types current (short ≠ 0: an axis of at most
// two items, which takes the kernel of the wider type); answers 1 when it has a direct loop.
int op_kernel_select(int code, int left_type, int right_type, int short_axis);

// Service frames resumed by op_apply: the run-now frame (191, its jump buffer in word 6) and
// the native caller's wait frame (19: word 5 the node, counted; word 6 the caller number;
// word 7 the jump buffer its service armed). The wait frame's resumption jumps back with −1
// for the COM server (19), the dequeue loop (24) and the native callbacks (65); the .NET
// bridge (57) is NONCE ERROR until the bridge exists; any other caller returns.
const int OP_WAIT_JUMP = 7;
void op_resume_runnow(int resume);
void op_resume_jump(int resume, int caller);

// Tolerant a ≤ b of doubles under ct (0: exact): a ≤ b or ct × max(a, −b) ≥ a − b. A NaN never
// matches, and past the exact test neither does an infinite difference. Equality is
// dbl_tolerant_eq (memory/convert.h).
int tol_less_equal(double a, double b, double ct);

// ---- Trains (train.cpp, train_fast.cpp) ----

// The TrainFrame: 12 words, type word 0x5D25 (kind 5, class 5, subtype 210); words 5-10 are
// its six counted slots (6 stays 0), 10 the phase and 11 the caller's flag byte 0 are plain.
enum TrainWord {
    TRW_NODE = 5,       // the train node (PFUNCTION at entry)
    TRW_RIGHT = 7,      // a fork's right argument
    TRW_LEFT = 8,       // a fork's left argument (0: monadic)
    TRW_H_RESULT = 9,   // a fork's right tine's result
    TRW_PHASE = 10,     // the next application: 0-3
    TRW_FLAG = 11,      // flag byte 0 of the caller
};
const int TRAIN_FRAME_WORDS = 12, TRAIN_FRAME_SLOTS = 6;
const Word OP_TAG_TRAIN = 0x5D25;
// Forms the hooks are asked for: 2 an atop, 3 an array-left fork.
enum TrainForm { TRAIN_ATOP = 2, TRAIN_FORK_ARRAY = 3 };

// Applies (resume 0: PFUNCTION the node, Larg 0 when monadic, Rarg) or resumes (1: the
// TrainFrame on top) a train; the result is left in Rslt. Answers 0 (the dispatcher ignores it).
int op_train(int resume);
// The forms' phases from the one in the top frame.
void op_train_atop();
void op_train_fork();
void op_train_fork_array();
// The fast paths of phase 0 for the form, tried in order; 1 when one has produced the result
// (Rslt set, Larg and Rarg released, the frame popped), 0 with nothing changed.
int op_train_hooks(int form);
int op_train_roll_reshape();
int op_train_first_index(int form);
int op_train_reduce_compare(int form);
int op_train_partitioned_reduce();
int op_train_count_unique();

// +/X g Y (r 2), ∨/ (r 15, or 1 for 1∊), ∧/ (r 16, or 0 for 0∊: not all) for a comparison g
// (19-24) of Larg and Rarg (vectors or scalars) without the Boolean array: 1 with the count in
// Rslt, 0 when the types are not covered. LENGTH ERROR (7332) for two lengths that differ, both
// other than 1. The arguments stay in their registers.
int op_reduce_compare(int r, int g);

// Lane kernels on n pairs of 8-, 16- or 32-bit items; nX or nY may be 1 (that item pairs with
// every item of the other). The first index (0-n) whose pair differs, n when none does.
int64_t op_first_mismatch8(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);
int64_t op_first_mismatch16(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);
int64_t op_first_mismatch32(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);
// 1 when every pair is equal (also for n = 0), else 0.
int op_all_equal8(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);
int op_all_equal16(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);
int op_all_equal32(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y);

// The number of distinct items of the int32 or char32 vector in Rarg into Rslt (Rarg kept): a
// bitmap over the range when it is smaller than the hash table, else op_hash_count_distinct.
void op_count_distinct32();
// The distinct items of Rarg read as width-byte values (4 or 8) in an s-slot hash table of
// int32 slots held in the work register; e the empty marker (−1: the slots hold item indices).
uint64_t op_hash_count_distinct(uint64_t s, int width, int64_t e);
// The hash table's size for n items: 4 × 2^⌊log2((n−1) OR 64)⌋ slots.
uint64_t op_hash_slots(uint64_t n);

// ---- Operators ----

// Compose ∘ (code 56) and commute ⍨ (74), compose.cpp.
void op_compose(int resume);
void op_commute(int resume);
// The arguments as f⍨ gives them to f: exchanged, or Rarg on both sides when monadic.
void op_commute_arguments();
// Each ¨ (71), each.cpp; op_each_side is the dyadic ⊣¨ ⊢¨ shortcut (the kept argument in Rarg).
void op_each(int resume);
void op_each_side();

// Reduce / ⌿ (64, 65) and scan \ ⍀ (66, 67) along axis (0-based; −1: the axis register, else
// the last axis for 64 and 66, the first for 65 and 67). Defined in the reduce and scan files.
void op_reduce(int resume, int code, int axis);
void op_scan(int resume, int code, int axis);
// Set: minus-scan and divide-scan take their APL models on every numeric type (0 at start).
extern int op_alt_model_switch;

// The product operator (68): the outer product ∘.f (outer.cpp) when the node's left operand is
// ∘, else the inner product f.g (inner.cpp). Both consume PFUNCTION, Larg and Rarg and leave
// Rslt; the models they hand over to (run_dfn_text) do not come back.
void op_outer_product(int resume);
// ≡ (equal 1) or ≢ on nested arguments of more than 10 items each with exact items: the
// index-of models. 0 when they do not apply.
int op_outer_match_idiom(int equal);
// ∘., on simple arguments, not both scalars: the catenate models. 0 when they do not apply.
int op_outer_catenate_idiom();
// 1 when ⎕CT is 0, or when no item of Larg (nor of Rarg when it is another block) is a double,
// nested, complex, rational, decimal or int64 array: exact index-of may stand for match.
int op_exact_items();

// Bound-argument functions (bound.cpp): codes 281 and 287-291 hold one argument of a dyadic
// primitive fixed in the node's left slot, on the side their row gives.
enum BoundSide { BOUND_LEFT = 0, BOUND_RIGHT = 1 };
struct BoundRow {
    void (*handler)();  // the primitive's dyadic handler (or the idiom's)
    int side;           // the side of the fixed argument
};
// The row of a bound-argument code, or null for any other code.
const BoundRow *op_bound_row(Word code);
// Applies the node in PFUNCTION monadically: the fixed argument on its side, Rarg on the
// other, then the handler; releases PFUNCTION, Larg and Rarg, leaving Rslt. SYNTAX ERROR
// (detail 24, line 6714) when called with a left argument.
void op_bound_apply(void (*handler)(), int side);

// The inner product f.g (inner.cpp) with its idioms (inner_idioms.cpp).
void op_inner_product();
// The geometry of the running inner product: rows (the left shape without its last axis),
// cols (the right shape without its first axis), the inner length n, the result's shape.
struct InnerGeometry {
    Word rows, cols, n, count;
    int rank;
    Word shape[16];
};
extern InnerGeometry op_inner;
// The result type of +.× on the two element types over n items: complex, int32 for int8 and
// int16 products that cannot overflow, else double (⎕FR 645) or decimal (⎕FR 1287).
int op_inner_result_type(int left_type, int right_type, int64_t n);
// +.× by a typed kernel into Rslt (integer results squeezed); 0 with nothing changed when no
// kernel serves the types. DOMAIN ERROR for an infinite or undefined sum.
int op_inner_kernel_choose(int64_t rows, int64_t n, int64_t cols);
// +.= (g 21) or +.≠ (24) of int8, int16 or int32 arguments counted in int32; 0 to decline.
int op_inner_count_equal(int64_t rows, int64_t n, int64_t cols, int g);
// +.g of a Boolean array and a Boolean vector of a multiple of 8 items (g a Boolean function
// code), counted 64 bits at a time; 0 to decline.
int op_inner_bool_count(int g);
// ∧.= (g 21) and ∨.≠ (24): rows against a vector as bytes, a Boolean scalar against a Boolean
// vector, or the index-of models for large matrices (which do not come back); 0 to decline.
int op_inner_row_compare(int64_t rows, int64_t n, int64_t cols, int f, int g);
// The byte-row kernel of ∧.= (negate 0) and ∨.≠ (1) for one-byte items, a matrix on the left;
// op_inner_byte_rows_apply tests its conditions first (0 when they fail).
void op_inner_byte_rows(int negate);
int op_inner_byte_rows_apply(int negate);
// +.≡ +.≢ ∨.≢ ∧.≡ of nested matrices with exact items: the index-of models (no return); 0 to
// decline. op_inner_match_models runs the model for the ranks and the comparison g.
int op_inner_match_idiom(int64_t rows, int64_t n, int64_t cols, int f, int g);
[[noreturn]] void op_inner_match_models(int f, int g);

// The power operator ⍣ (72), power.cpp: f⍣n on PFUNCTION's node applied to Larg (0: monadic)
// and Rarg, n times or, with a function right operand g, until (new) g (old) is 1; a negative
// count applies the inverse. Resume 1 continues the power frame on top.
void op_power(int resume);

// Function inverses (inverse.cpp): f⍣¯1 as a node of code 72 whose type-word bits 8-15 hold
// the kind of inverse (0 for an ordinary power node).
constexpr char INV_SOURCE[] = "inverse";
enum InverseKind {
    INV_MONADIC = 1,  // f⍣¯1 z: y with f y ≡ z
    INV_DYADIC = 2,   // x f⍣¯1 z: y with x f y ≡ z
    INV_LEFT = 3,     // x with x f y ≡ z (z in Larg, y in Rarg)
    INV_VERIFY = 4,   // the verification's second half
    INV_SPLIT = 5,    // F (a b): a f b
    INV_PAIR = 6,     // x F y: f (x y)
    INV_NEWTON = 7,   // w with f w ≡ z (the node's RPFUN) by Newton's method
};
inline int inv_kind(const Word *node) { return (int)((node[2] >> 8) & 0xFF); }
inline void inv_set_kind(Word *node, int kind) { node[2] = (node[2] & ~(Word)0xFF00) | (Word)kind << 8; }
// A new node (left, code, right), counted once for the caller; each operand that is a block
// gains a reference.
Word inv_fn_node(Word left, Word code, Word right);
// Applies (resume 0) or continues (resume 1, the InverseFrame on top) the inverse of the kind
// whose node f⍣¯1 is in PFUNCTION; the result is left in Rslt.
void inv_apply(int resume, int kind);

// The rank operator ⍤ (85), rank.cpp: f⍤k on PFUNCTION's node applied to Larg (0: monadic) and
// Rarg cell by cell, the results mixed into Rslt; resume 1 continues the frame on top.
constexpr char RANK_SOURCE[] = "rank";
enum RankLine {
    RANK_LINE_OPERAND = 101,  // a right operand that is not one to three integers
    RANK_LINE_FRAMES = 102,   // frames of different ranks or lengths
};
void rank_apply(int resume);

// The at operator @ (93), at.cpp: (f@g) on PFUNCTION's node applied to Larg (0: monadic) and
// Rarg; resume 1 continues the frame on top after f or g ran through the main loop.
constexpr char AT_SOURCE[] = "at";
enum AtLine {
    AT_LINE_INDEX = 101,    // indices: kind, rank, length or range
    AT_LINE_MASK = 102,     // g's mask: no result, not Boolean, rank or shape
    AT_LINE_REPLACE = 103,  // the replacement's rank or shape
    AT_LINE_LEFT = 104,     // a left argument with an array left operand
    AT_LINE_RIGHT = 105,    // a right argument that is not an array
};
void at_apply(int resume);

// ---- Property and indexing continuations (continuations.cpp) ----
//
// The object layer parks registers in one-slot frames (frame_push_owned), pushes one of the
// frames below and lets the main loop run a get, set or indexer function; the dispatcher then
// calls the handler, which rebuilds the registers and jumps to the main loop with the frame's
// action code (or re-enters index_continue). Registers are named by their word in the register
// file; 12 as a target means the value stays in Rslt.
const Word OP_REG_LARG = 6, OP_REG_RARG = 9, OP_REG_RSLT = 12;
const int OP_SAVED_FLAG_BYTES = 19;  // flag bytes a property call saves, one bit each
const Word OP_TAG_DOT = 0x5465;      // a dotted name's frame (subtype 70)
const Word OP_TAG_INDEX_CONTEXT = 0x2025;  // a ContextFrame of subtype 2
const Word OP_PROP_SIMPLE = 0x4000000;     // the kind word of a simple property
// Main-loop actions the handlers name.
const Word OP_ACTION_ASSIGN = 10, OP_ACTION_STATEMENT = 49, OP_ACTION_NO_RESUME = 64;

// 154: 11 words, tag 0x59A5, one counted slot. Parked below it, newest first: the pending
// value, Rarg, Larg, the former Rslt; below those the SpaceFrame of the property's space.
enum PropCallWord {
    PCR_NODE = 5, PCR_ACTION = 6, PCR_TARGET = 7, PCR_SET = 8, PCR_FLAGS = 9, PCR_PROP_FLAGS = 10,
};
const int OP_PROP_CALL_WORDS = 11;
// 157: 8 words, one counted slot (the function); below it a SpaceFrame, then Rarg parked.
enum DefaultIndexWord { DIR_FUNCTION = 5, DIR_TARGET = 6, DIR_ACTION = 7 };
const int OP_DEFAULT_INDEX_WORDS = 8;
// 163: 7 words, one counted slot (the pending function); Rarg parked below it, then a
// SpaceFrame.
enum IndexReturnWord { IXR_PENDING = 5, IXR_MODE = 6 };
const int OP_INDEX_RETURN_WORDS = 7;
// 148, the PropFrame: 12 words, two counted slots. Parked below it, newest first: Rarg, Larg
// and the pending value, leaving out the target register's; then a SpaceFrame.
enum PropFrameWord {
    PFR_FIRST = 5, PFR_FUNCTION = 6, PFR_FLAGS = 7, PFR_SET = 8, PFR_ACTION = 9, PFR_TARGET = 10,
    PFR_KIND = 11,
};
const int OP_PROP_FRAME_WORDS = 12;

// Above the flag bytes in a PropFrame's flag word: the read ends a bracket that was taken as
// soon as its array was read (parse_index_on_value).
const Word OP_FLAG_INDEX_ON_VALUE = (Word)1 << OP_SAVED_FLAG_BYTES;
// The first 19 flag bytes as bits (bit i set when byte i is), and back.
Word op_flag_bits();
void op_flag_bits_restore(Word bits);
// The handlers of codes 154, 157, 163 and 148 (resume only); none returns.
[[noreturn]] void op_prop_call_return();
[[noreturn]] void op_default_index_return();
[[noreturn]] void op_index_return();
[[noreturn]] void op_prop_frame_return();
// The object layer's check of a value a property's get returned (NONCE ERROR until it lands),
// and the indexing entry 163 re-enters (index_continue); both replaceable by tests.
extern void (*prop_check_value)(int flag);
extern void (*op_index_continue)(int mode);

// ---- Distribution and arrays of functions (distribute.cpp) ----
//
// Code 81 runs the rest of a dotted expression for each item of the array of spaces in Rslt
// through parse_continue_statement and collects values (a nested array, op_finish) or
// functions (an array of functions in a node of code 82, 83 or 84, left in RootTable slot 0);
// codes 82-84 apply such an array item by item.
const Word OP_DISTRIBUTE_CODE = 81;
const Word OP_TAG_DIST = 0x5515;  // the distribution frame (subtype 81)

// The dotted-name evaluator's continuation (state 2) with the item in Rslt, on the copy of the
// statement's frame on top, which it consumes: 0 no value, 1 a value in Rslt, 2, 4 or 5 a
// function of three kinds in RootTable slot 0. The parser's (core/dotstep.cpp) runs the rest
// in the main loop and does not return: the copy's end stores the code in the distribution
// frame's DFW_CODE and resumes that frame. Tests put their own in its place.
extern int (*parse_continue_statement)(int state);
// Outcome kinds, as bits.
enum DistKind : Word { DK_NONE = 1, DK_VALUE = 2, DK_FN1 = 4, DK_FN2 = 8, DK_FN3 = 16 };
// The distribution frame: 16 words, tag 0x5515, five counted slots (5-9), then plain words.
enum DistWord {
    DFW_NODE = 5, DFW_OUTCOMES = 6, DFW_ARRAY = 9, DFW_INDEX = 10, DFW_COUNT = 11, DFW_KINDS = 12,
    DFW_CODE = 13, DFW_EXTERNAL = 14, DFW_PHASE = 15,
};
const int OP_DIST_WORDS = 16, OP_DIST_SLOTS = 5;
// The function-array frame: 13 words, type word 0x5005 | code << 4, five counted slots.
enum FnArrayWord {
    FAW_FUNCTIONS = 5, FAW_RESULT = 6, FAW_RIGHT = 7, FAW_LEFT = 8, FAW_OPERAND = 9, FAW_INDEX = 10,
    FAW_COUNT = 11,
};
const int OP_FNARRAY_WORDS = 13, OP_FNARRAY_SLOTS = 5;
const Word OP_SUBTYPE_EXTERNAL_REF = 14;  // a kind-10 block: an external object's reference
// Main-loop actions after a distribution (65 for an external object's references).
const int OP_ACTION_DIST = 50, OP_ACTION_EXTERNAL_DIST = 65;

// Code 81 (PFUNCTION the node, Rslt the array): answers the main-loop action to go on with.
int op_distribute(int resume);
// Codes 82-84: applies the function array in the node's right operand to Larg (0: monadic) and
// Rarg; the result is left in Rslt through op_finish.
void op_apply_function_array(int resume, uint64_t code);
// The first block reached from node through left operands that is not a node without the
// complete bit, counted.
Word op_first_non_derived(Word node);
// Puts RootTable slot 0 (cleared) in the innermost slot of the chain of incomplete nodes from
// PFUNCTION.
void op_graft_function();
// Puts the function-array frame's operand into the innermost empty left-operand slot below the
// node in *node_slot (the chain made private first); nothing when there is none.
void op_graft_operand(Word *node_slot);

// ---- ⎕R and ⎕S (search_replace.cpp) ----

// The frame: 71 words, type word 0x5005 | code << 4, 18 counted slots from word 5 (5 the node,
// 6-22 the engine's), word 24 flag byte 0 as the caller had it, 25 the replace flag; words 26-70
// are the engine's own state. All zero but these at the start.
enum SearchReplaceWord { SRW_FLAG = 24, SRW_REPLACE = 25, SRW_ENGINE = 26 };
const int OP_SR_WORDS = 71, OP_SR_SLOTS = 18;
// Applies (resume 0) or resumes (1) ⎕R (replace 1, code 249) or ⎕S (0, 250): pushes the frame,
// runs the engine, which returns when the operation is done with the result in Rslt, and pops it.
void op_sysop_search_replace(int resume, uint64_t code, int replace);
// The ⎕R/⎕S engine on the newest search-and-replace frame (rx_run; tests put their own).
extern void (*sr_operator_run)(int resume);
