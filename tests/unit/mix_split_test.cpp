// Structural primitives, third and fourth files: the axis readers, squad, pick, mix, split,
// enclose with an axis, ravel with an axis, tally each, and take and drop with their bit-row
// kernels and in-place growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "casetable.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "testheap.h"

namespace {

struct Struct3Test : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
        cpu_features_reload(-1);
        harness_end();
    }
};

// Results through the evaluator (⎕IO 1, ⎕ML 1).
TEST_F(Struct3Test, Results) {
    const Shown cases[] = {
        // squad
        {u"M←2 3⍴⍳6 ⋄ (⊂2 1)⌷M", "4 5 6\n1 2 3\n"},
        {u"M←2 3⍴⍳6 ⋄ 2 3⌷M", "6\n"},
        {u"M←2 3⍴⍳6 ⋄ ⍬⌷M", "1 2 3\n4 5 6\n"},
        {u"⍬⌷5", "5\n"},
        {u"M←2 3⍴⍳6 ⋄ ⌷M", "1 2 3\n4 5 6\n"},
        {u"2⌷'abc'", "b\n"},
        // pick
        {u"(2 1)⊃(1 2)(3 4)", "3\n"},
        {u"⍬⊃5", "5\n"},
        {u"2 3⊃⍳2 3", "2 3\n"},
        {u"(⊂1 2)⊃2 2⍴⍳4", "2\n"},
        {u"1(2 1)⊃(2 2⍴⍳4)(5 6)", "3\n"},
        {u"2⊃'abc'", "b\n"},
        {u"⍴(⊂⍬)⊃⊂1 2 3", "3\n"},
        // mix: padding with each item's own fill, ranks, mixed types, empties
        {u"↑(1 2)(3 4 5)", "1 2 0\n3 4 5\n"},
        {u"⍴↑(1 2)(2 2⍴3)", "2 2 2\n"},
        {u"↑'ab' 'cde'", "ab \ncde\n"},
        {u"↑(1 2)'abc'", "1 2 0\na b c\n"},
        {u"↑(1 0 1)(1 1)", "1 0 1\n1 1 0\n"},
        {u"↑(1.5 2)(⍳3)", "1.5 2 0\n1   2 3\n"},
        {u"⍴↑0⍴⊂1 2 3", "0 3\n"},
        {u"⍴↑(1 2)⍬", "2 2\n"},
        {u"↑1 2 3", "1 2 3\n"},
        // split and nest
        {u"↓2 3⍴⍳6", " 1 2 3  4 5 6 \n"},
        {u"⍴↓2 3 4⍴⍳24", "2 3\n"},
        {u"↓5", "5\n"},
        {u"⍴↓0 3⍴0", "0\n"},
        {u"⍴⊃↓2 0⍴0", "0\n"},
        {u"⊆1 2", " 1 2 \n"},
        {u"⊆5", "5\n"},
        // take and drop through the copy program, the prefix path and the row widener
        {u"¯3↑⍳5", "3 4 5\n"},
        {u"3↑⍳5", "1 2 3\n"},
        {u"2 3↑5", "5 0 0\n0 0 0\n"},
        {u"¯2 ¯3↑5", "0 0 0\n0 0 5\n"},
        {u"1↓5", "\n"},
        {u"⍬↓5", "5\n"},
        {u"2 ¯1↑2 3⍴⍳6", "3\n6\n"},
        {u"1 1↓3 3⍴⍳9", "5 6\n8 9\n"},
        {u"5 10↑5 3⍴1 0 1", "1 0 1 0 0 0 0 0 0 0\n1 0 1 0 0 0 0 0 0 0\n1 0 1 0 0 0 0 0 0 0\n"
                            "1 0 1 0 0 0 0 0 0 0\n1 0 1 0 0 0 0 0 0 0\n"},
        {u"3 ¯4↑2 2⍴1 1 0 1", "0 0 1 1\n0 0 0 1\n0 0 0 0\n"},
        {u"1↓(1 2)3 4", "3 4\n"},
        {u"⍴3 4↑3 0⍴0", "3 4\n"},
        {u"2 2↑2 3⍴'abcdef'", "ab\nde\n"},
        {u"3 3↑2 2⍴'ab'", "ab \nab \n   \n"},
        {u"⎕ML←2 ⋄ ⊃(1 2)(3 4 5)", "1 2 0\n3 4 5\n"},  // ⎕ML stays 2 from here on
    };
    expect_shown(cases);
}

