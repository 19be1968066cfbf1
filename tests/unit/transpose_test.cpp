// Transpose, reverse and rotate: the transpose core against an item-by-item reference for every
// element type, in-place results, the Boolean bit-matrix kernels on both processor paths, the
// reverse kernels, and rotate's in-place and counting rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "structural/struct.h"
#include "structural/transpose.h"
#include "testheap.h"

namespace {

struct TransposeTest : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        reg_release_all();
        cpu_features_reload(-1);
        harness_end();
    }
};

const int AllTypes[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_POINTER,
                        ET_CHAR8, ET_CHAR16, ET_CHAR32, ET_COMPLEX, ET_DEC128, ET_INT64};

Word product(const std::vector<Word> &shape) {
    Word n = 1;
    for (Word s : shape) n *= s;
    return n;
}

// An array of the type and shape whose data bytes follow a pattern set by seed; a nested one
// holds two-item vectors (never simplified away).
Word *make_array(int type, const std::vector<Word> &shape, int seed = 0) {
    Word n = product(shape);
    int rank = (int)shape.size();
    Word *p = ws_alloc_array(type, rank, n);
    for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
    if (type == ET_POINTER) {
        Held h(p);
        for (Word i = 0; i < n; i++) {
            Word *item = testheap_int_array(ET_INT32, {i + seed, 7});
            ws_array_data(h.array())[i] = ws_word(item);
        }
        ws_add_ref(ws_word(h.array()));
        return h.array();
    }
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    size_t bytes = (size_t)(-p[0] - 3 - rank) * 8;
    for (size_t i = 0; i < bytes; i++) d[i] = (uint8_t)(i * 37 + 11 + seed * 5 + (i >> 8));
    if (type == ET_BOOL) {
        memset(d + (n + 7) / 8, 0, bytes - (size_t)(n + 7) / 8);
        if (n % 8) d[n / 8] &= (uint8_t)(0xFF00 >> (n % 8));
    }
    return p;
}

bool same_item(int type, Word *a, Word ia, Word *b, Word ib) {
    const uint8_t *da = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    const uint8_t *db = reinterpret_cast<const uint8_t *>(ws_array_data(b));
    if (type == ET_BOOL) return testheap_bit(da, (uint64_t)ia) == testheap_bit(db, (uint64_t)ib);
    int size = ElementTypeInfoTable[type].size;
    return memcmp(da + ia * size, db + ib * size, (size_t)size) == 0;
}

// Checks z against the transposition of ref by A, item by item.
void check_transpose(Word *z, Word *ref, const std::vector<int32_t> &A, const char *what) {
    int r = ws_rank(ref), k = 0;
    for (int32_t a : A) k = a + 1 > k ? a + 1 : k;
    Word R[15];
    for (int a = 0; a < k; a++) R[a] = INT64_MAX;
    for (int i = 0; i < r; i++) R[A[i]] = ref[3 + i] < R[A[i]] ? ref[3 + i] : R[A[i]];
    ASSERT_EQ(ws_rank(z), k) << what;
    for (int a = 0; a < k; a++) ASSERT_EQ(z[3 + a], R[a]) << what << " axis " << a;
    Word n = 1;
    for (int a = 0; a < k; a++) n *= R[a];
    Word stride[15], s = 1;
    for (int i = r - 1; i >= 0; i--) {
        stride[i] = s;
        s *= ref[3 + i];
    }
    Word q[15] = {};
    int type = ws_elem_type(ref);
    for (Word zi = 0; zi < n; zi++) {
        Word si = 0;
        for (int i = 0; i < r; i++) si += q[A[i]] * stride[i];
        ASSERT_TRUE(same_item(type, z, zi, ref, si)) << what << " item " << zi;
        for (int a = k - 1; a >= 0 && ++q[a] == R[a]; a--) q[a] = 0;
    }
    if (type == ET_BOOL && n % 64) {  // the bits behind the last item are clear
        uint64_t last;
        memcpy(&last, reinterpret_cast<uint8_t *>(ws_array_data(z)) + n / 64 * 8, 8);
        EXPECT_EQ(__builtin_bswap64(last) << (n % 64), 0u) << what;
    }
}

struct CoreCase {
    std::vector<Word> shape;
    std::vector<int32_t> axes;
};

