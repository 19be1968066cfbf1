// Array helpers over the allocator: sizes, scalars, character vectors, common types, simplify,
// nested copies and squeeze. The item readers for option values are in option_items.cpp.
#include "memory/pockutil.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "char_macros.h"
#include "config.h"
#include "decimal/decimal.h"
#include "host/system/shell.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "names/symtab.h"

// ---- Sizes ----

// a × b, or LIMIT ERROR.
uint64_t mul_checked(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) err_raise(EN_LIMIT, 0, 0, "pockutil", 330);
    return r;
}

// Counts are Words: a product beyond INT64_MAX overflows. A 0 anywhere makes the product 0,
// also after an overflow.
Word pk_shape_product(int n, const Word *shape) {
    uint64_t r = 1;
    bool overflow = false;
    for (int i = 0; i < n; i++) {
        if (shape[i] == 0) return 0;
        overflow |= __builtin_mul_overflow(r, (uint64_t)shape[i], &r) || r > (uint64_t)INT64_MAX;
    }
    if (overflow) err_raise(EN_LIMIT, 0, 0, "pockutil", 380);
    return (Word)r;
}

// The array's item count (its shape's product cannot overflow: the array exists).
Word pk_item_count(const Word *array) { return ws_array_count(array); }

// A rows-by-columns array; LIMIT ERROR when the count overflows.
Word *pk_alloc_matrix(int type, Word rows, Word columns) {
    Word count;
    if (rows < 0 || columns < 0 || __builtin_mul_overflow(rows, columns, &count))
        err_raise(EN_LIMIT, 0, 0, "pockutil", 330);
    Word *p = ws_alloc_array(type, 2, count);
    p[3] = rows;
    p[4] = columns;
    return p;
}

// A new scalar of the given type with its data word cleared (the allocator leaves the count
// there); the caller fills it.
static Word *new_scalar(int type) {
    Word *p = ws_alloc_array(type, 0, 1);
    p[3] = 0;
    return p;
}

// The narrowest integer type holding v.
static int int_scalar_type(int32_t v) {
    return v == 0 || v == 1 ? ET_BOOL
         : v >= INT8_MIN && v <= INT8_MAX ? ET_INT8
         : v >= INT16_MIN && v <= INT16_MAX ? ET_INT16 : ET_INT32;
}

// v into the cleared data word of a scalar of its narrowest type.
static void int_scalar_write(Word *p, int type, int32_t v) {
    uint8_t *d = reinterpret_cast<uint8_t *>(p + 3);
    switch (type) {
    case ET_BOOL: d[0] = (uint8_t)(v << 7); break;
    case ET_INT8: *reinterpret_cast<int8_t *>(d) = (int8_t)v; break;
    case ET_INT16: *reinterpret_cast<int16_t *>(d) = (int16_t)v; break;
    default: *reinterpret_cast<int32_t *>(d) = v; break;
    }
}

// A new squeezed scalar of the narrowest type holding v.
Word *pk_new_int_scalar(int32_t v) {
    int type = int_scalar_type(v);
    Word *p = new_scalar(type);
    p[2] |= TF_SQUEEZED;
    int_scalar_write(p, type, v);
    return p;
}

bool pk_int_scalar_rewrite(Word *p, int32_t v) {
    if (p[1] != 1 || v == 0 || v == 1) return false;
    Word cache = reg_ctx.smallint_cache;
    if ((uint64_t)cache >= SMALL_CODE_LIMIT && v >= reg_ctx.cache_lo && v <= reg_ctx.cache_hi) return false;
    int type = int_scalar_type(v);
    if (p[2] != (TypeWordTable[type][0] | TF_SQUEEZED)) return false;
    p[3] = 0;
    int_scalar_write(p, type, v);
    return true;
}

bool pk_item_rewrite(Word v, Word *a, int64_t i) {
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(a) != BK_SIMPLE || ws_rank(a) == 0 || i < 0 ||
        i >= ws_array_count(a))
        return false;
    const Word *d = ws_array_data(a);
    int32_t x;
    switch (ws_elem_type(a)) {
    case ET_INT8: x = reinterpret_cast<const int8_t *>(d)[i]; break;
    case ET_INT16: x = reinterpret_cast<const int16_t *>(d)[i]; break;
    case ET_INT32: x = reinterpret_cast<const int32_t *>(d)[i]; break;
    default: return false;
    }
    return pk_int_scalar_rewrite(ws_ptr(v), x);
}

// v as a counted scalar: cached, shared or new.
Word *pk_int_scalar(int32_t v) {
    Word cache = reg_ctx.smallint_cache;
    if ((uint64_t)cache >= SMALL_CODE_LIMIT && v >= reg_ctx.cache_lo && v <= reg_ctx.cache_hi) {
        Word item = ws_array_data(ws_ptr(cache))[v - reg_ctx.cache_lo];
        ws_add_ref(item);
        return ws_ptr(item);
    }
    if (v == 0 || v == 1) {
        Word shared = reg_ctx.shared_scalars[v];
        if ((uint64_t)shared >= SMALL_CODE_LIMIT) {
            ws_add_ref(shared);
            return ws_ptr(shared);
        }
    }
    return pk_new_int_scalar(v);
}