// Errors leave nothing behind.
TEST_F(Struct3Test, Errors) {
    const ErrCase cases[] = {
        {u"M←2 3⍴⍳6 ⋄ 1 2 3⌷M", EN_LENGTH, SQUAD_LINE_LENGTH},
        {u"M←2 3⍴⍳6 ⋄ (2 2⍴1)⌷M", EN_RANK, SQUAD_LINE_LEFT_RANK},
        {u"M←2 3⍴⍳6 ⋄ 3⌷M", EN_INDEX, INDEX_LINE_RANGE},
        {u"M←2 3⍴⍳6 ⋄ 1.5⌷M", EN_DOMAIN, 0},
        {u"4⊃1 2 3", EN_INDEX, PICK_LINE_RANGE},
        {u"0⊃1 2 3", EN_INDEX, PICK_LINE_RANGE},
        {u"1⊃2 2⍴1", EN_RANK, PICK_LINE_RANK},
        {u"(⊂1 2 3)⊃2 2⍴1", EN_RANK, PICK_LINE_RANK},
        {u"(2 2⍴1)⊃1 2", EN_RANK, PICK_LINE_LEFT_RANK},
        {u"(⊂⊂1 2)⊃1 2", EN_DOMAIN, PICK_LINE_KIND},
        {u"1.5⊃1 2", EN_DOMAIN, 0},
        {u"↑(8⍴1)⍴⊂(8⍴1)⍴1", EN_LIMIT, ENCLOSE_LINE_LIMIT},
        {u"1E18 1E18↑7", EN_LIMIT, TD_LINE_LIMIT},
        {u"2↑1 2 ⍬⍴0", EN_DOMAIN, 0},
    };
    expect_errors(cases);
}

// ---- Handlers with an axis, called with the axis register set ----

// The value of an APL expression (counted).
Word eval_value(const std::u16string &expr) {
    HarnessRun r = harness_run({u"Q←" + expr});
    EXPECT_TRUE(r.errors.empty()) << std::string(expr.begin(), expr.end());
    Word v = harness_symbol(u"Q")[SYM_VALUE];
    ws_add_ref(v);
    return v;
}

struct AxisRun {
    uint32_t error;
    int32_t detail;
    std::string output;
};

// Runs handler on left (empty: none) and right with the axis; shows the result through the
// session. The axis register must be empty afterwards.
AxisRun run_axis(void (*handler)(), const std::u16string &left, const std::u16string &right,
                 const std::u16string &axis) {
    harness_run({u"Z←0"});
    // Every value is made before any register is set: the evaluator owns them while it runs.
    Held l(left.empty() ? nullptr : ws_ptr(eval_value(left)));
    Held r(ws_ptr(eval_value(right)));
    Held x(ws_ptr(eval_value(axis)));
    for (Held *h : {&l, &r, &x}) ws_add_ref(h->root.value);
    reg_ctx.regs[REG_LARG].value = l.root.value;
    reg_ctx.regs[REG_RARG].value = r.root.value;
    reg_ctx.regs[SF_REG_AXIS].value = x.root.value;
    int started = err_main_started;
    err_main_started = 0;
    AplErr e = apl_catch(handler);
    err_main_started = started;
    AxisRun out{e.number, e.detail, ""};
    EXPECT_EQ(reg_ctx.regs[SF_REG_AXIS].value, 0) << "the axis register is cleared";
    slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
    Word z = reg_take(REG_RSLT);
    reg_release_all();
    if (!e.raised) {
        Word *slot = &harness_symbol(u"Z")[SYM_VALUE];
        slot_release(slot);
        *slot = z;
        out.output = harness_run({u"Z"}).output;
    }
    ws_check(2);
    return out;
}