const CoreCase CoreCases[] = {
    {{2, 3}, {1, 0}},                // a matrix
    {{5, 7}, {1, 0}},
    {{2, 3, 4}, {1, 0, 2}},          // the trailing run moves as one unit
    {{2, 3, 4}, {2, 1, 0}},          // monadic
    {{2, 3, 4}, {0, 2, 1}},
    {{2, 3, 4}, {2, 0, 1}},
    {{2, 3, 4}, {1, 2, 0}},          // merged into a 2 × 12 matrix
    {{1, 3, 4}, {1, 0, 2}},          // a unit axis dropped
    {{3, 1, 5}, {2, 1, 0}},
    {{2, 3, 4, 5}, {3, 2, 1, 0}},    // rank 4, even walk
    {{2, 3, 4, 5}, {1, 0, 3, 2}},
    {{2, 3, 4, 5}, {2, 0, 3, 1}},
    {{3, 2, 5, 2, 3}, {4, 1, 3, 0, 2}},  // rank 5, odd walk
    {{3, 4}, {0, 0}},                // main diagonal
    {{4, 3}, {0, 0}},
    {{2, 3, 4}, {1, 0, 0}},          // diagonals
    {{3, 3, 4}, {0, 0, 1}},
    {{4, 3, 3}, {1, 0, 0}},
    {{2, 1, 3}, {0, 1, 1}},          // a diagonal through a unit axis
    {{3, 4, 3, 2}, {0, 1, 0, 2}},
    {{0, 3}, {1, 0}},                // empty
    {{2, 0, 4}, {2, 1, 0}},
    {{17, 21}, {1, 0}},              // Boolean rows widened
    {{3, 17, 21}, {0, 2, 1}},        // a stack of them
    {{40, 3}, {1, 0}},               // tall
    {{2, 40}, {1, 0}},               // wide
    {{24, 24}, {1, 0}},
    {{16, 24}, {1, 0}},
    {{6, 5, 3}, {1, 2, 0}},          // Boolean walk without crossed pair
    {{300, 270}, {1, 0}},            // tiles, with partial ones at both edges
    {{2, 300, 270}, {0, 2, 1}},      // tiles of a matrix that starts within the argument
    {{300, 270, 3}, {1, 0, 2}},      // tiles of three-item units
    {{20, 17, 3, 30}, {2, 0, 3, 1}}, // Boolean walks in two passes: runs, then a bit matrix
    {{9, 40, 16, 24}, {1, 3, 0, 2}},
    {{5, 16, 7, 3, 8}, {3, 1, 4, 0, 2}},
    {{14, 14}, {0, 0}},              // Boolean diagonals: windows of every step-th bit
    {{70, 70}, {0, 0}},              // a step too long for a window
    {{100, 3, 3}, {0, 1, 1}},
    {{3, 3, 100}, {1, 1, 0}},
    {{40, 7, 7}, {1, 0, 0}},
    {{6, 9, 2, 9}, {1, 0, 2, 0}},
    {{61, 24}, {1, 0}},              // 8×8 blocks in runs of seven, rows at odd offsets
    {{62, 200}, {1, 0}},
    {{3, 116, 24}, {0, 2, 1}},
    {{130, 130}, {1, 0}},
    {{8, 8}, {1, 0}},                // 4-byte items: one 8×8 block of lanes
    {{9, 16}, {1, 0}},               // two blocks and a ragged row
    {{3, 16, 9}, {0, 2, 1}},         // blocks of a matrix that starts within the argument
};

// Every element type, every case, argument shared (new block) and unshared.
TEST_F(TransposeTest, CoreAgainstReference) {
    for (int portable : {0, 1}) {
        cpu_features_reload(portable);
        for (int type : AllTypes)
            for (const CoreCase &c : CoreCases)
                for (int shared : {1, 0}) {
                    if (type == ET_POINTER && !shared) continue;
                    Held ref(make_array(type, c.shape));
                    Word *arg = type == ET_POINTER ? ref.array() : make_array(type, c.shape);
                    if (type == ET_POINTER) ws_add_ref(ws_word(arg));
                    reg_ctx.regs[REG_RARG].value = ws_word(arg);
                    std::vector<int32_t> A = c.axes;
                    tr_by_axes(A.data());
                    std::string what = "type " + std::to_string(type) + " case " +
                                       std::to_string(&c - CoreCases) + " portable " +
                                       std::to_string(portable);
                    check_transpose(ws_ptr(Rslt()), ref.array(), c.axes, what.c_str());
                    reg_release_all();
                    ASSERT_TRUE(testheap_walk_ok()) << what;
                }
        ws_check(2);
    }
}