// v as a counted scalar; a squeezed ET_INT64 beyond 32 bits.
Word *pk_int64_scalar(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return pk_int_scalar((int32_t)v);
    Word *p = new_scalar(ET_INT64);
    p[2] |= TF_SQUEEZED;
    p[3] = v;
    return p;
}

// A new ET_DOUBLE scalar.
Word *pk_float_scalar(double x) {
    Word *p = new_scalar(ET_DOUBLE);
    memcpy(p + 3, &x, sizeof x);
    return p;
}

// v as a counted scalar; a squeezed ET_DOUBLE beyond 32 bits.
Word *pk_int64_double_scalar(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return pk_int_scalar((int32_t)v);
    Word *p = pk_float_scalar((double)v);
    p[2] |= TF_SQUEEZED;
    return p;
}

// u as a counted scalar; a squeezed ET_DOUBLE beyond INT32_MAX.
Word *pk_uint64_scalar(uint64_t u) {
    if (u <= (uint64_t)INT32_MAX) return pk_int_scalar((int32_t)u);
    Word *p = pk_float_scalar((double)u);
    p[2] |= TF_SQUEEZED;
    return p;
}

// A new scalar of a 16-byte type holding value, squeezed to its most compact type.
static Word *wide_scalar(int type, const void *value) {
    Word *p = ws_alloc_array(type, 0, 1);
    memcpy(ws_array_data(p), value, 16);
    pk_squeeze(p);
    return p;
}

// The tagged number as a new squeezed scalar; DOMAIN ERROR for a type other than ET_DOUBLE,
// ET_COMPLEX and ET_DEC128.
Word *pk_number_scalar(const PkTaggedNumber *tagged) {
    // The value is copied out first: the allocation must not find it in a block that moves.
    alignas(16) uint8_t value[16];
    memcpy(value, tagged->value, sizeof value);
    switch (tagged->type) {
    case ET_DOUBLE: {
        double x;
        memcpy(&x, value, sizeof x);
        Word *p = pk_float_scalar(x);
        pk_squeeze(p);
        return p;
    }
    case ET_COMPLEX:
    case ET_DEC128:
        return wide_scalar(tagged->type, value);
    default:
        err_raise(EN_DOMAIN, 0, 0, "pockutil", 785);
    }
}

// u as a new decimal scalar, squeezed.
Word *pk_dec_scalar_u64(uint64_t u) {
    decQuad d;
    dec_from_uint64(&d, u);
    return wide_scalar(ET_DEC128, &d);
}

// ---- Character vectors ----

// The shared empty character vector, counted; a new one when the workspace has none.
static Word *pockutil_empty_chars() {
    Word v = root_slot(9);
    if ((uint64_t)v < SMALL_CODE_LIMIT) return ws_alloc_array(ET_CHAR8, 1, 0);
    ws_add_ref(v);
    return ws_ptr(v);
}

// A new vector of type holding the n characters at s (n > 0). s must lie outside the heap,
// since the allocation may move blocks.
template <class C> static Word *chars_vector(int type, const C *s, size_t n) {
    if (!s || n == 0) return pockutil_empty_chars();
    Word *p = ws_alloc_array(type, 1, (Word)n);
    Word words = ws_array_words(type, 1, (Word)n) - 4;
    Word *d = ws_array_data(p);
    d[words - 1] = 0;  // the bytes after the last character
    memcpy(d, s, n * sizeof(C));
    return p;
}

// New character vectors of NUL-terminated strings, and the length of a 16-bit one.
Word *pk_vector_from_str8(const char *s) {
    const uint8_t *u = reinterpret_cast<const uint8_t *>(s);
    return chars_vector(ET_CHAR8, u, s ? str8_len(u) : 0);
}

Word *pk_vector_from_wstr(const char16_t *s) {
    return chars_vector(ET_CHAR16, s, s ? str16_len(s) : 0);
}

Word *pk_wstr_vector(const char16_t *s) { return pk_vector_from_wstr(s); }
Word *pk_vector_from_wstr_fwd(const char16_t *s) { return pk_vector_from_wstr(s); }

Word *pk_vector_from_str32(const char32_t *s) {
    return chars_vector(ET_CHAR32, s, s ? str32_len(s) : 0);
}

Word *pk_vector_from_str32n(const char32_t *s, size_t n) { return chars_vector(ET_CHAR32, s, n); }

Word *pk_empty_text_list() {
    Word *v = ws_alloc_array(ET_POINTER, 1, 0);
    Word e = root_slot(9);  // the shared empty character vector
    ws_add_ref(e);
    ws_array_data(v)[0] = e;
    return v;
}

size_t pk_str16_len_fwd(const char16_t *s) { return str16_len(s); }

