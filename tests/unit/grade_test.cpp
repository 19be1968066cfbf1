// Grade and sort: every kernel against the comparison sort (forced through the test hook) and
// the comparison sort against an independent stable sort, in both directions and origins, on
// the portable and the processor paths; result types; the permutation test; sort_values;
// the collated grade and its bound rank table; the quicksort's range stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "core/parseint.h"
#include "operators/op.h"
#include "search/grade.h"
#include "testheap.h"

namespace {

struct Grade : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        grade_force_comparison = 0;
        cpu_features_reload(-1);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// A new array of the type and shape whose data bytes come from fill (Boolean trailing bits cleared).
template <class Fill> Word *filled_array(int type, std::vector<Word> shape, Fill fill) {
    Word count = 1;
    for (Word s : shape) count *= s;
    Word *a = ws_alloc_array(type, (int)shape.size(), count);
    for (size_t i = 0; i < shape.size(); i++) a[3 + i] = shape[i];
    fill(reinterpret_cast<uint8_t *>(ws_array_data(a)), count);
    if (type == ET_BOOL && count % 8) {
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
        d[count / 8] &= (uint8_t)(0xFF00 >> (count % 8));
    }
    return a;
}

int64_t item_as_int(Word *z, int64_t i) {
    const void *d = ws_array_data(z);
    switch (ws_elem_type(z)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i / 8] >> (7 - i % 8)) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_INT32: return static_cast<const int32_t *>(d)[i];
    case ET_DOUBLE: return (int64_t) static_cast<const double *>(d)[i];
    default: return static_cast<const int64_t *>(d)[i];
    }
}

struct Graded {
    std::vector<int64_t> index;
    int type;
};

// Grades a (not consumed) through grade_monadic.
Graded grade_of(Word *a, int direction, bool force) {
    ws_add_ref(ws_word(a));
    Held keep(a);  // follows the argument if compaction moves it
    Word count = a[1];
    ws_add_ref(ws_word(a));
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(a), 0, nullptr};
    grade_direction = direction;
    grade_force_comparison = force;
    grade_monadic();
    grade_force_comparison = 0;
    EXPECT_EQ(Rarg(), keep.root.value);  // the argument stays, with its count
    EXPECT_EQ(keep.array()[1], count + 1);
    Word *z = ws_ptr(Rslt());
    Graded g{{}, ws_elem_type(z)};
    for (int64_t i = 0; i < z[3]; i++) g.index.push_back(item_as_int(z, i));
    reg_release_all();
    return g;
}

void set_io(int io) { harness_run({io ? u"⎕IO←1" : u"⎕IO←0"}); }

// The stable grade of n keys of key_bytes each, compared by less on the cells' addresses.
template <class Less> std::vector<int64_t> stable_grade(int64_t n, int direction, int io, Less less) {
    std::vector<int64_t> s(n);
    std::iota(s.begin(), s.end(), 0);
    std::stable_sort(s.begin(), s.end(), [&](int64_t a, int64_t b) { return direction == 1 ? less(a, b) : less(b, a); });
    for (auto &x : s) x += io;
    return s;
}

// ---- One table: every kernel against the comparison sort ----

struct DataSet {
    const char *name;
    int type;
    int cols;    // 0: a vector
    int range;   // integer items drawn from [-range, range) (0: the type's full range)
    bool nonneg;
};