// A nested result in a new block counts its items once more; releasing everything restores
// them; a nested diagonal of simple scalars comes back simple.
TEST_F(TransposeTest, NestedCountsAndSimplify) {
    Held a(make_array(ET_POINTER, {3, 3}));
    Word item = ws_array_data(a.array())[4];
    EXPECT_EQ(ws_ptr(item)[1], 1);
    ws_add_ref(a.root.value);
    reg_ctx.regs[REG_RARG].value = a.root.value;
    int32_t A[] = {1, 0};
    tr_by_axes(A);
    EXPECT_EQ(ws_ptr(item)[1], 2);
    reg_release_all();
    EXPECT_EQ(ws_ptr(item)[1], 1);
    Word *m = ws_alloc_array(ET_POINTER, 2, 4);
    m[3] = m[4] = 2;
    Held mh(m);
    for (Word i = 0; i < 4; i++)
        ws_array_data(mh.array())[i] = ws_word(i % 3 ? testheap_int_array(ET_INT8, {1, 2}) : pk_int_scalar(1000 + i));
    ws_add_ref(mh.root.value);
    reg_ctx.regs[REG_RARG].value = mh.root.value;
    int32_t D[] = {0, 0};
    tr_by_axes(D);
    Word *z = ws_ptr(Rslt());
    EXPECT_EQ(ws_kind(z), BK_SIMPLE);
    EXPECT_EQ(z[3], 2);
    reg_release_all();
    HarnessRun run = harness_run({u"1 1⍉2 2⍴1(2 3)(4 5)4", u"⍉2 2⍴'ab' 'cd' 1 2"});
    EXPECT_EQ(run.output, "1 4\n ab  1\n cd  2\n");
}

// In place: an unshared square matrix and a small Boolean one keep their block; a shared one
// is copied and the name keeps its value.
TEST_F(TransposeTest, InPlace) {
    const struct {
        int type;
        std::vector<Word> shape;
        bool in_place;
    } cases[] = {
        {ET_INT32, {5, 5}, true},   {ET_DOUBLE, {4, 4}, true}, {ET_BOOL, {3, 5}, true},
        {ET_BOOL, {24, 24}, true},  {ET_BOOL, {16, 16}, true}, {ET_INT8, {3, 5}, false},
        {ET_BOOL, {17, 17}, false}, {ET_COMPLEX, {3, 3}, true},
    };
    for (int portable : {0, 1}) {
        cpu_features_reload(portable);
        for (const auto &c : cases) {
            Held ref(make_array(c.type, c.shape));
            Word *arg = make_array(c.type, c.shape);
            reg_ctx.regs[REG_RARG].value = ws_word(arg);
            int32_t A[] = {1, 0};
            tr_by_axes(A);
            EXPECT_EQ(ws_ptr(Rslt()) == arg, c.in_place) << c.type << " " << c.shape[0];
            EXPECT_EQ(Rarg() == 0, c.in_place);
            check_transpose(ws_ptr(Rslt()), ref.array(), {1, 0}, "in place");
            reg_release_all();
        }
    }
    HarnessRun run = harness_run({u"N←3 3⍴⍳9 ⋄ T←⍉N ⋄ N ⋄ T"});
    EXPECT_EQ(run.output, "1 2 3\n4 5 6\n7 8 9\n1 4 7\n2 5 8\n3 6 9\n");
}