// Width code of a simple character array's items, or -1 for anything else.
static int chars_width(const Word *a) {
    if (!a || ws_kind(a) != BK_SIMPLE) return -1;
    int type = ws_elem_type(a);
    return ElementTypeInfoTable[type].flags & ETF_CHAR ? str_width_code(type) : -1;
}

// Up to max items of a character array as a NUL-terminated 32-bit string.
int64_t pk_chars_to_str32(const Word *a, char32_t *buf, int64_t max) {
    // Only character items are copied; anything else (namespaces included) gives no text.
    int64_t n = 0;
    int w = chars_width(a);
    if (w >= 0) {
        n = ws_array_count(a);
        if (max < n) n = max < 0 ? 0 : max;
        CharsCopyTable[3][w](buf, ws_array_data(const_cast<Word *>(a)), (size_t)n);
    }
    buf[n] = 0;
    return n;
}

// A block's name: at word `at`, 16-bit when wide else 8-bit units, NUL-terminated within the
// block (the block's end stops a name without one).
struct BlockName {
    const void *text;
    int width;  // width code: 1 8-bit, 2 16-bit
    size_t length;
};

static BlockName block_name(Word *p, Word at, bool wide) {
    BlockName r;
    Word words = ws_block_words(p) - at;
    r.text = p + at;
    r.width = wide ? 2 : 1;
    size_t room = words > 0 ? (size_t)words * (wide ? 4 : 8) : 0;
    r.length = 0;
    if (wide) {
        const char16_t *s = static_cast<const char16_t *>(r.text);
        while (r.length < room && s[r.length]) r.length++;
    } else {
        const uint8_t *s = static_cast<const uint8_t *>(r.text);
        while (r.length < room && s[r.length]) r.length++;
    }
    return r;
}

// Where a symbol entry's name starts (after the owner word when there is one).
static Word symbol_name_word(Word *e) { return static_cast<Word *>(sym_name(e)) - e; }

// An ET_CHAR16 vector of the name at word `at` of the block, held counted in a local root
// while the vector is allocated (the allocation may move it).
static Word *name_vector(Word *p, Word at, bool wide) {
    size_t n = block_name(p, at, wide).length;
    if (n == 0) return pockutil_empty_chars();
    LocalRoot hold;
    ws_add_ref(ws_word(p));
    roots_link(&hold, ws_word(p));
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    Word *d = ws_array_data(v);
    d[ws_array_words(ET_CHAR16, 1, (Word)n) - 5] = 0;
    BlockName name = block_name(ws_ptr(hold.value), at, wide);
    CharsCopyTable[2][name.width](d, name.text, n);
    slot_release(&hold.value);
    roots_unlink(&hold);
    return v;
}

// Symbol names are 8- or 16-bit by the entry's flag; the vector is 16-bit either way.
Word *pk_symbol_name_vector(const Word *e) {
    Word *p = const_cast<Word *>(e);
    return name_vector(p, symbol_name_word(p), sym_name_wide(p));
}

// The 16-bit name from word 5 of a block.
Word *pk_block_name_vector(Word *block) { return name_vector(block, 5, true); }

// Whether a simple character array spells the symbol's name, whatever the two widths.
int pk_chars_equal_name(const Word *a, const Word *e) {
    int w = chars_width(a);
    if (w < 0) return 0;
    Word *p = const_cast<Word *>(e);
    BlockName name = block_name(p, symbol_name_word(p), sym_name_wide(p));
    size_t n = (size_t)ws_array_count(a);
    if (n != name.length) return 0;
    return CharsCmpTable[w][name.width](ws_array_data(const_cast<Word *>(a)), name.text, n) == 0;
}

// ---- I-beam 4070 ----

const size_t USER_FOLDER_MAX = 260;  // characters of the per-user folder's path

// The per-user files folder: the documents folder's path (the shell's CSIDL_PERSONAL rule,
// shell.h) and the product's folder name. Empty when no documents folder is known or the path does not fit.
const char16_t *user_files_folder() {
    static char16_t folder[USER_FOLDER_MAX + 1];
    static const char16_t NAME[] = u"/Quorva APL-64 16.0 Unicode Files";
    const size_t name_length = sizeof NAME / sizeof NAME[0] - 1;
    if (!shell_documents_path(folder, USER_FOLDER_MAX + 1)) return folder;
    size_t n = str16_len(folder);
    if (n + name_length > USER_FOLDER_MAX) folder[0] = 0;
    else str16_cat(folder, NAME);
    return folder;
}