void fill_random(uint8_t *d, int64_t count, int type, int range, bool nonneg, std::mt19937_64 &rng) {
    auto draw = [&](int64_t full_lo, int64_t full_hi) -> int64_t {
        int64_t lo = range ? (nonneg ? 0 : -range) : full_lo, hi = range ? range - 1 : full_hi;
        if (nonneg && !range) lo = 0;
        return lo + (int64_t)(rng() % (uint64_t)(hi - lo + 1));
    };
    for (int64_t i = 0; i < count; i++) {
        switch (type) {
        case ET_BOOL: if (i % 8 == 0) d[i / 8] = (uint8_t)rng(); break;
        case ET_INT8: reinterpret_cast<int8_t *>(d)[i] = (int8_t)draw(-128, 127); break;
        case ET_CHAR8: d[i] = (uint8_t)draw(0, 255); break;
        case ET_INT16: reinterpret_cast<int16_t *>(d)[i] = (int16_t)draw(-32768, 32767); break;
        case ET_CHAR16: reinterpret_cast<uint16_t *>(d)[i] = (uint16_t)draw(0, 65535); break;
        case ET_INT32: reinterpret_cast<int32_t *>(d)[i] = (int32_t)draw(INT32_MIN, INT32_MAX); break;
        case ET_CHAR32: reinterpret_cast<uint32_t *>(d)[i] = (uint32_t)draw(0, 0x10FFFF); break;
        case ET_INT64: reinterpret_cast<int64_t *>(d)[i] = range ? draw(0, 0) : (int64_t)rng(); break;
        case ET_DOUBLE: {
            // Repeated negatives, zeros of both signs, fractions and large magnitudes.
            static const double pool[] = {-1e300, -2.5, -2.5, -1, -0.0, 0.0, 1e-300, 0.5, 3, 1e300, -7.25, -1e-5};
            double x = range ? pool[rng() % 12] : (double)(int64_t)rng() / 1e9;
            reinterpret_cast<double *>(d)[i] = x;
            break;
        }
        }
    }
}

TEST_F(Grade, KernelsAgreeWithTheComparisonSort) {
    const DataSet sets[] = {
        {"int8", ET_INT8, 0, 0, false},       {"int16 narrow", ET_INT16, 0, 300, false},
        {"int16 wide", ET_INT16, 0, 0, false}, {"char16", ET_CHAR16, 0, 0, false},
        {"int32 narrow", ET_INT32, 0, 500, false}, {"int32 wide", ET_INT32, 0, 0, false},
        {"char32", ET_CHAR32, 0, 0, false},   {"double", ET_DOUBLE, 0, 1, false},
        {"double wide", ET_DOUBLE, 0, 0, false}, {"int64", ET_INT64, 0, 0, false},
        {"char8 2", ET_CHAR8, 2, 3, true},    {"char8 4", ET_CHAR8, 4, 3, true},
        {"char8 8", ET_CHAR8, 8, 2, true},    {"int8 2", ET_INT8, 2, 3, false},
        {"int16 2", ET_INT16, 2, 3, false},   {"int32 2", ET_INT32, 2, 3, false},
        {"bool 3", ET_BOOL, 3, 0, false},     {"bool 9", ET_BOOL, 9, 0, false},
        {"bool 16", ET_BOOL, 16, 0, false},   {"bool 24", ET_BOOL, 24, 0, false},
        {"bool 64", ET_BOOL, 64, 0, false},   {"bool vector", ET_BOOL, 0, 0, false},
    };
    const int64_t sizes[] = {1, 2, 5, 37, 5999, 6000, 11999, 12000, 20999, 21000};
    std::mt19937_64 rng(34);
    for (int portable = 1; portable >= 0; portable--) {
        cpu_features_reload(portable);
        for (const DataSet &ds : sets) {
            for (int64_t n : sizes) {
                std::vector<Word> shape = ds.cols ? std::vector<Word>{n, ds.cols} : std::vector<Word>{n};
                Held a(filled_array(ds.type, shape, [&](uint8_t *d, Word count) {
                    fill_random(d, count, ds.type, ds.range, ds.nonneg, rng);
                }));
                for (int io = 0; io <= 1; io++) {
                    set_io(io);
                    for (int dir : {1, -1}) {
                        Graded fast = grade_of(a.array(), dir, false);
                        Graded slow = grade_of(a.array(), dir, true);
                        ASSERT_EQ(fast.index, slow.index) << ds.name << " n=" << n << " dir=" << dir << " io=" << io;
                        EXPECT_NE(fast.type, ET_INT64);
                        if (ds.cols || ds.type == ET_BOOL) continue;
                        // The comparison sort against an independent stable sort of the values.
                        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a.array()));
                        auto ref = [&](auto *p) {
                            return stable_grade(n, dir, io, [p](int64_t x, int64_t y) { return p[x] < p[y]; });
                        };
                        std::vector<int64_t> want;
                        switch (ds.type) {
                        case ET_INT8: want = ref(reinterpret_cast<const int8_t *>(d)); break;
                        case ET_INT16: want = ref(reinterpret_cast<const int16_t *>(d)); break;
                        case ET_CHAR16: want = ref(reinterpret_cast<const uint16_t *>(d)); break;
                        case ET_INT32: want = ref(reinterpret_cast<const int32_t *>(d)); break;
                        case ET_CHAR32: want = ref(reinterpret_cast<const uint32_t *>(d)); break;
                        case ET_DOUBLE: want = ref(reinterpret_cast<const double *>(d)); break;
                        default: want = ref(reinterpret_cast<const int64_t *>(d)); break;
                        }
                        ASSERT_EQ(slow.index, want) << ds.name << " n=" << n << " dir=" << dir << " io=" << io;
                    }
                }
            }
        }
    }
    set_io(1);
}

