// Structural primitives: shape, reshape with its prototypes and fill items, tally, the index
// generator, ravel and table, through the evaluator and as services on the registers.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "census.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "testheap.h"

namespace {

class StructTest : public ::testing::Test {
protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

struct OutCase {
    const char16_t *line;
    const char *output;
};

// Results as the session shows them.
TEST_F(StructTest, Results) {
    const OutCase cases[] = {
        // reshape: cycling, fill items, empties, the same shape, types kept
        {u"5⍴1 2", "1 2 1 2 1\n"},
        {u"3⍴⍬", "0 0 0\n"},
        {u"2 3⍴''", "   \n   \n"},
        {u"⍴0 4⍴5", "0 4\n"},
        {u"⍴0⍴'abc'", "0\n"},
        {u"⍴2 0 3⍴⍳6", "2 0 3\n"},
        {u"2 3⍴⍳6", "1 2 3\n4 5 6\n"},
        {u"2 2⍴1.5 2", "1.5 2\n1.5 2\n"},
        {u"9⍴1 0 1", "1 0 1 1 0 1 1 0 1\n"},
        {u"4⍴'ab'", "abab\n"},
        {u"⍬⍴7 8", "7\n"},
        {u"3⍴(1 2)(3 4 5)", " 1 2  3 4 5  1 2 \n"},
        {u"⍴0⍴(1 2)(3 4 5)", "0\n"},
        {u"(⍳2)⍴5", "5 5\n"},
        // shape and tally
        {u"⍴5", "\n"},
        {u"⍴⍴5", "0\n"},
        {u"⍴1 2 3", "3\n"},
        {u"≢2 3⍴⍳6", "2\n"},
        {u"≢5", "1\n"},
        {u"≢⍬", "0\n"},
        {u"≢(1 2)(3 4 5)", "2\n"},
        // index generator
        {u"⍳5", "1 2 3 4 5\n"},
        {u"⍳1", "1\n"},
        {u"⍴⍳0", "0\n"},
        {u"⍳2 3", " 1 1  1 2  1 3 \n 2 1  2 2  2 3 \n"},
        {u"⍴⍳2 0", "2 0\n"},
        {u"⍴⍳⍬", "\n"},
        // ravel and table
        {u",5", "5\n"},
        {u"⍴,5", "1\n"},
        {u",2 2⍴⍳4", "1 2 3 4\n"},
        {u"⍴,2 0⍴5", "0\n"},
        {u"⍴⍪2 3 4⍴0", "2 12\n"},
        {u"⍴⍪5", "1 1\n"},
        {u"⍪1 2 3", "1\n2\n3\n"},
        {u"⍴⍪⍬", "0 1\n"},
        {u"⍴⍪2 3⍴0", "2 3\n"},
        {u"A←2 3 4⍴⍳24 ⋄ B←,A ⋄ ⍴A", "2 3 4\n"},
        // catenate: scalar and rank extension, type promotion, empties
        {u"(2 2⍴1),9", "1 1 9\n1 1 9\n"},
        {u"(2 2⍴1)⍪9", "1 1\n1 1\n9 9\n"},
        {u"(2 3⍴⍳6),7 8", "1 2 3 7\n4 5 6 8\n"},
        {u"7 8 9⍪2 3⍴⍳6", "7 8 9\n1 2 3\n4 5 6\n"},
        {u"1,2", "1 2\n"},
        {u"1 0 1,1 1 0 1 1 1 1 1 0", "1 0 1 1 1 0 1 1 1 1 1 0\n"},
        {u"1 2,2.5", "1 2 2.5\n"},
        {u"⍴1,'a'", "2\n"},
        {u"'ab',⍬", "ab\n"},
        {u"⍬,'ab'", "ab\n"},
        {u"1.5,(1 2)(3 4)", "1.5  1 2  3 4 \n"},
        {u"⍴(0 3⍴0)⍪2 3⍴1", "2 3\n"},
        {u"⍴(2 0⍴0),2 0⍴'a'", "2 0\n"},
        {u"'a','bc'", "abc\n"},
        // references: shape ⍬, tally 1, cycled and joined as items
        {u"⍴#", "\n"},
        {u"≢#", "1\n"},
        {u"⍴,#", "1\n"},
        {u"⍴⍪#", "1 1\n"},
        {u"⍴2 3⍴#", "2 3\n"},
        {u"⍴0⍴#", "0\n"},
        {u"⍴#,#", "2\n"},
    };
    for (const OutCase &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_TRUE(r.errors.empty()) << "case " << &c - cases;
        EXPECT_EQ(r.output, c.output) << "case " << &c - cases;
    }
}

TEST_F(StructTest, IndexOrigin) {
    HarnessRun r = harness_run({u"⎕IO←0", u"⍳4", u"⍳2 2", u"⍳1"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 1 2 3\n 0 0  0 1 \n 1 0  1 1 \n0\n");
}

struct DetailErrCase {
    const char16_t *line;
    uint32_t number;
    int32_t detail;
};

TEST_F(StructTest, Errors) {
    const DetailErrCase cases[] = {
        {u"¯1⍴1", EN_DOMAIN, -1},
        {u"2.5⍴1", EN_DOMAIN, -1},
        {u"'a'⍴1", EN_DOMAIN, -1},
        {u"(2 2⍴2)⍴1", EN_RANK, 0},
        {u"(16⍴1)⍴5", EN_LIMIT, DETAIL_RANK_LIMIT},
        {u"(15⍴2)⍴5", 0, 0},
        {u"1E10 1E10⍴5", EN_LIMIT, -1},
        {u"⍳¯1", EN_DOMAIN, -1},
        {u"⍳1.5", EN_DOMAIN, -1},
        {u"⍳'a'", EN_DOMAIN, -1},
        {u"⍳2 2⍴1", EN_RANK, 0},
        {u"⍳16⍴1", EN_LIMIT, DETAIL_RANK_LIMIT},
        {u"(2 3⍴0),3 2⍴1", EN_LENGTH, 0},
        {u"(2 3⍴0)⍪2 2⍴1", EN_LENGTH, 0},
        {u"(2 2 2⍴0),1 2", EN_RANK, 0},
        {u"1 2,2 2 2⍴0", EN_RANK, 0},
        {u"(2 2⍴0),1 2 3", EN_LENGTH, 0},
    };
    for (const DetailErrCase &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << "case " << &c - cases;
        if (c.detail >= 0) {
            EXPECT_EQ(e.detail, c.detail) << "case " << &c - cases;
        }
        ws_check(2);
    }
}

// ---- Services on the registers ----

Word *int_vec(std::initializer_list<int64_t> v) {
    Word *a = testheap_array(ET_INT32, {(Word)v.size()});
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (int64_t x : v) *d++ = (int32_t)x;
    return a;
}

// Rarg ← a (its reference moves).
void set_rarg(Word *a) { reg_ctx.regs[REG_RARG] = RegSlot{ws_word(a), 0, nullptr}; }

TEST_F(StructTest, ReshapeSameShapeMovesBlock) {
    Word *a = int_vec({1, 2, 3});
    set_rarg(a);
    Word shape[] = {3};
    EXPECT_EQ(reshape_to_shape(1, shape, 3), 0);
    EXPECT_EQ(Rslt(), ws_word(a));
    EXPECT_EQ(Rarg(), 0);
    reg_release_all();
}

TEST_F(StructTest, ReshapeEmptySimplePrototypes) {
    struct Row {
        int type;
        int rank;
        bool shared;      // the shared empty vector of the class
        int result_type;  // for the new arrays
    } rows[] = {
        {ET_INT32, 1, true, 0}, {ET_CHAR8, 1, true, 0},
        {ET_DOUBLE, 2, false, ET_BOOL}, {ET_CHAR16, 2, false, ET_CHAR8},
    };
    for (const Row &r : rows) {
        set_rarg(testheap_array(r.type, {2}));
        Word shape[] = {0, 3};
        EXPECT_EQ(reshape_to_shape(r.rank, shape, 0), 0);
        Word *z = ws_ptr(Rslt());
        bool chars = r.type == ET_CHAR8 || r.type == ET_CHAR16;
        if (r.shared) {
            EXPECT_EQ(Rslt(), chars ? root_slot(9) : reg_ctx.shared_scalars[2]);
        } else {
            EXPECT_EQ(ws_elem_type(z), r.result_type);
            EXPECT_EQ(ws_rank(z), 2);
            EXPECT_EQ(z[3], 0);
            EXPECT_EQ(z[4], 3);
            EXPECT_TRUE(z[2] & TF_SQUEEZED);
        }
        reg_release_all();
    }
}

// An empty result of a nested argument keeps the prototype of its first item: the structure
// with 0 for numbers and blank for characters.
TEST_F(StructTest, ReshapeEmptyNestedPrototype) {
    Word *inner = testheap_array(ET_CHAR8, {2}, {ti_int(ET_CHAR8, 'x'), ti_int(ET_CHAR8, 'y')});
    Word *first = testheap_array(ET_POINTER, {2},
                                 {ti_ptr(ws_word(int_vec({7, 8, 9}))), ti_ptr(ws_word(inner))});
    Word *a = testheap_array(ET_POINTER, {2},
                             {ti_ptr(ws_word(first)), ti_ptr(ws_word(int_vec({1})))});
    set_rarg(a);
    Word shape[] = {0};
    EXPECT_EQ(reshape_to_shape(1, shape, 0), 0);
    Word *z = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(z), BK_NESTED);
    EXPECT_EQ(z[3], 0);
    Word *proto = ws_ptr(ws_array_data(z)[0]);
    ASSERT_EQ(ws_kind(proto), BK_NESTED);
    Word *p0 = ws_ptr(ws_array_data(proto)[0]);
    Word *p1 = ws_ptr(ws_array_data(proto)[1]);
    EXPECT_EQ(ws_elem_type(p0), ET_BOOL);
    EXPECT_EQ(p0[3], 3);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(p0))[0], 0);
    EXPECT_EQ(ws_elem_type(p1), ET_CHAR8);
    EXPECT_EQ(memcmp(ws_array_data(p1), "  ", 2), 0);
    reg_release_all();
    EXPECT_EQ(census_faults(), 0);
}

// Filling from an empty nested array repeats its prototype item, counted once per copy.
TEST_F(StructTest, ReshapeFillFromEmptyNested) {
    Word *proto = int_vec({0, 0});
    Word *a = ws_alloc_array(ET_POINTER, 1, 0);
    ws_array_data(a)[0] = ws_word(proto);
    set_rarg(a);
    Word shape[] = {2, 2};
    reshape_to_shape(2, shape, 4);
    Word *z = ws_ptr(Rslt());
    for (int i = 0; i < 4; i++) EXPECT_EQ(ws_array_data(z)[i], ws_word(proto));
    EXPECT_EQ(proto[1], 5);
    reg_release_all();
    EXPECT_EQ(census_faults(), 0);
}

// Boolean cycles whose period does not divide a byte, across many words.
TEST_F(StructTest, ReshapeBooleanCycles) {
    for (int period = 1; period <= 11; period++) {
        Word *a = testheap_array(ET_BOOL, {period});
        uint8_t *s = reinterpret_cast<uint8_t *>(ws_array_data(a));
        for (int i = 0; i < period; i++)
            if ((i * 7 + period) % 3 == 0) s[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        set_rarg(a);
        const Word count = 517;
        reshape_to_shape(1, &count, count);
        Word *z = ws_ptr(Rslt());
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(z));
        for (Word i = 0; i < count; i++) {
            int j = (int)(i % period);
            bool want = (j * 7 + period) % 3 == 0;
            ASSERT_EQ(((d[i / 8] >> (7 - i % 8)) & 1) != 0, want) << period << " " << i;
        }
        reg_release_all();
    }
}

// Two simple vectors or scalars joined without an axis take a direct copy: the same items,
// shape, ⎕DR and type before any squeeze as the same join with the axis given (the general
// path), for every pair of char8, char16, char32, ⎕AV characters, int8, int16, int32,
// doubles, Booleans, empties and mixed arrays; and the errors are the same.
TEST_F(StructTest, CatenateVectorsAsWithTheAxis) {
    HarnessRun r = harness_run({
        u"c8←'abc' ⋄ c16←'ab',⎕UCS 300 ⋄ c32←'a',⎕UCS 70000 ⋄ s8←'x' ⋄ s16←⎕UCS 300 ⋄ s32←⎕UCS 70000",
        u"args←c8 c16 c32 s8 s16 s32 (1 2 3)(1 2 300)(1 2 70000)(1.5 2)(1 0 1)(⍳0)'' 5 2.5 (⎕AV[3 4])(⎕AV[5])(1 2,⊂'x')(2 2⍴'ab')",
        u"t←{0::⎕EN ⋄ z←⍺,⍵ ⋄ z (⍴z) (⎕DR z) (181⌶z)} ⋄ a←{0::⎕EN ⋄ z←⍺,[⎕IO]⍵ ⋄ z (⍴z) (⎕DR z) (181⌶z)}",
        u"n←¯1↓args ⋄ (∘.t⍨n)≡∘.a⍨n",
        u"⍴(2 2⍴'ab'),'cd'",
        u"('ab',⎕UCS 300),'x' ⋄ 'x',1 2 ⋄ 1 2,2.5",
    });
    EXPECT_EQ(r.output, "1\n2 3\nab\u012cx\nx 1 2\n1 2 2.5\n");
    EXPECT_TRUE(r.errors.empty());
}

// ---- Catenate with an axis ----

struct CatenateAxisCase {
    double axis;
    std::vector<Word> shape;  // of the result; empty for an error
    std::vector<int32_t> items;
    uint32_t error;
    int32_t detail;
};

// 1 2 ,[axis] 3 4 and (2 2⍴1 2 3 4) ,[axis] 9, with the axis in the axis register.
TEST_F(StructTest, CatenateAxis) {
    const CatenateAxisCase vectors[] = {
        {1, {4}, {1, 2, 3, 4}, 0, 0},
        {0.5, {2, 2}, {1, 2, 3, 4}, 0, 0},
        {1.5, {2, 2}, {1, 3, 2, 4}, 0, 0},
        {2, {}, {}, EN_INDEX, DETAIL_INVALID_AXIS},
        {0, {}, {}, EN_INDEX, DETAIL_INVALID_AXIS},
        {1.99, {2, 2}, {1, 3, 2, 4}, 0, 0},
        {2.5, {}, {}, EN_INDEX, DETAIL_INVALID_AXIS},
    };
    const CatenateAxisCase matrices[] = {
        {1, {3, 2}, {1, 2, 3, 4, 9, 9}, 0, 0},
        {2, {2, 3}, {1, 2, 9, 3, 4, 9}, 0, 0},
        {2.5, {2, 2, 2}, {1, 9, 2, 9, 3, 9, 4, 9}, 0, 0},
        {0.5, {2, 2, 2}, {1, 2, 3, 4, 9, 9, 9, 9}, 0, 0},
        {3, {}, {}, EN_INDEX, DETAIL_INVALID_AXIS},
    };
    auto i32 = [](int v) { return ti_int(ET_INT32, v); };
    for (int set = 0; set < 2; set++) {
        const CatenateAxisCase *cases = set ? matrices : vectors;
        size_t n = set ? std::size(matrices) : std::size(vectors);
        for (size_t c = 0; c < n; c++) {
            const CatenateAxisCase &t = cases[c];
            Word *l = set ? testheap_array(ET_INT32, {2, 2}, {i32(1), i32(2), i32(3), i32(4)})
                          : int_vec({1, 2});

            Word *r = set ? testheap_array(ET_INT32, {}, {i32(9)}) : int_vec({3, 4});
            reg_ctx.regs[REG_LARG] = RegSlot{ws_word(l), 0, nullptr};
            set_rarg(r);
            Word *axis = testheap_array(ET_DOUBLE, {}, {ti_double(t.axis)});
            reg_ctx.regs[SF_REG_AXIS].value = ws_word(axis);
            AplErr e = apl_catch([] { prim_catenate(); });
            EXPECT_EQ(e.number, t.error) << set << " " << c;
            if (t.error) {
                EXPECT_EQ(e.detail, t.detail) << set << " " << c;
            } else {
                Word *z = ws_ptr(Rslt());
                ASSERT_EQ(ws_rank(z), (int)t.shape.size()) << set << " " << c;
                for (size_t i = 0; i < t.shape.size(); i++) EXPECT_EQ(z[3 + i], t.shape[i]);
                for (size_t i = 0; i < t.items.size(); i++)
                    EXPECT_EQ(testheap_item(z, (Word)i).b[0], t.items[i]) << set << c << i;
            }
            EXPECT_EQ(reg_ctx.regs[SF_REG_AXIS].value, 0) << "the axis register is cleared";
            reg_release_all();
            slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
            ws_check(2);
        }
    }
}

// Laminating two rank-15 arrays would give rank 16.
TEST_F(StructTest, LaminateRankLimit) {
    std::initializer_list<Word> ones = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    reg_ctx.regs[REG_LARG] = RegSlot{ws_word(testheap_array(ET_BOOL, ones)), 0, nullptr};
    set_rarg(testheap_array(ET_BOOL, ones));
    reg_ctx.regs[SF_REG_AXIS].value = ws_word(testheap_array(ET_DOUBLE, {}, {ti_double(0.5)}));
    AplErr e = apl_catch([] { prim_catenate(); });
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.detail, DETAIL_RANK_LIMIT);
    reg_release_all();
    slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
    ws_check(2);
}