// Rslt: (store location) (per-user folder). The location is the root key's name, a backslash
// and the store key path (which INIFILE gives when it is set).
void pk_config_locations() {
    RegistryKey *root = nullptr;
    const char16_t *path = config_store_key(&root);
    char16_t where[CONFIG_KEY_MAX + 64];
    where[0] = 0;
    for (const ConfigRoot *r = ConfigRootTable; r->name; r++) {
        if (r->handle && r->handle == root) {
            str16_ncopy(where, r->name, 48);
            str16_cat(where, u"\\");
            break;
        }
    }
    str16_cat(where, path);
    slot_release(&Rslt());
    Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    // Each text is stored at once: the next allocation may move the vector.
    Word item = ws_word(pk_wstr_vector(where));
    ws_array_data(ws_ptr(Rslt()))[0] = item;
    item = ws_word(pk_wstr_vector(user_files_folder()));
    ws_array_data(ws_ptr(Rslt()))[1] = item;
}

// ---- Types and structure ----

const uint32_t MASK_CHARS = 1u << ET_CHARAV | 1u << ET_CHAR8 | 1u << ET_CHAR16 | 1u << ET_CHAR32;
const uint32_t MASK_NUMBERS = 1u << ET_BOOL | 1u << ET_INT8 | 1u << ET_INT16 | 1u << ET_INT32 |
                              1u << ET_DOUBLE | 1u << ET_COMPLEX | 1u << ET_DEC128 | 1u << ET_INT64;

// The type of mask that ranks highest in the promotion order (ElementTypeInfo byte 6); of two
// that tie (ET_DOUBLE and ET_DEC128) the higher type number, so decimal wins.
static int highest_type(uint32_t mask) {
    int best = -1;
    // The types present, lowest number first (a catenate's mask has one or two).
    for (uint32_t m = mask & (pk_type_bit(ET_COUNT) - 1); m; m &= m - 1) {
        int t = __builtin_ctz(m);
        if (best < 0 || ElementTypeInfoTable[t].order >= ElementTypeInfoTable[best].order) best = t;
    }
    return best < 0 ? ET_CHARAV : best;
}

// Pointers, or numbers with characters, need a nested array; numbers go to the type ranking
// highest (so no fraction is lost: double and decimal rank above int64, complex above all);
// characters alone to the widest. Rational items convert to nothing else: alone they keep
// their type, with anything else they need a nested array.
int pk_common_type(uint32_t mask) {
    uint32_t rational = pk_type_bit(ET_RATIONAL);
    if ((mask & pk_type_bit(ET_POINTER)) || ((mask & rational) && (mask & ~rational)))
        return ET_POINTER;
    if (mask & MASK_NUMBERS) {
        if (mask & MASK_CHARS) return ET_POINTER;
        return highest_type(mask & MASK_NUMBERS);
    }
    return highest_type(mask);
}

// Whether v is a simple scalar block.
static bool is_simple_scalar(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0;
}

bool pk_items_finite(const void *data, int type, Word n) {
    if (type == ET_DEC128) {
        const decQuad *q = static_cast<const decQuad *>(data);
        for (Word i = 0; i < n; i++)
            if (!decQuadIsFinite(&q[i])) return false;
        return true;
    }
    if (type != ET_DOUBLE && type != ET_COMPLEX) return true;
    // A double is NaN or infinite when its exponent bits are all set: those lie in the high
    // 32-bit word of each (little-endian). Tested four at a time in 16-byte lanes of 32-bit
    // words, which every x86-64 compares natively (wider vectors without AVX2 were split into
    // stores and loads), without branches over runs of 1024, so that a large array is read at
    // the speed of memory. A low word is masked to 0 and compared with 1: never equal.
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    typedef int32_t Flags __attribute__((vector_size(16)));
    const uint64_t EXPONENT = 0x7FF0000000000000ull;
    const uint32_t HIGH = (uint32_t)(EXPONENT >> 32);
    const Lanes mask = {0, HIGH, 0, HIGH}, want = {1, HIGH, 1, HIGH};
    const uint8_t *d = static_cast<const uint8_t *>(data);
    Word m = n * (type == ET_COMPLEX ? 2 : 1), i = 0;
    for (; i + 4 <= m;) {
        Word end = m - i < 1024 ? i + (m - i) / 4 * 4 : i + 1024;
        Flags bad = {0, 0, 0, 0};
        for (; i < end; i += 4) {
            Lanes a, b;
            memcpy(&a, d + 8 * i, sizeof a);
            memcpy(&b, d + 8 * i + 16, sizeof b);
            bad |= ((a & mask) == want) | ((b & mask) == want);
        }
        if (bad[1] | bad[3]) return false;
    }
    for (; i < m; i++) {
        uint64_t v;
        memcpy(&v, d + 8 * i, 8);
        if ((v & EXPONENT) == EXPONENT) return false;
    }
    return true;
}

bool pk_floats_finite(const Word *a) {
    if (ws_kind(a) != BK_SIMPLE) return true;
    return pk_items_finite(ws_array_data(const_cast<Word *>(a)), ws_elem_type(a), ws_array_count(a));
}

// Reads items only, so nothing moves while it looks.
int pk_all_simple_scalars(Word *a) {
    if (!a) return 0;
    if (ws_kind(a) == BK_SIMPLE) return 1;
    if (ws_kind(a) != BK_NESTED) return 0;
    const Word *d = ws_array_data(a);
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        if (!is_simple_scalar(d[i])) return 0;
    return 1;
}

