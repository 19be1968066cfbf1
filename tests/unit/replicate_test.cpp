// Replicate, compress and expand: the 32 kernels against a cell-by-cell reference on both
// processor paths, chunk classes, mask repetition, compress in place, fill cells and the
// reference counts of nested results.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "structural/replicate.h"
#include "structural/struct.h"
#include "structural/transpose.h"
#include "testheap.h"

namespace {

class ReplicateTest : public ::testing::Test {
protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        cpu_features_reload(-1);
        harness_end();
    }
};

typedef std::vector<uint8_t> Bits;  // one bit a byte

// Bit strings packed MSB first into whole words, the way arrays hold them.
static std::vector<uint8_t> pack(const Bits &b) {
    std::vector<uint8_t> out((b.size() + 63) / 64 * 8 + (b.empty() ? 8 : 0), 0);
    for (size_t i = 0; i < b.size(); i++)
        if (b[i]) out[i / 8] |= (uint8_t)(0x80 >> (i % 8));
    return out;
}

static int bit(const uint8_t *p, uint64_t k) { return p[k >> 3] >> (7 - (k & 7)) & 1; }

// Bits of a cell of every class.
static uint64_t cell_bits(int cls, uint64_t width) {
    return cls == 0 ? 1 : cls == 1 ? width : cls == 2 ? width * 8 : 8u << (cls - 3);
}

const uint8_t FILL_BYTE = 0x5A;  // fill byte of the byte classes

struct KernelCase {
    int row;
    int cls;
    uint64_t f, g;             // outer count, axis length (cells of the source per row)
    uint64_t width;            // classes 1 and 2
    std::vector<int64_t> left; // mask bits (rows 0, 2, 3) or counts (row 1)
    int expand;                // row 1
    const char *what;
};

// The reference: output cells as bit strings, cell by cell.
static Bits reference_cells(const KernelCase &c, const Bits &src, uint64_t cb) {
    Bits out;
    auto cell = [&](uint64_t i) { out.insert(out.end(), src.begin() + i * cb, src.begin() + (i + 1) * cb); };
    auto fill = [&](uint64_t k) {
        for (uint64_t j = 0; j < k * cb; j++)
            out.push_back(c.cls <= 1 ? 0 : FILL_BYTE >> (7 - j % 8) & 1);
    };
    uint64_t F = c.left.size(), sp = 0;
    for (uint64_t r = 0; r < c.f; r++) {
        if (c.row == 0) {
            for (uint64_t i = 0; i < c.g; i++)
                if (c.left[i]) cell(r * c.g + i);
        } else if (c.row == 1) {
            uint64_t n = F == 1 ? c.g : F;  // one count serves every cell
            for (uint64_t i = 0; i < n; i++) {
                int64_t x = c.left[F == 1 ? 0 : i];
                if (x > 0) {
                    for (int64_t k = 0; k < x; k++) cell(sp);
                    if (c.g != 1) sp++;
                } else {
                    fill((uint64_t)-x + (c.expand && x == 0));
                    if (!c.expand && c.g != 1) sp++;
                }
            }
            if (c.g == 1) sp++;
        } else {
            for (uint64_t i = 0; i < F; i++) {
                if (!c.left[i]) fill(1);
                else if (c.row == 2) cell(sp++);
                else cell(r);
            }
        }
    }
    return out;
}