// All-equal data and sorted, reversed and organ-pipe orders on every kernel.
TEST_F(Grade, OrderedAndEqualData) {
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_CHAR16}) {
        for (int shape_kind = 0; shape_kind < 4; shape_kind++) {
            int64_t n = 21000;
            Held a(filled_array(type, {n}, [&](uint8_t *d, Word count) {
                for (Word i = 0; i < count; i++) {
                    int64_t v = shape_kind == 0 ? 7 : shape_kind == 1 ? i : shape_kind == 2 ? -i : (i < n / 2 ? i : n - i);
                    if (type == ET_INT8) v %= 100;
                    switch (type) {
                    case ET_INT8: reinterpret_cast<int8_t *>(d)[i] = (int8_t)v; break;
                    case ET_INT16: reinterpret_cast<int16_t *>(d)[i] = (int16_t)v; break;
                    case ET_INT32: reinterpret_cast<int32_t *>(d)[i] = (int32_t)v; break;
                    case ET_CHAR16: reinterpret_cast<uint16_t *>(d)[i] = (uint16_t)(v + 30000); break;
                    default: reinterpret_cast<double *>(d)[i] = (double)v; break;
                    }
                }
            }));
            for (int dir : {1, -1}) {
                Graded fast = grade_of(a.array(), dir, false);
                Graded slow = grade_of(a.array(), dir, true);
                EXPECT_EQ(fast.index, slow.index) << type << " " << shape_kind << " " << dir;
                EXPECT_LE(grade_qsort_depth, 64);
                if (shape_kind == 0) {
                    for (int64_t i = 0; i < n; i++) ASSERT_EQ(fast.index[i], i + 1);
                }
            }
        }
    }
}

