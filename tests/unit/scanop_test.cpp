// Scan kernels: the typed scans against a reference on every source type and layout, the
// result types they refuse, and the zero test of divide-scan (the int32 additions at the
// axis-length limits, which need a larger heap, are in reduce_test.cpp); errors of reduce
// and scan through the evaluator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/aplmain.h"
#include "harness.h"
#include "operators/op.h"
#include "operators/kernels/redkern.h"
#include "sftest.h"

namespace {

class ScanKernel : public SfTest {};

// Item i of a simple array as a double.
double item_as_double(Word *a, Word i) {
    TestItem x = testheap_item(a, i);
    double d;
    switch (ws_elem_type(a)) {
    case ET_DOUBLE: memcpy(&d, x.b, 8); return d;
    case ET_INT8: return (int8_t)x.b[0];
    case ET_INT16: { int16_t v; memcpy(&v, x.b, 2); return v; }
    default: { int32_t v; memcpy(&v, x.b, 4); return v; }
    }
}

enum ScanOp { PLUS, TIMES, MAX, MIN };

// The scan along the axis of spacing, worked out item by item.
std::vector<double> reference_scan(ScanOp op, const std::vector<double> &x, Word spacing, Word block) {
    std::vector<double> z(x);
    for (size_t i = 0; i < x.size(); i++) {
        if ((Word)i % block < spacing) continue;
        double a = z[i - (size_t)spacing], b = x[i];
        z[i] = op == PLUS    ? a + b
               : op == TIMES ? a * b
               : op == MAX   ? (b < a ? a : b)
                             : (a < b ? a : b);
    }
    return z;
}

int scan_kernel(ScanOp op, Word count, Word spacing, Word block) {
    switch (op) {
    case PLUS: return op_scan_plus(count, spacing, block);
    case TIMES: return op_scan_times(count, spacing, block);
    case MAX: return op_scan_max(count, spacing, block);
    default: return op_scan_min(count, spacing, block);
    }
}

TEST_F(ScanKernel, TypedScansMatchTheReference) {
    const std::vector<int64_t> data = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, 5, -8};
    const struct {
        std::vector<Word> shape;
        int axis;
    } layouts[] = {{{12}, 0}, {{3, 4}, 1}, {{3, 4}, 0}, {{2, 3, 2}, 1}, {{2, 3, 2}, 0}};
    const struct {
        ScanOp op;
        int result;  // 0: the source type
    } ops[] = {{PLUS, ET_INT32}, {PLUS, ET_DOUBLE}, {TIMES, ET_DOUBLE}, {MAX, 0}, {MIN, 0}};
    for (int type : {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE})
        for (const auto &l : layouts)
            for (const auto &o : ops) {
                if (type == ET_DOUBLE && o.result == ET_INT32) continue;
                SCOPED_TRACE(testing::Message() << "type " << type << " op " << o.op << " rank "
                                                << l.shape.size() << " axis " << l.axis);
                Rarg() = ws_word(testheap_int_array(type, data, l.shape));
                int rt = o.result ? o.result : type;
                Rslt() = ws_word(testheap_int_array(rt, std::vector<int64_t>(12), l.shape));
                Word spacing = 1;
                for (size_t k = (size_t)l.axis + 1; k < l.shape.size(); k++) spacing *= l.shape[k];
                Word block = spacing * l.shape[(size_t)l.axis];
                ASSERT_EQ(scan_kernel(o.op, 12, spacing, block), 1);
                std::vector<double> x, got;
                for (Word i = 0; i < 12; i++) {
                    x.push_back(item_as_double(ws_ptr(Rarg()), i));
                    got.push_back(item_as_double(ws_ptr(Rslt()), i));
                }
                EXPECT_EQ(got, reference_scan(o.op, x, spacing, block));
                reg_release_all();
            }
}

TEST_F(ScanKernel, ResultTypesTheKernelsRefuse) {
    Rarg() = ws_word(testheap_int_array(ET_INT8, {1, 2, 3}));
    Rslt() = ws_word(testheap_int_array(ET_INT32, {0, 0, 0}));
    EXPECT_EQ(op_scan_times(3, 1, 3), 0);  // ×\ into int32
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(testheap_int_array(ET_INT16, {0, 0, 0}));
    EXPECT_EQ(op_scan_plus(3, 1, 3), 0);
    reg_release_all();
}

TEST_F(ScanKernel, NoZeroItems) {
    const struct {
        const char *what;
        int type;
        std::vector<TestItem> items;
        int want;
    } cases[] = {
        {"complex with a zero imaginary part", ET_COMPLEX, {ti_complex(1, 1), ti_complex(2, 0)}, 0},
        {"complex without zero parts", ET_COMPLEX, {ti_complex(1, 1), ti_complex(2, -3)}, 1},
        {"negative zero", ET_DOUBLE, {ti_double(1), ti_double(-0.0)}, 0},
        {"doubles", ET_DOUBLE, {ti_double(1), ti_double(-1e-300)}, 1},
        {"int16", ET_INT16, {ti_int(ET_INT16, 5), ti_int(ET_INT16, 0)}, 0},
        {"int32", ET_INT32, {ti_int(ET_INT32, 5), ti_int(ET_INT32, -7)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> d(c.items.size() * 16);
        for (size_t i = 0; i < c.items.size(); i++)
            memcpy(d.data() + i * (size_t)ti_size(c.type), c.items[i].b, (size_t)ti_size(c.type));
        EXPECT_EQ(op_no_zero_items(c.type, (int64_t)c.items.size(), d.data()), c.want);
    }
    // Booleans: nine ones; the bits past the items do not count.
    const uint8_t ones[2] = {0xFF, 0x80};
    EXPECT_EQ(op_no_zero_items(ET_BOOL, 9, ones), 1);
    EXPECT_EQ(op_no_zero_items(ET_BOOL, 10, ones), 0);
    const int8_t i8[3] = {1, -1, 0};
    EXPECT_EQ(op_no_zero_items(ET_INT8, 2, i8), 1);
    EXPECT_EQ(op_no_zero_items(ET_INT8, 3, i8), 0);
    AplErr e = apl_catch([] { op_no_zero_items(ET_CHAR8, 1, "a"); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.line, OPL_NO_ZERO_TYPE);
}

// ---- Reduce and scan through the evaluator ----

struct RedScanLines : CensusLines {};

TEST_F(RedScanLines, ErrorsLeaveNoFrameOrReference) {
    const struct {
        std::u16string line;
        uint32_t number;
        int32_t detail, line_no;  // line_no 0: raised elsewhere (the operand, the axis)
    } cases[] = {
        {u"(+∘⊢)/⍬", EN_DOMAIN, 0, OPL_IDENTITY_NONE},
        {u"5+/1 2 3", EN_LENGTH, 0, 6517},
        {u"1+\\2", EN_SYNTAX, OP_DETAIL_NO_LEFT, OPL_SCAN_LEFT},
        {u"+\\[2]5", EN_INDEX, 0, 0},
        {u"(÷∘⊢)/1 0 2", EN_DOMAIN, 0, 0},  // the second application fails inside the frame
        {u"(÷∘⊢)\\2 1 0", EN_DOMAIN, 0, 0},
        {u"+/2 2⍴1E308", EN_DOMAIN, 0, 0},
        {u"+\\'abc'", EN_DOMAIN, 0, 0},
    };
    for (const auto &c : cases) {
        std::string text(c.line.begin(), c.line.end());
        HarnessRun r = harness_run({c.line});
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].detail, c.detail) << text;
            EXPECT_EQ(r.errors[0].source, "op") << text;
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

}  // namespace