// The bytes after the last item are zero, as in every array.
TEST_F(StructTest, ReshapeClearsTail) {
    struct Row {
        int type;
        Word count;
    } rows[] = {{ET_BOOL, 1}, {ET_BOOL, 3}, {ET_INT8, 5}, {ET_INT16, 3}, {ET_CHAR8, 2}};
    for (const Row &r : rows) {
        set_rarg(testheap_array(r.type, {2}, {ti_int(r.type, 1), ti_int(r.type, 1)}));
        reshape_to_shape(r.count == 1 ? 0 : 1, &r.count, r.count);
        Word *z = ws_ptr(Rslt());
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(z));
        Word words = -z[0] - 3 - ws_rank(z);
        Word used = r.type == ET_BOOL ? r.count / 8 : r.count * ti_size(r.type);
        if (r.type == ET_BOOL && r.count % 8) {
            EXPECT_EQ(d[used] & (0xFF >> (r.count % 8)), 0) << r.type << " " << r.count;
            used++;
        }
        for (Word i = used; i < words * 8; i++) EXPECT_EQ(d[i], 0) << r.type << " " << r.count;
        reg_release_all();
    }
}

// A join that takes the right's items into the left's own block (the left held by nothing
// else, its block as large as the result's or growing into the free block after it) leaves
// the bytes after the last item zero, as in every array, whatever those bytes held before:
// here the left's own spare bytes and the free block's words are all ones.
TEST_F(StructTest, CatenateInPlaceClearsTail) {
    struct Row {
        int ltype;
        Word nl;
        int rtype;
        Word nr;  // 0 for a scalar
    } rows[] = {
        {ET_CHAR32, 4, ET_CHAR8, 0},  // one 8-bit character after a 32-bit text, growing a word
        {ET_CHAR32, 4, ET_CHAR8, 3},  // characters widened, growing two words
        {ET_CHAR32, 3, ET_CHAR16, 0},  // the block as large as the result's: nothing to clear
        {ET_CHAR8, 3, ET_CHAR8, 0},   // the block as large as the result's, spare bytes after
        {ET_CHAR8, 8, ET_CHAR8, 2},   // growing a word, six spare bytes
        {ET_INT8, 5, ET_INT8, 1},
        {ET_INT16, 4, ET_INT16, 0},
        {ET_INT32, 3, ET_INT32, 2},
    };
    for (const Row &t : rows) {
        std::vector<int64_t> litems, ritems;
        for (Word i = 0; i < t.nl; i++) litems.push_back(97 + i);
        for (Word i = 0; i < (t.nr ? t.nr : 1); i++) ritems.push_back(65 + i);
        Word *l = testheap_int_array(t.ltype, litems);
        // A block after the left, freed with every word but its size all ones, as old data.
        Word *gap = testheap_array(ET_INT8, {64});
        Word *r = testheap_int_array(t.rtype, ritems, t.nr ? std::vector<Word>{} : TESTHEAP_SCALAR);
        ASSERT_EQ(gap, l - l[0]);
        Word g = ws_word(gap);
        ws_release(&g);
        ASSERT_GT(gap[0], 0);
        memset(gap + 1, 0xFF, (size_t)(gap[0] - 1) * 8);
        // And ones in the left's spare bytes.
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(l));
        Word lbytes = (-l[0] - 4) * 8, lused = t.nl * ti_size(t.ltype);
        memset(d + lused, 0xFF, (size_t)(lbytes - lused));
        reg_ctx.regs[REG_LARG] = RegSlot{ws_word(l), 0, nullptr};
        set_rarg(r);
        prim_catenate();
        Word *z = ws_ptr(Rslt());
        std::string what = "type " + std::to_string(t.ltype) + " count " + std::to_string(t.nl);
        EXPECT_EQ(z, l) << what << ": joined in place";
        EXPECT_EQ(z[3], t.nl + (t.nr ? t.nr : 1)) << what;
        d = reinterpret_cast<uint8_t *>(ws_array_data(z));
        Word words = -z[0] - 4, used = z[3] * ti_size(ws_elem_type(z));
        for (Word i = used; i < words * 8; i++) EXPECT_EQ(d[i], 0) << what << ": byte " << i;
        EXPECT_TRUE(testheap_walk_ok());
        reg_release_all();
        ws_check(2);
    }
}

