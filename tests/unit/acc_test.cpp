// Accessors: opening, targets, fill items, one-item sources, results, items as scalars,
// reference counts, the error helpers, pk_ scalars, and the bit kernels under them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/parseint.h"
#include "heaptest.h"
#include "kernels/cpuid.h"
#include "kernels/fpround.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "testheap.h"

namespace {

class AccTest : public HeapTest {};

Word blank() { return acc_blank_scalar(); }

// The first item of a simple scalar as a TestItem.
TestItem scalar_item(Word v) { return testheap_item(ws_ptr(v), 0); }

// --- Opening ---------------------------------------------------------------------------------

TEST_F(AccTest, OpenRecordsShapeCountDataAndTheAccessor) {
    Held a(testheap_array(ET_INT16, {2, 3, 4}));
    Accessor acc;
    memset(acc.item, 0xAB, sizeof acc.item);
    acc_open(&acc, a.slot(), 0);
    EXPECT_EQ(acc.elem_type, ET_INT16);
    EXPECT_EQ(acc.rank, 3);
    EXPECT_EQ(acc.count, 24);
    EXPECT_EQ(acc.shape[0], 2);
    EXPECT_EQ(acc.shape[1], 3);
    EXPECT_EQ(acc.shape[2], 4);
    EXPECT_EQ(acc.data, reinterpret_cast<uint8_t *>(a.array() + 6));
    EXPECT_EQ(a.root.acc, &acc);
    int64_t first;
    memcpy(&first, acc.item, 8);
    EXPECT_EQ(first, 0) << "the first 8 bytes of the item are cleared";
}

TEST_F(AccTest, OpenRefusesWhatIsNotAnArray) {
    Word *ns = ws_alloc_words(14);  // a namespace record (kind 5, subtype 0x8D)
    ns[1] = 1;
    ns[2] = NS_RECORD_TYPE;
    memset(ns + 3, 0, 11 * 8);
    auto indirect = [](int subtype) {
        Word *p = ws_alloc_words(8);
        p[1] = 1;
        p[2] = BK_INDIRECT | (Word)subtype << 4;
        memset(p + 3, 0, 5 * 8);
        return p;
    };
    Word *ind18 = indirect(18), *ind3 = indirect(3);
    const struct {
        const char *what;
        Word value;
        uint32_t number;
        int32_t detail;
        const char *source;
    } cases[] = {
        {"empty slot", 0, EN_DOMAIN, 77, "acc"},
        {"small code", 7, EN_DOMAIN, 77, "acc"},
        {"namespace outside a function that takes references", ws_word(ns), EN_DOMAIN, 77, "acc"},
        {"indirect value of subtype 18", ws_word(ind18), EN_DOMAIN, 422, "acc"},
        {"other indirect value: its owner's error", ws_word(ind3), EN_DOMAIN, 0, "fsup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LocalRoot r;
        roots_link(&r, 0);
        r.value = c.value;
        Accessor acc;
        AplErr e = apl_catch([&] { acc_open(&acc, &r.value, 77); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.source, c.source);
        r.value = 0;
        roots_unlink(&r);
    }
    // Under a function that takes references a space reads as one int32 naming it: the same
    // space the same number, another space another.
    Word *other = ws_alloc_words(14);
    memcpy(other, ns, 14 * 8);
    PFUNCTION() = TK_EQUAL;
    int32_t numbers[3];
    Word *spaces[3] = {ns, other, ns};
    for (int i = 0; i < 3; i++) {
        LocalRoot r;
        roots_link(&r, ws_word(spaces[i]));
        Accessor acc;
        acc_open(&acc, &r.value, 77);
        EXPECT_EQ(acc.elem_type, ET_INT32);
        EXPECT_EQ(acc.rank, 0);
        EXPECT_EQ(acc.count, 1);
        memcpy(&numbers[i], acc.data, 4);
        r.value = 0;
        roots_unlink(&r);
    }
    PFUNCTION() = 0;
    EXPECT_EQ(numbers[0], numbers[2]);
    EXPECT_NE(numbers[0], numbers[1]);
    ws_free_block(other);
    ws_free_block(ns);
    ws_free_block(ind18);
    ws_free_block(ind3);
}

// --- Fill items of empty sources ----------------------------------------------------------

TEST_F(AccTest, EmptySourcesYieldTheirFillItems) {
    Held proto_holder(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 5), ti_int(ET_INT32, 6)}));
    Word proto = proto_holder.root.value;
    Word *nested = testheap_array(ET_POINTER, {0});
    ws_array_data(nested)[0] = proto;  // the prototype slot of an empty nested array
    ws_add_ref(proto);
    Held n(nested);
    Held num(testheap_array(ET_INT8, {3, 0}));
    Held chr(testheap_array(ET_CHAR16, {0}));
    Held dbl(testheap_array(ET_DOUBLE, {0}));