// Runs one case on the current processor path; answers the output bits (outbits of them)
// and checks the guard bytes after the output's words.
static Bits run_kernel(const KernelCase &c, const std::vector<uint8_t> &srcbytes,
                       uint64_t outbits) {
    uint64_t cb = cell_bits(c.cls, c.width);
    RepArgs a = {};
    a.f = c.f;
    a.g = c.g;
    a.width = c.cls <= 2 && c.cls ? c.width : 1;
    std::vector<uint8_t> maskbytes;
    Word *left = nullptr;
    if (c.row == 1) {
        left = testheap_int_array(ET_INT32, c.left);
        Larg() = ws_word(left);
        acc_open(&rep_left, &Larg(), 0);
        acc_set_target(&rep_left, &Larg(), ACC_SIGNED64, 0);
        a.F = c.left.size() == 1 ? c.g : c.left.size();
        a.expand = c.expand;
        a.g_not_1 = c.g != 1;
    } else {
        Bits m(c.left.begin(), c.left.end());
        uint64_t n = m.size(), reps = 1;
        // The drivers' repetition of the mask.
        if (c.f >= 2 && (c.cls == 0 || (c.row == 0 && c.cls <= 2)))
            reps = rep_mask_reps(n, c.cls == 0 ? 64 : 8, c.f);
        Bits rm;
        for (uint64_t r = 0; r < reps; r++) rm.insert(rm.end(), m.begin(), m.end());
        maskbytes = pack(rm);
        a.mask = maskbytes.data();
        a.F = n;
        for (auto x : c.left) a.ones += x != 0;
    }
    if (c.cls == 1) rep_fill = rep_fill_bits;
    else {
        rep_fill = rep_fill_bytes;
        rep_fill_byte = FILL_BYTE;
    }
    (void)cb;
    uint64_t words = (outbits + 63) / 64;
    std::vector<uint8_t> out(words * 8 + 16, 0xCC);
    // A compress runs in place: the source is copied into the output buffer first.
    std::vector<uint8_t> src = srcbytes;
    a.z = out.data();
    if (c.row == 0) {
        std::vector<uint8_t> big(std::max(out.size(), src.size() + 16), 0xCC);
        memcpy(big.data(), src.data(), src.size());
        size_t guard = std::max<size_t>(src.size(), words * 8);
        a.z = big.data();
        a.s = big.data();
        ReplicateKernelTable[c.row * 8 + c.cls](&a);
        for (size_t i = guard; i < big.size(); i++)
            EXPECT_EQ(big[i], 0xCC) << c.what << ": byte " << i << " written past the data";
        out.assign(big.begin(), big.begin() + (long)(words * 8));
    } else {
        a.s = src.data();
        ReplicateKernelTable[c.row * 8 + c.cls](&a);
        for (size_t i = words * 8; i < out.size(); i++)
            EXPECT_EQ(out[i], 0xCC) << c.what << ": byte " << i << " written past the data";
    }
    if (left) {
        reg_ctx.regs[REG_LARG].acc = nullptr;
        slot_release(&Larg());
    }
    rep_fill = rep_fill_none;
    Bits got(outbits);
    for (uint64_t i = 0; i < outbits; i++) got[i] = (uint8_t)bit(out.data(), i);
    return got;
}

static void check_case(const KernelCase &c, std::mt19937_64 &rng) {
    uint64_t cb = cell_bits(c.cls, c.width);
    Bits src(c.f * c.g * cb);
    for (auto &b : src) b = (uint8_t)(rng() & 1);
    std::vector<uint8_t> srcbytes = pack(src);
    Bits want = reference_cells(c, src, cb);
    Bits results[2];
    for (int portable = 0; portable < 2; portable++) {
        cpu_features_reload(portable);
        results[portable] = run_kernel(c, srcbytes, want.size());
        EXPECT_EQ(results[portable], want) << c.what << " (portable " << portable << ")";
    }
    EXPECT_EQ(results[0], results[1]) << c.what;
}

std::vector<int64_t> bits_of(const char *s) {
    std::vector<int64_t> v;
    for (; *s; s++)
        if (*s == '0' || *s == '1') v.push_back(*s - '0');
    return v;
}

std::vector<int64_t> pattern(uint64_t n, uint64_t seed, int density) {
    std::mt19937_64 r(seed);
    std::vector<int64_t> v(n);
    for (auto &x : v) x = (int)(r() % 100) < density;
    return v;
}

