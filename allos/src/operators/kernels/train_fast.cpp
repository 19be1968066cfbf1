// The fast paths of trains: shapes computed directly in phase 0 of a new application, without
// their intermediate arrays. Each hook matches the train node by code and by its constant 0
// or 1 (a Boolean or int8 scalar); it either declines before anything changes (answers 0) or
// leaves the whole result in Rslt, releases the arguments and pops the TrainFrame. Its RANK
// and LENGTH ERRORs are raised before anything is released or popped.
//
// Plan:
//  - X (?⍴) Y, Y a positive integer scalar: the result allocated in the narrowest type that
//    holds ⎕IO + Y − 1 (Boolean for Y = 2 under ⎕IO 0) and filled from the ⎕RL generator.
//  - X (⍳∘B g) Y and X (B ⍳⍨ g) Y, g a comparison, B 0 or 1: the first pair whose
//    comparison equals B. Same-type integer and narrow-character equality searches compare
//    64-bit words (op_first_mismatch*); every other pair type of the table below runs one
//    loop per type pair with the comparison chosen outside the loop; doubles compare under
//    ⎕CT (exactly when it is 0).
//  - X (f/ g) Y (f + ∨ ∧, also ⌿) and X (B ∊ g) Y on integers and narrow characters: counts
//    without branches (the complement of a comparison counts n minus its partner), any and
//    all stop at the first decisive pair; all-= and any-≠ of same-type items compare words.
//  - X (f/¨⊂) Y and X (≢¨⊂) Y (⎕ML below 3, both arguments of rank 0 or 1): the partition
//    kernel (op_partition_kernel) reduces or counts the pieces straight from a Boolean mask.
//  - (≢∪) Y: Booleans by a bit search, 1- and 2-byte items by presence tables, 4-byte items by
//    a bitmap over their range or a hash table, 8-byte numbers (⎕CT 0 only) by a hash table.
//    Scratch tables live in the work register so that compaction and unwinding see them.
//
// Pair types covered by the comparison paths (first index / reductions):
//    int8 int16 int32 × int8 int16 int32 : all six comparisons (both)
//    double against those or double      : all six (first index only)
//    char8 char16 × char8 char16         : = and ≠ (both)
// Everything else (Boolean, int64, classic and 32-bit characters, complex, decimal, nested)
// declines to the general evaluation.
//
// Routines: op_train_hooks; roll of a reshape ?⍴; first index of a comparison ⍳∘B g and B⍳⍨g with
// the word kernels op_first_mismatch8, 16 and 32; reductions of a comparison (op_reduce_compare,
// op_all_equal8, 16 and 32); the partitioned reductions f/¨⊂ and ≢¨⊂ through the partition kernel;
// the count of unique items ≢∪ (op_count_distinct32, op_hash_count_distinct).
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/parseint.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/op.h"
#include "operators/kernels/partition_kernel.h"
#include "search/match.h"
#include "search/minmax.h"
#include "structural/random.h"
#include "structural/struct.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysvar.h"
#include "kernels/cpuid.h"

// Lines of the errors the hooks raise.
enum TrainLine {
    TRL_ROLL_RANK = 7032,    // RANK ERROR: the shape of ?⍴ is not a vector
    TRL_ROLL_LIMIT = 7033,   // LIMIT ERROR: more than 15 shape items
    TRL_FIRST_RANK = 7155,   // RANK ERROR: ⍳ over the comparison of two scalars
    TRL_FIRST_LENGTH = 7156, // LENGTH ERROR: vectors of different lengths
    TRL_REDUCE_LENGTH = 7332,
    TRL_UNIQUE_RANK = 7476,  // RANK ERROR: ∪ of a matrix
    TRL_ROLL_DOMAIN = 7034,  // DOMAIN ERROR: a shape or range that is not a whole number
};
const int32_t TRAIN_DETAIL_MAX_RANK = 46;  // "Rank of resultant array would exceed maximum permitted"

// ---- Shared pieces ----