    struct Case {
        const char *what;
        Held *array;
        int target;
        TestItem expect;
    } cases[] = {
        {"numeric as ET_CHAR8: blank", &num, ET_CHAR8, ti_int(ET_CHAR8, ' ')},
        {"numeric as ET_CHARAV: blank", &num, ET_CHARAV, ti_int(ET_CHARAV, ' ')},
        {"numeric as ET_CHAR16: blank", &num, ET_CHAR16, ti_int(ET_CHAR16, ' ')},
        {"character as ET_CHAR32: blank", &chr, ET_CHAR32, ti_int(ET_CHAR32, ' ')},
        {"numeric as ET_POINTER: shared 0", &num, ET_POINTER, ti_ptr(testheap_shared(0))},
        {"double as ET_POINTER: shared 0", &dbl, ET_POINTER, ti_ptr(testheap_shared(0))},
        {"character as ET_POINTER: shared blank", &chr, ET_POINTER, ti_ptr(blank())},
        {"nested as ET_POINTER: its prototype", &n, ET_POINTER, ti_ptr(proto)},
        {"character as ET_DOUBLE: zero", &chr, ET_DOUBLE, ti_double(0)},
        {"numeric as ET_DEC128: zero", &num, ET_DEC128, ti_int(ET_DEC128, 0)},
        {"nested as ET_INT32: zero", &n, ET_INT32, ti_int(ET_INT32, 0)},
        {"numeric as ACC_INDEX64: zero", &num, ACC_INDEX64, ti_int(ACC_INDEX64, 0)},
    };
    ASSERT_NE(blank(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Accessor acc;
        memset(acc.item, 0x55, sizeof acc.item);
        acc_open(&acc, c.array->slot(), 0);
        acc_set_target(&acc, c.array->slot(), c.target, 0);
        for (int k = 0; k < 3; k++) {
            acc_next(&acc);
            TestItem got;
            memcpy(got.b, acc.item, 16);
            EXPECT_TRUE(ti_equal(c.target, got, c.expect)) << ti_text(c.target, got);
        }
        if (c.target != ET_POINTER) {
            static const uint8_t zeros[16] = {};
            int size = ti_size(c.target);
            EXPECT_EQ(memcmp(acc.item + size, zeros, 16 - (size_t)size), 0) << "16 bytes in all";
        }
    }
    EXPECT_EQ(ws_ptr(proto)[1], 2) << "reading the prototype takes no reference";
}

// --- One-item sources ----------------------------------------------------------------------

TEST_F(AccTest, OneItemSourceOfAnyRankGivesTheSameItemEveryTime) {
    const std::initializer_list<Word> shapes[] = {{}, {1}, {1, 1}, {1, 1, 1}};
    for (auto shape : shapes) {
        SCOPED_TRACE("rank " + std::to_string(shape.size()));
        Held a(testheap_array(ET_INT16, shape, {ti_int(ET_INT16, -7)}));
        Accessor acc;
        acc_open_as(&acc, a.slot(), ET_DOUBLE);
        EXPECT_EQ(acc.next.load(), acc_next_none);
        for (int k = 0; k < 5; k++) {
            double x;
            memcpy(&x, acc.item, 8);
            EXPECT_EQ(x, -7.0) << "before call " << k;
            acc_next(&acc);
        }
    }
}

TEST_F(AccTest, OneItemSourceRaisesItsConversionErrorWhenTheTargetIsSet) {
    const std::initializer_list<Word> shapes[] = {{}, {1}, {1, 1}};
    for (auto shape : shapes) {
        SCOPED_TRACE("rank " + std::to_string(shape.size()));
        Held a(testheap_array(ET_INT16, shape, {ti_int(ET_INT16, 300)}));
        Accessor acc;
        acc_open(&acc, a.slot(), 0);
        AplErr e = apl_catch([&] { acc_set_target(&acc, a.slot(), ET_INT8, 5); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, EN_DOMAIN);
    }
}

TEST_F(AccTest, SimpleScalarAsPointerIsItselfAndOneItemVectorANewScalar) {
    Held s(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 1000)}));
    Accessor acc;
    acc_open_as(&acc, s.slot(), ET_POINTER);
    EXPECT_EQ(*acc_item_slot(&acc), s.root.value);
    EXPECT_EQ(s.array()[1], 1) << "no reference is taken";

    Held v(testheap_array(ET_INT32, {1}, {ti_int(ET_INT32, 1000)}));
    Accessor acc2;
    acc_open_as(&acc2, v.slot(), ET_POINTER);
    Word *item = ws_ptr(*acc_item_slot(&acc2));
    ASSERT_NE(item, v.array());
    EXPECT_EQ(ws_rank(item), 0);
    EXPECT_EQ(ws_elem_type(item), ET_INT16) << "pk_int_scalar's narrowest type";
    EXPECT_EQ(item[1], 0) << "a scalar made for a reader is not counted";
    EXPECT_TRUE(ti_equal(ET_INT16, scalar_item(ws_word(item)), ti_int(ET_INT16, 1000)));
    EXPECT_TRUE(reg_holds(ws_word(item))) << "the accessor's item is a root while it is read";
}

