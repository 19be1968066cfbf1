// Item conversion rules: the four tables cell by cell, the value rules of each letter, the
// tolerant conversions and comparisons.
//
// The letter matrices below are transcribed from the rules, not taken from convert.cpp; every
// expected item is written from what the letter says of the representative value.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

// ReaderTable: source rows, target codes 0-16.
const char *const ReaderLetters[ET_COUNT] = {
    "=DDDDDpNNNDDDDDDD", "D=wwwwpDDDwNwwwww", "Db=wwwpDDDwNwwnwi", "Dbr=wwpDDDwNwwnwi",
    "Dbrr=wpDDDwNwwnwi", "Dtttt=pDDDwNqtttt", "ssssss=ssssNsssss", "NDDDDDp=wwDDDDDDD",
    "NDDDDDpr=wDDDDDDD", "NDDDDDprr=DDDDDDD", "DtttttpDDD=Nqtttt", "DNNNNNNDDDNNNNNNN",
    "DtttttpDDDtN=tttt", "NNNNNNpNNNNNN=NNi",
};
// WriterTable: result rows, item types.
const char *const WriterLetters[ET_COUNT] = {
    "=DDDDDpNNNDDDN", "D=kkkvpDDDvNvN", "Dw=kkvpDDDvNvN", "Dww=kvpDDDvNvN", "Dwww=vpDDDvNvN",
    "Dwwww=pDDDxNuw", "pppppp=NNNpNpN", "NDkkkDp=kkDDDN", "NDwkkDpw=kDDDN", "NDwwkDpww=DDDN",
    "DwwwwwpDDD=NtN", "DNNNNNNDDDNNNN", "DwwwwqpDDDqN=w", "DNNNNNNDDDNNN=",
};
// BulkCopyTable: source rows, result types.
const char *const CopyLetters[ET_COUNT] = {
    "=DDDDDpDDDDDDD", "D=wwwwpDDDwNww", "Dk=wwwpDDDwNww", "Dkk=wwpDDDwNww", "Dkkk=wpDDDwNww",
    "Dkvvv=pDDDwNqN", "ssssss=ssssNsN", "DDDDDDp=wwDDDD", "DDDDDDpk=wDDDD", "DDDDDDpkk=DDDD",
    "DkvvvxpDDD=NqN", "DNNNNNNDDDNNNN", "DkvvvupDDDtN=N", "DNNNNNpDDDNNN=",
};
// BulkFillTable: item-type rows, result types.
const char *const FillLetters[ET_COUNT] = {
    "=DDDDDNDDDDDDN", "D=wwwwNDDDwNwN", "Dk=wwwNDDDwNwN", "Dkk=wwNDDDwNwN", "Dkkk=wNDDDwNwN",
    "Dvvvv=NDDDwNqN", "DDDDDD=DDDDNDN", "DDDDDDN=wwDDDN", "DDDDDDNk=wDDDN", "DDDDDDNkk=DDDN",
    "DvvvvxNDDD=NqN", "DNNNNNNDDDNNNN", "DvvvvuNDDDtN=N", "NNNNNNNNNNNNN=",
};

bool is_char(int t) { return t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32; }