void mix_handler() { prim_mix(2); }

struct AxisCase {
    void (*handler)();
    const char16_t *left;
    const char16_t *right;
    const char16_t *axis;
    const char *output;  // null for an error
    uint32_t error;
    int32_t detail;
};

TEST_F(Struct3Test, AxisForms) {
    const AxisCase cases[] = {
        // squad
        {prim_squad, u"3", u"2 3⍴⍳6", u"2", "3 6\n", 0, 0},
        {prim_squad, u"2 1", u"2 3⍴⍳6", u"2 1", "2\n", 0, 0},
        {prim_squad, u"1 2", u"2 3⍴⍳6", u"2", nullptr, EN_LENGTH, 0},
        {prim_squad, u"1 1", u"2 3⍴⍳6", u"2 2", nullptr, EN_INDEX, DETAIL_REPEATED_AXIS},
        // enclose
        {prim_enclose, u"", u"2 3⍴⍳6", u"1", " 1 4  2 5  3 6 \n", 0, 0},
        {prim_enclose, u"", u"2 3⍴⍳6", u"2", " 1 2 3  4 5 6 \n", 0, 0},
        {prim_enclose, u"", u"2 3⍴⍳6", u"⍬", "1 2 3\n4 5 6\n", 0, 0},
        {prim_enclose, u"", u"2 3⍴⍳6", u"2 1", " 1 4 \n 2 5 \n 3 6 \n", 0, 0},
        {prim_enclose, u"", u"2 3⍴⍳6", u"1 1", nullptr, EN_INDEX, DETAIL_REPEATED_AXIS},
        {prim_enclose, u"", u"2 3⍴⍳6", u"3", nullptr, EN_RANK, DETAIL_INVALID_AXIS},
        // split
        {prim_split, u"", u"2 3⍴⍳6", u"1", " 1 4  2 5  3 6 \n", 0, 0},
        {prim_split, u"", u"2 3⍴⍳6", u"3", nullptr, EN_INDEX, DETAIL_INVALID_AXIS},
        {prim_split, u"", u"2 3⍴⍳6", u"1 2", nullptr, EN_LENGTH, DETAIL_INVALID_AXIS},
        // mix
        {mix_handler, u"", u"(1 2)(3 4)", u"0.5", "1 3\n2 4\n", 0, 0},
        {mix_handler, u"", u"(1 2)(3 4)", u"1", "1 3\n2 4\n", 0, 0},
        {mix_handler, u"", u"(1 2)(3 4)", u"2", "1 2\n3 4\n", 0, 0},
        {mix_handler, u"", u"(1 2)(3 4 5)", u"1.5", "1 2 0\n3 4 5\n", 0, 0},
        {mix_handler, u"", u"(1 2)(3 4)", u"2.5", nullptr, EN_INDEX, DETAIL_INVALID_AXIS},
        // take and drop
        {prim_take, u"2", u"3 4⍴⍳12", u"2", "1  2\n5  6\n9 10\n", 0, 0},
        {prim_take, u"¯1 5", u"3 4⍴⍳12", u"1 2", "9 10 11 12 0\n", 0, 0},
        {prim_drop, u"1", u"3 4⍴⍳12", u"2", " 2  3  4\n 6  7  8\n10 11 12\n", 0, 0},
        {prim_take, u"2 2", u"3 4⍴⍳12", u"2 2", nullptr, EN_INDEX, DETAIL_REPEATED_AXIS},
        {prim_take, u"2 3", u"3 4⍴⍳12", u"1", nullptr, EN_LENGTH, 0},
        {prim_take, u"2", u"3 4⍴⍳12", u"3", nullptr, EN_RANK, DETAIL_INVALID_AXIS},
        // ravel
        {prim_ravel, u"", u"⍳3", u"⍬", "1\n2\n3\n", 0, 0},
        {prim_ravel, u"", u"⍳3", u"0.5", "1 2 3\n", 0, 0},
        {prim_ravel, u"", u"⍳3", u"1.5", "1\n2\n3\n", 0, 0},
        {prim_ravel, u"", u"2 2 2⍴⍳8", u"1 2", "1 2\n3 4\n5 6\n7 8\n", 0, 0},
        {prim_ravel, u"", u"2 3⍴⍳6", u"2", "1 2 3\n4 5 6\n", 0, 0},
        {prim_ravel, u"", u"⍳3", u"¯0.5", nullptr, EN_INDEX, DETAIL_INVALID_AXIS},
        {prim_ravel, u"", u"2 3 4⍴0", u"2 1", nullptr, EN_INDEX, DETAIL_INVALID_AXIS},
        {prim_ravel, u"", u"2 3 4⍴0", u"4", nullptr, EN_RANK, DETAIL_INVALID_AXIS},
        // catenate's integral axis goes through axis_from_register
        {prim_catenate, u"1 2", u"3 4", u"2", nullptr, EN_INDEX, DETAIL_INVALID_AXIS},
    };
    for (const AxisCase &c : cases) {
        AxisRun r = run_axis(c.handler, c.left, c.right, c.axis);
        EXPECT_EQ(r.error, c.error) << "case " << &c - cases;
        if (c.output) {
            EXPECT_EQ(r.output, c.output) << "case " << &c - cases;
        } else {
            EXPECT_EQ(r.detail, c.detail) << "case " << &c - cases;
        }
    }
}