// ---- Ravel and table in place ----

TEST_F(StructTest, RavelRewritesUnsharedHeader) {
    Word *a = testheap_array(ET_INT32, {2, 3, 4});
    Word *data = ws_array_data(a);
    Word words = -a[0];
    set_rarg(a);
    prim_ravel();
    Word *z = ws_ptr(Rslt());
    EXPECT_EQ(z, a + 2);
    EXPECT_EQ(ws_array_data(z), data);
    EXPECT_EQ(ws_rank(z), 1);
    EXPECT_EQ(z[3], 24);
    EXPECT_EQ(-z[0], words - 2);
    EXPECT_EQ(a[0], 2);  // a free block of two words in front
    EXPECT_TRUE(testheap_walk_ok());
    ws_check(2);
    reg_release_all();
}

// A matrix leaves a free block of one word, which the heap takes back like any other.
TEST_F(StructTest, RavelMatrixLeavesOneWord) {
    Word *a = testheap_array(ET_CHAR8, {2, 3});
    set_rarg(a);
    prim_ravel();
    EXPECT_EQ(ws_ptr(Rslt()), a + 1);
    EXPECT_EQ(a[0], 1);
    ws_check(2);
    reg_release_all();
    EXPECT_TRUE(testheap_walk_ok());
    ws_check(2);
}