// 0 or 1 when w is the Boolean constant B of a recognised shape, else −1. The scanner keeps a
// literal 0 or 1 as an int8 scalar, not as the shared Boolean scalars, so a simple Boolean or
// int8 scalar holding 0 or 1 is taken: either gives the very same answer as B.
static int bool_constant_value(Word w) {
    if (pi_kind(w) != BK_SIMPLE) return -1;
    Word *p = ws_ptr(w);
    if (ws_rank(p) != 0) return -1;
    if (ws_elem_type(p) == ET_BOOL) return *reinterpret_cast<uint8_t *>(ws_array_data(p)) >> 7;
    if (ws_elem_type(p) != ET_INT8) return -1;
    int8_t v = *reinterpret_cast<int8_t *>(ws_array_data(p));
    return v == 0 || v == 1 ? v : -1;
}
static bool is_comparison(Word g) { return g >= TK_LESS && g <= TK_NOT_EQUAL; }
static Word *train_fast_train_node() { return ws_ptr(pi_top_frame()[TRW_NODE]); }

// The hook has produced Rslt: the arguments and the frame go.
static int train_accept() {
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, 0);
    frame_pop();
    return 1;
}

// Raises an error of a hook with the caret where an error inside the train's application
// would put it: under the train, as for a primitive.
static void train_mark_apply() {
    parse_apply_offset = parse_fn_offset;
    parse_apply_cursor = pi_cursor() - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
}
[[noreturn]] static void train_error(uint32_t en, int32_t detail, int line) {
    train_mark_apply();
    err_raise(en, detail, 0, OP_SOURCE, line);
}

// ⎕CT of the current space.
static double current_ct() {
    Word v = *sysvar_cell(SVN_CT);
    return (uint64_t)v >= SMALL_CODE_LIMIT ? pk_item_as_double(ws_ptr(v), 0, 1e-14) : 1e-14;
}

// An argument seen as a vector of at most rank 1: its type, its item count and its data.
struct PairArg {
    int type;    // element type; −1 for a nested array
    int rank;
    int64_t n;   // 1 for a scalar
    const void *data;
};

// False when the value is not an array (a namespace or a function, which no hook takes).
static bool pair_arg(Word v, PairArg *a) {
    if (!pi_is_array(v)) return false;
    Word *p = ws_ptr(v);
    a->type = ws_kind(p) == BK_SIMPLE ? ws_elem_type(p) : -1;
    a->rank = ws_rank(p);
    a->n = (int64_t)ws_array_count(p);
    a->data = ws_array_data(p);
    return true;
}

// The number of 1 bits of n bits at words: POPCNT when the processor has it.
static uint64_t count_bits(const uint64_t *words, uint64_t n) {
    if (cpu_features().leaf1_ecx & CPU1C_POPCNT) return bitcount_range_popcnt(words, 0, n);
    return bitcount_range_swar(words, 0, n);
}

// ---- Lane kernels ----

// The item repeated in every lane of a 64-bit word.
template <class T> static uint64_t lane_word(T item) {
    uint64_t w = 0;
    for (size_t k = 0; k < 8 / sizeof(T); k++) w |= (uint64_t)item << (8 * sizeof(T) * k);
    return w;
}

template <class T>
static int64_t first_mismatch(int64_t n, int64_t nx, int64_t ny, const void *xv, const void *yv) {
    const int64_t per = 8 / (int64_t)sizeof(T), words = n / per;
    const uint8_t *xb = static_cast<const uint8_t *>(xv), *yb = static_cast<const uint8_t *>(yv);
    int64_t w = 0;
    if (nx == ny) {
        for (; w < words; w++) {
            uint64_t a, b;
            memcpy(&a, xb + 8 * w, 8);
            memcpy(&b, yb + 8 * w, 8);
            if (a != b) break;
        }
        const T *x = static_cast<const T *>(xv), *y = static_cast<const T *>(yv);
        int64_t i = w * per;
        while (i < n && x[i] == y[i]) i++;
        return i;
    }
    // One side is a single item: compare the other's words with the item in every lane.
    const T item = *static_cast<const T *>(nx == 1 ? xv : yv);
    const uint8_t *many = nx == 1 ? yb : xb;
    const uint64_t lanes = lane_word(item);
    for (; w < words; w++) {
        uint64_t a;
        memcpy(&a, many + 8 * w, 8);
        if (a != lanes) break;
    }
    const T *m = reinterpret_cast<const T *>(many);
    int64_t i = w * per;
    while (i < n && m[i] == item) i++;
    return i;
}