// ---- The axis readers ----

TEST_F(Struct3Test, AxisListRead) {
    struct Row {
        const char16_t *axis;
        uint32_t limit;
        std::vector<int32_t> out;
        uint32_t error;
    } rows[] = {
        {u"1 3", 3, {0, 2}, 0},
        {u"0", 3, {}, EN_RANK},
        {u"4", 3, {}, EN_RANK},
        {u"16⍴1", 15, {}, EN_LENGTH},
        {u"15⍴1", 15, std::vector<int32_t>(15, 0), 0},
        {u"⍬", 3, {}, 0},
        {u"2 2⍴1", 3, {}, EN_RANK},
        {u"1.5", 3, {}, EN_DOMAIN},
        {u"2", 3, {1}, 0},
    };
    for (const Row &r : rows) {
        reg_ctx.regs[SF_REG_AXIS].value = eval_value(r.axis);
        int32_t out[STRUCT_MAX_RANK];
        int n = -1;
        int started = err_main_started;
        err_main_started = 0;
        AplErr e = apl_catch([&] { n = axis_list_read(out, r.limit); });
        err_main_started = started;
        EXPECT_EQ(e.number, r.error) << std::string(r.axis, r.axis + 3);
        if (!r.error) {
            ASSERT_EQ(n, (int)r.out.size());
            for (int i = 0; i < n; i++) EXPECT_EQ(out[i], r.out[i]);
        } else if (r.error != EN_DOMAIN) {
            EXPECT_EQ(e.detail, DETAIL_INVALID_AXIS);
        }
        EXPECT_EQ(reg_ctx.regs[SF_REG_AXIS].value, 0);
        slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
        ws_check(2);
    }
}