TEST_F(StructTest, TableRewritesUnsharedHeader) {
    Word *a = testheap_array(ET_DOUBLE, {2, 3, 4, 5});
    set_rarg(a);
    prim_table();
    Word *z = ws_ptr(Rslt());
    EXPECT_EQ(z, a + 2);
    EXPECT_EQ(ws_rank(z), 2);
    EXPECT_EQ(z[3], 2);
    EXPECT_EQ(z[4], 60);
    EXPECT_TRUE(testheap_walk_ok());
    reg_release_all();
}

TEST_F(StructTest, RavelCopiesSharedArray) {
    Held keep(testheap_array(ET_INT32, {2, 2}, {ti_int(ET_INT32, 1), ti_int(ET_INT32, 2),
                                               ti_int(ET_INT32, 3), ti_int(ET_INT32, 4)}));
    ws_add_ref(ws_word(keep.array()));
    set_rarg(keep.array());
    prim_ravel();
    Word *z = ws_ptr(Rslt());
    EXPECT_NE(z, keep.array());
    EXPECT_EQ(ws_rank(keep.array()), 2);
    EXPECT_EQ(ws_rank(z), 1);
    EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(z))[3], 4);
    reg_release_all();
}

TEST_F(StructTest, RavelScalarGrowsIntoFreeBlock) {
    Word *a = testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 42)});
    Word *b = a + 4;
    ASSERT_GT(b[0], 0) << "the scalar has a free block after it";
    set_rarg(a);
    prim_ravel();
    Word *z = ws_ptr(Rslt());
    EXPECT_EQ(z, a);
    EXPECT_EQ(ws_rank(z), 1);
    EXPECT_EQ(z[3], 1);
    EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(z))[0], 42);
    EXPECT_TRUE(testheap_walk_ok());
    reg_release_all();
}

}  // namespace