// Vectors of doubles, int64 and int32 sort their own keys by byte digits: every digit pattern
// (all equal, only the lowest or the highest byte differing), both zeros, denormals,
// infinities and the extremes, at lengths around the kernel's thresholds and the int16/int32
// result boundary.
TEST_F(Grade, KeySortOfDoublesAndIntegers) {
    const double inf = __builtin_inf(), den = 4.9406564584124654e-324;
    const double specials[] = {-0.0, 0.0, den, -den, 2.2250738585072009e-308, -2.2250738585072014e-308,
                               1.7976931348623157e308, -1.7976931348623157e308, inf, -inf, 1, -1, 0.5, -0.5, 3};
    struct Pattern {
        const char *name;
        int type;
        double (*dbl)(int64_t i, std::mt19937_64 &r);
        int64_t (*i64)(int64_t i, std::mt19937_64 &r);
    };
    static const double *pool = specials;
    const Pattern patterns[] = {
        {"specials", ET_DOUBLE, [](int64_t, std::mt19937_64 &r) { return pool[r() % 15]; }, nullptr},
        {"zeros", ET_DOUBLE, [](int64_t i, std::mt19937_64 &) { return i % 3 ? 0.0 : -0.0; }, nullptr},
        {"low byte", ET_DOUBLE, [](int64_t, std::mt19937_64 &r) {
             uint64_t b = 0x4010000000000000ull | (r() & 0xFF);
             double x;
             memcpy(&x, &b, 8);
             return x;
         }, nullptr},
        {"top bytes", ET_DOUBLE, [](int64_t, std::mt19937_64 &r) { return (double)(int)(r() % 7) - 3; }, nullptr},
        {"wide", ET_DOUBLE, [](int64_t, std::mt19937_64 &r) { return (double)(int64_t)r() / 1e9; }, nullptr},
        {"int64 full", ET_INT64, nullptr, [](int64_t, std::mt19937_64 &r) {
             static const int64_t edge[] = {INT64_MIN, INT64_MAX, -1, 0, 1};
             return r() % 4 ? (int64_t)r() : edge[r() % 5];
         }},
        {"int64 high", ET_INT64, nullptr, [](int64_t, std::mt19937_64 &r) { return (int64_t)(r() % 5 - 2) << 56; }},
        {"int32 full", ET_INT32, nullptr, [](int64_t, std::mt19937_64 &r) {
             static const int64_t edge[] = {INT32_MIN, INT32_MAX, -1, 0, 1};
             return r() % 4 ? (int64_t)(int32_t)r() : edge[r() % 5];
         }},
        {"int32 high", ET_INT32, nullptr, [](int64_t, std::mt19937_64 &r) { return (int64_t)(r() % 5 - 2) << 24; }},
        {"int32 low", ET_INT32, nullptr, [](int64_t i, std::mt19937_64 &r) {
             return (int64_t)(i % 2 ? 1000000 : -1000000) + (int64_t)(r() % 256);
         }},
    };
    std::mt19937_64 rng(106);
    int io = 0;
    for (const Pattern &pt : patterns) {
        bool i32 = pt.type == ET_INT32;
        int64_t threshold = i32 ? GRADE_KEY_SORT_FROM4 : GRADE_KEY_SORT_FROM8;
        for (int64_t n : {threshold - 1, threshold, threshold + 1, (int64_t)32767, (int64_t)32768}) {
            Held a(filled_array(pt.type, {n}, [&](uint8_t *d, Word count) {
                for (Word i = 0; i < count; i++) {
                    if (pt.type == ET_DOUBLE) {
                        reinterpret_cast<double *>(d)[i] = pt.dbl(i, rng);
                    } else if (i32) {
                        reinterpret_cast<int32_t *>(d)[i] = (int32_t)pt.i64(i, rng);
                    } else {
                        reinterpret_cast<int64_t *>(d)[i] = pt.i64(i, rng);
                    }
                }
            }));
            set_io(io = 1 - io);
            for (int dir : {1, -1}) {
                Graded fast = grade_of(a.array(), dir, false);
                const void *d = ws_array_data(a.array());  // read after the grade: compaction moves it
                EXPECT_EQ(fast.type, n < 32768 ? ET_INT16 : ET_INT32) << pt.name << " n=" << n;
                std::vector<int64_t> want;
                if (pt.type == ET_DOUBLE) {
                    const double *v = static_cast<const double *>(d);
                    want = stable_grade(n, dir, io, [v](int64_t x, int64_t y) { return v[x] < v[y]; });
                } else if (i32) {
                    const int32_t *v = static_cast<const int32_t *>(d);
                    want = stable_grade(n, dir, io, [v](int64_t x, int64_t y) { return v[x] < v[y]; });
                } else {
                    const int64_t *v = static_cast<const int64_t *>(d);
                    want = stable_grade(n, dir, io, [v](int64_t x, int64_t y) { return v[x] < v[y]; });
                }
                ASSERT_EQ(fast.index, want) << pt.name << " n=" << n << " dir=" << dir << " io=" << io;
                if (n == threshold) {
                    EXPECT_EQ(grade_of(a.array(), dir, true).index, want) << pt.name;
                }
            }
        }
    }
    set_io(1);
}

// ---- Result types ----

