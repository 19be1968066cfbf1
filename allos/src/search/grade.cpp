// Grade: monadic ⍋ and ⍒, the entry that chooses a kernel, the result types, and the comparison
// sorts every argument falls back to.
//
// Plan:
// - grade_monadic checks the argument (complex squeezed to real or refused, scalars refused),
//   answers arrays without items with the identity, pads Boolean cells to whole bytes by take,
//   and then chooses by the width w of a major cell in bytes, never by element type alone:
//     Boolean vectors (one bit per cell)      grade_bool_vector (grade_radix.cpp)
//     w = 1                                   grade_count_bytes
//     w = 2                                   int16 vectors: grade_small_range; then
//                                             grade_radix2 from 6000 cells, else comparison
//     w = 4                                   int32 vectors: grade_small_range; then
//                                             grade_radix4 from 1500 cells (other cells
//                                             from 12000), else comparison
//     w = 8                                   grade_radix8 from 600 cells for vectors of
//                                             doubles and int64 (other cells from 21000),
//                                             else comparison
//     any other width, nested arrays          comparison sorts
// - The comparison sorts are one quicksort (median of three, explicit stack of 64 ranges,
//   always going on with the shorter part, runs of five or fewer left to one insertion pass
//   behind a sentinel) over an int64 vector of cell indices. Ties are broken by index, so the
//   order is total and the grade stable in both directions. Vectors compare items written out
//   per type and direction (no indirect call in the inner loop); cells of several items go
//   through a comparator by element type.
// - Doubles compare exactly; -0 and 0 are equal (so are decimals of one value, 1.0 and 1.00).
// - Results: the counting and radix kernels write their final index type; the comparison sorts
//   leave int64 that grade_finish narrows in place (int32, then squeezed up to 32767 items).
// - Nested arrays with items are refused (their items have no order) except a vector of .NET
//   references, which the bridge orders (refarith_grade).
#include "search/grade.h"

#include <cstring>

#include "core/parseint.h"
#include "structural/refarith.h"
#include "decimal/decimal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "structural/struct.h"

int32_t grade_direction = 1;
Accessor GradeAcc;
int grade_force_comparison = 0;
int grade_qsort_depth = 0;

// The comparison sorts' state for one call.
static int64_t grade_cell_items;        // items (bytes for padded Boolean cells) per major cell
static GradeCellCompare grade_compare;  // the cell comparator in force

const int64_t GRADE_INDEX_LIMIT = (int64_t)1 << 53;

[[noreturn]] static void grade_error(uint32_t number, int line) {
    err_raise(number, 0, 0, GRADE_SOURCE, line);
}

// ---- Result types ----

int grade_index_type(int64_t largest, int wide64) {
    if (largest <= INT8_MAX) return ET_INT8;
    if (largest <= INT16_MAX) return ET_INT16;
    if (largest <= INT32_MAX) return ET_INT32;
    return wide64 ? ET_INT64 : ET_DOUBLE;
}

void grade_identity(int all) {
    int64_t n = all ? GradeAcc.count : (GradeAcc.rank ? GradeAcc.shape[0] : 1);
    if (n > GRADE_INDEX_LIMIT - 1) grade_error(EN_DOMAIN, GRADE_LINE_IDENTITY);
    Word *z = ws_alloc_array(ET_INT64, 1, n);
    int64_t *s = reinterpret_cast<int64_t *>(ws_array_data(z));
    for (int64_t i = 0; i < n; i++) s[i] = i;
    Rslt() = ws_word(z);
}

template <class T> static void fill_iota(void *d, int64_t n, int64_t first) {
    T *t = static_cast<T *>(d);
    for (int64_t i = 0; i < n; i++) t[i] = (T)(first + i);
}