class ConvTest : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_init(8 << 20);
        testheap_make_constants();
        dec_status_clear();
    }
    void TearDown() override {
        EXPECT_EQ(roots_head, nullptr);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

// The representative of a type in the matrix tests: 1 for numbers, 'A' for characters.
int64_t representative(int t) { return is_char(t) ? 65 : 1; }

// A simple scalar that a pointer item stands for, chosen so that rule s reaches a cell of its
// own row that accepts it: a character scalar for character targets, ET_INT8 1 otherwise.
Word *pointee_for(int target) {
    int t = target == ET_CHARAV ? ET_CHARAV : is_char(target) ? ET_CHAR8 : ET_INT8;
    return testheap_array(t, {}, {ti_int(t, representative(t))});
}

// n items of type t holding its representative; pointer items point at pointee (counted).
Word *source_vector(int t, Word n, Word pointee) {
    Word *a = testheap_array(t, {n});
    for (Word i = 0; i < n; i++) {
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
        if (t == ET_POINTER) {
            ws_array_data(a)[i] = pointee;
            ws_add_ref(pointee);
        } else if (t == ET_BOOL) {
            d[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        } else if (t != ET_RATIONAL) {
            TestItem x = ti_int(t, representative(t));
            memcpy(d + i * ti_size(t), x.b, (size_t)ti_size(t));
        }
    }
    return a;
}

// Describes a result vector of n items of type r, handed items of type item.
void describe_result(Accessor *acc, int r, int item, Word n) {
    acc->elem_type = r;
    acc->target_type = item;
    acc->rank = 1;
    acc->shape[0] = n;
    acc->count = n;
}

uint32_t error_of_letter(char letter) {
    return letter == 'D' ? (uint32_t)EN_DOMAIN : letter == 'N' ? (uint32_t)EN_NONCE : 0;
}

// --- ReaderTable ----------------------------------------------------------------------------

TEST_F(ConvTest, ReaderTableCellByCell) {
    for (int s = 0; s < ET_COUNT; s++) {
        for (int t = 0; t < ACC_TARGETS; t++) {
            char letter = ReaderLetters[s][t];
            SCOPED_TRACE(testing::Message()
                         << "source " << s << " target " << t << " rule " << letter);
            Held pointee(pointee_for(t));
            Held src(source_vector(s, 3, pointee.root.value));
            Accessor acc;
            acc_open(&acc, src.slot(), 0);
            acc_set_target(&acc, src.slot(), t, 0);
            int64_t v =
                s == ET_POINTER ? representative(ws_elem_type(pointee.array())) : representative(s);
            for (int k = 0; k < 3; k++) {
                AplErr e = apl_catch([&] { acc_next(&acc); });
                if (error_of_letter(letter)) {
                    EXPECT_EQ(e.number, error_of_letter(letter));
                    break;
                }
                ASSERT_FALSE(e.raised) << "error " << e.number;
                TestItem got;
                memcpy(got.b, acc.item, 16);
                if (letter == '=' && t == ET_POINTER) {
                    EXPECT_EQ(*acc_item_slot(&acc), pointee.root.value);
                } else if (letter == 'p') {
                    Word w = *acc_item_slot(&acc);
                    Word *item = ws_ptr(w);
                    if (s == ET_BOOL) {
                        EXPECT_EQ(w, testheap_shared(1)) << "the shared scalar";
                    } else if (is_char(s)) {
                        EXPECT_EQ(ws_elem_type(item), s) << "a scalar of the same character type";
                        EXPECT_EQ(ws_rank(item), 0);
                        EXPECT_EQ(item[1], 0) << "not counted";
                        EXPECT_TRUE(ti_equal(s, testheap_item(item, 0), ti_int(s, 65)));
                    } else {
                        EXPECT_EQ(w, testheap_cached(1)) << "an integral value is the integer scalar";
                    }
                } else {
                    EXPECT_TRUE(ti_equal(t, got, ti_int(t, v))) << ti_text(t, got);
                }
            }
        }
    }
}

// --- WriterTable ----------------------------------------------------------------------------

TEST_F(ConvTest, WriterTableCellByCell) {
    for (int r = 0; r < ET_COUNT; r++) {
        for (int i = 0; i < ET_COUNT; i++) {
            char letter = WriterLetters[r][i];
            SCOPED_TRACE(testing::Message()
                         << "result " << r << " item " << i << " rule " << letter);
            Word shared1 = ws_ptr(testheap_shared(1))[1];
            Held pointee(pointee_for(r));
            TestItem item = i == ET_POINTER    ? ti_ptr(pointee.root.value)
                            : i == ET_RATIONAL ? TestItem{}
                                               : ti_int(i, representative(i));
            Accessor acc;
            describe_result(&acc, r, i, 3);
            Held res;
            acc_new_result(&acc, res.slot());
            AplErr e = apl_catch([&] {
                for (int k = 0; k < 3; k++) {
                    memcpy(acc.item, item.b, 16);
                    acc_next(&acc);
                }
            });
            if (error_of_letter(letter)) {
                EXPECT_EQ(e.number, error_of_letter(letter));
                continue;
            }
            ASSERT_FALSE(e.raised) << "error " << e.number;
            int64_t v =
                i == ET_POINTER ? representative(ws_elem_type(pointee.array())) : representative(i);
            for (int k = 0; k < 3; k++) {
                TestItem got = testheap_item(res.array(), k);
                if (r != ET_POINTER) {
                    EXPECT_TRUE(ti_equal(r, got, ti_int(r, v))) << ti_text(r, got);
                    continue;
                }
                Word w;
                memcpy(&w, got.b, 8);
                if (i == ET_POINTER) {
                    EXPECT_EQ(w, pointee.root.value);
                } else if (i == ET_BOOL) {
                    EXPECT_EQ(w, testheap_shared(1));
                } else {
                    Word *s = ws_ptr(w);
                    EXPECT_EQ(ws_elem_type(s), i) << "a scalar of the item's own type";
                    EXPECT_EQ(s[1], 1) << "owned by the result";
                    EXPECT_TRUE(ti_equal(i, testheap_item(s, 0), item));
                }
            }
            if (r == ET_POINTER && i == ET_POINTER) {
                EXPECT_EQ(pointee.array()[1], 4);
            }
            if (r == ET_POINTER && i == ET_BOOL) {
                EXPECT_EQ(ws_ptr(testheap_shared(1))[1], shared1 + 3);
            }
            slot_release(res.slot());
            EXPECT_EQ(ws_ptr(testheap_shared(1))[1], shared1);
        }
    }
}

// --- BulkCopyTable --------------------------------------------------------------------------

TEST_F(ConvTest, BulkCopyTableCellByCell) {
    for (int s = 0; s < ET_COUNT; s++) {
        for (int r = 0; r < ET_COUNT; r++) {
            char letter = CopyLetters[s][r];
            SCOPED_TRACE(testing::Message()
                         << "source " << s << " result " << r << " rule " << letter);
            Held pointee(pointee_for(r));
            Held src(source_vector(s, 3, pointee.root.value));
            Accessor in, out;
            acc_open(&in, src.slot(), 0);
            acc_set_target(&in, src.slot(), r, 0);
            describe_result(&out, r, s, 3);
            Held res;
            acc_new_result(&out, res.slot());
            AplErr e = apl_catch([&] { BulkCopyTable[s][r](&out, &in, 3); });
            if (error_of_letter(letter)) {
                EXPECT_EQ(e.number, error_of_letter(letter));
                continue;
            }
            ASSERT_FALSE(e.raised) << "error " << e.number;
            EXPECT_EQ(out.cursor - out.data, r == ET_BOOL ? 0 : 3 * ti_size(r));
            int64_t v =
                s == ET_POINTER ? representative(ws_elem_type(pointee.array())) : representative(s);
            for (int k = 0; k < 3; k++) {
                TestItem got = testheap_item(res.array(), k);
                if (r != ET_POINTER) {
                    EXPECT_TRUE(ti_equal(r, got, ti_int(r, v))) << ti_text(r, got);
                    continue;
                }
                Word w;
                memcpy(&w, got.b, 8);
                Word *item = ws_ptr(w);
                if (s == ET_POINTER) {
                    EXPECT_EQ(w, pointee.root.value);
                } else if (s == ET_BOOL) {
                    EXPECT_EQ(w, testheap_shared(1));
                } else if (s == ET_INT8 || s == ET_INT16 || s == ET_INT32 || s == ET_INT64) {
                    EXPECT_EQ(w, testheap_cached(1)) << "as pk_int_scalar";
                } else {
                    EXPECT_EQ(ws_elem_type(item), s) << "a new scalar of the source's type";
                    EXPECT_EQ(item[1], 1);
                    EXPECT_TRUE(ti_equal(s, testheap_item(item, 0), ti_int(s, v)));
                }
            }
            if (r == ET_POINTER && s == ET_POINTER) {
                EXPECT_EQ(pointee.array()[1], 1 + 3 + 3);
            }
        }
    }
}

// --- BulkFillTable --------------------------------------------------------------------------

TEST_F(ConvTest, BulkFillTableCellByCell) {
    for (int i = 0; i < ET_COUNT; i++) {
        for (int r = 0; r < ET_COUNT; r++) {
            char letter = FillLetters[i][r];
            SCOPED_TRACE(testing::Message()
                         << "item " << i << " result " << r << " rule " << letter);
            Held pointee(pointee_for(r));
            Accessor in, out;
            in.target_type = i;
            in.detail = 0;
            TestItem item = i == ET_POINTER    ? ti_ptr(pointee.root.value)
                            : i == ET_RATIONAL ? TestItem{}
                                               : ti_int(i, representative(i));
            memcpy(in.item, item.b, 16);
            describe_result(&out, r, i, 3);
            Held res;
            acc_new_result(&out, res.slot());
            AplErr e = apl_catch([&] { BulkFillTable[i][r](&out, &in, 3); });
            if (error_of_letter(letter)) {
                EXPECT_EQ(e.number, error_of_letter(letter));
                continue;
            }
            ASSERT_FALSE(e.raised) << "error " << e.number;
            for (int k = 0; k < 3; k++) {
                TestItem got = testheap_item(res.array(), k);
                if (r == ET_POINTER) {
                    EXPECT_TRUE(ti_equal(r, got, item));
                } else {
                    EXPECT_TRUE(ti_equal(r, got, ti_int(r, representative(i)))) << ti_text(r, got);
                }
            }
            if (r == ET_POINTER) {
                EXPECT_EQ(pointee.array()[1], 1 + 3);
            }
        }
    }
}

// --- The value rules of the letters ---------------------------------------------------------

enum Way { READ, WRITE, COPY, FILL };

struct ValueCase {
    const char *what;
    Way way;
    int from;  // source type (reading, copying) or item type (writing, filling)
    int to;    // target code or result type
    TestItem in;
    TestItem out;
    uint32_t error;
};

// One conversion the given way; answers the error number, 0 with *got set on success.
uint32_t convert_one(const ValueCase &c, TestItem *got) {
    Held res, src;
    Accessor in, out;
    AplErr e;
    if (c.way == READ || c.way == COPY) {
        src.root.value = ws_word(testheap_array(c.from, {2}, {c.in, c.in}));
        acc_open(&in, src.slot(), 0);
        e = apl_catch([&] { acc_set_target(&in, src.slot(), c.to, 0); });
        if (e.raised) return e.number;
    } else {
        in.target_type = c.from;
        in.detail = 0;
        memcpy(in.item, c.in.b, 16);
    }
    if (c.way != READ) {
        describe_result(&out, c.to, c.from, 2);
        acc_new_result(&out, res.slot());
    }
    e = apl_catch([&] {
        switch (c.way) {
            case READ: acc_next(&in); break;
            case WRITE:
                memcpy(out.item, c.in.b, 16);
                acc_next(&out);
                break;
            case COPY: BulkCopyTable[c.from][c.to](&out, &in, 2); break;
            case FILL: BulkFillTable[c.from][c.to](&out, &in, 2); break;
        }
    });
    if (e.raised) return e.number;
    if (c.way == READ)
        memcpy(got->b, in.item, 16);
    else
        *got = testheap_item(res.array(), 0);
    if (c.way == COPY || c.way == FILL) {
        TestItem second = testheap_item(res.array(), 1);
        EXPECT_TRUE(ti_equal(c.to, second, *got)) << "both items alike";
    }
    return 0;
}

TEST_F(ConvTest, LetterValueRules) {
    const int64_t TWO40 = (int64_t)1 << 40;
    const ValueCase cases[] = {
        // w: integers sign-extend, characters zero-extend, int64 rounds to the nearest double.
        {"w int8 -5 to int32", READ, ET_INT8, ET_INT32, ti_int(ET_INT8, -5), ti_int(ET_INT32, -5),
         0},
        {"w int16 -5 to double", READ, ET_INT16, ET_DOUBLE, ti_int(ET_INT16, -5), ti_double(-5), 0},
        {"w int32 -5 to complex", READ, ET_INT32, ET_COMPLEX, ti_int(ET_INT32, -5),
         ti_complex(-5, 0), 0},
        {"w int8 -5 to decimal", READ, ET_INT8, ET_DEC128, ti_int(ET_INT8, -5), ti_dec("-5"), 0},
        {"w int16 -5 to ACC_SIGNED64", READ, ET_INT16, ACC_SIGNED64, ti_int(ET_INT16, -5),
         ti_int(ACC_SIGNED64, -5), 0},
        {"w double to complex", READ, ET_DOUBLE, ET_COMPLEX, ti_double(-2.5), ti_complex(-2.5, 0),
         0},
        {"w char8 200 to char16", READ, ET_CHAR8, ET_CHAR16, ti_int(ET_CHAR8, 200),
         ti_int(ET_CHAR16, 200), 0},
        {"w char16 65535 to char32", READ, ET_CHAR16, ET_CHAR32, ti_int(ET_CHAR16, 65535),
         ti_int(ET_CHAR32, 65535), 0},
        {"w Boolean 1 to ACC_INDEX64", READ, ET_BOOL, ACC_INDEX64, ti_int(ET_BOOL, 1),
         ti_int(ACC_INDEX64, 1), 0},
        {"w int8 -1 item into char16", WRITE, ET_INT8, ET_CHAR16, ti_int(ET_INT8, -1),
         ti_int(ET_CHAR16, 0xFFFF), 0},
        {"w int16 -2 item into char32", WRITE, ET_INT16, ET_CHAR32, ti_int(ET_INT16, -2),
         ti_int(ET_CHAR32, 0xFFFFFFFE), 0},
        {"w int64 2^53+1 item into double", WRITE, ET_INT64, ET_DOUBLE,
         ti_int(ET_INT64, 9007199254740993), ti_double(9007199254740992.0), 0},
        {"w int64 -2^62 item into decimal", WRITE, ET_INT64, ET_DEC128,
         ti_int(ET_INT64, -((int64_t)1 << 62)), ti_dec("-4611686018427387904"), 0},
        {"w char8 200 copied to char32", COPY, ET_CHAR8, ET_CHAR32, ti_int(ET_CHAR8, 200),
         ti_int(ET_CHAR32, 200), 0},
        {"w int8 -1 copied to int64", COPY, ET_INT8, ET_INT64, ti_int(ET_INT8, -1),
         ti_int(ET_INT64, -1), 0},
        {"w int16 -3 filled as double", FILL, ET_INT16, ET_DOUBLE, ti_int(ET_INT16, -3),
         ti_double(-3), 0},
        // b, r, n, i: the checks.
        {"b int32 2 to Boolean", READ, ET_INT32, ET_BOOL, ti_int(ET_INT32, 2), {}, EN_DOMAIN},
        {"b int8 0 to Boolean", READ, ET_INT8, ET_BOOL, ti_int(ET_INT8, 0), ti_int(ET_BOOL, 0), 0},
        {"r int16 -128 to int8", READ, ET_INT16, ET_INT8, ti_int(ET_INT16, -128),
         ti_int(ET_INT8, -128), 0},
        {"r int16 -129 to int8", READ, ET_INT16, ET_INT8, ti_int(ET_INT16, -129), {}, EN_DOMAIN},
        {"r int16 300 to int8", READ, ET_INT16, ET_INT8, ti_int(ET_INT16, 300), {}, EN_DOMAIN},
        {"r int32 32767 to int16", READ, ET_INT32, ET_INT16, ti_int(ET_INT32, 32767),
         ti_int(ET_INT16, 32767), 0},
        {"r int32 32768 to int16",
         READ,
         ET_INT32,
         ET_INT16,
         ti_int(ET_INT32, 32768),
         {},
         EN_DOMAIN},
        {"r char16 255 to char8", READ, ET_CHAR16, ET_CHAR8, ti_int(ET_CHAR16, 255),
         ti_int(ET_CHAR8, 255), 0},
        {"r char16 256 to char8", READ, ET_CHAR16, ET_CHAR8, ti_int(ET_CHAR16, 256), {}, EN_DOMAIN},
        {"r char32 65535 to char16", READ, ET_CHAR32, ET_CHAR16, ti_int(ET_CHAR32, 65535),
         ti_int(ET_CHAR16, 65535), 0},
        {"r char32 65536 to char16",
         READ,
         ET_CHAR32,
         ET_CHAR16,
         ti_int(ET_CHAR32, 65536),
         {},
         EN_DOMAIN},
        {"n int8 -5 to ACC_NONNEG64",
         READ,
         ET_INT8,
         ACC_NONNEG64,
         ti_int(ET_INT8, -5),
         {},
         EN_DOMAIN},
        {"i int8 -5 to ACC_INDEX64", READ, ET_INT8, ACC_INDEX64, ti_int(ET_INT8, -5), {}, EN_INDEX},
        {"i int64 -1 to ACC_INDEX64",
         READ,
         ET_INT64,
         ACC_INDEX64,
         ti_int(ET_INT64, -1),
         {},
         EN_INDEX},
        {"i int64 2^40 to ACC_INDEX64", READ, ET_INT64, ACC_INDEX64, ti_int(ET_INT64, TWO40),
         ti_int(ACC_INDEX64, TWO40), 0},
        {"N char8 as ET_CHARAV", READ, ET_CHAR8, ET_CHARAV, ti_int(ET_CHAR8, 65), {}, EN_NONCE},
        {"N int64 as int32", READ, ET_INT64, ET_INT32, ti_int(ET_INT64, 1), {}, EN_NONCE},
        {"N int64 as double", READ, ET_INT64, ET_DOUBLE, ti_int(ET_INT64, 1), {}, EN_NONCE},
        // k: low-order bits; into ET_BOOL the writer takes the lowest bit, a bulk copy tests
        // against zero, a fill the low byte.
        {"k int16 300 item into int8", WRITE, ET_INT16, ET_INT8, ti_int(ET_INT16, 300),
         ti_int(ET_INT8, 44), 0},
        {"k int32 70000 item into int16", WRITE, ET_INT32, ET_INT16, ti_int(ET_INT32, 70000),
         ti_int(ET_INT16, 4464), 0},
        {"k int32 item into char8", WRITE, ET_INT32, ET_CHAR8, ti_int(ET_INT32, 0x12345678),
         ti_int(ET_CHAR8, 0x78), 0},
        {"k int8 2 item into Boolean", WRITE, ET_INT8, ET_BOOL, ti_int(ET_INT8, 2),
         ti_int(ET_BOOL, 0), 0},
        {"k int32 3 item into Boolean", WRITE, ET_INT32, ET_BOOL, ti_int(ET_INT32, 3),
         ti_int(ET_BOOL, 1), 0},
        {"k int32 256 copied to Boolean", COPY, ET_INT32, ET_BOOL, ti_int(ET_INT32, 256),
         ti_int(ET_BOOL, 1), 0},
        {"k double 0.5 copied to Boolean", COPY, ET_DOUBLE, ET_BOOL, ti_double(0.5),
         ti_int(ET_BOOL, 1), 0},
        {"k complex 0J3 copied to Boolean", COPY, ET_COMPLEX, ET_BOOL, ti_complex(0, 3),
         ti_int(ET_BOOL, 0), 0},
        {"k decimal 0.0 copied to Boolean", COPY, ET_DEC128, ET_BOOL, ti_dec("0.0"),
         ti_int(ET_BOOL, 0), 0},
        {"k decimal -2 copied to Boolean", COPY, ET_DEC128, ET_BOOL, ti_dec("-2"),
         ti_int(ET_BOOL, 1), 0},
        {"k int32 300 copied to int8", COPY, ET_INT32, ET_INT8, ti_int(ET_INT32, 300),
         ti_int(ET_INT8, 44), 0},
        {"k char32 copied to char16", COPY, ET_CHAR32, ET_CHAR16, ti_int(ET_CHAR32, 0x1F600),
         ti_int(ET_CHAR16, 0xF600), 0},
        {"k int32 256 filled as Boolean", FILL, ET_INT32, ET_BOOL, ti_int(ET_INT32, 256),
         ti_int(ET_BOOL, 0), 0},
        {"k int32 257 filled as Boolean", FILL, ET_INT32, ET_BOOL, ti_int(ET_INT32, 257),
         ti_int(ET_BOOL, 1), 0},
        {"k char16 filled as char8", FILL, ET_CHAR16, ET_CHAR8, ti_int(ET_CHAR16, 0x1234),
         ti_int(ET_CHAR8, 0x34), 0},
        // v: truncated toward zero, then kept as k.
        {"v double -2.7 item into int16", WRITE, ET_DOUBLE, ET_INT16, ti_double(-2.7),
         ti_int(ET_INT16, -2), 0},
        {"v double 2.7 item into Boolean", WRITE, ET_DOUBLE, ET_BOOL, ti_double(2.7),
         ti_int(ET_BOOL, 0), 0},
        {"v double 3.2 item into Boolean", WRITE, ET_DOUBLE, ET_BOOL, ti_double(3.2),
         ti_int(ET_BOOL, 1), 0},
        {"v complex -7.9J5 item into int8", WRITE, ET_COMPLEX, ET_INT8, ti_complex(-7.9, 5),
         ti_int(ET_INT8, -7), 0},
        {"v decimal -7.9 item into int32", WRITE, ET_DEC128, ET_INT32, ti_dec("-7.9"),
         ti_int(ET_INT32, -7), 0},
        {"v double -2.7 copied to int32", COPY, ET_DOUBLE, ET_INT32, ti_double(-2.7),
         ti_int(ET_INT32, -2), 0},
        {"v decimal 2.9 copied to int16", COPY, ET_DEC128, ET_INT16, ti_dec("2.9"),
         ti_int(ET_INT16, 2), 0},
        {"v double 256.7 filled as Boolean", FILL, ET_DOUBLE, ET_BOOL, ti_double(256.7),
         ti_int(ET_BOOL, 0), 0},
        {"v double 1.9 filled as Boolean", FILL, ET_DOUBLE, ET_BOOL, ti_double(1.9),
         ti_int(ET_BOOL, 1), 0},
        {"v double -2.7 filled as int16", FILL, ET_DOUBLE, ET_INT16, ti_double(-2.7),
         ti_int(ET_INT16, -2), 0},
        // x, u, q and t in writers and bulk converters.
        {"x complex item into double", WRITE, ET_COMPLEX, ET_DOUBLE, ti_complex(2.5, 9),
         ti_double(2.5), 0},
        {"q double 0.1 item into decimal", WRITE, ET_DOUBLE, ET_DEC128, ti_double(0.1),
         ti_dec("0.1"), 0},
        {"q complex item into decimal drops the imaginary part", WRITE, ET_COMPLEX, ET_DEC128,
         ti_complex(0.25, 3), ti_dec("0.25"), 0},
        {"q double copied to decimal", COPY, ET_DOUBLE, ET_DEC128, ti_double(-1e300),
         ti_dec("-1E300"), 0},
        {"t decimal item into complex", WRITE, ET_DEC128, ET_COMPLEX, ti_dec("1.5"),
         ti_complex(1.5, 0), 0},
        {"t decimal 1E400 item into complex",
         WRITE,
         ET_DEC128,
         ET_COMPLEX,
         ti_dec("1E400"),
         {},
         EN_DOMAIN},
        {"t decimal 1E400 copied to complex",
         COPY,
         ET_DEC128,
         ET_COMPLEX,
         ti_dec("1E400"),
         {},
         EN_DOMAIN},
        {"t decimal filled as complex", FILL, ET_DEC128, ET_COMPLEX, ti_dec("-0.5"),
         ti_complex(-0.5, 0), 0},
        {"u decimal copied to double", COPY, ET_DEC128, ET_DOUBLE, ti_dec("0.1"), ti_double(0.1),
         0},
        {"u decimal 1E400 filled as double", FILL, ET_DEC128, ET_DOUBLE, ti_dec("1E400"),
         ti_double(INFINITY), 0},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        TestItem got;
        uint32_t en = convert_one(c, &got);
        EXPECT_EQ(en, c.error);
        if (!c.error && !en) {
            EXPECT_TRUE(ti_equal(c.to, got, c.out)) << ti_text(c.to, got);
        }
    }
}

// Rule t of the reader, for each source: the edges of the tolerance and of the ranges.
TEST_F(ConvTest, TolerantReaderRules) {
    const ValueCase cases[] = {
        {"0.99999999999999 as Boolean", READ, ET_DOUBLE, ET_BOOL, ti_double(0.99999999999999),
         ti_int(ET_BOOL, 1), 0},
        {"1.00000000000002 as Boolean",
         READ,
         ET_DOUBLE,
         ET_BOOL,
         ti_double(1.00000000000002),
         {},
         EN_DOMAIN},
        {"0.5 as Boolean", READ, ET_DOUBLE, ET_BOOL, ti_double(0.5), {}, EN_DOMAIN},
        {"-1e-14 as Boolean", READ, ET_DOUBLE, ET_BOOL, ti_double(-1e-14), ti_int(ET_BOOL, 0), 0},
        {"NaN as Boolean", READ, ET_DOUBLE, ET_BOOL, ti_double(NAN), {}, EN_DOMAIN},
        {"-3.0000000000000004 as int16", READ, ET_DOUBLE, ET_INT16, ti_double(-3.0000000000000004),
         ti_int(ET_INT16, -3), 0},
        {"127.0 as int8", READ, ET_DOUBLE, ET_INT8, ti_double(127), ti_int(ET_INT8, 127), 0},
        {"128.0 as int8", READ, ET_DOUBLE, ET_INT8, ti_double(128), {}, EN_DOMAIN},
        {"NaN as int32", READ, ET_DOUBLE, ET_INT32, ti_double(NAN), {}, EN_DOMAIN},
        {"2^52+1 as int64", READ, ET_DOUBLE, ET_INT64, ti_double(4503599627370497.0),
         ti_int(ET_INT64, 4503599627370497), 0},
        {"1e15+0.5 as int64: relatively near", READ, ET_DOUBLE, ET_INT64, ti_double(1e15 + 0.5),
         ti_int(ET_INT64, 1000000000000000), 0},
        {"-2.5 as int64", READ, ET_DOUBLE, ET_INT64, ti_double(-2.5), {}, EN_DOMAIN},
        {"-2^63 as ACC_SIGNED64", READ, ET_DOUBLE, ACC_SIGNED64, ti_double(-0x1p63),
         ti_int(ACC_SIGNED64, INT64_MIN), 0},
        {"2^63 as int64", READ, ET_DOUBLE, ET_INT64, ti_double(0x1p63), {}, EN_DOMAIN},
        {"-1 as ACC_NONNEG64", READ, ET_DOUBLE, ACC_NONNEG64, ti_double(-1), {}, EN_DOMAIN},
        {"-1 as ACC_INDEX64", READ, ET_DOUBLE, ACC_INDEX64, ti_double(-1), {}, EN_INDEX},
        {"2.5 as ACC_NONNEG64", READ, ET_DOUBLE, ACC_NONNEG64, ti_double(2.5), {}, EN_DOMAIN},
        {"2.5 as ACC_INDEX64", READ, ET_DOUBLE, ACC_INDEX64, ti_double(2.5), {}, EN_DOMAIN},
        {"2^64 as ACC_INDEX64",
         READ,
         ET_DOUBLE,
         ACC_INDEX64,
         ti_double(1.8446744073709552e19),
         {},
         EN_INDEX},
        {"2^64-2048 as ACC_NONNEG64", READ, ET_DOUBLE, ACC_NONNEG64,
         ti_double(18446744073709549568.0), ti_int(ACC_NONNEG64, (int64_t)18446744073709549568ull),
         0},
        {"-1e-15 as ACC_INDEX64", READ, ET_DOUBLE, ACC_INDEX64, ti_double(-1e-15),
         ti_int(ACC_INDEX64, 0), 0},
        {"complex 3J1e-15 as int32", READ, ET_COMPLEX, ET_INT32, ti_complex(3, 1e-15),
         ti_int(ET_INT32, 3), 0},
        {"complex 3J1e-13 as int32",
         READ,
         ET_COMPLEX,
         ET_INT32,
         ti_complex(3, 1e-13),
         {},
         EN_DOMAIN},
        {"complex 1e20J1e5 as double: relatively negligible", READ, ET_COMPLEX, ET_DOUBLE,
         ti_complex(1e20, 1e5), ti_double(1e20), 0},
        {"complex 0.5 as int32", READ, ET_COMPLEX, ET_INT32, ti_complex(0.5, 0), {}, EN_DOMAIN},
        {"complex 0.1J1e-15 as decimal", READ, ET_COMPLEX, ET_DEC128, ti_complex(0.1, 1e-15),
         ti_dec("0.1"), 0},
        {"complex 0.1J1 as decimal",
         READ,
         ET_COMPLEX,
         ET_DEC128,
         ti_complex(0.1, 1),
         {},
         EN_DOMAIN},
        {"complex -4 as ACC_INDEX64",
         READ,
         ET_COMPLEX,
         ACC_INDEX64,
         ti_complex(-4, 0),
         {},
         EN_INDEX},
        {"double 0.1 as decimal is exactly 0.1", READ, ET_DOUBLE, ET_DEC128, ti_double(0.1),
         ti_dec("0.1"), 0},
        {"decimal 2.5 as ACC_INDEX64", READ, ET_DEC128, ACC_INDEX64, ti_dec("2.5"), {}, EN_INDEX},
        {"decimal 2.5 as ACC_NONNEG64",
         READ,
         ET_DEC128,
         ACC_NONNEG64,
         ti_dec("2.5"),
         {},
         EN_DOMAIN},
        {"decimal -1 as ACC_INDEX64", READ, ET_DEC128, ACC_INDEX64, ti_dec("-1"), {}, EN_INDEX},
        {"decimal -1E-15 as ACC_INDEX64", READ, ET_DEC128, ACC_INDEX64, ti_dec("-1E-15"),
         ti_int(ACC_INDEX64, 0), 0},
        {"decimal 1E-14 as ACC_NONNEG64: not strictly below",
         READ,
         ET_DEC128,
         ACC_NONNEG64,
         ti_dec("1E-14"),
         {},
         EN_DOMAIN},
        {"decimal 1E400 as double", READ, ET_DEC128, ET_DOUBLE, ti_dec("1E400"), {}, EN_DOMAIN},
        {"decimal -1E400 as int32", READ, ET_DEC128, ET_INT32, ti_dec("-1E400"), {}, EN_DOMAIN},
        {"decimal largest double as double", READ, ET_DEC128, ET_DOUBLE,
         ti_dec("1.7976931348623157E308"), ti_double(1.7976931348623157e308), 0},
        {"decimal 3.00000000000000001 as int32", READ, ET_DEC128, ET_INT32,
         ti_dec("3.00000000000000001"), ti_int(ET_INT32, 3), 0},
        {"decimal 1.5 as complex", READ, ET_DEC128, ET_COMPLEX, ti_dec("1.5"), ti_complex(1.5, 0),
         0},
        {"decimal int64 max", READ, ET_DEC128, ET_INT64, ti_dec("9223372036854775807"),
         ti_int(ET_INT64, INT64_MAX), 0},
        {"decimal int64 min", READ, ET_DEC128, ACC_SIGNED64, ti_dec("-9223372036854775808"),
         ti_int(ACC_SIGNED64, INT64_MIN), 0},
        // The bound admits this value, but it rounds (half even) to 2^63, beyond int64.
        {"decimal 9223372036854775807.5 as int64",
         READ,
         ET_DEC128,
         ET_INT64,
         ti_dec("9223372036854775807.5"),
         {},
         EN_DOMAIN},
        {"decimal 2^63 as int64",
         READ,
         ET_DEC128,
         ET_INT64,
         ti_dec("9223372036854775808"),
         {},
         EN_DOMAIN},
        {"decimal uint64 max", READ, ET_DEC128, ACC_NONNEG64, ti_dec("18446744073709551615"),
         ti_int(ACC_NONNEG64, -1), 0},
        {"decimal 18446744073709551615.5 as ACC_NONNEG64",
         READ,
         ET_DEC128,
         ACC_NONNEG64,
         ti_dec("18446744073709551615.5"),
         {},
         EN_DOMAIN},
        {"decimal 2^64 as ACC_INDEX64",
         READ,
         ET_DEC128,
         ACC_INDEX64,
         ti_dec("18446744073709551616"),
         {},
         EN_INDEX},
        {"decimal NaN as int64", READ, ET_DEC128, ET_INT64, ti_dec("NaN"), {}, EN_DOMAIN},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.what);
        TestItem got;
        uint32_t en = convert_one(c, &got);
        EXPECT_EQ(en, c.error);
        if (!c.error && !en) {
            EXPECT_TRUE(ti_equal(c.to, got, c.out)) << ti_text(c.to, got);
        }
    }
}

TEST_F(ConvTest, ToInt32Tolerant) {
    const struct {
        double x;
        int32_t expect;
        bool domain;
    } cases[] = {
        {2147483647.0, 2147483647, false},
        {-2147483648.0, INT32_MIN, false},
        {2147483648.0, 0, true},
        {-2147483649.0, 0, true},
        {3.00000000000002, 3, false},
        {2.99999999999998, 3, false},
        {0.5, 0, true},
        {1e-15, 0, false},
        {-1e-15, 0, false},
        {-3.00000000000002, -3, false},
        {3.0000000000001, 0, true},
        {NAN, 0, true},
        {INFINITY, 0, true},
        {-0.0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x);
        Accessor acc;
        acc.detail = 0;
        int32_t got = 0;
        AplErr e = apl_catch([&] { got = to_int32_tolerant(c.x, &acc); });
        EXPECT_EQ(e.raised, c.domain);
        if (c.domain) {
            EXPECT_EQ(e.number, EN_DOMAIN);
        } else {
            EXPECT_EQ(got, c.expect);
        }
    }
}

TEST_F(ConvTest, ToUint64TolerantReportsByStatus) {
    const struct {
        double x;
        int status;
        uint64_t value;
    } cases[] = {
        {7.0, 0, 7},
        {0x1p63, 0, (uint64_t)1 << 63},
        {18446744073709549568.0, 0, 18446744073709549568ull},
        {0x1p64, EN_INDEX, 0},
        {-1, EN_INDEX, 0},
        {-0.5, EN_DOMAIN, 0},
        {2.5, EN_DOMAIN, 0},
        {NAN, EN_DOMAIN, 0},
        {1e-15, 0, 0},
    };
    for (const auto &c : cases) {
        uint64_t u = 99;
        EXPECT_EQ(to_uint64_tolerant(c.x, &u), c.status) << c.x;
        if (!c.status) {
            EXPECT_EQ(u, c.value) << c.x;
        }
    }
}

// --- Decimals into doubles ------------------------------------------------------------------

TEST_F(ConvTest, DecimalBeyondTheDoubleRangeWrittenIsInfinityWithTheOverflowFlag) {
    TestItem big = ti_dec("1E400");
    Accessor out;
    describe_result(&out, ET_DOUBLE, ET_DEC128, 2);
    Held res;
    acc_new_result(&out, res.slot());
    feclearexcept(FE_ALL_EXCEPT);
    memcpy(out.item, big.b, 16);
    acc_next(&out);
    EXPECT_TRUE(fetestexcept(FE_OVERFLOW));
    double x;
    memcpy(&x, testheap_item(res.array(), 0).b, 8);
    EXPECT_TRUE(std::isinf(x) && x > 0);

    feclearexcept(FE_ALL_EXCEPT);
    TestItem small = ti_dec("-12.5");
    memcpy(out.item, small.b, 16);
    acc_next(&out);
    EXPECT_FALSE(fetestexcept(FE_OVERFLOW)) << "a value in range raises nothing";
    memcpy(&x, testheap_item(res.array(), 1).b, 8);
    EXPECT_EQ(x, -12.5);
}

TEST_F(ConvTest, DecimalStatusIsSetNotRaised) {
    // A decimal beyond int32 truncated unchecked into an int32 result: 0 and the invalid flag.
    ValueCase c{"v decimal 1E20 into int32", WRITE, ET_DEC128, ET_INT32, ti_dec("1E20"),
                ti_int(ET_INT32, 0),         0};
    TestItem got;
    EXPECT_EQ(convert_one(c, &got), 0u);
    EXPECT_TRUE(ti_equal(ET_INT32, got, c.out));
    EXPECT_TRUE(dec_take_status() & DECQ_INVALID);
}

// --- Pointer items ------------------------------------------------------------------------

TEST_F(ConvTest, DoubleThreeReadAsPointerIsAnIntegerScalarCopiedIsADouble) {
    Held d(testheap_array(ET_DOUBLE, {2}, {ti_double(3.0), ti_double(3.0)}));
    Accessor in;
    acc_open_as(&in, d.slot(), ET_POINTER);
    acc_next(&in);
    EXPECT_EQ(*acc_item_slot(&in), testheap_cached(3));

    acc_set_target(&in, d.slot(), ET_POINTER, 0);
    Accessor out;
    describe_result(&out, ET_POINTER, ET_DOUBLE, 2);
    Held res;
    acc_new_result(&out, res.slot());
    BulkCopyTable[ET_DOUBLE][ET_POINTER](&out, &in, 2);
    for (int k = 0; k < 2; k++) {
        Word *s = ws_ptr(ws_array_data(res.array())[k]);
        EXPECT_EQ(ws_elem_type(s), ET_DOUBLE);
        EXPECT_EQ(ws_rank(s), 0);
        EXPECT_EQ(s[1], 1);
        EXPECT_TRUE(ti_equal(ET_DOUBLE, testheap_item(s, 0), ti_double(3.0)));
    }
}

// Rule p of the reader: integral values become integer scalars, others keep their type.
TEST_F(ConvTest, ReaderScalarsOfEachType) {
    const struct {
        const char *what;
        int type;
        TestItem in;
        int scalar_type;  // of the scalar delivered
        TestItem value;
    } cases[] = {
        {"int16 1000", ET_INT16, ti_int(ET_INT16, 1000), ET_INT16, ti_int(ET_INT16, 1000)},
        {"int32 100: cached int8", ET_INT32, ti_int(ET_INT32, 100), ET_INT8, ti_int(ET_INT8, 100)},
        {"double 70000", ET_DOUBLE, ti_double(70000), ET_INT32, ti_int(ET_INT32, 70000)},
        {"double 2^31 stays double", ET_DOUBLE, ti_double(0x1p31), ET_DOUBLE, ti_double(0x1p31)},
        {"double -0.5", ET_DOUBLE, ti_double(-0.5), ET_DOUBLE, ti_double(-0.5)},
        {"complex 7", ET_COMPLEX, ti_complex(7, 0), ET_INT8, ti_int(ET_INT8, 7)},
        {"complex 7.5 stays complex", ET_COMPLEX, ti_complex(7.5, 0), ET_COMPLEX,
         ti_complex(7.5, 0)},
        {"complex 7J1", ET_COMPLEX, ti_complex(7, 1), ET_COMPLEX, ti_complex(7, 1)},
        {"decimal 40000", ET_DEC128, ti_dec("40000.00"), ET_INT32, ti_int(ET_INT32, 40000)},
        {"decimal 0.5", ET_DEC128, ti_dec("0.5"), ET_DEC128, ti_dec("0.5")},
        {"int64 2^40", ET_INT64, ti_int(ET_INT64, (int64_t)1 << 40), ET_INT64,
         ti_int(ET_INT64, (int64_t)1 << 40)},
        {"int64 -300", ET_INT64, ti_int(ET_INT64, -300), ET_INT16, ti_int(ET_INT16, -300)},
        {"char32", ET_CHAR32, ti_int(ET_CHAR32, 66), ET_CHAR32, ti_int(ET_CHAR32, 66)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Held a(testheap_array(c.type, {2}, {c.in, c.in}));
        Accessor in;
        acc_open_as(&in, a.slot(), ET_POINTER);
        acc_next(&in);
        Word *s = ws_ptr(*acc_item_slot(&in));
        EXPECT_EQ(in.target_type, ET_POINTER);
        EXPECT_EQ(ws_rank(s), 0);
        EXPECT_EQ(ws_elem_type(s), c.scalar_type);
        EXPECT_TRUE(ti_equal(c.scalar_type, testheap_item(s, 0), c.value));
        if (c.type == ET_INT64 && c.scalar_type == ET_INT64) {
            EXPECT_TRUE(s[2] & TF_SQUEEZED);
        }
    }
}

TEST_F(ConvTest, NestedItemsMustBeSimpleScalars) {
    Held vec(testheap_array(ET_INT32, {1}, {ti_int(ET_INT32, 4)}));
    Held chr(testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'x')}));
    Held inner_nested(testheap_array(ET_POINTER, {}, {ti_ptr(testheap_cached(1))}));
    ws_add_ref(testheap_cached(1));
    struct Case {
        const char *what;
        Word item;
        int target;
    } cases[] = {
        {"one-item vector as int32", vec.root.value, ET_INT32},
        {"enclosed scalar as int32", inner_nested.root.value, ET_INT32},
        {"character scalar as double", chr.root.value, ET_DOUBLE},
        {"small code as Boolean", 5, ET_BOOL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Word *n = testheap_array(ET_POINTER, {2}, {ti_ptr(testheap_cached(1)), ti_ptr(c.item)});
        ws_add_ref(testheap_cached(1));
        ws_add_ref(c.item);
        Held nested(n);
        Accessor in;
        acc_open_as(&in, nested.slot(), c.target);
        acc_next(&in);
        AplErr e = apl_catch([&] { acc_next(&in); });
        EXPECT_EQ(e.number, EN_DOMAIN) << "reader";
        acc_set_target(&in, nested.slot(), c.target, 0);
        Accessor out;
        describe_result(&out, c.target, ET_POINTER, 2);
        Held res;
        acc_new_result(&out, res.slot());
        e = apl_catch([&] { BulkCopyTable[ET_POINTER][c.target](&out, &in, 2); });
        EXPECT_EQ(e.number, EN_DOMAIN) << "bulk copy";
    }
}

