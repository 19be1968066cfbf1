// Running idioms: the check-then-compute contract of the handlers, the helpers every handler
// shares, and the handlers themselves (one file per family).
//
// A handler takes one integer. With check ≠ 0 it answers whether the marked phrase applies to
// the registers at hand (1) or not (0), changing nothing but the assignment-target flag of the
// in-place assignments and what parse_fn_needs_operand converts. With check 0 it computes the
// phrase: Larg (empty when monadic) and Rarg in, the result in Rslt, exactly the value and the
// errors of the phrase's ordinary evaluation. Where a fast path does not fit, the handler hands
// the arguments to the phrase itself: a model dfn whose text is the phrase with parentheses
// that keep the scanner from marking it again (idiom_model), or the derived function of a
// primitive operator (idiom_derived). Both end the application as a dfn call or an operator
// would, through the main loop, and do not return.
//
// Errors of the handlers themselves are raised from source "ideval".
#pragma once

#include <cstdint>

#include "memory/ws.h"

constexpr char IDEVAL_SOURCE[] = "ideval";
enum IdevalLine {
    IDL_COMPRESS_LENGTH = 631,   // LENGTH: X/⍳n with X neither one item nor n long
    IDL_NO_RESULT = 666,         // VALUE (detail 22): {} where a value is needed
    IDL_NO_LEFT_ALPHA = 678,     // VALUE: {⍺} without a left argument
    IDL_NO_LEFT_PAIR = 697,      // VALUE: {⍺⍵} without a left argument
    IDL_EACH_ZERO = 725,         // DOMAIN: {0}¨ on what is no array
    IDL_CAT_ROWS = 866,          // LIMIT: ⍪/ row count
    IDL_CAT_ITEMS = 899,         // LIMIT: ,/ item count
    IDL_LAST_ITEM = 1084,        // INTERNAL: an element type the last-item copy does not know
    IDL_ROW_INDEX_LEFT = 1698,   // VALUE: {(↓⍺)⍳↓⍵} without a left argument
    IDL_NO_LEFT_ALLOWED = 1817,  // SYNTAX (detail 24): ~∘' '¨↓ with a left argument
    IDL_SORT_RANK = 2611,        // RANK: a sorting idiom on an array of another rank
    IDL_REDUCE_LAST = 2719,      // DOMAIN: ⊣/ ⊢/ over an empty last axis
    IDL_REDUCE_FIRST = 2796,     // DOMAIN: ⊣⌿ ⊢⌿ over an empty first axis
};
[[noreturn]] void idiom_error(uint32_t en, int line, int32_t detail = 0);

// ---- The contract, for the evaluator ----

// At a marker of idiom n (the cursor on its span byte): whether the phrase is tried and its
// handler's check accepts it.
bool idiom_try(int n);
// Applies the idiom code 256+n in PFUNCTION to Larg and Rarg (compute mode).
void idiom_apply(int n);

// ---- Helpers of the handlers ----

// The standard applicability test: a value right of the phrase, no operator binding its first
// function from the left, no pending function waiting for an operand.
int idiom_standard_test();
// Whether the token just left of the phrase binds the phrase's first function as an operand.
// Check mode only (the cursor on the marker's span byte).
int idiom_left_is_operator();
// Larg becomes the strand of Larg and the shared constant k (X 0=⍴Y means (X 0)=⍴Y).
void strand_with_constant(Word k);
// Rarg as a non-negative integer (simple, one item, Boolean, small integer or integral double);
// -1 for anything else.
int64_t idiom_int_arg();
// ws_alloc_array with the last word of the data cleared, so that the padding behind the items
// written is zero, as the rest of the interpreter expects.
Word *idiom_new_array(int type, int rank, Word count);
// The shared constant v with a new reference into Rslt.
void idiom_give(Word v);
// Interned constant i of RootTable slot 8 (4, 5, 6: the vectors ,0 ,1 ,2; 7: the blank),
// uncounted.
Word idiom_interned(int i);
// The fallbacks through primitives, each applied as the evaluator applies it (its own errors,
// the caret on the phrase): idiom_step applies code to Rarg with left (a counted reference, or
// 0 for a monadic application) as its left argument and makes the result Rarg, the caller's
// Larg held aside meanwhile; idiom_last_step applies code to Larg and Rarg, the result in Rslt.
// idiom_chain runs the phrase codes[0] codes[1] … codes[n-1] from the right: the last function
// dyadically with Larg (stranded with the phrase's leading constant when one is given; the
// constant alone without Larg), the others monadically.
void idiom_step(int code, Word left);
void idiom_last_step(int code);
void idiom_chain(const uint8_t *codes, int n, Word constant);
// The shared constant v with a new reference into Larg.
void idiom_give_left(Word v);
// Hands the arguments to the model: the dyadic text when Larg holds a value (null: the monadic
// one, the left argument dropped). A model runs in the root space, so it is a dop whose
// operands carry the caller's ⎕IO and ⎕ML: IDIOM_MODEL("⍺/(⍳⍵)") sets them first. Never
// returns.
#define IDIOM_MODEL(body) "{⎕IO←⍺⍺⋄⎕ML←⍵⍵⋄" body "}"
[[noreturn]] void idiom_model(const char *monadic, const char *dyadic);
// Applies the derived function operand op (a primitive operator) to the arguments; the
// operand's reference (a small code or a function node) moves into the derived function.
// Never returns.
[[noreturn]] void idiom_derived(Word operand, Word op);
// Whether Y is a simple or nested array.
bool idiom_is_array(Word v);
// The check of kind-33 phrases: no operator binds the phrase from the left.
int idiom_check_derived();
// The standard test of the phrases that begin with "/", which also declines when a function
// stands left of the phrase (the "/" is then the reduce operator of that function).
int idiom_check_slash();
// The standard test of the phrases that begin with a constant (0=⍴ 1=≡ 0∊⍴ …), which also
// declines when several values strand left of the phrase (a b 0=⍴Y strands a b 0).
int idiom_check_constant();
// The check of ,← ⍪← ↓⍨←: the standard test with a plain name left of the phrase (a selection,
// a strand or a dotted target takes the ordinary modified assignment); on 1 the core's
// assignment-target flag is set, so that the name arrives as its symbol.
int idiom_check_assign();
// Whether ⎕ML makes ⊃ first (⎕ML below 2); ↑ is first otherwise.
bool idiom_disclose_is_first();