void grade_empty() {
    int64_t n = GradeAcc.shape[0];
    int io = quad_io();
    int type = n == 0 ? ET_INT8 : grade_index_type(n - 1 + io, 0);
    Word *z = ws_alloc_array(type, 1, n);
    void *d = ws_array_data(z);
    switch (type) {
    case ET_INT8: fill_iota<int8_t>(d, n, io); break;
    case ET_INT16: fill_iota<int16_t>(d, n, io); break;
    case ET_INT32: fill_iota<int32_t>(d, n, io); break;
    default: fill_iota<double>(d, n, io); break;
    }
    Rslt() = ws_word(z);
}

void grade_finish() {
    Word *z = ws_ptr(Rslt());
    if (ws_elem_type(z) != ET_INT64) return;
    int64_t n = z[3];
    int64_t *s = reinterpret_cast<int64_t *>(ws_array_data(z));
    if (n > INT32_MAX) {
        double *d = reinterpret_cast<double *>(s);
        for (int64_t i = 0; i < n; i++) d[i] = (double)s[i];
        z[2] = TypeWordTable[ET_DOUBLE][1];
        return;
    }
    int32_t *t = reinterpret_cast<int32_t *>(s);
    for (int64_t i = 0; i < n; i++) t[i] = (int32_t)s[i];  // forward: never overtakes its source
    z[2] = TypeWordTable[ET_INT32][1];
    int64_t used = n * 4, bytes = (ws_array_words(ET_INT32, 1, n) - 4) * 8;
    memset(reinterpret_cast<uint8_t *>(t) + used, 0, (size_t)(bytes - used));
    if (ws_in_heap(z)) ws_trim_array(z);
    if (n <= INT16_MAX) pk_squeeze(z);
}

// ---- The quicksort ----

// Sorts the n indices at s by the total order less (no two distinct indices equal).
template <class Less> static void grade_qsort(int64_t *s, int64_t n, Less less) {
    int depth = 0;
    if (n > 4) {
        int64_t stack[64][2];
        int64_t lo = 0, hi = n - 1;
        for (;;) {
            int64_t mid = lo + (hi - lo) / 2;
            if (less(s[mid], s[lo])) std::swap(s[mid], s[lo]);
            if (less(s[hi], s[mid])) {
                std::swap(s[hi], s[mid]);
                if (less(s[mid], s[lo])) std::swap(s[mid], s[lo]);
            }
            int64_t p = s[mid];
            int64_t i = lo + 1, j = hi - 1;
            do {
                while (less(s[i], p)) i++;
                while (less(p, s[j])) j--;
                if (i > j) break;
                if (i < j) std::swap(s[i], s[j]);
                i++;
                j--;
            } while (i <= j);
            bool left = j - lo > 4, right = hi - i > 4;
            if (left && right) {
                if (j - lo > hi - i) {
                    stack[depth][0] = lo, stack[depth][1] = j;
                    lo = i;
                } else {
                    stack[depth][0] = i, stack[depth][1] = hi;
                    hi = j;
                }
                if (++depth > grade_qsort_depth) grade_qsort_depth = depth;
            } else if (left) {
                hi = j;
            } else if (right) {
                lo = i;
            } else {
                if (depth == 0) break;
                depth--;
                lo = stack[depth][0], hi = stack[depth][1];
            }
        }
    }
    if (n < 2) return;
    // The smallest index lies among the first five: it becomes the insertion pass's sentinel.
    int64_t m = 0;
    for (int64_t k = 1; k < (n < 5 ? n : 5); k++)
        if (less(s[k], s[m])) m = k;
    std::swap(s[0], s[m]);
    for (int64_t k = 2; k < n; k++) {
        int64_t v = s[k], at = k;
        while (less(v, s[at - 1])) {
            s[at] = s[at - 1];
            at--;
        }
        s[at] = v;
    }
}

static int64_t *index_vector(int64_t *n) {
    Word *z = ws_ptr(Rslt());
    *n = z[3];
    return reinterpret_cast<int64_t *>(ws_array_data(z));
}