// --- Reading -----------------------------------------------------------------------------

TEST_F(AccTest, BooleanItemsComeMostSignificantBitFirst) {
    Word *a = testheap_array(ET_BOOL, {16});
    reinterpret_cast<uint8_t *>(ws_array_data(a))[1] = 0x80;  // item 9 (index 8) only
    Held h(a);
    Accessor acc;
    acc_open_as(&acc, h.slot(), ET_INT8);
    for (int i = 0; i < 16; i++) {
        acc_next(&acc);
        EXPECT_EQ((int)acc.item[0], i == 8 ? 1 : 0) << "item index " << i;
    }
    EXPECT_EQ(acc.cursor, acc.data + 2);
    EXPECT_EQ(acc.bit_mask, 0x80);
}

TEST_F(AccTest, CursorHasPassedTheOffendingItem) {
    Word *one_item_vec = testheap_array(ET_INT8, {1}, {ti_int(ET_INT8, 4)});
    Held inner(one_item_vec);
    ws_add_ref(inner.root.value);
    Word *nested = testheap_array(ET_POINTER, {3},
                                  {ti_ptr(testheap_cached(1)), ti_ptr(inner.root.value), ti_ptr(testheap_cached(2))});
    ws_add_ref(testheap_cached(1));
    ws_add_ref(testheap_cached(2));
    Held n(nested);
    Held ints(testheap_array(ET_INT16, {3},
                             {ti_int(ET_INT16, 1), ti_int(ET_INT16, 2), ti_int(ET_INT16, 0)}));
    Held bits(testheap_array(ET_BOOL, {10}));
    Held longs(testheap_array(ET_INT64, {3}, {ti_int(ET_INT64, 5), ti_int(ET_INT64, -1)}));
    const struct {
        const char *what;
        Held *array;
        int target;
        int good;  // items read before the offending one
        uint32_t number;
        ptrdiff_t cursor;  // bytes past data after the error
        uint8_t mask;
    } cases[] = {
        {"b: ET_INT16 2 as ET_BOOL", &ints, ET_BOOL, 1, EN_DOMAIN, 4, 0x80},
        {"s: a one-item vector among scalars", &n, ET_INT32, 1, EN_DOMAIN, 16, 0x80},
        {"D: Boolean as ET_CHAR8", &bits, ET_CHAR8, 0, EN_DOMAIN, 0, 0x40},
        {"i: ET_INT64 -1 as ACC_INDEX64", &longs, ACC_INDEX64, 1, EN_INDEX, 16, 0x80},
        {"N: ET_INT64 as ET_DOUBLE", &longs, ET_DOUBLE, 0, EN_NONCE, 8, 0x80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Accessor acc;
        acc_open(&acc, c.array->slot(), 0);
        acc_set_target(&acc, c.array->slot(), c.target, 0);
        for (int k = 0; k < c.good; k++) acc_next(&acc);
        AplErr e = apl_catch([&] { acc_next(&acc); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(acc.cursor - acc.data, c.cursor);
        EXPECT_EQ(acc.bit_mask, c.mask);
    }
}

// The detail code travels only while a line runs.
TEST_F(AccTest, ErrorDetailOnlyWhileALineRuns) {
    Held a(testheap_array(ET_INT16, {2}, {ti_int(ET_INT16, 300), ti_int(ET_INT16, 1)}));
    Held line(testheap_array(ET_INT8, {1}));
    const struct {
        int main_started;
        bool line_runs;
        int32_t detail;
        int32_t expect;
    } cases[] = {
        {1, true, 42, 42},
        {1, false, 42, 0},
        {0, true, 42, 0},
        {1, true, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "main " << c.main_started << " line " << c.line_runs);
        Accessor acc;
        acc_open(&acc, a.slot(), 0);
        acc_set_target(&acc, a.slot(), ET_INT8, c.detail);
        err_main_started = c.main_started;
        reg_ctx.regs[REG_LINE].value = c.line_runs ? line.root.value : 0;
        // Before the main loop runs an error goes to the start-up point, afterwards to a guard.
        uint32_t en = c.main_started ? err_guarded([&] { acc_next(&acc); })
                                     : apl_catch([&] { acc_next(&acc); }).number;
        err_main_started = 0;
        reg_ctx.regs[REG_LINE].value = 0;
        EXPECT_EQ(en, EN_DOMAIN);
        EXPECT_EQ(err_last.detail, c.expect);
        EXPECT_STREQ(err_last.source, "acc");
    }
}

// --- Results -------------------------------------------------------------------------------

TEST_F(AccTest, NewResultCopiesTheShapeAndRecordsTheAccessor) {
    Accessor acc;
    acc.elem_type = ET_INT32;
    acc.target_type = ET_INT8;
    acc.rank = 2;
    acc.shape[0] = 2;
    acc.shape[1] = 3;
    acc.count = 6;
    LocalRoot r;
    roots_link(&r, 0);
    uint8_t *first = acc_new_result(&acc, &r.value);
    Word *p = ws_ptr(r.value);
    EXPECT_EQ(p[3], 2);
    EXPECT_EQ(p[4], 3);
    EXPECT_EQ(first, reinterpret_cast<uint8_t *>(p + 5));
    EXPECT_EQ(acc.cursor, first);
    EXPECT_EQ(acc.data, first);
    EXPECT_EQ(acc.detail, 0);
    EXPECT_EQ(acc.bit_mask, 0x80);
    EXPECT_EQ(r.acc, &acc);
    for (int i = 0; i < 6; i++) {
        acc.item[0] = (uint8_t)(int8_t)(i - 3);
        acc_next(&acc);
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(reinterpret_cast<int32_t *>(first)[i], i - 3) << "sign-extended item " << i;
    slot_release(&r.value);
    roots_unlink(&r);
}

// A Boolean scalar result keeps the bits beyond its one item clear.
TEST_F(AccTest, ScalarResultDataStartsClear) {
    Accessor acc;
    acc.elem_type = ET_BOOL;
    acc.target_type = ET_BOOL;
    acc.rank = 0;
    acc.count = 1;
    LocalRoot r;
    roots_link(&r, 0);
    acc_new_result(&acc, &r.value);
    acc.item[0] = 1;
    acc_next(&acc);
    EXPECT_EQ(ws_ptr(r.value)[3], 0x80);
    slot_release(&r.value);
    roots_unlink(&r);
}

// A nested result built by writers and bulk converters holds exact counts, and releasing it
// gives every block back.
TEST_F(AccTest, NestedResultCountsAreExact) {
    Word free_before = testheap_free_words();
    Word shared1 = testheap_shared(1);
    Word count1 = ws_ptr(shared1)[1], count_c5 = ws_ptr(testheap_cached(5))[1];
    Held pointee(testheap_array(ET_CHAR8, {2}, {ti_int(ET_CHAR8, 'h'), ti_int(ET_CHAR8, 'i')}));
    Word pv = pointee.root.value;
    {
        Held ints(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 5), ti_int(ET_INT32, 70000)}));
        Accessor res;
        res.elem_type = ET_POINTER;
        res.target_type = ET_INT32;
        res.rank = 1;
        res.shape[0] = 12;
        res.count = 12;
        LocalRoot r;
        roots_link(&r, 0);
        acc_new_result(&res, &r.value);
        // Writers: two ET_INT32 items as new ET_INT32 scalars, a Boolean, a pointer twice.
        for (int32_t v : {5, 70000}) {
            memcpy(res.item, &v, 4);
            acc_next(&res);
        }
        res.target_type = ET_BOOL;
        res.next = WriterTable[ET_POINTER][ET_BOOL];
        res.item[0] = 1;
        acc_next(&res);
        res.target_type = ET_POINTER;
        res.next = WriterTable[ET_POINTER][ET_POINTER];
        memcpy(res.item, &pv, 8);
        acc_next(&res);
        acc_next(&res);
        // Bulk copy of the two integers (cached 5, new 70000), then a fill of the pointer
        // four times and of the shared 1 twice.
        Accessor src;
        acc_open_as(&src, ints.slot(), ET_POINTER);
        BulkCopyTable[ET_INT32][ET_POINTER](&res, &src, 2);
        Accessor fill;
        fill.target_type = ET_POINTER;
        memcpy(fill.item, &pv, 8);
        BulkFillTable[ET_POINTER][ET_POINTER](&res, &fill, 3);
        memcpy(fill.item, &shared1, 8);
        BulkFillTable[ET_POINTER][ET_POINTER](&res, &fill, 2);
        EXPECT_EQ(res.cursor, res.data + 12 * 8);

        Word *d = ws_array_data(ws_ptr(r.value));
        for (int i : {0, 1, 6}) EXPECT_EQ(ws_ptr(d[i])[1], 1) << "new scalar " << i;
        EXPECT_EQ(ws_elem_type(ws_ptr(d[0])), ET_INT32) << "writers do not narrow";
        EXPECT_EQ(d[2], shared1);
        EXPECT_EQ(d[5], testheap_cached(5));
        EXPECT_EQ(ws_ptr(shared1)[1], count1 + 3);
        EXPECT_EQ(ws_ptr(testheap_cached(5))[1], count_c5 + 1);
        EXPECT_EQ(ws_ptr(pv)[1], 1 + 5);
        slot_release(&r.value);
        roots_unlink(&r);
    }
    EXPECT_EQ(ws_ptr(pv)[1], 1);
    EXPECT_EQ(ws_ptr(shared1)[1], count1);
    EXPECT_EQ(ws_ptr(testheap_cached(5))[1], count_c5);
    slot_release(pointee.slot());
    EXPECT_EQ(testheap_free_words(), free_before);
}

// Reading pointers takes no references; scalars made for a reader start at count 0 and the
// shared and cached ones keep theirs.
TEST_F(AccTest, ReadersCountNothing) {
    Word c7 = ws_ptr(testheap_cached(7))[1], s0 = ws_ptr(testheap_shared(0))[1];
    Held ints(testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 7), ti_int(ET_INT8, 7)}));
    Held bits(testheap_array(ET_BOOL, {3}));
    Held nested(
        testheap_array(ET_POINTER, {2}, {ti_ptr(ints.root.value), ti_ptr(ints.root.value)}));
    ints.array()[1] += 2;
    for (Held *h : {&ints, &bits, &nested}) {
        Accessor acc;
        acc_open_as(&acc, h->slot(), ET_POINTER);
        for (int k = 0; k < 2; k++) acc_next(&acc);
    }
    EXPECT_EQ(ws_ptr(testheap_cached(7))[1], c7);
    EXPECT_EQ(ws_ptr(testheap_shared(0))[1], s0);
    EXPECT_EQ(ints.array()[1], 3);
}