TEST_F(ReplicateTest, KernelsMatchTheReference) {
    std::vector<KernelCase> cases = {
        {0, 0, 1, 9, 1, bits_of("101010101"), 0, "9-bit compress"},
        {0, 0, 1, 130, 1, {}, 0, "130 bits without item 65"},
        {0, 0, 3, 5, 1, bits_of("11011"), 0, "3x5 Boolean along the last axis"},
        {0, 5, 5, 3, 1, bits_of("011"), 0, "int32 5x3 by 0 1 1"},
        {0, 3, 2, 40, 1, {}, 0, "zero and one mask bytes"},
        {0, 0, 100, 5, 1, bits_of("10110"), 0, "mask repeated 64 times"},
        {0, 0, 3, 64, 1, pattern(64, 3, 50), 0, "64-bit mask rows"},
        {0, 1, 4, 3, 3, bits_of("101"), 0, "3-bit cells"},
        {0, 1, 9, 7, 5, pattern(7, 4, 60), 0, "5-bit cells"},
        {0, 2, 6, 5, 3, pattern(5, 5, 50), 0, "3-byte cells"},
        {0, 2, 3, 17, 24, pattern(17, 6, 50), 0, "24-byte cells"},
        {0, 4, 3, 11, 1, pattern(11, 7, 50), 0, "2-byte units"},
        {0, 6, 2, 19, 1, pattern(19, 8, 70), 0, "8-byte units"},
        {0, 7, 4, 9, 1, pattern(9, 9, 40), 0, "16-byte units"},
        {0, 5, 3, 77, 1, pattern(77, 14, 50), 0, "4-byte units by a mixed mask over rows"},
        {0, 3, 2, 93, 1, pattern(93, 15, 50), 0, "1-byte units by a mixed mask over rows"},
        {0, 0, 1, 1000, 1, pattern(1000, 10, 1), 0, "sparse long mask"},
        {0, 0, 1, 1000, 1, pattern(1000, 11, 99), 0, "dense long mask"},
        {1, 0, 1, 4, 1, {2, -1, 0, 3}, 0, "2 ¯1 0 3/ bits"},
        {1, 0, 1, 3, 1, {2}, 0, "2/ bits"},
        {1, 0, 1, 2, 1, {-2, 1}, 0, "¯2 1/ bits"},
        {1, 0, 1, 2, 1, {2, -1, 0, 3}, 1, "2 ¯1 0 3\\ bits"},
        {1, 0, 2, 1, 1, {2, 0, 1}, 1, "2 0 1\\ of a 2x1 (g = 1)"},
        {1, 0, 3, 3, 1, {70, 0, 9}, 0, "long runs of bits"},
        {1, 1, 3, 3, 5, {3, 0, 2}, 0, "bit cells by counts"},
        {1, 1, 2, 2, 3, {2, -1, 0, 1}, 1, "bit cells expanded by counts"},
        {1, 2, 2, 3, 3, {1, -2, 2}, 0, "byte cells by counts"},
        {1, 3, 3, 2, 1, {3, 0}, 0, "1-byte units"},
        {1, 4, 1, 3, 1, {3, 0, 2}, 0, "3 0 2⌿ of int8 pairs"},
        {1, 5, 2, 3, 1, {3}, 0, "one count on every cell"},
        {1, 6, 1, 2, 1, {1, -3, 0, 1}, 1, "8-byte expand by counts"},
        {1, 7, 2, 1, 1, {2, 0, 1}, 1, "16-byte units, g = 1"},
        {2, 0, 1, 70, 1, {}, 0, "70 bits by a 74-bit mask"},
        {2, 0, 1, 3, 1, bits_of("10110"), 0, "1 0 1 1 0\\ bits"},
        {2, 0, 20, 3, 1, bits_of("10110"), 0, "repeated expand mask"},
        {2, 1, 1, 2, 3, bits_of("101"), 0, "2x3 Boolean along the first axis"},
        {2, 1, 5, 4, 7, bits_of("1001011"), 0, "7-bit cells"},
        {2, 2, 3, 3, 20, bits_of("0110010"), 0, "20-byte cells"},
        {2, 3, 3, 3, 1, bits_of("1011000"), 0, "1-byte units"},
        {2, 6, 1, 2, 1, bits_of("01010"), 0, "nested 0 1 0 1 0"},
        {2, 7, 2, 4, 1, bits_of("1101001"), 0, "16-byte units"},
        {3, 0, 2, 1, 1, bits_of("110"), 0, "2x1 Boolean by 1 1 0"},
        {3, 0, 40, 1, 1, bits_of("1011001"), 0, "a mask per source bit"},
        {3, 1, 1, 1, 3, bits_of("101"), 0, "1x3 Boolean along the first axis"},
        {3, 2, 3, 1, 5, bits_of("0110"), 0, "5-byte cells"},
        {3, 4, 3, 1, 1, bits_of("1001"), 0, "2-byte units"},
        {3, 5, 2, 1, 1, bits_of("011"), 0, "4-byte units"},
        {3, 6, 2, 1, 1, bits_of("10101"), 0, "8-byte units"},
        {3, 7, 2, 1, 1, bits_of("0011"), 0, "16-byte units"},
        {2, 4, 2, 0, 1, bits_of("110101"), 0, "2-byte units"},
        {2, 5, 3, 0, 1, bits_of("0111"), 0, "4-byte units"},
        {3, 3, 4, 1, 1, bits_of("10011"), 0, "1-byte units"},
        {0, 5, 2, 136, 1, pattern(136, 16, 50), 0, "4-byte units by two mask words and a byte"},
        {0, 5, 3, 65, 1, pattern(65, 17, 50), 0, "4-byte units by a word and one bit"},
        // The packing run over whole rows: room for 32 bytes runs out before the row's end.
        {0, 5, 1, 1003, 1, pattern(1003, 18, 50), 0, "4-byte units, one long row"},
        {0, 5, 2, 517, 1, pattern(517, 19, 97), 0, "4-byte units, dense rows"},
        {0, 5, 3, 256, 1, pattern(256, 20, 100), 0, "4-byte units, all kept"},
        {0, 5, 2, 300, 1, pattern(300, 21, 3), 0, "4-byte units, sparse rows"},
    };
    // The 130-bit mask without item 65; the 40-unit mask with zero and one bytes; the 74-bit
    // mask whose first 64 bits hold 60 ones.
    cases[1].left.assign(130, 1);
    cases[1].left[64] = 0;
    cases[4].left = bits_of("10110100 00000000 11111111 00000000 11111111");
    cases[32].left.assign(74, 1);
    for (int i : {3, 17, 40, 63}) cases[32].left[i] = 0;
    // Random geometries for every kernel: masks of any density (runs of zeros and ones
    // included), counts from ¯3 to 4, widths of every kind.
    std::mt19937_64 gen(7);
    for (int row = 0; row < 4; row++)
        for (int cls = 0; cls < 8; cls++)
            for (int k = 0; k < 8; k++) {
                KernelCase c = {row, cls, 1 + gen() % 12, 0, 1, {}, (int)(gen() & 1), "random"};
                if (cls == 1) c.width = 1 + 2 * (gen() % 15);
                if (cls == 2) c.width = std::vector<uint64_t>{3, 5, 6, 7, 9, 24, 40}[gen() % 7];
                uint64_t n = 1 + gen() % 150;
                int density = (int)(gen() % 101);
                for (uint64_t i = 0; i < n; i++)
                    c.left.push_back(row == 1 ? (int64_t)(gen() % 8) - 3 : (int)(gen() % 100) < density);
                if (row == 0) c.g = n;
                if (row == 1) {
                    c.g = 0;
                    for (auto x : c.left) c.g += c.expand ? x > 0 : 1;
                }
                if (row == 3) {
                    c.g = 1;
                    c.left[0] = 0;  // a Boolean expand has fill
                }
                cases.push_back(c);
            }
    // Rows 2 and 3: the axis length is the number of ones.
    for (auto &c : cases)
        if (c.row == 2) {
            if (c.left.size() == 1) c.left.push_back(0);
            c.g = 0;
            for (auto x : c.left) c.g += x != 0;
        }
    // Every class of every row is covered.
    bool seen[32] = {};
    for (auto &c : cases) seen[c.row * 8 + c.cls] = true;
    for (int i = 0; i < 32; i++) EXPECT_TRUE(seen[i]) << "kernel " << i << " untested";
    std::mt19937_64 rng(42);
    for (auto &c : cases) check_case(c, rng);
}

