// The variant operator: the option walk with a recording handler over frames built here, the
// name lookup, the tables as data, variant_apply's checks and frame; the ⎕R/⎕S frame with a
// test engine that calls a dfn through the main loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "operators/op.h"
#include "operators/variant.h"
#include "testheap.h"

namespace {

struct VariantCall {
    int code;
    Word value;  // counted while recorded
    int is_ref;
};
std::vector<VariantCall> calls;

void record_call(int code, Word *value, void *context, int is_ref) {
    EXPECT_EQ(context, &calls);
    ws_add_ref(*value);
    calls.push_back({code, *value, is_ref});
}

struct Variant : ::testing::Test {
    Word base = 0;
    void SetUp() override {
        harness_begin();
        base = reg_ctx.frame_list;
    }
    void TearDown() override {
        drop_calls();
        slot_release(&PFUNCTION());
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        EXPECT_EQ(reg_ctx.frame_list, base);
        harness_end();
    }
    static void drop_calls() {
        for (VariantCall &c : calls) slot_release(&c.value);
        calls.clear();
    }
    static Word chars(const char *s) { return ws_word(pk_vector_from_str8(s)); }
    static Word num(int64_t v) { return ws_word(pk_int_scalar(v)); }
    // A nested vector of the (counted) items.
    static Word nested(std::vector<Word> items) {
        Word *a = ws_alloc_array(ET_POINTER, 1, items.size());
        a[3] = items.size();
        for (size_t i = 0; i < items.size(); i++) ws_array_data(a)[i] = items[i];
        return ws_word(a);
    }
    // A VariantFrame of the code holding ⎕JSON⍠V on top.
    static void push_variant(Word v, int code = 252) {
        Word *n = make_fn_node(252);
        n[FNN_LEFT] = 239 - 0x10;
        n[FNN_RIGHT] = v;
        Word node = ws_word(n);
        Word *f = frame_push(code, 1, 1);
        f[5] = node;
    }
    static AplErr walk(const OptionRow *table, int principal) {
        return apl_catch([&] {
            variant_for_each_option(reg_ctx.frame_list, table, principal, record_call, &calls);
        });
    }
};

TEST_F(Variant, JsonOptions) {
    push_variant(nested({chars("Compact"), num(0)}));
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 2);
    EXPECT_EQ(pk_item_as_int(ws_ptr(calls[0].value), 0, 9), 0);
    frame_pop();
    drop_calls();
    push_variant(nested({nested({chars("Compact"), num(0)}), nested({chars("Format"), chars("D")})}));
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 2);
    EXPECT_EQ(calls[1].code, 1);
    frame_pop();
    drop_calls();
    Word *empty = ws_alloc_array(ET_POINTER, 1, 1);  // 0⍴⊂'': its prototype ''
    empty[3] = 0;
    ws_array_data(empty)[0] = chars("");
    push_variant(ws_word(empty));
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    EXPECT_EQ(calls.size(), 0u);
    frame_pop();
    // Principal options: a scalar, and a namespace reference.
    push_variant(num(1));
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].is_ref, 0);
    frame_pop();
    drop_calls();
    harness_run({u"r←#"});
    Word ref = harness_symbol(u"r")[SYM_VALUE];
    ASSERT_TRUE(is_ns_ref(ref));
    ws_add_ref(ref);
    push_variant(ref);
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].is_ref, 1);
    frame_pop();
    drop_calls();
    ws_check(2);
}

struct VariantError {
    const char *what;
    int32_t detail;
    std::u16string message;
};

void expect_variant_error(const AplErr &e, const VariantError &c) {
    EXPECT_EQ(e.number, EN_DOMAIN) << c.what;
    EXPECT_EQ(e.source, "variant") << c.what;
    EXPECT_EQ(e.detail, c.detail) << c.what;
    EXPECT_EQ(std::u16string(dmx_last_message()), c.message) << c.what;
}

TEST_F(Variant, Errors) {
    push_variant(nested({chars("compact"), num(0)}));
    expect_variant_error(walk(JsonOptionTable, 1),
                         {"compact", 2, u"Invalid use of variant: 'compact': invalid option"});
    frame_pop();
    push_variant(num(1));
    expect_variant_error(walk(XmlOptionTable, 0),
                         {"principal", 2, u"Invalid use of variant: no principal option defined for this function"});
    frame_pop();
    push_variant(ws_word(testheap_int_array(ET_INT32, {1, 2})));
    expect_variant_error(walk(JsonOptionTable, 1), {"1 2", 2, u"Invalid use of variant"});
    frame_pop();
    push_variant(nested({ws_word(testheap_int_array(ET_INT32, {1, 2})),
                         ws_word(testheap_int_array(ET_INT32, {3, 4}))}));
    expect_variant_error(walk(JsonOptionTable, 1), {"(1 2)(3 4)", 2, u"Invalid use of variant"});
    frame_pop();
    // An error stops the walk: the first pair was taken, the second not.
    push_variant(nested({nested({chars("Compact"), num(0)}), nested({chars("X"), num(0)}),
                         nested({chars("Format"), num(0)})}));
    expect_variant_error(walk(JsonOptionTable, 1), {"X", 2, u"Invalid use of variant: 'X': invalid option"});
    EXPECT_EQ(calls.size(), 1u);
    frame_pop();
    drop_calls();
    ws_check(2);
}

