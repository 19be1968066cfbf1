// Array helpers (pk_): checked sizes, scalars of every numeric type with the shared and cached
// scalars, character vectors from C strings and back, item readers for option values, the
// common element type of a set of items, simplification of nested arrays of scalars, nested
// copies of simple arrays, and squeezing an array in place to its most compact element type.
//
// Ownership: every routine that answers an array answers a counted reference that the caller
// owns; routines that take a slot replace its value (releasing the old one) and leave the slot
// owning the new one. Arrays passed by pointer are neither consumed nor counted.
//
// Routines: checked sizes (mul_checked, pk_shape_product, pk_item_count, pk_alloc_matrix); scalars
// (pk_int_scalar, pk_uint64_scalar, pk_number_scalar…); character vectors, symbol and block names;
// I-beam 4070 (pk_config_locations); pk_common_type, pk_simplify, pk_make_nested, pk_convert_copy,
// ws_blocks_equal; pk_squeeze with its probe table PkSqueezeProbeTable.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// ---- Squeezing ----

// Demotes a simple array in place to the most compact element type that holds every item and
// marks it TF_SQUEEZED; arrays with TF_KEEP_TYPE, TF_SQUEEZED or TF_MAPPED (data in a file
// view), and anything not a simple array, are left alone. Fewer than two items that would be
// Boolean become ET_INT8 (an ET_INT8 array keeps its type). The freed tail of the block
// becomes a free block. Answers 1 when the type changed, else 0. Allocates nothing and raises
// nothing.
int pk_squeeze(Word *array);

// A squeeze probe: given (element type, first item, item count), the most compact type that
// holds every item. PkSqueezeProbeTable has one per element type.
typedef int (*PkSqueezeProbe)(int type, const void *data, int64_t count);
extern const PkSqueezeProbe PkSqueezeProbeTable[ET_COUNT];

// ---- Sizes ----

// a × b; LIMIT ERROR when the unsigned product overflows.
uint64_t mul_checked(uint64_t a, uint64_t b);
// The product of n shape words (1 when n = 0); when it overflows (exceeds INT64_MAX), 0 if a
// later word is 0, else LIMIT ERROR.
Word pk_shape_product(int n, const Word *shape);
// The product of the array's shape.
Word pk_item_count(const Word *array);

// ---- Scalars (each answers a counted reference) ----

// A new scalar of the narrowest type that holds v (ET_BOOL for 0 and 1, else ET_INT8, ET_INT16
// or ET_INT32), marked TF_SQUEEZED. The small-integer cache is made of these.
Word *pk_new_int_scalar(int32_t v);
// v as a scalar: the cached one when the small-integer cache holds v, else the shared Boolean
// scalar for 0 and 1, else a new one as pk_new_int_scalar makes.
Word *pk_int_scalar(int32_t v);
// Writes v into the scalar p, which only its one holder sees, where the scalar pk_int_scalar(v)
// would answer is a new one with p's type word: p then reads as that scalar would. False (p
// unchanged) otherwise.
bool pk_int_scalar_rewrite(Word *p, int32_t v);
// Item i of the simple integer (int8, int16 or int32) array a written into the scalar v as
// pk_int_scalar_rewrite writes it; false (v unchanged) where v is no such scalar, a holds
// other items or i lies outside it.
bool pk_item_rewrite(Word v, Word *a, int64_t i);
// pk_int_scalar when v fits 32 bits, else a new ET_INT64 scalar marked TF_SQUEEZED.
Word *pk_int64_scalar(int64_t v);
// pk_int_scalar when v fits 32 bits, else a new squeezed ET_DOUBLE scalar of v converted.
Word *pk_int64_double_scalar(int64_t v);
// pk_int_scalar when u ≤ 2147483647, else a new squeezed ET_DOUBLE scalar of u.
Word *pk_uint64_scalar(uint64_t u);
// A new ET_DOUBLE scalar holding x (not marked squeezed).
Word *pk_float_scalar(double x);

// A number with its element type: ET_DOUBLE (the first 8 bytes), ET_COMPLEX or ET_DEC128.
struct PkTaggedNumber {
    int32_t type;
    alignas(16) uint8_t value[16];
};
// A new squeezed scalar of the tagged number's type; DOMAIN ERROR for any other type.
Word *pk_number_scalar(const PkTaggedNumber *tagged);
// A new squeezed ET_DEC128 scalar of u.
Word *pk_dec_scalar_u64(uint64_t u);