TEST_F(ReplicateTest, CompressedBitsLeaveZerosAfterTheLastItem) {
    // 1 0 1 0 1 0 1 0 1 of 9 bits: 5 bits kept, the other 59 of the word cleared.
    std::vector<uint8_t> mask = pack(Bits{1, 0, 1, 0, 1, 0, 1, 0, 1});
    for (auto kernel : {rep_compress_bits_pext, rep_compress_bits_bytewise}) {
        if (kernel == rep_compress_bits_pext && !(cpu_features().leaf7_ebx & CPU7B_BMI2)) continue;
        std::vector<uint8_t> data = pack(Bits{1, 1, 0, 0, 1, 1, 1, 1, 1});
        data[2] = 0xFF;  // bits beyond the items
        RepArgs a = {};
        a.z = data.data();
        a.s = data.data();
        a.mask = mask.data();
        a.f = 1;
        a.g = 9;
        kernel(&a);
        uint64_t w;
        memcpy(&w, data.data(), 8);
        EXPECT_EQ(__builtin_bswap64(w), 0b10111ull << 59);
    }
}

TEST_F(ReplicateTest, Pext8MovesTheSelectedBits) {
    for (int m = 0; m < 256; m++)
        for (int d : {0x00, 0xFF, 0xA5, 0x3C, 0x81}) {
            int want = 0, c = 0;
            for (int b = 7; b >= 0; b--)
                if (m >> b & 1) want |= (d >> b & 1) << (7 - c++);
            EXPECT_EQ(rep_pext8((uint8_t)m, (uint8_t)(d & m)), want) << m << " " << d;
        }
}

