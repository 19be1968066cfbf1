// The key operator's files share these helpers (key.cpp, key_distinct.cpp, key_reduce.cpp).
//
// KeyShape, the key codes KeyCodes (bits, 1- and 2-byte cells, group ids), the work register and
// the model hand-over.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The geometry of a key or value array: n major cells of s items each, width bytes per cell
// (key_cell_width), element type (ET_POINTER for a nested array) and rank.
struct KeyShape {
    Word n, s, width;
    int type, rank;
};
KeyShape key_shape(Word v);

// The code of key cell i of 1- or 2-byte cells: its bytes as an unsigned number.
uint32_t key_code(const uint8_t *data, Word i, Word width);
// The value a code stands for in a result row: int8 and int16 keys sign-extended.
int64_t key_code_value(int type, uint32_t code);
// The id of key i from an id vector of int32 or int64.
int64_t key_id_at(const Word *ids, Word i);
// The number of 1 bits among the first n bits (POPCNT when the processor has it).
uint64_t key_count_bits(const uint8_t *bits, uint64_t n);

// A vector of the type and count in the work register (Rwork), answered; released by
// key_work_drop.
Word *key_work_alloc(int type, Word count);
void key_work_drop();
// Rslt ← the array; Rslt ← the shared empty numeric vector.
void key_set_result(Word *z);
void key_empty_result();
// A monadic call's keys (⍵) also into Larg (a second reference); nothing when Larg is set.
void key_keys_to_larg();
// Hands the call to a model: key_model runs it monadically when the call was monadic,
// key_model_dyadic with the keys in Larg whatever the call. Neither returns.
[[noreturn]] void key_model(const char *text);
[[noreturn]] void key_model_dyadic(const char *text);
bool key_is_monadic();
// ⎕CT as a double; whether keys of the type compare tolerantly now.
double key_ct();
bool key_tolerant(int type);

// How a fast path reads the code of a key: one bit of a Boolean vector (t = 2), the bytes of a
// 1- or 2-byte cell (t = 256 or 65536), or the group id (t = the number of groups).
enum KeyCodeKind { KEY_CODE_BIT = 0, KEY_CODE_DIRECT = 1, KEY_CODE_ID = 2 };
struct KeyCodes {
    int kind;
    Word width, t;
};
// Chooses the codes of the keys in Larg; for ids, key_group_ids runs and the id vector
// replaces the keys in Larg, or goes to the work register (ids_to_work).
KeyCodes key_codes_prepare(const KeyShape &k, bool ids_to_work = false);
inline int64_t key_code_at(const KeyCodes &c, const Word *keys, Word i) {
    const uint8_t *d = reinterpret_cast<const uint8_t *>(keys + 3 + ((keys[2] >> 4) & 15));
    switch (c.kind) {
    case KEY_CODE_BIT: return (d[i / 8] >> (7 - i % 8)) & 1;
    case KEY_CODE_DIRECT: return key_code(d, i, c.width);
    default: return key_id_at(keys, i);
    }
}

// The fast paths of the other files.
int key_count_distinct(int form);
// The distinct-count kernels on keys of d and values of f bytes per cell (1, 2 or 4): the bit
// matrix for d, f ≤ 2 with d + f ≤ 3, the hash tables for any pair.
int key_count_distinct_bitmap(int form, int d, int f);
int key_count_distinct_hash(int form, int d, int f);
int key_reduce_groups(int form, int u);