TEST_F(Grade, ResultTypes) {
    Held doubles(filled_array(ET_DOUBLE, {300}, [](uint8_t *d, Word n) {
        for (Word i = 0; i < n; i++) reinterpret_cast<double *>(d)[i] = (double)((i * 7) % 300) / 3;
    }));
    EXPECT_EQ(grade_of(doubles.array(), 1, false).type, ET_INT16);
    set_io(0);
    Held two(filled_array(ET_DOUBLE, {2}, [](uint8_t *d, Word) {
        reinterpret_cast<double *>(d)[0] = 1.5, reinterpret_cast<double *>(d)[1] = 2.5;
    }));
    Graded g = grade_of(two.array(), 1, false);
    EXPECT_EQ(g.type, ET_BOOL);
    EXPECT_EQ(g.index, (std::vector<int64_t>{0, 1}));
    set_io(1);
    Held chars(filled_array(ET_CHAR8, {100}, [](uint8_t *d, Word n) {
        for (Word i = 0; i < n; i++) d[i] = (uint8_t)('a' + i % 26);
    }));
    EXPECT_EQ(grade_of(chars.array(), 1, false).type, ET_INT8);
    Held wide(filled_array(ET_INT32, {40000}, [](uint8_t *d, Word n) {
        for (Word i = 0; i < n; i++) reinterpret_cast<int32_t *>(d)[i] = (int32_t)(i * 2654435761u);
    }));
    EXPECT_EQ(grade_of(wide.array(), 1, false).type, ET_INT32);
    EXPECT_EQ(grade_of(wide.array(), 1, true).type, ET_INT32);
}

// ---- The permutation test ----

TEST_F(Grade, PermutationGradesToItsInverse) {
    for (int io = 0; io <= 1; io++) {
        set_io(io);
        int64_t n = 5000;
        std::vector<int16_t> p(n);
        std::iota(p.begin(), p.end(), (int16_t)io);
        std::shuffle(p.begin(), p.end(), std::mt19937(7));
        Held a(filled_array(ET_INT16, {n}, [&](uint8_t *d, Word) { memcpy(d, p.data(), n * 2); }));
        Graded g = grade_of(a.array(), 1, false);
        for (int64_t j = 0; j < n; j++) ASSERT_EQ(g.index[p[j] - io], j + io);
        // One value twice (and another missing): counting gives the comparison sort's answer.
        reinterpret_cast<int16_t *>(ws_array_data(a.array()))[10] = p[11];
        EXPECT_EQ(grade_of(a.array(), 1, false).index, grade_of(a.array(), 1, true).index);
    }
    set_io(1);
}

// ---- The quicksort alone ----

TEST_F(Grade, QuicksortSmallAndAdversarial) {
    std::mt19937_64 rng(5);
    for (int64_t n = 1; n <= 6; n++) {
        for (int trial = 0; trial < 50; trial++) {
            std::vector<int32_t> v(n);
            for (auto &x : v) x = (int32_t)(rng() % 3);
            Held a(filled_array(ET_INT32, {n}, [&](uint8_t *d, Word) { memcpy(d, v.data(), n * 4); }));
            for (int dir : {1, -1}) {
                auto want = stable_grade(n, dir, 1, [&](int64_t x, int64_t y) { return v[x] < v[y]; });
                EXPECT_EQ(grade_of(a.array(), dir, true).index, want);
            }
        }
    }
    for (int kind = 0; kind < 4; kind++) {
        int64_t n = 100000;
        std::vector<int32_t> v(n);
        for (int64_t i = 0; i < n; i++) v[i] = kind == 0 ? (int32_t)i : kind == 1 ? (int32_t)(n - i) : kind == 2 ? (int32_t)std::min(i, n - i) : 3;
        Held a(filled_array(ET_INT32, {n}, [&](uint8_t *d, Word) { memcpy(d, v.data(), n * 4); }));
        for (int dir : {1, -1}) {
            auto want = stable_grade(n, dir, 1, [&](int64_t x, int64_t y) { return v[x] < v[y]; });
            EXPECT_EQ(grade_of(a.array(), dir, true).index, want);
            EXPECT_LE(grade_qsort_depth, 40) << kind;
        }
    }
}

// ---- Errors ----