// WriterTable column 6: a pointer item is stored through the writer of its scalar's type;
// afterwards the item buffer holds the pointer again.
TEST_F(ConvTest, PointerItemsIntoSimpleResults) {
    Held chr(testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'x')}));
    Held big(testheap_array(ET_INT16, {}, {ti_int(ET_INT16, 300)}));
    Held vec(testheap_array(ET_INT8, {1}, {ti_int(ET_INT8, 1)}));
    struct Case {
        const char *what;
        Word item;
        int result;
        uint32_t error;
        TestItem expect;
    } cases[] = {
        {"shared 1 into Boolean", testheap_shared(1), ET_BOOL, 0, ti_int(ET_BOOL, 1)},
        {"shared 0 into Boolean", testheap_shared(0), ET_BOOL, 0, ti_int(ET_BOOL, 0)},
        {"shared 1 into int16", testheap_shared(1), ET_INT16, 0, ti_int(ET_INT16, 1)},
        {"int16 300 into int8: kept low byte", big.root.value, ET_INT8, 0, ti_int(ET_INT8, 44)},
        {"int16 300 into char32: its bits", big.root.value, ET_CHAR32, 0, ti_int(ET_CHAR32, 300)},
        {"character into double", chr.root.value, ET_DOUBLE, EN_DOMAIN, {}},
        {"character into char16", chr.root.value, ET_CHAR16, 0, ti_int(ET_CHAR16, 'x')},
        {"one-item vector into int32", vec.root.value, ET_INT32, EN_DOMAIN, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Accessor out;
        describe_result(&out, c.result, ET_POINTER, 1);
        Held res;
        acc_new_result(&out, res.slot());
        memcpy(out.item, &c.item, 8);
        Word count = ws_ptr(c.item)[1];
        AplErr e = apl_catch([&] { acc_next(&out); });
        EXPECT_EQ(e.number, c.error);
        if (!c.error) {
            EXPECT_TRUE(ti_equal(c.result, testheap_item(res.array(), 0), c.expect));
            EXPECT_EQ(*acc_item_slot(&out), c.item);
            EXPECT_EQ(out.target_type, ET_POINTER);
        }
        EXPECT_EQ(ws_ptr(c.item)[1], count) << "a simple result takes no reference";
    }
}