int64_t op_first_mismatch8(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint8_t>(n, nx, ny, x, y);
}
int64_t op_first_mismatch16(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint16_t>(n, nx, ny, x, y);
}
int64_t op_first_mismatch32(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint32_t>(n, nx, ny, x, y);
}
int op_all_equal8(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint8_t>(n, nx, ny, x, y) == n;
}
int op_all_equal16(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint16_t>(n, nx, ny, x, y) == n;
}
int op_all_equal32(int64_t n, int64_t nx, int64_t ny, const void *x, const void *y) {
    return first_mismatch<uint32_t>(n, nx, ny, x, y) == n;
}

typedef int64_t (*MismatchFn)(int64_t, int64_t, int64_t, const void *, const void *);
// The word kernel for two arrays of one type, by element type; null where none applies.
static MismatchFn same_type_mismatch(int tx, int ty) {
    if (tx != ty) return nullptr;
    switch (tx) {
    case ET_INT8: case ET_CHAR8: return op_first_mismatch8;
    case ET_INT16: case ET_CHAR16: return op_first_mismatch16;
    case ET_INT32: return op_first_mismatch32;
    default: return nullptr;
    }
}

// ---- Typed comparison loops ----

// The first i < n at which hit (X[i], Y[i]) holds, a single item pairing with every i.
template <class C, class TX, class TY, class Hit>
static int64_t scan_first(int64_t n, bool sx, bool sy, const TX *x, const TY *y, Hit hit) {
    if (sx) {
        const C a = (C)x[0];
        for (int64_t i = 0; i < n; i++)
            if (hit(a, (C)y[sy ? 0 : i])) return i;
    } else if (sy) {
        const C b = (C)y[0];
        for (int64_t i = 0; i < n; i++)
            if (hit((C)x[i], b)) return i;
    } else {
        for (int64_t i = 0; i < n; i++)
            if (hit((C)x[i], (C)y[i])) return i;
    }
    return n;
}

// The number of i < n at which hit (X[i], Y[i]) holds, added without branches.
template <class C, class TX, class TY, class Hit>
static int64_t scan_count(int64_t n, bool sx, bool sy, const TX *x, const TY *y, Hit hit) {
    int64_t c = 0;
    if (sx) {
        const C a = (C)x[0];
        for (int64_t i = 0; i < n; i++) c += hit(a, (C)y[sy ? 0 : i]);
    } else if (sy) {
        const C b = (C)y[0];
        for (int64_t i = 0; i < n; i++) c += hit((C)x[i], b);
    } else {
        for (int64_t i = 0; i < n; i++) c += hit((C)x[i], (C)y[i]);
    }
    return c;
}

struct PairScan {
    int64_t n;
    bool sx, sy;
    const void *x, *y;
};

// The first pair at which X g Y equals want (n when none); doubles under ct.
template <class TX, class TY> static int64_t pair_first(int g, int want, double ct, const PairScan &s) {
    using C = std::conditional_t<std::is_floating_point_v<TX> || std::is_floating_point_v<TY>, double, int64_t>;
    const TX *x = static_cast<const TX *>(s.x);
    const TY *y = static_cast<const TY *>(s.y);
    // A comparison and its complement share one search: X g Y = 0 is X g' Y = 1.
    int pos = g;
    if (!want) pos = g == TK_LESS ? TK_GREATER_EQ : g == TK_GREATER_EQ ? TK_LESS
                   : g == TK_LESS_EQ ? TK_GREATER : g == TK_GREATER ? TK_LESS_EQ
                   : g == TK_EQUAL ? TK_NOT_EQUAL : TK_EQUAL;
    if constexpr (std::is_same_v<C, double>) {
        if (ct != 0) {
            switch (pos) {
            case TK_LESS: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return !tol_less_equal(b, a, ct); });
            case TK_LESS_EQ: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return tol_less_equal(a, b, ct) != 0; });
            case TK_EQUAL: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return dbl_tolerant_eq(a, b, ct); });
            case TK_GREATER_EQ: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return tol_less_equal(b, a, ct) != 0; });
            case TK_GREATER: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return !tol_less_equal(a, b, ct); });
            default: return scan_first<C>(s.n, s.sx, s.sy, x, y, [ct](C a, C b) { return !dbl_tolerant_eq(a, b, ct); });
            }
        }
    }
    switch (pos) {
    case TK_LESS: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a < b; });
    case TK_LESS_EQ: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a <= b; });
    case TK_EQUAL: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a == b; });
    case TK_GREATER_EQ: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a >= b; });
    case TK_GREATER: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a > b; });
    default: return scan_first<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a != b; });
    }
}