TEST_F(Grade, Errors) {
    struct {
        const char16_t *line;
        uint32_t number;
        int line_no;
    } cases[] = {
        {u"⍋5", 4, GRADE_LINE_RANK},
        {u"⍋1J1 2", 11, GRADE_LINE_COMPLEX},
        {u"⍋2 2⍴(1 2)3 4 5", 11, GRADE_LINE_CELLS},
        {u"'abc'⍋'a'", 4, COLLATE_LINE_RANK},
        {u"'a'⍋'abc'", 4, COLLATE_LINE_RANK},
        {u"(1 1⍴'a')⍋'b'", 4, COLLATE_LINE_RANK},
        {u"(⊂'ab')⍋'abc'", 11, COLLATE_LINE_SIMPLE},
        {u"'ab'⍋⊂'abc'", 11, COLLATE_LINE_SIMPLE},
        {u"f←'ab'∘⍋ ⋄ f⊂'ab'", 11, COLLATE_LINE_SIMPLE},
    };
    for (auto &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << std::string(c.line, c.line + 3);
        if (c.number) {
            EXPECT_EQ(e.source, "grade");
            EXPECT_EQ(e.line, c.line_no);
        }
    }
}

// Cells of int64 items have no comparator; an int64 vector is graded.
TEST_F(Grade, Int64CellsAreRefused) {
    Held m(testheap_int_array(ET_INT64, {5, 1, 5, 0}, {2, 2}));
    AplErr e = apl_catch([&] { grade_of(m.array(), 1, false); });
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.line, GRADE_LINE_CELLS);
    reg_release_all();
    Held v(testheap_int_array(ET_INT64, {(int64_t)1 << 40, -3, 7}));
    EXPECT_EQ(grade_of(v.array(), 1, false).index, (std::vector<int64_t>{2, 3, 1}));
}

// ---- sort_values ----

// sort_values(direction) of a (not consumed): the sorted block, or null when declined.
Word *sorted(Word *a, int direction) {
    ws_add_ref(ws_word(a));
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(a), 0, nullptr};
    int served = sort_values(direction);
    Word z = Rslt();
    Rslt() = 0;
    reg_release_all();
    if (!served) return nullptr;
    return ws_ptr(z);
}

// a[⍋a] (or ⍒) built from the grade, cell by cell.
Word *indexed_by_grade(Word *a, int direction) {
    Graded g = grade_of(a, direction, false);
    int64_t n = a[3], count = ws_array_count(a);
    int64_t bits = ws_elem_type(a) == ET_BOOL ? count / n : ElementTypeInfoTable[ws_elem_type(a)].size * 8 * (count / n);
    Word *z = ws_alloc_array(ws_elem_type(a), ws_rank(a), count);
    for (int i = 0; i < ws_rank(a); i++) z[3 + i] = a[3 + i];
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    memset(d, 0, (size_t)(ws_array_words(ws_elem_type(a), ws_rank(a), count) - 3 - ws_rank(a)) * 8);
    for (int64_t i = 0; i < n; i++) {
        int64_t from = (g.index[i] - 1) * bits, to = i * bits;
        for (int64_t b = 0; b < bits; b++, from++, to++)
            if ((s[from / 8] >> (7 - from % 8)) & 1) d[to / 8] |= (uint8_t)(0x80 >> (to % 8));
    }
    // -0 comes back as 0 from sort_values
    if (ws_elem_type(a) == ET_DOUBLE)
        for (int64_t i = 0; i < count; i++)
            if (reinterpret_cast<double *>(d)[i] == 0) reinterpret_cast<double *>(d)[i] = 0.0;
    return z;
}

bool same_data(Word *a, Word *b) {
    Word words = ws_array_words(ws_elem_type(a), ws_rank(a), ws_array_count(a));
    return ws_elem_type(a) == ws_elem_type(b) && ws_rank(a) == ws_rank(b) &&
           memcmp(a + 3, b + 3, (size_t)(words - 3) * 8) == 0;
}

