// The key operator ⌸ (operator code 89): f⌸⍵ applies f to each distinct major cell of ⍵ and
// the indices where it occurs, ⍺ f⌸ ⍵ to each distinct major cell of ⍺ and the major cells of
// ⍵ that carry it; groups come in the order in which their keys first appear and the results
// are mixed.
//
// The meaning is fixed by APL models (run_dfn_text); the fast paths recognise common operands
// from the dfn's tokens and give the models' values without running f. Every fast path answers
// 1 with the result in Rslt, or 0 to let the general model run; some hand over to a narrower
// model themselves and do not return.
//
// Errors are raised from source "key" (and "key_template" for the reduction kernels).
//
// Routines: key_apply (row 89), key_recognise (from a one-statement dfn's tokens or ⊢∘h), the model
// texts, group numbering (key_group_ids, key_group_ids_tolerant), group sizes, unique keys with
// their sizes and index groups (key_count_groups, key_key_count, key_index_groups).
#pragma once

#include <cstdint>

#include "memory/ws.h"

constexpr char KEY_SOURCE[] = "key";
constexpr char KEY_TEMPLATE_SOURCE[] = "key_template";
enum KeyLine {
    KEYL_RIGHT_RANK = 915,  // RANK ERROR: ⍵ is not an array of rank 1 or more
    KEYL_LEFT_RANK = 918,   // RANK ERROR: ⍺ likewise
    KEYL_LENGTH = 919,      // LENGTH ERROR: the first axes of ⍺ and ⍵ differ
    KEYL_OPERAND = 934,     // SYNTAX ERROR: the operand is not a function
    KEYL_FP = 57,           // DOMAIN ERROR ("key_template"): a floating-point exception
};

// How a recognised operand combines the key with the computed value.
enum KeyResultForm { KEY_PLAIN = 0, KEY_CATENATED = 1, KEY_PAIRED = 2 };

// The operands the parser makes of the idioms {⍺} and {⍺⍵} (256 plus their idiom numbers).
const Word KEY_IDIOM_ALPHA = 256 + 5, KEY_IDIOM_ALPHA_OMEGA = 256 + 7;

// What the recogniser read from the operand: the selector (a TokenCode: ≢ ⊂ / ⌿ ∪, or another
// primitive of ⊢∘h; 0 when nothing was recognised), the function token u (0: none; -1: an
// operand that is no primitive) and the form.
struct KeyOperand {
    int selector;
    int fn;
    int form;
};

// The model texts, byte for byte as they are run (the cache of run_dfn_text is keyed by the
// text's address).
extern const char KEY_GENERAL_M[], KEY_GENERAL_M_ML[], KEY_GENERAL_D[], KEY_GENERAL_D_ML[];
extern const char KEY_ENCLOSE_D[], KEY_ENCLOSE_D_ML[];
extern const char KEY_UNIQUE_M[], KEY_UNIQUE_D[], KEY_UNIQUE_CELLS_M[], KEY_UNIQUE_CELLS_D[];
extern const char KEY_PAIRS_M[], KEY_PAIRS_D[], KEY_PAIRS_CELLS_M[], KEY_PAIRS_CELLS_D[];
extern const char KEY_COUNT_VECTOR[], KEY_COUNT_CAT_CELLS[], KEY_COUNT_PAIR_CELLS[];

// Test hook: when set, key_apply runs the general model whatever the operand.
extern int key_force_model;

// The handler of row 89: the derived function in PFUNCTION (its LPFUN the operand), the keys
// in Larg (0 when monadic), ⍵ in Rarg. A fast path leaves the result in Rslt and releases
// PFUNCTION, Larg and Rarg; otherwise a model runs and this does not return.
void key_apply();

// Reads the operand f: a primitive's code, ⊢∘h, or a one-statement dfn of the forms ≢⍵ ⊂⍵
// u/⍵ u⌿⍵ u∪⍵ (with ⍺, or ⍺( ) around the last three and ≢⍵). Runs nothing.
KeyOperand key_recognise(Word f);

// The 0-origin group number of every key (Larg, rank 1 or more) into Rslt: int32, or int64
// when the indices exceed int32; groups numbered in order of first appearance. Answers the
// number of groups. Larg and Rarg are left as they were.
uint64_t key_group_ids();
// The same for double keys of one item each under a nonzero ⎕CT, by a grade walk: a key joins
// the earliest group whose first key it is tolerantly equal to.
uint64_t key_group_ids_tolerant(int wide_type);

// The fast paths of group sizes and index groups (keys in Larg; a monadic call places ⍵ there).
int key_count_groups(int form);
int key_key_count(int form);
int key_index_groups();
// ⊣ and {⍺}, {⍺⍵}: hand over to their models.
int key_unique_keys();
int key_pair_groups();

// Bytes of one major cell of the array (Boolean cells: bits ÷ 8 when a multiple of 8, else 0).
Word key_cell_width(const Word *a);