// The number of pairs at which X g Y holds (integers and characters).
template <class TX, class TY> static int64_t pair_count(int g, const PairScan &s) {
    using C = int64_t;
    const TX *x = static_cast<const TX *>(s.x);
    const TY *y = static_cast<const TY *>(s.y);
    switch (g) {
    case TK_LESS: return scan_count<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a < b; });
    case TK_LESS_EQ: return scan_count<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a <= b; });
    case TK_EQUAL: return scan_count<C>(s.n, s.sx, s.sy, x, y, [](C a, C b) { return a == b; });
    case TK_GREATER_EQ: return s.n - pair_count<TX, TY>(TK_LESS, s);
    case TK_GREATER: return s.n - pair_count<TX, TY>(TK_LESS_EQ, s);
    default: return s.n - pair_count<TX, TY>(TK_EQUAL, s);
    }
}

struct PairKernels {
    int64_t (*first)(int g, int want, double ct, const PairScan &s);
    int64_t (*count)(int g, const PairScan &s);  // null for pairs with a double
    bool chars;                                  // = and ≠ only
};

// Rows and columns: int8, int16, int32, double, char8, char16.
const int PAIR_TYPES = 6;
static int pair_index(int type) {
    switch (type) {
    case ET_INT8: return 0;
    case ET_INT16: return 1;
    case ET_INT32: return 2;
    case ET_DOUBLE: return 3;
    case ET_CHAR8: return 4;
    case ET_CHAR16: return 5;
    default: return -1;
    }
}

template <class TX, class TY> static constexpr PairKernels pair_row(bool chars) {
    constexpr bool dbl = std::is_floating_point_v<TX> || std::is_floating_point_v<TY>;
    if constexpr (dbl) return PairKernels{pair_first<TX, TY>, nullptr, false};
    else return PairKernels{pair_first<TX, TY>, pair_count<TX, TY>, chars};
}

template <class TX> static constexpr std::array<PairKernels, PAIR_TYPES> pair_numeric_row() {
    return {pair_row<TX, int8_t>(false), pair_row<TX, int16_t>(false), pair_row<TX, int32_t>(false),
            pair_row<TX, double>(false), PairKernels{}, PairKernels{}};
}
template <class TX> static constexpr std::array<PairKernels, PAIR_TYPES> pair_char_row() {
    return {PairKernels{}, PairKernels{}, PairKernels{}, PairKernels{},
            pair_row<TX, uint8_t>(true), pair_row<TX, uint16_t>(true)};
}

// [X type][Y type]; an empty row entry (null first) declines.
static const std::array<std::array<PairKernels, PAIR_TYPES>, PAIR_TYPES> TrainFastPairKernelTable = {
    pair_numeric_row<int8_t>(), pair_numeric_row<int16_t>(), pair_numeric_row<int32_t>(),
    pair_numeric_row<double>(), pair_char_row<uint8_t>(), pair_char_row<uint16_t>(),
};

// The kernels for X g Y, or null when the pair of types (or g on characters) is not covered.
static const PairKernels *pair_kernels(const PairArg &x, const PairArg &y, Word g) {
    int i = pair_index(x.type), j = pair_index(y.type);
    if (i < 0 || j < 0) return nullptr;
    const PairKernels *k = &TrainFastPairKernelTable[i][j];
    if (!k->first) return nullptr;
    if (k->chars && g != TK_EQUAL && g != TK_NOT_EQUAL) return nullptr;
    return k;
}

// Both arguments at most vectors; false otherwise (and for values that are not arrays).
static bool vector_pair(PairArg *x, PairArg *y) {
    return pair_arg(Larg(), x) && pair_arg(Rarg(), y) && x->rank <= 1 && y->rank <= 1;
}

static PairScan pair_scan(const PairArg &x, const PairArg &y) {
    return PairScan{x.n == 1 ? y.n : x.n, x.n == 1, y.n == 1, x.data, y.data};
}

// ---- First index of a comparison ----