// Values named by text go through variant_value_code and a value table.
TEST_F(Variant, ValueCodes) {
    LocalRoot v;
    roots_link(&v, chars("Trim"));
    int code = -1;
    ASSERT_FALSE(apl_catch([&] { code = variant_value_code(XmlWhitespaceValueTable, &v.value); }).raised);
    EXPECT_EQ(code, 3);
    slot_release(&v.value);
    v.value = num(5);
    expect_variant_error(apl_catch([&] { variant_value_code(XmlWhitespaceValueTable, &v.value); }),
                         {"5", 25, u"Invalid use of variant: bad option value"});
    slot_release(&v.value);
    v.value = chars("trim");
    expect_variant_error(apl_catch([&] { variant_value_code(XmlWhitespaceValueTable, &v.value); }),
                         {"trim", 2, u"Invalid use of variant: 'trim': invalid value"});
    slot_release(&v.value);
    roots_unlink(&v);
}

// Names of every character width compare alike; a one-character name may be a scalar.
TEST_F(Variant, NameWidths) {
    struct {
        int type;
        const char32_t *text;
        const OptionRow *table;
        int code;
    } cases[] = {
        {ET_CHAR8, U"Compact", JsonOptionTable, 2},   {ET_CHAR16, U"Compact", JsonOptionTable, 2},
        {ET_CHAR32, U"Compact", JsonOptionTable, 2},  {ET_CHARAV, U"Format", JsonOptionTable, 1},
        {ET_CHAR32, U"UTF-16BE-NOBOM", EncodingValueTable, 5},
        {ET_CHAR16, U"Z", FcreateOptionTable, 3},
    };
    for (auto &c : cases) {
        size_t n = std::char_traits<char32_t>::length(c.text);
        Word *a = ws_alloc_array(c.type, 1, n);
        a[3] = n;
        for (size_t i = 0; i < n; i++) {
            void *d = ws_array_data(a);
            if (c.type == ET_CHAR32) static_cast<uint32_t *>(d)[i] = c.text[i];
            else if (c.type == ET_CHAR16) static_cast<uint16_t *>(d)[i] = (uint16_t)c.text[i];
            else static_cast<uint8_t *>(d)[i] = (uint8_t)c.text[i];
        }
        LocalRoot v;
        roots_link(&v, ws_word(a));
        int code = -1;
        ASSERT_FALSE(apl_catch([&] { code = variant_find_option(c.table, &v.value, 0); }).raised);
        EXPECT_EQ(code, c.code) << c.type;
        slot_release(&v.value);
        roots_unlink(&v);
    }
    // A scalar 'Z' and a one-item vector name the same row.
    LocalRoot v, z;
    roots_link(&z, ws_word(pk_vector_from_str8("Z")));
    roots_link(&v);
    pk_item_scalar(&v.value, ws_ptr(z.value), 0);
    EXPECT_EQ(ws_rank(ws_ptr(v.value)), 0);
    EXPECT_EQ(variant_find_option(FcreateOptionTable, &v.value, 0), 3);
    slot_release(&v.value);
    roots_unlink(&v);
    slot_release(&z.value);
    roots_unlink(&z);
    ws_check(2);
}

// Nested VariantFrames give the inner options first; SpaceFrames and qualified-call frames are
// passed over; any other frame ends the walk.
TEST_F(Variant, NestedFramesAndWhatIsPassedOver) {
    push_variant(nested({chars("Format"), chars("D")}), 251);
    frame_push(10, 1, 1);  // another frame: nothing below it is seen
    push_variant(nested({chars("Compact"), num(1)}), 252);
    ns_push_frame();
    frame_push(69, 1, 1);
    push_variant(nested({chars("Compact"), num(0)}), 252);
    ASSERT_FALSE(walk(JsonOptionTable, 1).raised);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(calls[0].value), 0, 9), 0);  // the innermost first
    EXPECT_EQ(pk_item_as_int(ws_ptr(calls[1].value), 0, 9), 1);
    frame_pop();
    frame_pop();
    ns_pop_frame();
    frame_pop();
    frame_pop();
    frame_pop();
    drop_calls();
    ws_check(2);
}