// ---- Character vectors ----

// New ET_CHAR8, ET_CHAR16, ET_CHAR16 and ET_CHAR32 vectors of a NUL-terminated string; a null
// or empty string gives the shared empty character vector (RootTable slot 9), counted.
Word *pk_vector_from_str8(const char *s);
Word *pk_vector_from_wstr(const char16_t *s);
Word *pk_wstr_vector(const char16_t *s);
Word *pk_vector_from_str32(const char32_t *s);
Word *pk_vector_from_wstr_fwd(const char16_t *s);
// A new empty nested vector whose prototype is the shared empty character vector (an empty
// list of texts).
Word *pk_empty_text_list();
// An ET_CHAR32 vector of n characters (NULs included); n = 0 as above.
Word *pk_vector_from_str32n(const char32_t *s, size_t n);
// Copies min(max, item count) items of a character array into buf (max + 1 characters) and
// appends a NUL; answers the count. A null array counts 0 items, a namespace reference 1.
int64_t pk_chars_to_str32(const Word *array, char32_t *buf, int64_t max);
// An ET_CHAR16 vector of the name stored from word 7 of a symbol entry.
Word *pk_symbol_name_vector(const Word *symbol);
// An ET_CHAR16 vector of the name stored from word 5 of a block.
Word *pk_block_name_vector(Word *block);
// 1 when a simple character array has exactly the symbol name's length and characters.
int pk_chars_equal_name(const Word *array, const Word *symbol);
// Characters before the NUL of a 16-bit string.
size_t pk_str16_len_fwd(const char16_t *s);
// I-beam 4070: Rslt becomes the two-item vector (configuration store location, per-user
// files folder), both ET_CHAR16 texts.
void pk_config_locations();
// The per-user files folder (a static buffer; empty when no documents folder is known).
const char16_t *user_files_folder();

// ---- Item readers (option_items.cpp) ----

// Item i of a simple numeric array as int32: Booleans and integers as they are, doubles
// truncated toward zero, decimals rounded toward zero, int64 its low 32 bits; a one-item array
// answers its item whatever i is. dflt for no array, another type or i beyond the items.
int32_t pk_item_as_int(const Word *array, int64_t i, int32_t dflt);
// Item i of a simple array of type 1-5 as a double; otherwise dflt.
double pk_item_as_double(const Word *array, int64_t i, double dflt);
// The single item of a simple numeric array as int32 through the tolerant conversion; DOMAIN
// ERROR with detail when the array is not simple numeric or holds more than one item.
int32_t pk_scalar_to_int(Word *array, int32_t detail);

// ---- Types and structure ----

// Element-type mask: bit t set for each element type t present.
inline uint32_t pk_type_bit(int type) { return 1u << type; }
// The element type that holds every type in the mask (0 for an empty mask).
int pk_common_type(uint32_t mask);
// 1 when the array is simple or every item of the nested array is a simple scalar.
int pk_all_simple_scalars(Word *array);
// Whether every number of a simple float, complex or decimal array is finite (NaN and infinity
// are no APL numbers: an array from outside that holds one is refused); true for other arrays.
bool pk_floats_finite(const Word *array);
// The same of n items of element type type at data.
bool pk_items_finite(const void *data, int type, Word n);
// Replaces a nested array of simple scalars in the slot by a simple array of the common type
// (an empty one, or one that mixes what does not convert, stays nested); an enclosed simple
// scalar or namespace replaces its enclosure. Answers the mask it found (with ET_POINTER's bit
// when an item is no simple scalar), or the kind of an enclosed block or a non-array, or the
// small code.
uint32_t pk_simplify(Word *slot);
// Replaces the simple array in the slot by an ET_POINTER array of the same shape holding its
// items as scalars (an empty one gets the prototype item); anything else is left alone.
void pk_make_nested(Word *slot);
// Replaces the array in the slot by a new one of the same shape whose items are converted to
// type by BulkCopyTable (its errors included); an empty simple array made nested gets the
// prototype item. The old array is released.
void pk_convert_copy(Word *slot, int type);
// 1 when p and q are the same block or equal from the size word on (counts not compared).
int ws_blocks_equal(const Word *p, const Word *q);