// --- The bulk entries ----------------------------------------------------------------------

TEST_F(AccTest, EveryBulkEntryWithNoItemsStoresAndRaisesNothing) {
    alignas(16) uint8_t src_data[64], dst_data[64];
    memset(src_data, 0x5A, sizeof src_data);
    memset(dst_data, 0xA5, sizeof dst_data);
    const AccBulkTable *tables[] = {&BulkCopyTable, &BulkFillTable};
    for (const AccBulkTable *t : tables) {
        for (int row = 0; row < ET_COUNT; row++) {
            for (int col = 0; col < ET_COUNT; col++) {
                SCOPED_TRACE(testing::Message()
                             << (t == &BulkCopyTable ? "copy " : "fill ") << row << "," << col);
                Accessor dst, src;
                dst.elem_type = col;
                dst.cursor = dst.data = dst_data;
                dst.bit_mask = 0x20;
                src.elem_type = row;
                src.target_type = row;
                src.cursor = src.data = src_data;
                src.bit_mask = 0x08;
                src.detail = dst.detail = 0;
                memset(src.item, 0, sizeof src.item);
                AplErr e = apl_catch([&] { (*t)[row][col](&dst, &src, 0); });
                EXPECT_FALSE(e.raised);
                EXPECT_EQ(dst.cursor, dst_data);
                EXPECT_EQ(src.cursor, src_data);
                EXPECT_EQ(dst.bit_mask, 0x20);
                EXPECT_EQ(src.bit_mask, 0x08);
            }
        }
    }
    for (uint8_t b : dst_data) ASSERT_EQ(b, 0xA5);
}