int op_train_first_index(int form) {
    PairArg x, y;
    if (!vector_pair(&x, &y)) return 0;
    Word *node = train_fast_train_node();
    Word g, left = node[FNN_LEFT];
    int b;
    if (form == TRAIN_ATOP) {
        // ⍳∘B g: LPFUN the node ⍳∘B, the code word g.
        if (!pi_is_node(left)) return 0;
        Word *c = ws_ptr(left);
        if (c[FNN_LEFT] != TK_IOTA || c[FNN_CODE] != TK_JOT) return 0;
        b = bool_constant_value(c[FNN_RIGHT]);
        g = node[FNN_CODE];
    } else {
        // B ⍳⍨ g: LPFUN B, the code word the node ⍳⍨, RPFUN g.
        b = bool_constant_value(left);
        Word mid = node[FNN_CODE];
        if (!pi_is_node(mid)) return 0;
        Word *c = ws_ptr(mid);
        if (c[FNN_LEFT] != TK_IOTA || c[FNN_CODE] != TK_COMMUTE) return 0;
        g = node[FNN_RIGHT];
    }
    if (b < 0 || !is_comparison(g)) return 0;
    if (x.rank == 0 && y.rank == 0) train_error(EN_RANK, 0, TRL_FIRST_RANK);
    if (x.n != 1 && y.n != 1 && x.n != y.n) train_error(EN_LENGTH, 0, TRL_FIRST_LENGTH);
    const PairKernels *k = pair_kernels(x, y, g);
    if (!k) return 0;
    double ct = x.type == ET_DOUBLE || y.type == ET_DOUBLE ? current_ct() : 0;
    PairScan s = pair_scan(x, y);
    MismatchFn words = same_type_mismatch(x.type, y.type);
    int64_t i;
    if (words && ((g == TK_EQUAL && b == 0) || (g == TK_NOT_EQUAL && b == 1)))
        i = words(s.n, x.n, y.n, x.data, y.data);
    else
        i = k->first((int)g, b, ct, s);
    pi_reg_set(REG_RSLT, ws_word(ibx_count_scalar((uint64_t)(i + quad_io()))));
    return train_accept();
}

// ---- Reductions of a comparison ----

int op_reduce_compare(int r, int g) {
    PairArg x, y;
    if (!Larg() || !vector_pair(&x, &y)) return 0;
    if (x.n != 1 && y.n != 1 && x.n != y.n) train_error(EN_LENGTH, 0, TRL_REDUCE_LENGTH);
    int negate = r == 0;
    if (r == 1) r = TK_OR;
    if (r == 0) r = TK_AND;
    const PairKernels *k = pair_kernels(x, y, (Word)g);
    if (!k || !k->count) return 0;  // doubles are not reduced here
    PairScan s = pair_scan(x, y);
    MismatchFn words = same_type_mismatch(x.type, y.type);
    int64_t v;
    if (r == TK_PLUS) v = k->count(g, s);
    else if (words && r == TK_AND && g == TK_EQUAL) v = words(s.n, x.n, y.n, x.data, y.data) == s.n;
    else if (words && r == TK_OR && g == TK_NOT_EQUAL) v = words(s.n, x.n, y.n, x.data, y.data) != s.n;
    else if (r == TK_OR) v = k->first(g, 1, 0, s) < s.n;
    else v = k->first(g, 0, 0, s) == s.n;
    if (negate) v = 1 - v;
    pi_reg_set(REG_RSLT, ws_word(ibx_count_scalar((uint64_t)v)));
    return 1;
}

int op_train_reduce_compare(int form) {
    PairArg x, y;
    if (!vector_pair(&x, &y)) return 0;
    Word *node = train_fast_train_node();
    Word g, left = node[FNN_LEFT];
    int r;
    if (form == TRAIN_ATOP) {
        // f/ g with f one of + ∨ ∧.
        if (!pi_is_node(left)) return 0;
        Word *c = ws_ptr(left);
        if (c[FNN_CODE] != TK_SLASH && c[FNN_CODE] != TK_SLASH_BAR) return 0;
        if (c[FNN_LEFT] != TK_PLUS && c[FNN_LEFT] != TK_OR && c[FNN_LEFT] != TK_AND) return 0;
        r = (int)c[FNN_LEFT];
        g = node[FNN_CODE];
    } else {
        // B ∊ g.
        r = bool_constant_value(left);
        if (r < 0 || node[FNN_CODE] != TK_EPSILON) return 0;
        g = node[FNN_RIGHT];
    }
    if (!is_comparison(g) || !op_reduce_compare(r, (int)g)) return 0;
    return train_accept();
}

// ---- Partitioned reductions ----