// An empty argument is its own sorted result; what the result register held is released.
TEST_F(Grade, SortValuesOfNothingReleasesTheOldResult) {
    Held old(testheap_int_array(ET_INT32, {7, 8, 9}));
    Held none(testheap_int_array(ET_INT32, {}));
    Word before = ws_ptr(old.root.value)[1];
    reg_ctx.regs[REG_RSLT] = RegSlot{ws_counted(old.root.value), 0, nullptr};
    Held got(sorted(none.array(), 1));
    EXPECT_EQ(got.array(), none.array());
    EXPECT_EQ(ws_ptr(old.root.value)[1], before);
}

TEST_F(Grade, SortValuesMatchesIndexingByTheGrade) {
    const DataSet sets[] = {
        {"bool vector", ET_BOOL, 0, 0, false}, {"bool 8", ET_BOOL, 8, 0, false},
        {"bool 16", ET_BOOL, 16, 0, false},    {"int8", ET_INT8, 0, 0, false},
        {"char8", ET_CHAR8, 0, 0, false},      {"int16 narrow", ET_INT16, 0, 100, false},
        {"int16", ET_INT16, 0, 0, false},      {"char16 2", ET_CHAR16, 2, 3, true},
        {"int32 narrow", ET_INT32, 0, 1000, false}, {"int32", ET_INT32, 0, 0, false},
        {"char32", ET_CHAR32, 0, 0, false},    {"char8 4", ET_CHAR8, 4, 3, true},
        {"double", ET_DOUBLE, 0, 1, false},    {"double wide", ET_DOUBLE, 0, 0, false},
        {"int64", ET_INT64, 0, 0, false},      {"int32 2", ET_INT32, 2, 5, false},
        {"char8 8", ET_CHAR8, 8, 2, true},
    };
    std::mt19937_64 rng(99);
    for (const DataSet &ds : sets) {
        for (int64_t n : {1, 3, 100, 4499, 4500, 25000}) {
            std::vector<Word> shape = ds.cols ? std::vector<Word>{n, ds.cols} : std::vector<Word>{n};
            Held a(filled_array(ds.type, shape, [&](uint8_t *d, Word count) { fill_random(d, count, ds.type, ds.range, ds.nonneg, rng); }));
            for (int dir : {1, -1}) {
                Held want(indexed_by_grade(a.array(), dir));
                Held got(sorted(a.array(), dir));
                ASSERT_TRUE(got.array()) << ds.name;
                EXPECT_TRUE(same_data(got.array(), want.array())) << ds.name << " n=" << n << " dir=" << dir;
            }
        }
    }
}