// ---- Vector sorts: one item per major cell, compared written out ----

template <class T, bool Up> static void sort_vector_typed() {
    const T *d = reinterpret_cast<const T *>(GradeAcc.data);
    int64_t n;
    int64_t *s = index_vector(&n);
    grade_qsort(s, n, [d](int64_t x, int64_t y) {
        T a = d[x], b = d[y];
        if (Up ? a < b : a > b) return true;
        return a == b && x < y;
    });
}

// Decimal items by value (1.0 and 1.00 equal); a NaN differs from everything.
static int grade_dec_order(const decQuad *a, const decQuad *b) {
    decQuad c;
    decQuadCompare(&c, a, b, dec_context());
    if (decQuadIsZero(&c)) return 0;
    return decQuadIsNegative(&c) ? -1 : 1;
}

template <bool Up> static void sort_vector_dec() {
    const decQuad *d = reinterpret_cast<const decQuad *>(GradeAcc.data);
    int64_t n;
    int64_t *s = index_vector(&n);
    grade_qsort(s, n, [d](int64_t x, int64_t y) {
        int c = grade_dec_order(d + x, d + y);
        return Up ? c < 0 || (c == 0 && x < y) : c > 0 || (c == 0 && x < y);
    });
}

// Boolean vectors: the indices of the 0 bits, then those of the 1 bits (grade down the reverse).
template <bool Up> static void sort_vector_bool() {
    const uint8_t *d = GradeAcc.data;
    int64_t n;
    int64_t *s = index_vector(&n);
    int64_t k = 0;
    for (int pass = 0; pass < 2; pass++) {
        int want = Up ? pass : 1 - pass;
        for (int64_t j = 0; j < n; j++)
            if (((d[j >> 3] >> (7 - (j & 7))) & 1) == want) s[k++] = j;
    }
}

static void sort_vector_domain() { grade_error(EN_DOMAIN, GRADE_LINE_VECTOR); }

template <bool Up> static constexpr std::array<GradeVectorSort, ET_COUNT> vector_row() {
    return {sort_vector_typed<uint8_t, Up>, sort_vector_bool<Up>, sort_vector_typed<int8_t, Up>,
            sort_vector_typed<int16_t, Up>, sort_vector_typed<int32_t, Up>,
            sort_vector_typed<double, Up>, Up ? refarith_grade_up : refarith_grade_down,
            sort_vector_typed<uint8_t, Up>, sort_vector_typed<uint16_t, Up>,
            sort_vector_typed<uint32_t, Up>, sort_vector_domain, sort_vector_domain,
            sort_vector_dec<Up>, sort_vector_typed<int64_t, Up>};
}

constinit const GradeVectorSortRows GradeVectorSortTable = {vector_row<false>(), vector_row<true>()};

// ---- Cell comparators: cells of grade_cell_items items, ties by index ----

// The first differing item decides: -direction when a's is below b's, else direction.
static inline int64_t decide(bool a_below) { return a_below ? -grade_direction : grade_direction; }

template <class T> static int64_t compare_cells_typed(int64_t a, int64_t b) {
    const T *x = reinterpret_cast<const T *>(GradeAcc.data) + a * grade_cell_items;
    const T *y = reinterpret_cast<const T *>(GradeAcc.data) + b * grade_cell_items;
    for (int64_t i = 0; i < grade_cell_items; i++)
        if (x[i] != y[i]) return decide(x[i] < y[i]);
    return a - b;
}

static int64_t compare_cells_bool(int64_t a, int64_t b) {
    const uint8_t *d = GradeAcc.data;
    int64_t p = a * grade_cell_items, q = b * grade_cell_items;
    for (int64_t i = 0; i < grade_cell_items; i++, p++, q++) {
        int u = (d[p >> 3] >> (7 - (p & 7))) & 1, v = (d[q >> 3] >> (7 - (q & 7))) & 1;
        if (u != v) return decide(u < v);
    }
    return a - b;
}