// X (f/¨⊂) Y and X (≢¨⊂) Y, f one of + × ⌈ ⌊ ∨ ∧ = ≠: the partition kernel reduces or counts
// the pieces of partitioned enclose (⎕ML below 3) without building them.
int op_train_partitioned_reduce() {
    if (quad_ml() > 2) return 0;
    Word l = Larg(), r = Rarg();
    if (!pi_is_array(l) || !pi_is_array(r) || ws_rank(ws_ptr(l)) > 1 || ws_rank(ws_ptr(r)) > 1)
        return 0;
    const Word *node = train_fast_train_node();
    if (node[FNN_CODE] != TK_ENCLOSE || !pi_is_node(node[FNN_LEFT])) return 0;
    const Word *each = ws_ptr(node[FNN_LEFT]);
    if (each[FNN_CODE] != TK_EACH) return 0;
    Word e = each[FNN_LEFT];
    int code;
    if (pi_is_node(e)) {
        const Word *reduce = ws_ptr(e);
        Word f = reduce[FNN_LEFT];
        if (reduce[FNN_CODE] != TK_SLASH || reduce[FNN_RIGHT]) return 0;
        if (f != TK_PLUS && f != TK_TIMES && f != TK_CEILING && f != TK_FLOOR && f != TK_OR &&
            f != TK_AND && f != TK_EQUAL && f != TK_NOT_EQUAL)
            return 0;
        code = (int)f;
    } else if (e == TK_TALLY) {
        code = OP_PARTITION_LENGTHS;
    } else {
        return 0;
    }
    train_mark_apply();  // a LENGTH or DOMAIN ERROR of the kernel points under the train
    int done = op_partition_kernel(code);
    parse_apply_offset = 0;
    return done ? train_accept() : 0;
}

// ---- Count of unique items ----

uint64_t op_hash_slots(uint64_t n) { return (uint64_t)4 << std::bit_width(((n - 1) | 64)) >> 1; }

// A new vector of n items of type in the work register, its data cleared; answers the data.
static uint8_t *work_table(int type, uint64_t n) {
    Word *t = ws_alloc_array(type, 1, (Word)n);
    t[3] = (Word)n;
    pi_reg_set(REG_WORK, ws_word(t));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(t));
    memset(d, 0, (size_t)(ws_array_words(type, 1, (Word)n) - 4) * 8);
    return d;
}

// The item i of the 8-byte vector as the key the table compares: −0 as 0 for doubles.
static inline uint64_t key64(const uint64_t *items, int64_t i, bool dbl) {
    uint64_t k = items[i];
    if (dbl && (k << 1) == 0) k = 0;
    return k;
}

uint64_t op_hash_count_distinct(uint64_t s, int width, int64_t e) {
    int32_t *slots = reinterpret_cast<int32_t *>(work_table(ET_INT32, s));
    for (uint64_t i = 0; i < s; i++) slots[i] = (int32_t)e;
    Word *y = ws_ptr(Rarg());  // read after the allocation: blocks may have moved
    const int64_t n = (int64_t)ws_array_count(y);
    const uint64_t mask = s - 1;
    uint64_t count = 0;
    if (width == 4) {
        const int32_t *v = reinterpret_cast<const int32_t *>(ws_array_data(y));
        const int32_t empty = (int32_t)e;
        for (int64_t i = 0; i < n; i++) {
            uint64_t h = (uint32_t)((uint32_t)v[i] * 0xA92D9B4Fu) & mask;
            for (;;) {
                int32_t t = slots[h];
                if (t == empty) {
                    slots[h] = e == -1 ? (int32_t)i : v[i];
                    count++;
                    break;
                }
                if ((e == -1 ? v[t] : t) == v[i]) break;
                h = (h + 1) & mask;
            }
        }
    } else {
        const uint64_t *v = reinterpret_cast<const uint64_t *>(ws_array_data(y));
        const bool dbl = ws_elem_type(y) == ET_DOUBLE;
        for (int64_t i = 0; i < n; i++) {
            uint64_t k = key64(v, i, dbl);
            uint64_t h = (k * 0xCDB1706871324149ull) & mask;
            for (;;) {
                int32_t t = slots[h];
                if (t == -1) {
                    slots[h] = (int32_t)i;
                    count++;
                    break;
                }
                if (key64(v, t, dbl) == k) break;
                h = (h + 1) & mask;
            }
        }
    }
    pi_reg_set(REG_WORK, 0);
    return count;
}