// A kind-5 class-5 record of the subtype.
static bool pockutil_is_ns_record(const Word *p, int subtype) {
    return ws_kind(p) == BK_RECORD && frame_class(p) == 5 && frame_subtype(p) == subtype;
}

const Word NS_FLAGS_WORD = 13;  // the flag word of a namespace record

// Step 1 of simplify: an enclosed simple scalar or namespace takes the place of the enclosure.
static uint32_t simplify_enclosed(Word *slot, Word x) {
    if ((uint64_t)x < SMALL_CODE_LIMIT) return (uint32_t)x;
    Word *p = ws_ptr(x);
    int kind = ws_kind(p);
    bool scalar = kind == BK_SIMPLE && ws_rank(p) == 0;
    bool space = pockutil_is_ns_record(p, 0x0F) || (pockutil_is_ns_record(p, 0x8D) && !(p[NS_FLAGS_WORD] & 1));
    if (!scalar && !space) return (uint32_t)kind;
    ws_add_ref(x);
    slot_release(slot);
    *slot = x;
    return scalar ? pk_type_bit(ws_elem_type(p)) : (uint32_t)kind;
}

// The scalar's item in an accessor item's representation (a Boolean as the byte 0 or 1).
static void scalar_item(Accessor *acc, const Word *s) {
    int type = ws_elem_type(s);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(s + 3);
    memset(acc->item, 0, sizeof acc->item);
    if (type == ET_BOOL) acc->item[0] = d[0] >> 7;
    else memcpy(acc->item, d, ElementTypeInfoTable[type].size);
}

// A nested array of simple scalars in the slot becomes a simple array; see pockutil.h.
uint32_t pk_simplify(Word *slot) {
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return (uint32_t)v;
    Word *a = ws_ptr(v);
    int kind = ws_kind(a);
    if (kind == BK_SIMPLE) return pk_type_bit(ws_elem_type(a));
    if (kind != BK_NESTED) return (uint32_t)kind;
    int rank = ws_rank(a);
    if (rank == 0) return simplify_enclosed(slot, ws_array_data(a)[0]);
    Word n = ws_array_count(a);
    uint32_t mask = 0;
    bool squeezed = true;
    const Word *d = ws_array_data(a);
    for (Word i = 0; i < n; i++) {
        if (!is_simple_scalar(d[i])) return mask | pk_type_bit(ET_POINTER);
        const Word *s = ws_ptr(d[i]);
        mask |= pk_type_bit(ws_elem_type(s));
        squeezed &= (s[2] & TF_SQUEEZED) != 0;
    }
    // An empty array keeps its prototype; complex takes neither int64 nor decimal items (no
    // rule converts them exactly); the rest as pk_common_type says.
    if (n == 0) return mask;
    if ((mask & pk_type_bit(ET_CHARAV)) && (mask & (MASK_CHARS & ~pk_type_bit(ET_CHARAV))))
        return mask;  // classic positions do not convert to code points
    uint32_t inexact_in_complex = pk_type_bit(ET_INT64) | pk_type_bit(ET_DEC128);
    if ((mask & pk_type_bit(ET_COMPLEX)) && (mask & inexact_in_complex)) return mask;
    int target = pk_common_type(mask);
    if (target == ET_POINTER || target == ET_RATIONAL) return mask;
    if (target == ET_BOOL && n == 1) target = ET_INT8;
    // The result is rooted while it is filled; the writers convert each item from its own
    // type, widening only, so none raises.
    LocalRoot result;
    roots_link(&result, ws_word(ws_alloc_array(target, rank, n)));
    Word *r = ws_ptr(result.value);
    a = ws_ptr(*slot);  // the allocation may have moved it
    memcpy(r + 3, a + 3, (size_t)rank * 8);
    Word words = ws_array_words(target, rank, n) - 3 - rank;
    memset(r + 3 + rank, 0, (size_t)words * 8);
    Accessor w{};
    w.cursor = reinterpret_cast<uint8_t *>(r + 3 + rank);
    w.bit_mask = 0x80;
    d = ws_array_data(a);
    for (Word i = 0; i < n; i++) {
        Word *s = ws_ptr(d[i]);
        int type = ws_elem_type(s);
        if (target == ET_INT64 && type != ET_INT64) {
            // The ET_INT64 writers take only int64 items: integers widen through their readers.
            Accessor rd{};
            rd.cursor = reinterpret_cast<uint8_t *>(s + 3);
            rd.bit_mask = 0x80;
            ReaderTable[type][ET_INT64](&rd);
            memcpy(w.item, rd.item, 8);
            type = ET_INT64;
        } else {
            scalar_item(&w, s);
        }
        w.target_type = type;
        WriterTable[target][type](&w);
    }
    if (squeezed && target != ET_INT8) r[2] |= TF_SQUEEZED;
    slot_release(slot);
    *slot = result.value;
    roots_unlink(&result);
    return mask;
}