// The bit-matrix kernels alone, on buffers with guard words behind them, both paths.
TEST_F(TransposeTest, BitMatrixKernels) {
    const struct {
        Word R, C;
        int in_place;
    } cases[] = {{2, 40, 0}, {40, 3, 0},  {5, 9, 0},   {5, 9, 1},   {17, 16, 0}, {18, 16, 0},
                 {20, 16, 0}, {24, 16, 0}, {24, 24, 1}, {16, 16, 1}, {9, 100, 0}, {100, 15, 0},
                 {8, 8, 1},   {64, 1, 0},  {3, 21, 0},  {8, 24, 0},  {40, 8, 0},
                 {57, 16, 0}, {61, 32, 0}, {62, 16, 0}, {60, 24, 0}, {64, 16, 0}, {113, 40, 0},
                 {130, 24, 0}, {116, 16, 0}, {120, 16, 0}};
    for (int portable : {0, 1}) {
        cpu_features_reload(portable);
        for (const auto &c : cases) {
            Word n = c.R * c.C, words = (n + 63) / 64;
            std::vector<uint64_t> src(words + 2), dst(words + 2, 0x5A5A5A5A5A5A5A5Aull);
            uint8_t *s = reinterpret_cast<uint8_t *>(src.data());
            for (Word i = 0; i < words * 8; i++) s[i] = (uint8_t)(i * 73 + 19);
            std::vector<uint64_t> orig = src;
            const uint8_t *o = reinterpret_cast<const uint8_t *>(orig.data());
            uint8_t *d = c.in_place ? s : reinterpret_cast<uint8_t *>(dst.data());
            if (c.in_place) src[words] = src[words + 1] = 0x5A5A5A5A5A5A5A5Aull;
            TrKernel k = tr_pick_bit_kernel(c.R, c.C, c.in_place);
            ASSERT_NE(k, nullptr);
            uint8_t *cursor = d;
            int bit = 0;
            k(&cursor, &bit, c.in_place ? s : s, 1, 0, c.C, 1, n, c.C);
            EXPECT_EQ((cursor - d) * 8 + bit, n);
            for (Word i = 0; i < c.C; i++)
                for (Word j = 0; j < c.R; j++)
                    ASSERT_EQ(testheap_bit(d, (uint64_t)(i * c.R + j)), testheap_bit(o, (uint64_t)(j * c.C + i)))
                        << c.R << "x" << c.C << " portable " << portable;
            const std::vector<uint64_t> &out = c.in_place ? src : dst;
            EXPECT_EQ(out[words], 0x5A5A5A5A5A5A5A5Aull) << c.R << "x" << c.C;
            EXPECT_EQ(out[words + 1], 0x5A5A5A5A5A5A5A5Aull);
        }
    }
}

// Reverse kernels on raw buffers: Boolean rows, characters in place, wide units along the
// first axis; guard words behind the data stay as they were.
TEST_F(TransposeTest, ReverseKernels) {
    struct Case {
        int type;
        Word b, c, f;
    };
    std::vector<Case> cases;
    for (Word bits : {2, 3, 4, 8, 13, 16, 32, 63, 64, 65, 100, 127, 128, 192})
        cases.push_back({ET_BOOL, 5, bits, 1});
    for (Word c = 2; c <= 24; c++) cases.push_back({ET_CHAR8, 1, c, 1});
    cases.push_back({ET_INT32, 1, 4, 3});   // 12-byte rows: class 2
    cases.push_back({ET_INT32, 1, 5, 2});   // 8-byte rows: class 6
    cases.push_back({ET_BOOL, 3, 5, 3});    // 3-bit fields: class 1
    cases.push_back({ET_INT16, 2, 7, 1});
    cases.push_back({ET_COMPLEX, 2, 5, 1});
    // 4- and 8-byte items around the 32-byte vector, two slabs so that the second starts
    // between vectors.
    for (Word c : {1, 7, 8, 9, 17, 33}) cases.push_back({ET_INT32, 2, c, 1});
    for (Word c : {3, 4, 5, 9}) cases.push_back({ET_DOUBLE, 2, c, 1});
    for (const Case &k : cases)
        for (int in_place : {0, 1}) {
            int log2b = ElementTypeInfoTable[k.type].log2_bits;
            uint64_t bits = (uint64_t)(k.b * k.c * k.f) << log2b;
            size_t words = (bits + 63) / 64;
            std::vector<uint64_t> src(words + 1), dst(words + 1, 0xA5A5A5A5A5A5A5A5ull);
            uint8_t *s = reinterpret_cast<uint8_t *>(src.data());
            for (size_t i = 0; i < words * 8; i++) s[i] = (uint8_t)(i * 29 + 3);
            src[words] = 0xA5A5A5A5A5A5A5A5ull;
            std::vector<uint64_t> orig = src;
            const uint8_t *o = reinterpret_cast<const uint8_t *>(orig.data());
            uint8_t *d = in_place ? s : reinterpret_cast<uint8_t *>(dst.data());
            rot_reverse_kernel(d, s, k.b, k.c, k.f, k.type);
            uint64_t ub = (uint64_t)k.f << log2b;  // bits per unit
            for (Word sl = 0; sl < k.b; sl++)
                for (Word j = 0; j < k.c; j++)
                    for (uint64_t x = 0; x < ub; x++) {
                        uint64_t to = ((uint64_t)(sl * k.c + j)) * ub + x;
                        uint64_t from = ((uint64_t)(sl * k.c + k.c - 1 - j)) * ub + x;
                        ASSERT_EQ(testheap_bit(d, to), testheap_bit(o, from))
                            << "type " << k.type << " c " << k.c << " in place " << in_place;
                    }
            EXPECT_EQ((in_place ? src : dst)[words], 0xA5A5A5A5A5A5A5A5ull) << k.c;
        }
}