static int64_t compare_cells_dec(int64_t a, int64_t b) {
    const decQuad *x = reinterpret_cast<const decQuad *>(GradeAcc.data) + a * grade_cell_items;
    const decQuad *y = reinterpret_cast<const decQuad *>(GradeAcc.data) + b * grade_cell_items;
    for (int64_t i = 0; i < grade_cell_items; i++) {
        int c = grade_dec_order(x + i, y + i);
        if (c) return decide(c < 0);
    }
    return a - b;
}

static int64_t compare_cells_domain(int64_t, int64_t) { grade_error(EN_DOMAIN, GRADE_LINE_CELLS); }

constinit const GradeCellCompare GradeCellCompareTable[ET_COUNT] = {
    compare_cells_typed<uint8_t>,  compare_cells_bool,           compare_cells_typed<int8_t>,
    compare_cells_typed<int16_t>,  compare_cells_typed<int32_t>, compare_cells_typed<double>,
    compare_cells_domain,          compare_cells_typed<uint8_t>, compare_cells_typed<uint16_t>,
    compare_cells_typed<uint32_t>, compare_cells_domain,         compare_cells_domain,
    compare_cells_dec,             compare_cells_domain,
};

void grade_sort_generic() {
    int type = GradeAcc.elem_type;
    int64_t n = GradeAcc.shape[0];
    int64_t c = n ? GradeAcc.count / n : 0;
    grade_qsort_depth = 0;
    if (GradeAcc.rank > 1 && c != 1) {
        if (type == ET_BOOL && c % 8 == 0) {
            grade_compare = compare_cells_typed<uint8_t>;
            c /= 8;
        } else {
            grade_compare = GradeCellCompareTable[type];
        }
        if (grade_compare == compare_cells_domain) grade_error(EN_DOMAIN, GRADE_LINE_CELLS);
        grade_cell_items = c;
        int64_t len;
        int64_t *s = index_vector(&len);
        grade_qsort(s, len, [](int64_t x, int64_t y) { return grade_compare(x, y) < 0; });
        return;
    }
    GradeVectorSortTable[grade_direction == 1 ? 1 : 0][type]();
}

// ---- The entry ----

static void open_argument() {
    acc_open(&GradeAcc, &Rarg(), 0);
    acc_set_target(&GradeAcc, &Rarg(), GradeAcc.elem_type, 0);
}

// Pads every Boolean cell of c bits (c not a multiple of 8) with zero bits to whole bytes by
// lengthening the second axis; the padded copy replaces Rarg.
static void pad_boolean_cells() {
    int rank = GradeAcc.rank;
    uint64_t lengths[15];
    int64_t q = 1;
    for (int i = 0; i < rank; i++) lengths[i] = (uint64_t)GradeAcc.shape[i];
    for (int i = 2; i < rank; i++) q *= GradeAcc.shape[i];
    int64_t m = q & 7;
    uint64_t step = (q & 1) ? 8 : (m == 2 || m == 6) ? 4 : m == 4 ? 2 : 1;
    lengths[1] = (lengths[1] + step - 1) / step * step;
    takedrop_core(0, (1u << rank) - 1, lengths, 0, 0);  // Rarg consumed into Rslt
    reg_result_to_right();
    open_argument();
}