TEST_F(Grade, SortValuesEdges) {
    Held empty(ws_alloc_array(ET_INT32, 1, 0));
    Word *z = sorted(empty.array(), 1);
    EXPECT_EQ(z, empty.array());
    Held zr(z);
    Held bools(testheap_int_array(ET_BOOL, {1, 0, 1, 1, 0, 0, 1, 0, 1, 1}));
    Held up(sorted(bools.array(), 1)), down(sorted(bools.array(), -1));
    Held want_up(testheap_int_array(ET_BOOL, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    Held want_down(testheap_int_array(ET_BOOL, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(same_data(up.array(), want_up.array()));
    EXPECT_TRUE(same_data(down.array(), want_down.array()));
    Held five(filled_array(ET_BOOL, {4, 5}, [](uint8_t *d, Word) { memset(d, 0xA5, 3); }));
    EXPECT_EQ(sorted(five.array(), 1), nullptr);
    Held neg(testheap_int_array(ET_INT16, {5, -3, 0, -32768, 32767, -3}));
    Held neg_up(sorted(neg.array(), 1));
    Held neg_want(testheap_int_array(ET_INT16, {-32768, -3, -3, 0, 5, 32767}));
    EXPECT_TRUE(same_data(neg_up.array(), neg_want.array()));
    Held dec(testheap_array(ET_DEC128, {2}, {ti_dec("1.5"), ti_dec("0.5")}));
    EXPECT_EQ(sorted(dec.array(), 1), nullptr);
    Held cpx(testheap_array(ET_COMPLEX, {2}, {ti_complex(1, 1), ti_complex(0, 1)}));
    EXPECT_EQ(sorted(cpx.array(), 1), nullptr);
    Held one(ws_alloc_array(ET_INT32, 0, 1));
    AplErr scalar = apl_catch([&] { sorted(one.array(), 1); });
    EXPECT_EQ(scalar.number, 4u);
    EXPECT_EQ(scalar.line, SORT_LINE_RANK);
    reg_release_all();
}

// ---- Collated grade ----

TEST_F(Grade, CollatedTranscripts) {
    struct {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        {{u"'abc'⍋2 3⍴'cabbca'"}, "2 1\n"},
        {{u"'abc'⍒2 3⍴'cabbca'"}, "1 2\n"},
        {{u"'ab'⍋3 2⍴'xaabya'"}, "2 1 3\n"},
        // A repeated character ranks by its first position along each axis.
        {{u"'bab'⍋'ab'"}, "2 1\n"},
        {{u"(2 2⍴'abba')⍋4 1⍴'abxa'"}, "1 2 4 3\n"},
        {{u"A←2 26⍴'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'", u"A⍋3 2⍴'AbabAB'"}, "2 1 3\n"},
        {{u"A←2 26⍴'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'", u"A⍒3 2⍴'AbabAB'"}, "3 1 2\n"},
        {{u"'abc'⍋0 3⍴''"}, "\n"},
        {{u"''⍋'ba'"}, "1 2\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines.back().begin(), c.lines.back().end());
        EXPECT_TRUE(r.errors.empty());
    }
}

// The derived function a name holds.
Word *node_of(const char16_t *name) { return ws_ptr(harness_symbol(name)[SYM_VALUE]); }

TEST_F(Grade, BoundTableRewritesTheNode) {
    HarnessRun r = harness_run({u"A←(⎕UCS 256),'zyxwvutsrqponmlkjihgfedcba'", u"f←A∘⍋", u"g←A∘⍒",
                                u"f 'cab'", u"g 'cab'", u"f 'cab'", u"g 'cab'", u"c←'cba'∘⍋", u"c 'abc'",
                                u"f¨'ab' 'ba'"});
    EXPECT_EQ(r.output, "1 3 2\n2 3 1\n1 3 2\n2 3 1\n3 2 1\n 2 1  1 2 \n");
    EXPECT_TRUE(r.errors.empty());
    Word *f = node_of(u"f"), *g = node_of(u"g"), *c = node_of(u"c");
    EXPECT_EQ(f[FNN_CODE], OPC_GRADE_UP_TABLE);
    EXPECT_EQ(g[FNN_CODE], OPC_GRADE_DOWN_TABLE);
    Word *table = ws_ptr(f[FNN_RIGHT]);
    ASSERT_EQ(ws_kind(table), BK_SIMPLE);
    EXPECT_EQ(ws_elem_type(table), ET_INT16);
    EXPECT_EQ(table[3], 65536);
    const uint16_t *t = reinterpret_cast<const uint16_t *>(ws_array_data(table));
    EXPECT_EQ(t[256], 0);
    EXPECT_EQ(t['z'], 1);
    EXPECT_EQ(t['a'], 26);
    EXPECT_EQ(t['A'], 27);  // absent: the number of distinct characters
    EXPECT_EQ(c[FNN_CODE], 56);  // a char8 collating sequence never rewrites its node
    EXPECT_EQ(c[FNN_RIGHT], TK_GRADE_UP);
    HarnessError e = harness_error(u"'cab' f 'x'");
    EXPECT_EQ(e.number, 2u);
    EXPECT_EQ(e.line, BOUND_LINE_LEFT);
}

TEST_F(Grade, ManyDistinctCharactersStayGeneral) {
    // 65535 distinct characters: no usable rank table, the general path grades.
    HarnessRun r = harness_run({u"A←⎕UCS 65536-⍳65535", u"f←A∘⍋", u"f ⎕UCS 5 3 4 65535", u"f ⎕UCS 5 3 4 65535"});
    EXPECT_EQ(r.output, "4 1 3 2\n4 1 3 2\n");
    EXPECT_TRUE(r.errors.empty());
}
}  // namespace