TEST_F(Struct3Test, AxisFromRegister) {
    struct Row {
        const char16_t *axis;  // null: none
        int last, rank;
        int answer;
        uint32_t error;
    } rows[] = {
        {nullptr, 1, 3, 2, 0},  {nullptr, 0, 3, 0, 0},   {nullptr, 1, 0, 0, 0},
        {u"2", 1, 3, 1, 0},     {u"3", 0, 3, 2, 0},      {u",3", 0, 3, 2, 0},
        {u"4", 1, 3, 0, EN_INDEX}, {u"0", 1, 3, 0, EN_INDEX}, {u"1 2", 1, 3, 0, EN_LENGTH},
        {u"⍬", 1, 3, 0, EN_LENGTH}, {u"1 1⍴1", 1, 3, 0, EN_RANK}, {u"1.5", 1, 3, 0, EN_DOMAIN},
    };
    for (const Row &r : rows) {
        if (r.axis) reg_ctx.regs[SF_REG_AXIS].value = eval_value(r.axis);
        int k = -1;
        int started = err_main_started;
        err_main_started = 0;
        AplErr e = apl_catch([&] { k = axis_from_register(r.last, r.rank); });
        err_main_started = started;
        EXPECT_EQ(e.number, r.error) << &r - rows;
        if (!r.error) {
            EXPECT_EQ(k, r.answer) << &r - rows;
        } else if (r.error != EN_DOMAIN) {
            EXPECT_EQ(e.detail, DETAIL_INVALID_AXIS) << &r - rows;
        }
        EXPECT_EQ(reg_ctx.regs[SF_REG_AXIS].value, 0) << &r - rows;
        slot_release(&reg_ctx.regs[SF_REG_AXIS].value);
    }
}

TEST_F(Struct3Test, TallyEach) {
    const Shown cases[] = {
        {u"(1 2)(2 3⍴0)5", "2 2 1\n"},
        {u"2 3⍴⍳6", "1 1 1\n1 1 1\n"},
        {u"⍬", "\n"},
    };
    for (const Shown &c : cases) {
        harness_run({u"Z←0"});
        reg_ctx.regs[REG_RARG].value = eval_value(c.line);
        prim_tally_each();
        Word z = reg_take(REG_RSLT);
        reg_release_all();
        Word *slot = &harness_symbol(u"Z")[SYM_VALUE];
        slot_release(slot);
        *slot = z;
        HarnessRun r = harness_run({u"Z"});
        EXPECT_TRUE(r.errors.empty()) << &c - cases;
        EXPECT_EQ(r.output, c.output) << &c - cases;
    }
}

// ---- Take and drop: bit rows ----

// The first data byte of a take's result, through both deposits.
TEST_F(Struct3Test, BitRowsDataByte) {
    const struct {
        const char16_t *line;
        uint8_t byte;
    } rows[] = {{u"2 3↑2 2⍴1 0 1 1", 0x98}, {u"2 ¯3↑2 2⍴1 0 1 1", 0x4C}};
    for (int portable = 0; portable < 2; portable++) {
        cpu_features_reload(portable);
        for (const auto &r : rows) {
            Word v = eval_value(r.line);
            Word *p = ws_ptr(v);
            EXPECT_EQ(ws_elem_type(p), ET_BOOL);
            EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(p))[0], r.byte) << portable;
            slot_release(&v);
        }
    }
}

TEST_F(Struct3Test, WidenPlan) {
    struct Row {
        uint64_t b, f;
        bool accepted;
        uint32_t d;
    } rows[] = {
        {59, 1, false, 0}, {60, 4, true, 1}, {58, 6, true, 1}, {61, 1, false, 0},
        {1, 1, true, 32},  {0, 4, true, 16}, {2, 1, true, 21}, {8, 8, true, 4},
        {30, 34, true, 1}, {1, 64, false, 0}, {20, 1, true, 2},
    };
    for (int portable = 0; portable < 2; portable++) {
        cpu_features_reload(portable);
        for (const Row &r : rows) {
            TakeDropStep s = {takedrop_step_copy, takedrop_step_fill, r.b, r.f};
            EXPECT_EQ(takedrop_widen_plan(&s), r.accepted) << r.b << "+" << r.f;
            if (r.accepted) {
                EXPECT_EQ(takedrop_plan.rows_per_chunk, r.d) << r.b << "+" << r.f;
                EXPECT_EQ(takedrop_plan.row_bits, r.b + r.f);
            }
        }
    }
}