// Every table ends in a null row, its option codes run from 1 in order; the encoding names.
TEST_F(Variant, TablesAsData) {
    for (int i = 0; i < VARIANT_USERS; i++) {
        const OptionRow *t = VariantUserTable[i].table;
        int n = 0;
        for (; t[n].name; n++) {
            EXPECT_EQ(t[n].code, n + 1) << i;
            EXPECT_EQ(t[n].length, (int64_t)std::char_traits<char32_t>::length(t[n].name));
        }
        EXPECT_GT(n, 0);
    }
    const OptionRow *s = SearchOptionTable;
    EXPECT_EQ(std::u32string(s[13].name), U"UCP");
    EXPECT_EQ(s[14].name, nullptr);
    struct {
        const char32_t *name;
        int code;
    } enc[] = {{U"Implied", 0}, {U"UTF-8", 3}, {U"UTF-8-BOM", 19}, {U"UTF-16", 20},
               {U"UTF-32BE", 23}, {U"UTF-32BE-NOBOM", 7}, {U"ASCII", 1}, {U"ANSI", 2},
               {U"UTF16BE-BOM", 21}};
    int n = 0;
    for (; EncodingValueTable[n].name; n++) {}
    EXPECT_EQ(n, 31);
    for (auto &e : enc) {
        bool found = false;
        for (const OptionRow *r = EncodingValueTable; r->name; r++)
            if (std::u32string(r->name) == e.name) {
                EXPECT_EQ(r->code, e.code);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(XmlUnknownEntityValueTable[1].code, 4);
}

// variant_apply: the checks of f and V, and the frame while f runs.
TEST_F(Variant, ApplyChecks) {
    struct {
        Word operand;
        bool small_v;
    } cases[] = {{TK_PLUS, false}, {239 - 0x10, true}};
    for (auto &c : cases) {
        Word *n = make_fn_node(252);
        n[FNN_LEFT] = c.operand;
        n[FNN_RIGHT] = c.small_v ? (Word)TK_PLUS : nested({chars("X"), num(1)});
        PFUNCTION() = ws_word(n);
        Rarg() = num(2);
        AplErr e = apl_catch([] { op_apply(0, 252); });
        expect_variant_error(e, {"apply", 2, u"Invalid use of variant"});
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&PFUNCTION());
    }
    // ⎕ED reads its options through the frame list: without the development session its
    // opener refuses (DOMAIN ERROR), leaving its own frame, with the option bit ReadOnly set,
    // above the VariantFrame, as the cut-back finds them.
    Word *n = make_fn_node(251);
    n[FNN_LEFT] = 239 - 0x49;
    n[FNN_RIGHT] = nested({chars("ReadOnly"), num(1)});
    PFUNCTION() = ws_word(n);
    Rarg() = chars("f");
    AplErr e = apl_catch([] { op_apply(0, 251); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    Word *ed = pi_top_frame();
    EXPECT_EQ(ed[2] & 0xFFFF, 0x5005u | 0x45 << 4);
    EXPECT_EQ(ed[5], 1u);
    frame_pop();
    Word *f = pi_top_frame();
    EXPECT_EQ(ws_block_words(f), 6u);
    EXPECT_EQ(f[2] & 0xFFFF, 0x5005u | 251 << 4);
    EXPECT_EQ(f[4], 1u);
    EXPECT_EQ(ws_ptr(f[5])[FNN_CODE], 251u);
    frame_pop();
    reg_release_all();
    ws_check(2);
}

// ⎕R's frame around a test engine that applies a dfn twice through the main loop.
int engine_runs;
uint8_t engine_flags[3];
Word engine_frame_words[3];
void test_engine(int resume) {
    Word *f = pi_top_frame();
    engine_flags[engine_runs] = interp_flags[IFB_RESULT_WANTED];
    engine_frame_words[0] = ws_block_words(f);
    engine_frame_words[1] = f[4];
    engine_frame_words[2] = f[SRW_REPLACE];
    if (resume) {
        slot_release(&f[6]);
        f[6] = reg_take(REG_RSLT);  // the dfn's result, kept by the engine
    }
    if (engine_runs++ < 2) {
        Word dfn = harness_symbol(u"f")[SYM_VALUE];
        ws_add_ref(dfn);
        slot_release(&PFUNCTION());
        PFUNCTION() = dfn;
        f = pi_top_frame();
        Word v = f[6] ? f[6] : ws_word(pk_int_scalar(0));
        if (f[6]) ws_add_ref(v);
        pi_reg_set(REG_RARG, v);
        parse_apply_fn(0);  // does not come back: the main loop resumes ⎕R
    }
    f = pi_top_frame();
    Rslt() = f[6];
    f[6] = 0;
}

TEST_F(Variant, SearchReplaceFrame) {
    auto saved = sr_operator_run;
    sr_operator_run = test_engine;
    engine_runs = 0;
    HarnessRun run = harness_run({u"f←{⍵+1}", u"('a'⎕R'b')'abc'", u"⍬≡⍬"});
    sr_operator_run = saved;
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "2\n1\n");
    EXPECT_EQ(engine_runs, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(engine_flags[i], 1) << i;
    EXPECT_EQ(engine_frame_words[0], (Word)OP_SR_WORDS);
    EXPECT_EQ(engine_frame_words[1], (Word)OP_SR_SLOTS);
    EXPECT_EQ(engine_frame_words[2], 1u);
    EXPECT_EQ(reg_ctx.frame_list, base);
    ws_check(2);
}

}  // namespace