// --- pk_item_scalar ------------------------------------------------------------------------

TEST_F(AccTest, ItemScalarTakesTheRightItem) {
    Held cube(testheap_array(ET_INT16, {1, 1, 1}, {ti_int(ET_INT16, 300)}));
    Held empty_num(testheap_array(ET_INT32, {2, 0, 3}));
    Held empty_chr(testheap_array(ET_CHAR16, {0, 2}));
    Held empty_nest(testheap_array(ET_POINTER, {0}, {ti_ptr(cube.root.value)}));
    cube.array()[1]++;
    Held chars(testheap_array(
        ET_CHAR32, {3},
        {ti_int(ET_CHAR32, 65), ti_int(ET_CHAR32, 300), ti_int(ET_CHAR32, 0x1F600)}));
    Held dbls(testheap_array(ET_DOUBLE, {2}, {ti_double(3.0), ti_double(2.5)}));
    Held bits(testheap_array(ET_BOOL, {10}, {ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 1)}));
    Held longs(
        testheap_array(ET_INT64, {2}, {ti_int(ET_INT64, 1), ti_int(ET_INT64, (int64_t)1 << 40)}));
    Held cpx(testheap_array(ET_COMPLEX, {2}, {ti_complex(1, 2), ti_complex(3, 0)}));
    Held decs(testheap_array(ET_DEC128, {2}, {ti_dec("1.5"), ti_dec("7")}));
    Held scalar(testheap_array(ET_DOUBLE, {}, {ti_double(0.25)}));
    Held nested(
        testheap_array(ET_POINTER, {2}, {ti_ptr(dbls.root.value), ti_ptr(chars.root.value)}));
    dbls.array()[1]++;
    chars.array()[1]++;
    Held enclosed(testheap_array(ET_POINTER, {}, {ti_ptr(bits.root.value)}));
    bits.array()[1]++;

    struct Case {
        const char *what;
        Word *array;
        int64_t index;
        Word same;       // the answer is this block (with one more reference), when not 0
        int type;        // else: a new scalar of this type
        TestItem value;  // holding this
    } cases[] = {
        {"1 1 1 ignores the index", cube.array(), 5, 0, ET_INT16, ti_int(ET_INT16, 300)},
        {"numeric with a 0 axis: shared 0", empty_num.array(), 3, testheap_shared(0), 0, {}},
        {"character with a 0 axis: shared blank", empty_chr.array(), 0, blank(), 0, {}},
        {"empty nested: its prototype", empty_nest.array(), 0, cube.root.value, 0, {}},
        {"ET_CHAR32 65: ET_CHAR8", chars.array(), 0, 0, ET_CHAR8, ti_int(ET_CHAR8, 65)},
        {"ET_CHAR32 300: ET_CHAR16", chars.array(), 1, 0, ET_CHAR16, ti_int(ET_CHAR16, 300)},
        {"ET_CHAR32 beyond 16 bits stays", chars.array(), 2, 0, ET_CHAR32,
         ti_int(ET_CHAR32, 0x1F600)},
        {"integral double: cached integer", dbls.array(), 0, testheap_cached(3), 0, {}},
        {"fractional double", dbls.array(), 1, 0, ET_DOUBLE, ti_double(2.5)},
        {"Boolean 1: shared 1", bits.array(), 1, testheap_shared(1), 0, {}},
        {"small ET_INT64: cached", longs.array(), 0, testheap_cached(1), 0, {}},
        {"large ET_INT64", longs.array(), 1, 0, ET_INT64, ti_int(ET_INT64, (int64_t)1 << 40)},
        {"complex with zero imaginary part stays complex", cpx.array(), 1, 0, ET_COMPLEX,
         ti_complex(3, 0)},
        {"decimal", decs.array(), 0, 0, ET_DEC128, ti_dec("1.5")},
        {"simple scalar: itself", scalar.array(), 9, scalar.root.value, 0, {}},
        {"nested item", nested.array(), 1, chars.root.value, 0, {}},
        {"enclosed scalar: its item", enclosed.array(), 0, bits.root.value, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Word before = c.same ? ws_ptr(c.same)[1] : 0;
        LocalRoot out;
        roots_link(&out, 0);
        AplErr e = apl_catch([&] { pk_item_scalar(&out.value, c.array, c.index); });
        ASSERT_FALSE(e.raised) << "error " << e.number;
        ASSERT_GE((uint64_t)out.value, (uint64_t)SMALL_CODE_LIMIT);
        if (c.same) {
            EXPECT_EQ(out.value, c.same);
            EXPECT_EQ(ws_ptr(c.same)[1], before + 1);
        } else {
            Word *s = ws_ptr(out.value);
            EXPECT_EQ(ws_rank(s), 0);
            EXPECT_EQ(ws_elem_type(s), c.type);
            EXPECT_EQ(s[1], 1);
            EXPECT_TRUE(ti_equal(c.type, testheap_item(s, 0), c.value));
        }
        slot_release(&out.value);
        roots_unlink(&out);
    }

    Word kept = 12345;
    pk_item_scalar(&kept, nullptr, 0);
    EXPECT_EQ(kept, 12345) << "a null block leaves the slot alone";
    AplErr e = apl_catch([&] { pk_item_scalar(&kept, dbls.array(), 2); });
    EXPECT_EQ(e.number, EN_INDEX) << "never past the data";
}