// rows × b data bits widened to c bits through the widener, against the bit-by-bit reference,
// with the hardware and the software deposit, data first or fill first, the destination
// starting at every bit of a byte; the bits around the rows stay as they were.
TEST_F(Struct3Test, WidenRowsMatchReference) {
    const struct {
        uint64_t b, f, rows;
    } shapes[] = {{2, 1, 2}, {1, 1, 70}, {3, 5, 9}, {0, 4, 5}, {60, 4, 3}, {58, 6, 4},
                  {7, 2, 33}, {20, 1, 10}, {13, 13, 7}, {57, 7, 5}, {1, 63, 3}};
    for (int portable = 0; portable < 2; portable++) {
        cpu_features_reload(portable);
        for (const auto &sh : shapes) {
            for (int data_first = 0; data_first < 2; data_first++) {
                for (int dbit = 0; dbit < 8; dbit++) {
                    uint64_t c = sh.b + sh.f, nsrc = sh.rows * sh.b, ndst = sh.rows * c;
                    Held src(ws_alloc_array(ET_BOOL, 1, (Word)nsrc));
                    Held dst(ws_alloc_array(ET_BOOL, 1, (Word)(ndst + 16)));
                    uint8_t *s = reinterpret_cast<uint8_t *>(ws_array_data(src.array()));
                    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(dst.array()));
                    for (uint64_t i = 0; i < (nsrc + 7) / 8; i++) s[i] = (uint8_t)(i * 37 + 11);
                    memset(d, 0xA5, (size_t)(ndst + 16 + 7) / 8);
                    std::vector<uint8_t> before(d, d + (ndst + 16 + 7) / 8);
                    TakeDropStep steps[2] = {
                        {takedrop_widen_rows, takedrop_step_fill, sh.rows, 0},
                        {data_first ? takedrop_step_copy : takedrop_step_fill,
                         data_first ? takedrop_step_fill : takedrop_step_copy, sh.b, sh.f}};
                    ASSERT_TRUE(takedrop_widen_plan(&steps[1])) << sh.b << "+" << sh.f;
                    takedrop_src.elem_type = takedrop_dst.elem_type = ET_BOOL;
                    takedrop_src.cursor = s;
                    takedrop_src.bit_mask = 0x80;
                    takedrop_dst.cursor = d;
                    takedrop_dst.bit_mask = (uint8_t)(0x80 >> dbit);
                    takedrop_widen_rows(steps);
                    for (uint64_t i = 0; i < (uint64_t)dbit; i++)
                        ASSERT_EQ(testheap_bit(d, i), testheap_bit(before.data(), i));
                    for (uint64_t r = 0; r < sh.rows; r++)
                        for (uint64_t j = 0; j < c; j++) {
                            bool want = false;
                            uint64_t k = data_first ? j : j - sh.f;
                            if (data_first ? j < sh.b : j >= sh.f) want = testheap_bit(s, r * sh.b + k);
                            ASSERT_EQ(testheap_bit(d, dbit + r * c + j), want)
                                << portable << " " << sh.b << "+" << sh.f << " row " << r
                                << " bit " << j << " dbit " << dbit;
                        }
                    uint64_t end = dbit + ndst;
                    EXPECT_EQ(takedrop_src.cursor, s + nsrc / 8);
                    EXPECT_EQ(takedrop_dst.cursor, d + end / 8);
                    EXPECT_EQ(takedrop_dst.bit_mask, 0x80 >> (end % 8));
                    // The bytes after the last one written are untouched.
                    for (uint64_t i = (end + 7) / 8; i < before.size(); i++)
                        ASSERT_EQ(d[i], before[i]);
                }
            }
        }
    }
}

// An integer in APL's notation.
std::u16string apl_num(int v) {
    std::string t = std::to_string(v < 0 ? -v : v);
    return (v < 0 ? u"¯" : u"") + std::u16string(t.begin(), t.end());
}