// Rotate's block rules: an unshared 100-byte vector by 3 stays in its block (small buffer), by
// 50 exchanges halves in place; a shared one goes to a new block; a 13-bit Boolean vector
// rotates in bits.
TEST_F(TransposeTest, RotateInPlaceAndBits) {
    const struct {
        int type;
        Word n, k;
        bool shared, in_place;
    } cases[] = {
        {ET_CHAR8, 100, 3, false, true},  {ET_CHAR8, 100, 50, false, true},
        {ET_CHAR8, 100, 3, true, false},  {ET_CHAR8, 100, 40, false, false},
        {ET_BOOL, 13, 5, false, false},   {ET_BOOL, 13, -2, true, false},
        {ET_BOOL, 64, 32, false, true},   {ET_INT32, 10, 5, false, true},
        {ET_DOUBLE, 7, -3, false, true},
    };
    for (const auto &c : cases) {
        Held ref(make_array(c.type, {c.n}));
        Word *arg = make_array(c.type, {c.n});
        if (c.shared) ws_add_ref(ws_word(arg));
        Held keep(c.shared ? arg : nullptr);
        reg_ctx.regs[REG_RARG].value = ws_word(arg);
        reg_ctx.regs[REG_LARG].value = ws_word(pk_int_scalar(c.k));
        rot_rotate(1);
        Word *z = ws_ptr(Rslt());
        EXPECT_EQ(z == arg, c.in_place) << c.type << " " << c.n << " " << c.k;
        for (Word i = 0; i < c.n; i++)
            ASSERT_TRUE(same_item(c.type, z, i, ref.array(), ((i + c.k) % c.n + c.n) % c.n))
                << c.type << " " << c.n << " " << c.k << " item " << i;
        reg_release_all();
    }
}

// A nested argument rotated into a new block counts each item once more; releasing the
// argument and the result restores the counts.
TEST_F(TransposeTest, RotateNestedCounts) {
    Held a(make_array(ET_POINTER, {2, 3}));
    Word item = ws_array_data(a.array())[1];
    ws_add_ref(a.root.value);
    reg_ctx.regs[REG_RARG].value = a.root.value;
    reg_ctx.regs[REG_LARG].value = ws_word(testheap_int_array(ET_INT8, {1, 2}));
    rot_rotate(1);
    EXPECT_EQ(ws_ptr(item)[1], 2);
    EXPECT_EQ(ws_array_data(ws_ptr(Rslt()))[0], item);
    reg_release_all();
    EXPECT_EQ(ws_ptr(item)[1], 1);
}

// A caller in the middle of a transposition saves the core's state around another one.
TEST_F(TransposeTest, WorkSavedAroundNestedCall) {
    reg_ctx.regs[REG_RARG].value = ws_word(make_array(ET_INT32, {2, 3, 4}));
    int32_t A[] = {1, 0, 2};
    tr_by_axes(A);
    TrWork saved = tr_work;
    reg_release_all();
    reg_ctx.regs[REG_RARG].value = ws_word(make_array(ET_INT8, {5, 6, 7}));
    int32_t B[] = {2, 0, 1};
    tr_by_axes(B);
    EXPECT_NE(memcmp(&saved, &tr_work, sizeof saved), 0);
    tr_work = saved;
    EXPECT_EQ(tr_work.type, ET_INT32);
    EXPECT_EQ(tr_work.R[0], 3);
    reg_release_all();
}

}  // namespace