// --- Tolerant comparisons -------------------------------------------------------------------

decQuad quad(const char *s) {
    TestItem x = ti_dec(s);
    decQuad q;
    memcpy(&q, x.b, 16);
    return q;
}

TEST_F(ConvTest, DecimalTolerantEquality) {
    for (const char *ct : {"0", "1E-14", "0.5", "1", "10", "1E100"}) {
        decQuad a = quad("-1"), b = quad("1"), t = quad(ct);
        EXPECT_FALSE(dec_tolerant_eq(&a, &b, &t)) << "-1 and 1 with " << ct;
        EXPECT_FALSE(dec_tolerant_eq(&b, &a, &t)) << "1 and -1 with " << ct;
    }
    const struct {
        const char *x, *y, *ct;
        bool eq;
    } cases[] = {
        {"1", "1", "0", true},
        {"1", "1.000", "0", true},
        {"1", "1.0000000000000001", "0", false},
        {"1", "1.000000000000001", "1E-14", true},
        {"1", "1.00000000000002", "1E-14", false},
        {"-1000", "-1000.00000000001", "1E-14", true},
        {"0", "1E-20", "1E-14", false},
        {"NaN", "NaN", "1E-14", false},
        {"1", "NaN", "1E-14", false},
        {"Inf", "Inf", "1E-14", true},
        {"-Inf", "-Inf", "1E-14", true},
        {"Inf", "1E300", "1E-14", false},
        {"-Inf", "-1", "0.5", false},
        {"Inf", "-Inf", "1E-14", false},
    };
    for (const auto &c : cases) {
        decQuad x = quad(c.x), y = quad(c.y), t = quad(c.ct);
        EXPECT_EQ(dec_tolerant_eq(&x, &y, &t), c.eq) << c.x << " " << c.y << " " << c.ct;
        EXPECT_EQ(dec_tolerant_eq(&y, &x, &t), c.eq) << "swapped: " << c.x << " " << c.y;
    }
}