// --- pk_ scalars ---------------------------------------------------------------------------

TEST_F(AccTest, IntScalarUsesTheCacheThenTheNarrowestType) {
    const struct {
        int32_t v;
        bool from_cache;
        int type;
    } cases[] = {
        {127, true, ET_INT8},         {-128, true, ET_INT8},   {0, true, ET_BOOL},
        {128, false, ET_INT16},       {-129, false, ET_INT16}, {40000, false, ET_INT32},
        {INT32_MIN, false, ET_INT32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        Word before = c.from_cache ? ws_ptr(testheap_cached(c.v))[1] : 0;
        Word *p = pk_int_scalar(c.v);
        if (c.from_cache) {
            EXPECT_EQ(ws_word(p), testheap_cached(c.v));
            EXPECT_EQ(p[1], before + 1);
        } else {
            EXPECT_EQ(p[1], 1);
            EXPECT_TRUE(p[2] & TF_SQUEEZED);
        }
        EXPECT_EQ(ws_elem_type(p), c.type);
        EXPECT_EQ(ws_rank(p), 0);
        TestItem x = testheap_item(p, 0);
        EXPECT_EQ(ti_text(c.type, x), std::to_string(c.v));
        Word w = ws_word(p);
        ws_release(&w);
    }
}

TEST_F(AccTest, IntScalarWithoutACacheGivesTheSharedBooleans) {
    slot_release(&reg_ctx.smallint_cache);
    reg_ctx.cache_lo = 0;
    reg_ctx.cache_hi = -1;
    for (int v : {0, 1}) {
        Word before = ws_ptr(testheap_shared(v))[1];
        Word *p = pk_int_scalar(v);
        EXPECT_EQ(ws_word(p), testheap_shared(v));
        EXPECT_EQ(p[1], before + 1);
        p[1]--;
    }
    Word *p = pk_int_scalar(5);
    EXPECT_EQ(ws_elem_type(p), ET_INT8);
    EXPECT_EQ(p[1], 1);
    Word w = ws_word(p);
    ws_release(&w);
}

TEST_F(AccTest, Int64AndFloatScalars) {
    Word *a = pk_int64_scalar(-5);
    EXPECT_EQ(ws_word(a), testheap_cached(-5));
    a[1]--;
    Word *b = pk_int64_scalar(INT64_MIN);
    EXPECT_EQ(ws_elem_type(b), ET_INT64);
    EXPECT_TRUE(b[2] & TF_SQUEEZED);
    EXPECT_EQ(b[3], INT64_MIN);
    Word *c = pk_float_scalar(1.0);
    EXPECT_EQ(ws_elem_type(c), ET_DOUBLE) << "a float scalar is never an integer";
    EXPECT_FALSE(c[2] & TF_SQUEEZED);
    for (Word *p : {b, c}) {
        Word w = ws_word(p);
        ws_release(&w);
    }
}

// --- Kernels under the accessors -------------------------------------------------------------

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = (uint8_t)g();
    return v;
}