// Both arrays sit in local roots of this routine while scalars are made: every scalar may move
// them, and the accessors' cursors follow through the roots' accessor words.
void pk_convert_copy(Word *slot, int type) {
    Word v = *slot;
    LocalRoot src, dst;
    ws_add_ref(v);
    roots_link(&src, v);
    roots_link(&dst);
    Accessor in, out;
    acc_open(&in, &src.value, 0);
    in.cursor = in.data;
    in.bit_mask = 0x80;
    out.elem_type = type;
    out.target_type = in.elem_type;
    out.rank = in.rank;
    out.count = in.count;
    memcpy(out.shape, in.shape, sizeof out.shape);
    acc_new_result(&out, &dst.value);
    if (in.count == 0 && type == ET_POINTER && in.elem_type != ET_POINTER) {
        // The prototype: a blank for characters, else 0.
        Word *proto;
        if (ElementTypeInfoTable[in.elem_type].flags & ETF_CHAR) {
            Word blank = acc_blank_scalar();
            char32_t c = U' ';
            bool shared = (uint64_t)blank >= SMALL_CODE_LIMIT;
            if (shared) ws_add_ref(blank);
            proto = shared ? ws_ptr(blank) : acc_make_scalar(ET_CHAR8, &c);
        } else {
            proto = acc_bool_scalar(0);
        }
        ws_array_data(ws_ptr(dst.value))[0] = ws_word(proto);
    } else {
        BulkCopyTable[in.elem_type][type](&out, &in, in.count);
    }
    src.acc = dst.acc = nullptr;
    slot_release(&src.value);
    slot_release(slot);
    *slot = dst.value;
    roots_unlink(&dst);
    roots_unlink(&src);
}

