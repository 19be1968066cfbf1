// Helpers of the scalar-engine tests: system variables of the current space, one application
// of a scalar function through the engine, and a fixture with a real workspace heap.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "census.h"
#include "decimal/decimal.h"
#include "kernels/fpx.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "testheap.h"

// Replaces SysVarBlock item i of the current space by v (consumed).
inline void sftest_set_sysvar(int i, Word *v) {
    Word *cell = ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + i;
    slot_release(cell);
    *cell = ws_word(v);
}

inline void sftest_set_fr(int fr) {
    sftest_set_sysvar(SVB_FR, testheap_array(ET_INT32, {}, {ti_int(ET_INT32, fr)}));
    sf_select_float_rep(fr);
}

inline void sftest_set_ct(double ct) {
    sftest_set_sysvar(SVB_CT, testheap_array(ET_DOUBLE, {}, {ti_double(ct)}));
}

// A scalar of the type holding the item.
inline Word *sftest_scalar(int type, TestItem v) { return testheap_array(type, {}, {v}); }

// Applies the function of code to consumed references (monadic when l is null); the result,
// counted, with every register released.
inline Word *sftest_apply(int code, Word *l, Word *r) {
    PFUNCTION() = code;
    Larg() = l ? ws_word(l) : 0;
    Rarg() = ws_word(r);
    if (l) sf_dyadic();
    else sf_monadic();
    Word v = reg_take(REG_RSLT);
    reg_release_all();
    return ws_ptr(v);
}

// A real workspace heap with the tables filled, ⎕FR 645 and the pool's threshold restored. The
// workers a test made go with it: a death test later in the process forks, and the child's leak
// check reports the records of workers that exist only in the parent.
class SfTest : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        sf_tables_init();
        sftest_set_fr(645);
        saved_min = par_min_parallel;
    }
    void TearDown() override {
        parallel_lifecycle(4);
        par_min_parallel = saved_min;
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        sf_select_float_rep(645);
        testheap_real_free();
    }
    uint64_t saved_min = 0;
};

// SfTest for the kernels of real mode and the exception flags: both put back afterwards.
class SfModeTest : public SfTest {
protected:
    void TearDown() override {
        real_mode = 0;
        fp_clear_exceptions();
        dec_status_clear();
        SfTest::TearDown();
    }
};

// A decimal from its text in the thread's context, and its text back.
inline decQuad sftest_dec(const char *s) {
    decQuad q;
    decQuadFromString(&q, s, dec_context());
    return q;
}
inline std::string sftest_dec_text(const decQuad &q) {
    char b[DECQUAD_String];
    return decQuadToString(&q, b);
}

// Whether two decimals are the same bits, not only the same number.
inline bool sftest_same_bits(const decQuad &a, const decQuad &b) { return a.lo == b.lo && a.hi == b.hi; }

// The items of a simple numeric array as doubles.
inline std::vector<double> sftest_values(Word *a) {
    std::vector<double> r;
    int type = ws_elem_type(a);
    for (Word i = 0; i < ws_array_count(a); i++) {
        TestItem x = testheap_item(a, i);
        double d;
        if (type == ET_DOUBLE) memcpy(&d, x.b, 8);
        else if (type == ET_BOOL) d = x.b[0];
        else d = std::stod(ti_text(type, x));
        r.push_back(d);
    }
    return r;
}

// A vector of n copies of the item (a scalar when n is 0).
inline Word *sftest_fill(int type, TestItem v, int64_t n) {
    if (n == 0) return testheap_array(type, {}, {v});
    Word *a = testheap_array(type, {(Word)n});
    int size = ti_size(type);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    if (type == ET_BOOL) {  // packed bits, the unused ones of the last byte clear
        memset(d, v.b[0] ? 0xFF : 0, (size_t)(n + 7) / 8);
        if (n % 8) d[n / 8] &= (uint8_t)(0xFF00 >> (n % 8));
        return a;
    }
    for (int64_t i = 0; i < n; i++) memcpy(d + i * size, v.b, size);
    return a;
}

// Runs body, which must raise the error numbered number from the source's line (either left
// unchecked when null or 0); the error.
inline AplErr sftest_expect_error(uint32_t number, const char *source, int line, std::function<void()> body) {
    AplErr e = apl_catch(body);
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, number);
    if (source) {
        EXPECT_EQ(e.source, source);
    }
    if (line) {
        EXPECT_EQ(e.line, line);
    }
    return e;
}