// Whether the processor itself has BMI2, whatever QUORVA_PORTABLE_KERNELS says.
bool processor_has_bmi2() {
    cpu_features_reload(0);
    bool bmi2 = cpu_features().leaf7_ebx & CPU7B_BMI2;
    cpu_features_reload(-1);
    return bmi2;
}

TEST(BitsTest, BitsToBytesPdepAndTableAgreeBitForBit) {
    bool bmi2 = processor_has_bmi2();
    std::vector<uint8_t> in = random_bytes(1000, 1);
    for (int64_t n : {8, 9, 15, 16, 1000, 8000, 7999}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> table(n + 8, 0xEE);
        int64_t left = bits_to_bytes_table(table.data(), in.data(), n);
        EXPECT_EQ(left, n % 8);
        for (int64_t k = 0; k < n - left; k++) ASSERT_EQ(table[k], testheap_bit(in.data(), k)) << k;
        EXPECT_EQ(table[n - left], 0xEE) << "nothing written past the whole bytes";
        if (!bmi2) continue;
        std::vector<uint8_t> pdep(n + 8, 0xEE);
        EXPECT_EQ(bitvec_expand_bytes_bmi2(pdep.data(), in.data(), n), left);
        EXPECT_EQ(pdep, table);
    }
    if (!bmi2) GTEST_SKIP() << "no BMI2: only the table path ran";
}

// The whole bulk entry, from odd bit positions, on the processor's path and the portable one.
TEST_F(AccTest, BooleanToInt8BulkIsTheSameOnBothPaths) {
    std::vector<uint8_t> bytes = random_bytes(130, 2);
    Word *bits = testheap_array(ET_BOOL, {1040});
    memcpy(ws_array_data(bits), bytes.data(), bytes.size());
    Held b(bits);
    std::vector<std::vector<uint8_t>> results;
    for (int portable : {0, 1}) {
        cpu_features_reload(portable);
        Accessor src;
        acc_open_as(&src, b.slot(), ET_INT8);
        Accessor res;
        res.elem_type = ET_INT8;
        res.target_type = ET_INT8;
        res.rank = 1;
        res.shape[0] = res.count = 1040;
        LocalRoot r;
        roots_link(&r, 0);
        uint8_t *out = acc_new_result(&res, &r.value);
        for (int64_t n : {3, 700, 1, 336}) BulkCopyTable[ET_BOOL][ET_INT8](&res, &src, n);
        EXPECT_EQ(res.cursor, out + 1040);
        EXPECT_EQ(src.cursor, src.data + 130);
        results.emplace_back(out, out + 1040);
        for (int64_t k = 0; k < 1040; k++) ASSERT_EQ(out[k], testheap_bit(bytes.data(), k)) << k;
        slot_release(&r.value);
        roots_unlink(&r);
    }
    cpu_features_reload(-1);
    EXPECT_EQ(results[0], results[1]);
}