TEST_F(ReplicateTest, ChunkClasses) {
    struct Row {
        int type;
        uint64_t h;
        int cls;
        uint64_t width;
    } rows[] = {
        {ET_BOOL, 1, 0, 1},  {ET_BOOL, 3, 1, 3},     {ET_BOOL, 8, 3, 1},   {ET_BOOL, 24, 2, 3},
        {ET_INT8, 2, 4, 1},  {ET_DOUBLE, 3, 2, 24},  {ET_CHAR32, 4, 7, 1}, {ET_INT16, 2, 5, 1},
        {ET_INT8, 16, 7, 1}, {ET_DOUBLE, 2, 7, 1},   {ET_INT8, 1, 3, 1},   {ET_COMPLEX, 1, 7, 1},
        {ET_POINTER, 1, 6, 1}, {ET_INT8, 32, 2, 32},
    };
    for (auto &r : rows) {
        Word width;
        EXPECT_EQ(chunk_class(ElementTypeInfoTable[r.type].log2_bits, (Word)r.h, &width), r.cls)
            << r.type << " " << r.h;
        EXPECT_EQ((uint64_t)width, r.width) << r.type << " " << r.h;
    }
}

TEST_F(ReplicateTest, MaskRepetition) {
    EXPECT_EQ(rep_mask_reps(5, 64, 100), 64u);  // 320 bits
    EXPECT_EQ(rep_mask_reps(5, 64, 10), 10u);
    EXPECT_EQ(rep_mask_reps(64, 64, 10), 1u);
    EXPECT_EQ(rep_mask_reps(12, 8, 10), 2u);
    EXPECT_EQ(rep_mask_reps(3, 8, 10), 8u);
}