void pk_make_nested(Word *slot) {
    Word v = *slot;
    if ((uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE)
        pk_convert_copy(slot, ET_POINTER);
}

// Same block, or same size and words from the type word on.
int ws_blocks_equal(const Word *p, const Word *q) {
    if (p == q) return 1;
    if (p[0] != q[0]) return 0;
    Word n = ws_block_words(p);
    return memcmp(p + 2, q + 2, (size_t)(n - 2) * 8) == 0;
}

// ---- Squeezing ----
//
// Plan: a probe per element type finds the most compact type that holds every item; the items
// are then narrowed in place through BulkCopyTable and the block's tail is freed.
//  - Probes climb a ladder of answers (Boolean, then 8-, 16-, 32-bit integers, or 8- and 16-bit
//    characters): each rung scans on from the item where the rung below stopped, so every item
//    is read about once. Integer and character scans test whole 64-bit words (8, 4 or 2 items)
//    with lane masks, four words per step; doubles and complex real parts go four items per
//    step with branch-free tests the compiler vectorises; decimals go item by item.
//  - Narrowing in place: a run of BulkCopyTable never has its writes overlap its reads (the
//    kernels are typed loops); the first run goes through a buffer, and each later run ends its
//    writes below the bytes it starts reading, so runs grow geometrically.
//  - Mapped arrays are never squeezed: their data and type word live in a file view.

// v replicated into every T-sized lane of a word.
template <class T> static constexpr uint64_t lanes(uint64_t v) {
    return v * (~0ull / (uint64_t)(std::make_unsigned_t<T>)~0);
}

// Whether item v fits answer A: ET_BOOL 0 or 1; ET_INT8, ET_INT16 a signed byte or half-word;
// ET_CHAR8, ET_CHAR16 a code below 256 or at most 0xFFFF.
template <class T, int A> static inline bool item_fits(T v) {
    if constexpr (A == ET_BOOL) return (std::make_unsigned_t<T>)v <= 1;
    else if constexpr (A == ET_INT8) return v == (int8_t)v;
    else if constexpr (A == ET_INT16) return v == (int16_t)v;
    else if constexpr (A == ET_CHAR8) return v < 256;
    else return v <= 0xFFFF;
}

// Nonzero when some item of the word does not fit answer A. A signed fit compares the bits
// above the narrow width with copies of its sign bit (one multiply spreads every lane's sign).
template <class T, int A> static inline uint64_t word_misfits(uint64_t w) {
    constexpr int L = 8 * sizeof(T);
    constexpr uint64_t lane = (uint64_t)(std::make_unsigned_t<T>)~0;
    if constexpr (A == ET_BOOL) {
        return w & lanes<T>(lane - 1);
    } else {
        constexpr int B = A == ET_INT8 || A == ET_CHAR8 ? 8 : 16;
        constexpr uint64_t high = lanes<T>(lane & ~((1ull << B) - 1));
        if constexpr (A == ET_CHAR8 || A == ET_CHAR16) return w & high;
        uint64_t ext = (w & lanes<T>(1ull << (B - 1))) * ((1ull << (L - B + 1)) - 2);
        return (w ^ ext) & high;
    }
}

// Integer and character scans: the index of the first item from i on that does not fit A.
struct WordScan {
    template <class T, int A> static int64_t run(const T *d, int64_t i, int64_t n) {
        const int64_t per = 8 / sizeof(T);
        for (; i + 4 * per <= n; i += 4 * per) {
            uint64_t w[4];
            memcpy(w, d + i, sizeof w);
            if (word_misfits<T, A>(w[0]) | word_misfits<T, A>(w[1]) |
                word_misfits<T, A>(w[2]) | word_misfits<T, A>(w[3]))
                break;
        }
        for (; i + per <= n; i += per) {
            uint64_t w;
            memcpy(&w, d + i, sizeof w);
            if (word_misfits<T, A>(w)) break;
        }
        while (i < n && item_fits<T, A>(d[i])) i++;
        return i;
    }
};

// Whether a double equals 0 or 1 (ET_BOOL) or its conversion to a signed 8-, 16- or 32-bit
// integer; out-of-range values and NaN never do. An int, so that the scans below can join four
// answers without branches.
template <int A> static inline int dbl_fits(double x) {
    if constexpr (A == ET_BOOL) {
        return (x == 0.0) | (x == 1.0);
    } else {
        constexpr double lo = A == ET_INT8 ? INT8_MIN : A == ET_INT16 ? INT16_MIN : INT32_MIN;
        constexpr double hi = A == ET_INT8 ? INT8_MAX : A == ET_INT16 ? INT16_MAX : INT32_MAX;
        double y = ((x >= lo) & (x <= hi)) ? x : 0.0;  // in range before the conversion
        return (double)(int32_t)y == x;
    }
}

// Double scans over every S-th double (S = 2: the real parts of complex items).
template <int S> struct DoubleScan {
    template <class T, int A> static int64_t run(const T *d, int64_t i, int64_t n) {
        for (; i + 4 <= n; i += 4)
            if (!(dbl_fits<A>(d[S * i]) & dbl_fits<A>(d[S * (i + 1)]) &
                  dbl_fits<A>(d[S * (i + 2)]) & dbl_fits<A>(d[S * (i + 3)])))
                break;
        while (i < n && dbl_fits<A>(d[S * i])) i++;
        return i;
    }
};

// The first answer of the ladder As whose scan reaches the end, each scan going on where the
// one below stopped; Own when none does.
template <class Scan, class T, int Own, int... As>
static int ladder(int, const void *data, int64_t n) {
    const T *d = static_cast<const T *>(data);
    int64_t i = 0;
    int answer = Own;
    (void)(((i = Scan::template run<T, As>(d, i, n)) == n && (answer = As, true)) || ...);
    return answer;
}

// Types that never squeeze.
static int probe_own(int type, const void *, int64_t) { return type; }

// Complex items: a real type when every imaginary part is zero.
static int probe_complex(int, const void *data, int64_t n) {
    const double *d = static_cast<const double *>(data);
    // Any nonzero (or NaN) imaginary part keeps the type.
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        if ((d[2 * i + 1] != 0) | (d[2 * i + 3] != 0) | (d[2 * i + 5] != 0) | (d[2 * i + 7] != 0))
            return ET_COMPLEX;
    for (; i < n; i++)
        if (d[2 * i + 1] != 0) return ET_COMPLEX;
    return ladder<DoubleScan<2>, double, ET_DOUBLE, ET_BOOL, ET_INT8, ET_INT16, ET_INT32>(
        ET_DOUBLE, data, n);
}

// Decimals read in the thread's context; the probe leaves the context's status as it was.
static int probe_dec(int, const void *data, int64_t n) {
    const decQuad *d = static_cast<const decQuad *>(data);
    decContext *set = dec_context();
    uint32_t status = set->status;
    int answer = ET_BOOL;
    for (int64_t i = 0; i < n; i++) {
        int32_t v;
        if (!dec_get_int32(&d[i], &v)) {
            answer = ET_DEC128;
            break;
        }
        if (answer == ET_BOOL && !item_fits<int32_t, ET_BOOL>(v)) answer = ET_INT8;
        if (answer == ET_INT8 && !item_fits<int32_t, ET_INT8>(v)) answer = ET_INT16;
        if (answer == ET_INT16 && !item_fits<int32_t, ET_INT16>(v)) answer = ET_INT32;
    }
    set->status = status;
    return answer;
}

const PkSqueezeProbe PkSqueezeProbeTable[ET_COUNT] = {
    probe_own,                                                       //  0 ET_CHARAV
    probe_own,                                                       //  1 ET_BOOL
    ladder<WordScan, int8_t, ET_INT8, ET_BOOL>,                      //  2 ET_INT8
    ladder<WordScan, int16_t, ET_INT16, ET_BOOL, ET_INT8>,           //  3 ET_INT16
    ladder<WordScan, int32_t, ET_INT32, ET_BOOL, ET_INT8, ET_INT16>, //  4 ET_INT32
    ladder<DoubleScan<1>, double, ET_DOUBLE, ET_BOOL, ET_INT8, ET_INT16, ET_INT32>,  // 5
    probe_own,                                                       //  6 ET_POINTER
    probe_own,                                                       //  7 ET_CHAR8
    ladder<WordScan, uint16_t, ET_CHAR16, ET_CHAR8>,                 //  8 ET_CHAR16
    ladder<WordScan, uint32_t, ET_CHAR32, ET_CHAR8, ET_CHAR16>,      //  9 ET_CHAR32
    probe_complex,                                                   // 10 ET_COMPLEX
    probe_own,                                                       // 11 ET_RATIONAL
    probe_dec,                                                       // 12 ET_DEC128
    probe_own,                                                       // 13 ET_INT64
};

// Bytes that n items of a type fill (whole bytes for Booleans).
static int64_t pockutil_item_bytes(int type, int64_t n) {
    int bits = 1 << ElementTypeInfoTable[type].log2_bits;
    return (n * bits + 7) >> 3;
}

// Narrows the n items at data from type from to type to over the same bytes. Nothing here
// allocates or raises (the rules used only truncate or keep bits), so the accessor records
// need no slot.
static void narrow_in_place(uint8_t *data, int from, int to, int64_t n) {
    AccBulkFn copy = BulkCopyTable[from][to];
    int shift = ElementTypeInfoTable[from].log2_bits - ElementTypeInfoTable[to].log2_bits;
    int64_t ratio = (int64_t)1 << shift;
    Accessor src{}, dst{};
    src.cursor = data;
    src.bit_mask = dst.bit_mask = 0x80;
    // The first items overlap their own results: through a buffer.
    const int64_t FIRST = 64;  // a multiple of 8, so later Boolean runs start on a byte
    alignas(16) uint8_t buf[FIRST * 8] = {};  // the widest narrow item: a double
    int64_t done = n < FIRST ? n : FIRST;
    dst.cursor = buf;
    copy(&dst, &src, done);
    memcpy(data, buf, (size_t)pockutil_item_bytes(to, done));
    dst.cursor = data + pockutil_item_bytes(to, done);
    // Items [done, done × ratio) are written below byte done × from-size, where reading starts.
    while (done < n) {
        int64_t run = done * ratio < n ? done * (ratio - 1) : n - done;
        copy(&dst, &src, run);
        done += run;
    }
}

// One double (a scalar, mostly): the narrowest integer type that holds it, written in place
// without the bulk converters; a single item never becomes a Boolean. Its word stays its own.
static int squeeze_one_double(Word *p, uint8_t *data) {
    double x;
    memcpy(&x, data, 8);
    if (!dbl_fits<ET_INT32>(x)) return 0;
    int32_t v = (int32_t)x;
    int to = dbl_fits<ET_INT8>(x) ? ET_INT8 : dbl_fits<ET_INT16>(x) ? ET_INT16 : ET_INT32;
    memset(data, 0, 8);
    if (to == ET_INT8) *reinterpret_cast<int8_t *>(data) = (int8_t)v;
    else if (to == ET_INT16) *reinterpret_cast<int16_t *>(data) = (int16_t)v;
    else *reinterpret_cast<int32_t *>(data) = v;
    p[2] = (p[2] & ~(Word)0xF00) | ((Word)to << 8);
    return 1;
}

// Probe, narrow in place, free the tail; 1 when the type changed.
int pk_squeeze(Word *p) {
    if (!p || ws_kind(p) != BK_SIMPLE || (p[2] & (TF_KEEP_TYPE | TF_SQUEEZED | TF_MAPPED)))
        return 0;
    p[2] |= TF_SQUEEZED;
    int type = ws_elem_type(p);
    Word n = ws_array_count(p);
    uint8_t *data = reinterpret_cast<uint8_t *>(ws_array_data(p));
    if (type == ET_DOUBLE && n == 1) return squeeze_one_double(p, data);
    int to = PkSqueezeProbeTable[type](type, data, n);
    if (to == type) return 0;
    if (to == ET_BOOL && n < 2) {
        // A single Boolean stays a byte: the one-item ET_INT8 arrays are the shared forms.
        if (type == ET_INT8) return 0;
        to = ET_INT8;
    }
    narrow_in_place(data, type, to, n);
    p[2] = (p[2] & ~(Word)0xF00) | ((Word)to << 8);
    // The bits beyond the items up to the word's end are zero, as everywhere.
    int rank = ws_rank(p);
    int64_t used = pockutil_item_bytes(to, n);
    int64_t words = ws_array_words(to, rank, n) - 3 - rank;
    if (to == ET_BOOL && (n & 7)) data[used - 1] &= (uint8_t)(0xFF00 >> (n & 7));
    memset(data + used, 0, (size_t)(words * 8 - used));
    if (ws_in_heap(p)) ws_trim_array(p);  // a block of another heap keeps its size
    return 1;
}