// ---- Kernels that others call ----

// X/⍳n for the Boolean X in Larg (its one item, or n of them); result in Rslt. LENGTH ERROR
// for any other length of X. Monadic ⍸ of a Boolean vector calls it with its length.
void idiom_compress_iota(int64_t n);
// The positions plus ⎕IO of the 1 bits of the Boolean vector in Larg, in Rslt, of the
// narrowest integer type that holds them.
void idiom_bool_where();

// ---- Handlers by family ----

int idh_shape_rank(int check);     // 0 ⍴⍴
int idh_rank_match(int check);     // 59 ≢⍴
int idh_empty_vector(int check);   // 15 0=⍴
int idh_is_scalar(int check);      // 16 0=⍴⍴
int idh_depth0(int check);         // 17 0=≡
int idh_depth1(int check);         // 36 1=≡
int idh_depth1_ravel(int check);   // 37 1=≡,
int idh_no_items(int check);       // 38 0∊⍴
int idh_has_items(int check);      // 39 ~0∊⍴
int idh_first_axis_zero(int check); // 56 0=⊃⍴, 57 0≠⊃⍴

int idh_last_item(int check);      // 11-14 ⊃⌽ ↑⌽ ⊃⌽, ↑⌽,
int idh_row_select(int check);     // 52-55 ⊣/ ⊢/ ⊣⌿ ⊢⌿
int idh_first_lengths(int check);  // 40, 41 ⊃∘⍴¨ ↑∘⍴¨
int idh_pick_each(int check);      // 3 ⊃¨⊂

int idh_compress_iota(int check);  // 1 /⍳, 2 /⍳⍴
int idh_leading_ones(int check);   // 21 (22): leading ones per row

int idh_leading_blanks(int check); // 23 (24) +/∧\' '=
int idh_blank_mask(int check);     // 28 ∧\' '=
int idh_rows_no_blanks(int check); // 26 ~∘' '¨↓
int idh_rows_trimmed(int check);   // 27 {(+/∨\' '≠⌽⍵)↑¨↓⍵}
int idh_strip_leading(int check);  // 29, 30

int idh_sort(int check);           // 43-46
int idh_row_index(int check);      // 25 {(↓⍺)⍳↓⍵}
// The row-index idiom with its left argument bound (function-node code 281): the bound array
// in Larg, the argument in Rarg; Rslt the result.
void idiom_bound_apply();
int idh_transpose_vectors(int check); // 19, 20 ↓⍉↑ ↓⍉⊃

int idh_trivial_dfn(int check);    // 4-8 {} {⍺} {⍵} {⍺⍵} {0}
int idh_each_zero(int check);      // 9 {0}¨
int idh_catenate_reduce(int check); // 10 ,/ 48 ⍪/
int idh_power_pi(int check);       // 51 *○
int idh_round(int check);          // 58 ⌊0.5+
int idh_never(int check);          // 18

int idh_append(int check);         // 42 ,← 47 ⍪←
int idh_drop_assign(int check);    // 60 ↓⍨←