void grade_monadic() {
    Word *a = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (a && ws_kind(a) == BK_SIMPLE && ws_elem_type(a) == ET_COMPLEX) {
        pk_squeeze(a);
        if (ws_elem_type(a) == ET_COMPLEX) grade_error(EN_DOMAIN, GRADE_LINE_COMPLEX);
    }
    open_argument();
    if (GradeAcc.rank == 0) grade_error(EN_RANK, GRADE_LINE_RANK);
    int io = quad_io();
    int64_t n = GradeAcc.shape[0];
    if (n >= GRADE_INDEX_LIMIT || n + io >= GRADE_INDEX_LIMIT) grade_error(EN_LIMIT, GRADE_LINE_LIMIT);
    if (GradeAcc.count == 0) {
        grade_empty();
        return;
    }
    int type = GradeAcc.elem_type;
    int64_t c = GradeAcc.count / n;
    int dir = grade_direction == 1 ? 1 : -1;
    LocalRoot keep;
    bool padded = false;
    int64_t w = c * ElementTypeInfoTable[type].size;
    if (type == ET_BOOL) {
        if (c == 1) {
            grade_bool_vector(dir);
            return;
        }
        if (c % 8) {
            roots_link(&keep, Rarg());
            ws_add_ref(Rarg());
            padded = true;
            pad_boolean_cells();
            c = GradeAcc.count / n;
        }
        w = c / 8;
    }
    bool nested = type == ET_POINTER;
    bool vector = GradeAcc.rank == 1;
    int h = n <= INT8_MAX ? 1 : n <= INT16_MAX ? 2 : n <= INT32_MAX ? 4 : 8;
    double cells = (double)n;
    bool done = false;
    if (!nested && !grade_force_comparison) {
        switch (w) {
        case 1:
            grade_count_bytes(dir);
            done = true;
            break;
        case 2:
            if (vector && type == ET_INT16 && grade_small_range(dir, n, h)) return;
            if (cells >= 6000) grade_radix2(dir), done = true;
            break;
        case 4:
            if (vector && type == ET_INT32 && grade_small_range(dir, n, h)) return;
            if (cells >= (vector && type == ET_INT32 ? GRADE_KEY_SORT_FROM4 : 12000)) grade_radix4(dir), done = true;
            break;
        case 8:
            if (cells >= (vector && (type == ET_DOUBLE || type == ET_INT64) ? GRADE_KEY_SORT_FROM8 : 21000))
                grade_radix8(dir), done = true;
            break;
        default: break;
        }
    }
    if (!done) {
        grade_identity(0);
        grade_sort_generic();
        if (io) {
            int64_t len;
            int64_t *s = index_vector(&len);
            for (int64_t i = 0; i < len; i++) s[i] += 1;
        }
    }
    if (padded) {
        slot_release(&Rarg());
        Rarg() = keep.value;  // the root's reference moves back
        keep.value = 0;
        reg_ctx.regs[REG_RARG].acc = nullptr;
        roots_pop_to(&keep);
    }
    grade_finish();
}

void prim_grade_up() {
    grade_direction = 1;
    grade_monadic();
}

void prim_grade_down() {
    grade_direction = -1;
    grade_monadic();
}

void grade_sort_cells() {
    LocalRoot saved, perm;
    roots_link(&saved, reg_take(REG_RARG));
    roots_link(&perm);
    Rarg() = reg_take(REG_RSLT);
    grade_direction = 1;
    grade_monadic();
    perm.value = reg_take(REG_RSLT);
    Word *a = ws_ptr(Rarg());
    int type = ws_elem_type(a), rank = ws_rank(a);
    Word count = ws_array_count(a), rows = a[3];
    size_t cell = rows ? (size_t)(count / rows) * ElementTypeInfoTable[type].size : 0;
    Word *z = ws_alloc_array(type, rank, count);
    a = ws_ptr(Rarg());
    for (int i = 0; i < rank; i++) z[3 + i] = a[3 + i];
    const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    uint8_t *to = reinterpret_cast<uint8_t *>(ws_array_data(z));
    int io = quad_io();
    for (Word i = 0; i < rows; i++) {
        Word k = (Word)pk_item_as_double(ws_ptr(perm.value), i, 0) - io;
        memcpy(to + i * cell, from + k * cell, cell);
    }
    Rslt() = ws_word(z);
    roots_unlink(&perm);
    slot_release(&perm.value);
    slot_release(&Rarg());
    Rarg() = saved.value;
    roots_unlink(&saved);
}