TEST_F(ConvTest, DecimalTolerantLessOrEqual) {
    const struct {
        const char *x, *y, *ct;
        bool le;
    } cases[] = {
        {"1", "2", "0", true},
        {"2", "2", "0", true},
        {"2.000000000000001", "2", "0", false},
        {"2.000000000000001", "2", "1E-14", true},
        {"2.0000000000001", "2", "1E-14", false},
        {"-2", "-2.000000000000001", "1E-14", true},
        {"-2", "-2.0000000000001", "1E-14", false},
        {"0", "-1E-30", "1E-14", false},
        {"NaN", "1", "1E-14", false},
        {"1", "NaN", "1E-14", false},
        {"Inf", "1E300", "1E-14", false},
        {"1E300", "Inf", "1E-14", true},
        {"-1", "-Inf", "0.5", false},
        {"Inf", "Inf", "1E-14", true},
    };
    for (const auto &c : cases) {
        decQuad x = quad(c.x), y = quad(c.y), t = quad(c.ct);
        EXPECT_EQ(dec_tolerant_le(&x, &y, &t), c.le) << c.x << " <= " << c.y << " ct " << c.ct;
    }
}

TEST_F(ConvTest, DecimalNear) {
    const struct {
        const char *x, *r;
        bool near;
    } cases[] = {
        {"1E-15", "0", true},  {"-1E-15", "0", true},
        {"1E-14", "0", false}, {"3.00000000000000001", "3", true},
        {"2.5", "2", false},   {"NaN", "0", false},
    };
    decQuad ct = quad("1E-14");
    for (const auto &c : cases) {
        decQuad x = quad(c.x), r = quad(c.r);
        EXPECT_EQ(dec_near(&x, &r, &ct), c.near) << c.x << " near " << c.r;
    }
}

TEST_F(ConvTest, DoubleTolerantEquality) {
    const struct {
        double a, b, ct;
        bool eq;
    } cases[] = {
        {1e-15, 0, 1e-14, false},  // nothing but 0 equals 0, on either side
        {0, 1e-15, 1e-14, false},  {0, 0, 1e-14, true}, {-0.0, 0, 1e-14, true},
        {INFINITY, 1, 1e-14, false},  // an infinite difference never matches
        {5, 5, 0, true},          {1, 1 + 1e-15, 1e-14, true}, {1, 1 + 1e-13, 1e-14, false},
        {-1, 1, 10, true},  // no sign test for doubles
        {NAN, NAN, 1e-14, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dbl_tolerant_eq(c.a, c.b, c.ct), c.eq) << c.a << " " << c.b;
}

}  // namespace