// Rslt ← Larg / Rarg along the last axis with the registers loaded.
static void compress(Word *left, Word *right) {
    Larg() = ws_word(left);
    Rarg() = ws_word(right);
    prim_replicate(-1, 1, 0, 2);
}

static void release_args() {
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
}

TEST_F(ReplicateTest, CompressInPlace) {
    for (int type : {ET_BOOL, ET_INT8, ET_INT32, ET_DOUBLE}) {
        std::vector<int64_t> items(200);
        for (size_t i = 0; i < items.size(); i++) items[i] = type == ET_BOOL ? (int64_t)(i % 3 == 0) : (int64_t)i;
        Word *r = testheap_int_array(type, items);
        Word *l = testheap_int_array(ET_BOOL, pattern(200, 12, 30));
        compress(l, r);
        EXPECT_EQ(ws_ptr(Rslt()), r) << type;
        EXPECT_EQ(Rarg(), 0) << type;
        ws_check(2);
        // The shared argument is copied and left as it was.
        std::vector<int64_t> kept;
        auto mask = pattern(200, 12, 30);
        for (size_t i = 0; i < 200; i++)
            if (mask[i]) kept.push_back(items[i]);
        Word *z = ws_ptr(Rslt());
        ASSERT_EQ(ws_array_count(z), (Word)kept.size());
        for (size_t i = 0; i < kept.size(); i++)
            EXPECT_TRUE(ti_equal(type, testheap_item(z, (Word)i), type == ET_DOUBLE ? ti_double((double)kept[i]) : ti_int(type, kept[i])));
        release_args();

        r = testheap_int_array(type, items);
        ws_add_ref(ws_word(r));
        compress(testheap_int_array(ET_BOOL, pattern(200, 12, 30)), r);
        EXPECT_NE(ws_ptr(Rslt()), r);
        EXPECT_EQ(ws_array_count(r), 200);
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_TRUE(ti_equal(type, testheap_item(r, (Word)i), type == ET_DOUBLE ? ti_double((double)items[i]) : ti_int(type, items[i])));
        release_args();
        Word held = ws_word(r);
        slot_release(&held);
        ws_check(2);
    }
    // A Boolean matrix along its last axis: the mask is repeated before the kernel runs.
    std::vector<int64_t> bits = pattern(500, 13, 50);
    Word *b = testheap_int_array(ET_BOOL, bits, {100, 5});
    compress(testheap_int_array(ET_BOOL, {1, 1, 0, 1, 1}), b);
    EXPECT_EQ(ws_ptr(Rslt()), b);
    ASSERT_EQ(b[3], 100);
    ASSERT_EQ(b[4], 4);
    for (int i = 0, k = 0; i < 500; i++)
        if (i % 5 != 2) {
            EXPECT_EQ(testheap_item(b, k++).b[0], bits[(size_t)i]) << i;
        }
    release_args();
    ws_check(2);
    // A mapped or nested argument is never reused.
    Word *r = testheap_int_array(ET_INT8, {1, 2, 3, 4});
    r[2] |= TF_MAPPED;
    compress(testheap_int_array(ET_BOOL, {1, 0, 1, 1}), r);
    EXPECT_NE(ws_ptr(Rslt()), r);
    r[2] &= ~TF_MAPPED;
    release_args();
    Word *a = testheap_int_array(ET_INT8, {1, 2});
    Word *n = testheap_array(ET_POINTER, {2}, {ti_ptr(ws_word(a)), ti_ptr(ws_word(a))});
    ws_add_ref(ws_word(a));
    compress(testheap_int_array(ET_BOOL, {1, 0}), n);
    EXPECT_NE(ws_ptr(Rslt()), n);
    release_args();
    // 1/'abc' is the argument itself.
    Word *c = testheap_int_array(ET_CHAR8, {'a', 'b', 'c'});
    compress(testheap_int_array(ET_BOOL, {1}, {-1}), c);
    EXPECT_EQ(ws_ptr(Rslt()), c);
    release_args();
    ws_check(2);
}