// Takes of Boolean matrices through the widener and through the loop steps (refused shapes)
// give the bits of the reference, as built and portable.
TEST_F(Struct3Test, BooleanTakeMatchesReference) {
    const struct {
        int rows, cols, take_rows, take_cols;
    } shapes[] = {{5, 3, 5, 10},   {5, 3, -5, -10}, {4, 59, 4, 60}, {3, 60, 3, 64},
                  {9, 1, 9, 2},    {2, 2, 3, -3},  {7, 13, -8, 20}, {3, 0, 3, 4},
                  {40, 5, 40, 7}};
    for (int portable = 0; portable < 2; portable++) {
        cpu_features_reload(portable);
        for (const auto &sh : shapes) {
            std::u16string u = apl_num(sh.take_rows) + u" " + apl_num(sh.take_cols) + u"↑" +
                               apl_num(sh.rows) + u" " + apl_num(sh.cols) + u"⍴1 0 0 1 1 0 1";
            Word v = eval_value(u);
            Word *p = ws_ptr(v);
            const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
            int tr = sh.take_rows < 0 ? -sh.take_rows : sh.take_rows;
            int tc = sh.take_cols < 0 ? -sh.take_cols : sh.take_cols;
            ASSERT_EQ(p[3], tr);
            ASSERT_EQ(p[4], tc);
            static const int pattern[] = {1, 0, 0, 1, 1, 0, 1};
            for (int r = 0; r < tr; r++)
                for (int c = 0; c < tc; c++) {
                    int sr = sh.take_rows < 0 ? r - (tr - sh.rows) : r;
                    int sc = sh.take_cols < 0 ? c - (tc - sh.cols) : c;
                    bool in = sr >= 0 && sr < sh.rows && sc >= 0 && sc < sh.cols;
                    bool want = in && pattern[(sr * sh.cols + sc) % 7];
                    ASSERT_EQ(testheap_bit(d, (uint64_t)(r * tc + c)), want)
                        << portable << " " << &sh - shapes << " " << r << "," << c;
                }
            slot_release(&v);
        }
    }
}

// The transpose service: rows of w bits moved to rows of nw bits, the bits between zero, by
// the widener (3 → 8) and by the row loop (70 → 72: rows too long for it).
TEST_F(Struct3Test, WidenBoolRows) {
    const struct {
        Word rows, w, nw;
    } shapes[] = {{5, 3, 8}, {3, 70, 72}, {4, 8, 8}};
    for (const auto &sh : shapes) {
        Word n = sh.rows * sh.w;
        Word *a = ws_alloc_array(ET_BOOL, 1, n);
        a[3] = n;
        uint8_t *s = reinterpret_cast<uint8_t *>(ws_array_data(a));
        memset(s, 0, (size_t)(-a[0] - 4) * 8);
        for (Word i = 0; i < (n + 7) / 8; i++) s[i] = (uint8_t)(i * 29 + 7);
        if (n % 8) s[n / 8] &= (uint8_t)(0xFF00 >> (n % 8));
        std::vector<uint8_t> src(s, s + (n + 7) / 8);
        reg_ctx.regs[REG_RARG].value = ws_word(a);
        takedrop_widen_bool_rows(sh.rows, sh.w, sh.nw);
        Word *z = ws_ptr(Rarg());
        ASSERT_EQ(z[3], sh.rows * sh.nw);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(z));
        for (Word r = 0; r < sh.rows; r++)
            for (Word j = 0; j < sh.nw; j++)
                ASSERT_EQ(testheap_bit(d, (uint64_t)(r * sh.nw + j)),
                          j < sh.w && testheap_bit(src.data(), (uint64_t)(r * sh.w + j)))
                    << sh.w << " " << r << " " << j;
        reg_release_all();
        ws_check(2);
    }
}

// ---- Take in place ----