void op_count_distinct32() {
    Word *y = ws_ptr(Rarg());
    const int64_t n = (int64_t)ws_array_count(y);
    int32_t lo, hi;
    minmax_scan(ws_elem_type(y), n, ws_array_data(y), &lo, &hi);
    const uint64_t s = op_hash_slots((uint64_t)n);
    const int64_t range = (int64_t)(hi >> 3) - (int64_t)(lo >> 3) + 1;
    uint64_t count;
    if ((uint64_t)range < 4 * s) {
        // A bitmap over the range: bit v AND 7 of byte (v >> 3) − (min >> 3).
        uint8_t *map = work_table(ET_INT8, (uint64_t)range);
        const int32_t *v = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
        const int64_t base = lo >> 3;
        for (int64_t i = 0; i < n; i++) map[(v[i] >> 3) - base] |= (uint8_t)(1u << (v[i] & 7));
        count = count_bits(reinterpret_cast<const uint64_t *>(map), (uint64_t)range * 8);
        pi_reg_set(REG_WORK, 0);
    } else {
        // The empty marker is a value no item has; with both extremes present the slots hold
        // item indices instead.
        int64_t e = lo > INT32_MIN ? INT32_MIN : hi < INT32_MAX ? INT32_MAX : -1;
        count = op_hash_count_distinct(s, 4, e);
    }
    pi_reg_set(REG_RSLT, ws_word(ibx_count_scalar(count)));
}

// The distinct items of the Boolean vector of n ≥ 1 items: 1 or 2.
static uint64_t bool_distinct(int64_t n, const uint8_t *d) {
    int64_t k = n < 8 ? n : 8;
    int first = d[0] >> 7;
    uint8_t head = (uint8_t)(d[0] >> (8 - k));  // the first k items, right-aligned
    uint8_t same = first ? (uint8_t)((1u << k) - 1) : 0;
    if (head != same) return 2;
    return bitvec_find_first(n, d, !first, 0) < n ? 2 : 1;
}

int op_train_count_unique() {
    Word *node = train_fast_train_node();
    if (node[FNN_LEFT] != TK_TALLY || node[FNN_CODE] != TK_UNION) return 0;
    PairArg y;
    if (!pair_arg(Rarg(), &y)) return 0;
    if (y.rank > 1) train_error(EN_RANK, 0, TRL_UNIQUE_RANK);
    uint64_t count;
    if (y.rank == 0 || y.n == 0) {
        count = y.rank == 0 ? 1 : 0;
    } else {
        switch (y.type) {
        case ET_BOOL:
            count = bool_distinct(y.n, static_cast<const uint8_t *>(y.data));
            break;
        case ET_INT8: case ET_CHAR8: case ET_CHARAV: {
            alignas(8) uint8_t seen[256] = {};
            const uint8_t *v = static_cast<const uint8_t *>(y.data);
            for (int64_t i = 0; i < y.n; i++) seen[v[i]] = 1;
            count = count_bits(reinterpret_cast<const uint64_t *>(seen), 2048);
            break;
        }
        case ET_INT16: case ET_CHAR16: {
            uint8_t *seen = work_table(ET_INT8, 65536);
            const uint16_t *v = reinterpret_cast<const uint16_t *>(ws_array_data(ws_ptr(Rarg())));
            for (int64_t i = 0; i < y.n; i++) seen[v[i]] = 1;
            count = count_bits(reinterpret_cast<const uint64_t *>(seen), 524288);
            pi_reg_set(REG_WORK, 0);
            break;
        }
        case ET_INT32: case ET_CHAR32:
            op_count_distinct32();
            pi_reg_set(REG_RARG, 0);
            frame_pop();
            return 1;
        case ET_DOUBLE: case ET_INT64:
            if (current_ct() != 0) return 0;
            count = op_hash_count_distinct(op_hash_slots((uint64_t)y.n), 8, -1);
            break;
        default:
            return 0;  // nested arrays and 16-byte items
        }
    }
    pi_reg_set(REG_RSLT, ws_word(ibx_count_scalar(count)));
    pi_reg_set(REG_RARG, 0);
    frame_pop();
    return 1;
}

// ---- Roll of a reshape ----