// A scalar made from an item is the block an array of one item is: its type word, the item,
// and the rest of its data words cleared, even in memory that held other bytes before.
TEST_F(AccTest, AMadeScalarIsTheBlockOfAnArrayOfOneItem) {
    const uint8_t item[16] = {0x81, 0x42, 0x23, 0x14, 0x75, 0x66, 0x57, 0x48,
                              0x39, 0x2A, 0x1B, 0x0C, 0x7D, 0x6E, 0x5F, 0x40};
    for (int type : {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_INT64, ET_DOUBLE, ET_CHAR8, ET_CHAR16,
                     ET_CHAR32, ET_COMPLEX, ET_DEC128}) {
        Word *dirty = ws_alloc_words(64);
        memset(dirty + 3, 0xA5, 61 * sizeof(Word));
        ws_free_block(dirty);
        Word *p = acc_make_scalar(type, item);
        Word *want = ws_alloc_array(type, 0, 1);
        size_t size = ElementTypeInfoTable[type].size;
        if (type == ET_BOOL) ws_array_data(want)[0] = 0x80;
        else memcpy(ws_array_data(want), item, size);
        EXPECT_EQ(ws_block_words(p), ws_block_words(want)) << type;
        EXPECT_EQ(p[1], 1) << type;
        EXPECT_EQ(p[2], want[2]) << type;
        Word words = ws_block_words(want) - 3;
        EXPECT_EQ(memcmp(ws_array_data(p), ws_array_data(want), (size_t)words * 8), 0) << type;
        Word pv = ws_word(p), wv = ws_word(want);
        slot_release(&pv);
        slot_release(&wv);
    }
}

TEST(BitsTest, BitfieldCopyAtEveryOffset) {
    std::vector<uint8_t> src_all = random_bytes(40, 3);
    for (int sbit = 0; sbit < 8; sbit++)
        for (int dbit = 0; dbit < 8; dbit++)
            for (int64_t n : {0, 1, 5, 7, 8, 9, 63, 64, 65, 71, 72, 150, 200}) {
                SCOPED_TRACE(testing::Message()
                             << "sbit " << sbit << " dbit " << dbit << " n " << n);
                // The source holds exactly the bytes the n bits occupy, so reading further
                // shows under the address sanitizer.
                std::vector<uint8_t> src(src_all.begin(), src_all.begin() + (sbit + n + 7) / 8);
                std::vector<uint8_t> dst = random_bytes(30, 4), expect = dst;
                for (int64_t k = 0; k < n; k++) {
                    int64_t d = dbit + k;
                    uint8_t m = (uint8_t)(0x80 >> (d & 7));
                    expect[d >> 3] =
                        testheap_bit(src.data(), sbit + k) ? expect[d >> 3] | m : expect[d >> 3] & ~m;
                }
                bitfield_copy(dst.data(), dbit, src.data(), sbit, n);
                ASSERT_EQ(dst, expect);
            }
}

TEST(BitsTest, BitfieldFillLeavesTheRestAlone) {
    for (int dbit = 0; dbit < 8; dbit++)
        for (int64_t n : {0, 1, 6, 8, 9, 17, 100})
            for (int value : {0, 1}) {
                std::vector<uint8_t> dst = random_bytes(20, 5), expect = dst;
                for (int64_t k = dbit; k < dbit + n; k++) {
                    uint8_t m = (uint8_t)(0x80 >> (k & 7));
                    expect[k >> 3] = value ? expect[k >> 3] | m : expect[k >> 3] & ~m;
                }
                bitfield_fill(dst.data(), dbit, value, n);
                ASSERT_EQ(dst, expect) << "dbit " << dbit << " n " << n << " value " << value;
            }
}

TEST(KernelsTest, FpRoundTiesToEven) {
    const struct {
        double x, r;
    } cases[] = {{0.5, 0},       {1.5, 2},   {2.5, 2},
                 {-0.5, -0.0},   {-2.5, -2}, {2.4999999999999996, 2},
                 {1e300, 1e300}, {-7, -7},   {4503599627370497.0, 4503599627370497.0}};
    for (const auto &c : cases) EXPECT_EQ(fp_round(c.x), c.r) << c.x;
    EXPECT_TRUE(std::signbit(fp_round(-0.4)));
}

TEST(KernelsTest, PortableEnvironmentClearsTheOptionalFeatureBits) {
    const char *was = getenv("QUORVA_PORTABLE_KERNELS");
    std::string saved = was ? was : "";
    cpu_features_reload(0);
    CpuFeatureWords real = cpu_features();
    setenv("QUORVA_PORTABLE_KERNELS", "1", 1);
    cpu_features_reload(-1);
    CpuFeatureWords p = cpu_features();
    if (was)
        setenv("QUORVA_PORTABLE_KERNELS", saved.c_str(), 1);
    else
        unsetenv("QUORVA_PORTABLE_KERNELS");
    cpu_features_reload(-1);
    EXPECT_EQ(p.leaf1_ecx | p.leaf7_ebx | p.leaf7_ecx | p.leaf7_edx, 0u);
    EXPECT_EQ(p.leaf1_edx, real.leaf1_edx) << "the x86-64 baseline stays";
    EXPECT_NE(real.leaf1_edx, 0u);
}

}  // namespace