TEST_F(ReplicateTest, FillCells) {
    // A char16 expand fills with 16-bit blanks.
    Larg() = ws_word(testheap_int_array(ET_BOOL, {1, 0, 1}));
    Rarg() = ws_word(testheap_int_array(ET_CHAR16, {0x3B1, 0x3B2}));
    prim_replicate(-1, 1, 1, 2);
    Word *z = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(z), ET_CHAR16);
    const uint16_t *d = reinterpret_cast<const uint16_t *>(ws_array_data(z));
    EXPECT_EQ(d[0], 0x3B1);
    EXPECT_EQ(d[1], 0x20);
    EXPECT_EQ(d[2], 0x3B2);
    release_args();

    // A nested expand stores pointers to one enclosed prototype; each copied item gains one
    // reference per copy.
    Word *i1 = testheap_int_array(ET_INT8, {1, 2});
    Word *i2 = testheap_int_array(ET_INT8, {3, 4, 5});
    Rarg() = ws_word(testheap_array(ET_POINTER, {2}, {ti_ptr(ws_word(i1)), ti_ptr(ws_word(i2))}));
    Larg() = ws_word(testheap_int_array(ET_BOOL, {0, 1, 0, 1, 0}));
    prim_replicate(-1, 1, 1, 2);
    z = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(z), ET_POINTER);
    Word *zd = ws_array_data(z);
    EXPECT_EQ(zd[1], ws_word(i1));
    EXPECT_EQ(zd[3], ws_word(i2));
    EXPECT_EQ(zd[0], zd[2]);
    EXPECT_EQ(zd[0], zd[4]);
    EXPECT_EQ(ws_ptr(zd[0])[1], 3);  // the prototype: three fill cells
    EXPECT_EQ(i1[1], 2);            // the argument and the result
    EXPECT_EQ(i2[1], 2);
    release_args();
    ws_check(2);

    // 2/ of a nested vector: two references more per item.
    Word *j1 = testheap_int_array(ET_INT8, {1, 2});
    Rarg() = ws_word(testheap_array(ET_POINTER, {2}, {ti_ptr(ws_word(j1)), ti_ptr(ws_word(j1))}));
    ws_add_ref(ws_word(j1));
    Larg() = ws_word(testheap_int_array(ET_INT8, {2}, {-1}));
    prim_replicate(-1, 1, 0, 2);
    EXPECT_EQ(j1[1], 6);
    release_args();
    ws_check(2);
}

TEST_F(ReplicateTest, FailedCallsChangeNothing) {
    struct Case {
        const char16_t *line;
        uint32_t number;
        int32_t line_no;
    } cases[] = {
        {u"3\\5 6", EN_LENGTH, REP_LINE_LENGTH},
        {u"(2 2⍴1)/1 2", EN_RANK, REP_LINE_RANK},
        {u"(4⍴2*62)/⍳4", EN_LIMIT, REP_LINE_SUM},
    };
    for (auto &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number);
        if (c.number) {
            EXPECT_EQ(e.source, REP_SOURCE);
            EXPECT_EQ(e.line, c.line_no);
        }
    }
    HarnessRun run = harness_run({u"A←1 2 3", u"(1 0/A)←5", u"A", u"(1 0 1/A)←9 8 7", u"A"});
    EXPECT_EQ(run.output, "1 2 3\n1 2 3\n");
    EXPECT_EQ(run.errors.size(), 2u);
}

}  // namespace