// Item i of the simple array a as a whole number into *v; false for a type the hook leaves to
// the general evaluation; DOMAIN ERROR for a number that is not whole.
static bool whole_item(const Word *a, int64_t i, int64_t *v) {
    const void *d = ws_array_data(const_cast<Word *>(a));
    switch (ws_elem_type(a)) {
    case ET_BOOL: *v = (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1; return true;
    case ET_INT8: *v = static_cast<const int8_t *>(d)[i]; return true;
    case ET_INT16: *v = static_cast<const int16_t *>(d)[i]; return true;
    case ET_INT32: *v = static_cast<const int32_t *>(d)[i]; return true;
    case ET_INT64: *v = static_cast<const int64_t *>(d)[i]; return true;
    case ET_DOUBLE: {
        double x = static_cast<const double *>(d)[i];
        if (!(x == std::floor(x)) || std::fabs(x) >= 9.2e18) train_error(EN_DOMAIN, 0, TRL_ROLL_DOMAIN);
        *v = (int64_t)x;
        return true;
    }
    default: return false;
    }
}

int op_train_roll_reshape() {
    Word *node = train_fast_train_node();
    if (node[FNN_LEFT] != TK_QUERY || node[FNN_CODE] != TK_RHO) return 0;
    if (pi_kind(Rarg()) != BK_SIMPLE || ws_rank(ws_ptr(Rarg())) != 0) return 0;
    if (pi_kind(Larg()) != BK_SIMPLE) return 0;
    int64_t m;
    if (!whole_item(ws_ptr(Rarg()), 0, &m) || m <= 0) return 0;
    // The shape, checked whole before anything changes.
    Word *x = ws_ptr(Larg());
    if (ws_rank(x) > 1) train_error(EN_RANK, 0, TRL_ROLL_RANK);
    int64_t rank = (int64_t)ws_array_count(x);
    int64_t shape[STRUCT_MAX_RANK];
    if (rank > STRUCT_MAX_RANK) train_error(EN_LIMIT, TRAIN_DETAIL_MAX_RANK, TRL_ROLL_LIMIT);
    for (int64_t i = 0; i < rank; i++) {
        if (!whole_item(x, i, &shape[i])) {
            if (ws_elem_type(x) == ET_CHAR8 || ws_elem_type(x) == ET_CHAR16 || ws_elem_type(x) == ET_CHAR32 ||
                ws_elem_type(x) == ET_CHARAV)
                train_error(EN_DOMAIN, 0, TRL_ROLL_DOMAIN);
            return 0;
        }
        if (shape[i] < 0) train_error(EN_DOMAIN, 0, TRL_ROLL_DOMAIN);
    }
    Word count = pk_shape_product((int)rank, reinterpret_cast<const Word *>(shape));
    int io = quad_io();
    int type = m == 2 && io == 0 ? ET_BOOL : m <= 127 ? ET_INT8 : m <= 32767 ? ET_INT16
             : m <= 2147483647 ? ET_INT32 : ET_DOUBLE;
    Word *z = ws_alloc_array(type, (int)rank, count);
    memcpy(z + 3, shape, sizeof(Word) * (size_t)rank);
    pi_reg_set(REG_RSLT, ws_word(z));
    rand_prepare();
    train_mark_apply();  // the draw's own DOMAIN ERROR points at the train too
    void *d = ws_array_data(z);
    switch (type) {
    case ET_BOOL: rand_fill_bits(static_cast<uint8_t *>(d), (int64_t)count); break;
    case ET_INT8: for (Word i = 0; i < count; i++) static_cast<int8_t *>(d)[i] = (int8_t)rand_draw(m); break;
    case ET_INT16: for (Word i = 0; i < count; i++) static_cast<int16_t *>(d)[i] = (int16_t)rand_draw(m); break;
    case ET_INT32: for (Word i = 0; i < count; i++) static_cast<int32_t *>(d)[i] = (int32_t)rand_draw(m); break;
    default: for (Word i = 0; i < count; i++) static_cast<double *>(d)[i] = (double)rand_draw(m); break;
    }
    parse_apply_offset = 0;
    rand_state_store();
    return train_accept();
}

// ---- The hooks by form ----

int op_train_hooks(int form) {
    if (form == TRAIN_ATOP && !Larg()) return op_train_count_unique();
    if (!Larg()) return 0;
    if (form == TRAIN_ATOP)
        return op_train_roll_reshape() || op_train_first_index(TRAIN_ATOP) ||
               op_train_reduce_compare(TRAIN_ATOP) || op_train_partitioned_reduce();
    return op_train_first_index(TRAIN_FORK_ARRAY) || op_train_reduce_compare(TRAIN_FORK_ARRAY);
}