TEST_F(Struct3Test, TakeGrowsIntoFreeBlock) {
    for (int type : {ET_INT32, ET_BOOL, ET_CHAR8, ET_DOUBLE}) {
        Word *a = testheap_int_array(type, {1, 0, 1, 1});
        Word *after = a - a[0];
        ASSERT_GT(after[0], 8) << "a free block follows the vector";
        reg_ctx.regs[REG_RARG].value = ws_word(a);
        reg_ctx.regs[REG_LARG].value = ws_word(pk_int_scalar(10));
        prim_take();
        Word *z = ws_ptr(Rslt());
        EXPECT_EQ(z, a) << type;
        EXPECT_EQ(z[3], 10);
        for (Word i = 0; i < 10; i++) {
            TestItem want = ti_int(type, i < 4 ? (i == 1 ? 0 : 1) : (type == ET_CHAR8 ? ' ' : 0));
            if (type == ET_DOUBLE) want = ti_double(i < 4 ? (i == 1 ? 0 : 1) : 0);
            EXPECT_TRUE(ti_equal(type, testheap_item(z, i), want)) << type << " " << i;
        }
        EXPECT_TRUE(testheap_walk_ok());
        ws_check(2);
        reg_release_all();
    }
}

// int64 arrays take, reshape and mix with a 0 fill: the Boolean fill is read as int64.
TEST_F(Struct3Test, Int64OvertakeReshapeAndMix) {
    const int64_t big = (int64_t)1 << 40;
    struct { void (*prim)(); int64_t left; bool shared; std::vector<int64_t> want; } cases[] = {
        {prim_take, 5, false, {big, -big, 3, 0, 0}},   // grows in place
        {prim_take, 5, true, {big, -big, 3, 0, 0}},    // copied
        {prim_take, -4, true, {0, big, -big, 3}},
        {prim_reshape, 7, true, {big, -big, 3, big, -big, 3, big}},
    };
    for (auto &c : cases) {
        Held keep(testheap_int_array(ET_INT64, {big, -big, 3}));
        if (c.shared) ws_add_ref(ws_word(keep.array()));
        reg_ctx.regs[REG_RARG].value = ws_word(keep.array());
        if (!c.shared) keep.root.value = 0;
        reg_ctx.regs[REG_LARG].value = ws_word(pk_int_scalar(c.left));
        c.prim();
        Word *z = ws_ptr(Rslt());
        ASSERT_EQ(ws_elem_type(z), ET_INT64) << c.left;
        ASSERT_EQ(z[3], (Word)c.want.size());
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(ws_array_data(z)[i], c.want[i]) << c.left << " " << i;
        reg_release_all();
        ws_check(2);
    }
    // Mix pads the shorter int64 item with 0 (the general walk: the fast path declines).
    Word *y = ws_alloc_array(ET_POINTER, 1, 2);
    y[3] = 2;
    ws_array_data(y)[0] = ws_word(testheap_int_array(ET_INT64, {big, 2}));
    ws_array_data(y)[1] = ws_word(testheap_int_array(ET_INT64, {-big}));
    reg_ctx.regs[REG_RARG].value = ws_word(y);
    prim_mix(2);
    Word *z = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(z), ET_INT64);
    EXPECT_EQ(std::vector<int64_t>(ws_array_data(z), ws_array_data(z) + 4),
              (std::vector<int64_t>{big, 2, -big, 0}));
    reg_release_all();
    ws_check(2);
}

TEST_F(Struct3Test, TakeCopiesSharedVector) {
    Held keep(testheap_int_array(ET_INT32, {1, 2, 3}));
    ws_add_ref(ws_word(keep.array()));
    reg_ctx.regs[REG_RARG].value = ws_word(keep.array());
    reg_ctx.regs[REG_LARG].value = ws_word(pk_int_scalar(5));
    prim_take();
    EXPECT_NE(ws_ptr(Rslt()), keep.array());
    EXPECT_EQ(keep.array()[3], 3);
    EXPECT_EQ(ws_ptr(Rslt())[3], 5);
    reg_release_all();
    ws_check(2);
}

}  // namespace
