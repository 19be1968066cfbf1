// Forms for the screen read's unit tests: ⎕SM assigned from rows of contents and numbers, the
// fields' contents read back, and a fixture with the read started and the bell counted only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "census.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

inline Word *smread_num(double x) {
    return x == (int32_t)x ? testheap_int_scalar((int32_t)x) : testheap_array(ET_DOUBLE, {}, {ti_double(x)});
}

inline Word *smread_nums(const std::vector<double> &xs) {
    Word *v = ws_alloc_array(ET_DOUBLE, 1, (Word)xs.size());
    for (size_t i = 0; i < xs.size(); i++) reinterpret_cast<double *>(ws_array_data(v))[i] = xs[i];
    return v;
}

// Text contents: one row is a vector, more rows a matrix.
inline Word *smread_text(const std::vector<std::u32string> &rows) {
    if (rows.size() == 1) return pk_vector_from_str32n(rows[0].data(), rows[0].size());
    Word *m = pk_alloc_matrix(ET_CHAR32, (Word)rows.size(), (Word)rows[0].size());
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (const std::u32string &r : rows) d = std::copy(r.begin(), r.end(), d);
    return m;
}

// A ⎕SM matrix of the rows: contents, then columns 2 onwards (7 columns, or as many as the
// longest row gives; columns 10 and 11 default to 1, the others to 0). Contents are consumed.
typedef std::vector<std::pair<Word *, std::vector<double>>> SmReadRows;
inline Word *smread_matrix(const SmReadRows &rows) {
    size_t cols = 7;
    for (const auto &r : rows) cols = std::max(cols, r.second.size() + 1);
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, (Word)rows.size(), (Word)cols)));
    for (size_t i = 0; i < rows.size() * cols; i++) ws_array_data(ws_ptr(m.value))[i] = 0;
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < cols; c++) {
            Word *v = c == 0 ? rows[r].first
                             : smread_num(c - 1 < rows[r].second.size() ? rows[r].second[c - 1] : c == 9 || c == 10);
            ws_array_data(ws_ptr(m.value))[r * cols + c] = ws_word(v);
        }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// Assigns ⎕SM; answers the error.
inline AplErr smread_assign(const SmReadRows &rows) {
    Rarg() = ws_word(smread_matrix(rows));
    AplErr e = apl_catch([] { sysvar_make_value(SVN_SM); });
    slot_release(&Rarg());
    slot_release(&testheap_work());
    EXPECT_FALSE(e.raised) << e.number;
    return e;
}

inline Word *smread_form() { return ws_ptr(ws_array_data(ws_ptr(root_slot(RT_WSVARS)))[WSV_SM]); }
// Column (from 0) of row of ⎕SM (from 0).
inline Word *smread_item(int row, int column = 0) {
    Word *m = smread_form();
    return ws_ptr(ws_array_data(m)[(Word)row * m[4] + column]);
}
inline Word *smread_contents(int row) { return smread_item(row, 0); }
inline std::u32string smread_chars(Word *p) {
    std::u32string s(ws_array_count(p), U' ');
    pk_chars_to_str32(p, s.data(), (int64_t)s.size());
    return s;
}
inline double smread_number(int row, int column = 0) {
    double x = -1;
    sm_num_at(smread_item(row, column), 0, &x);
    return x;
}
// The character shown at screen row r, column c (from 0).
inline char32_t smread_shown(int r, int c) {
    Word *image = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE]);
    return (char32_t)(reinterpret_cast<SmCell *>(ws_array_data(image))[(Word)r * sm_cols() + c] & 0xFFFFFFFF);
}

inline void smread_no_bell() {}

struct SmReadForm : ::testing::Test {
    void SetUp() override {
        testheap_real_init(16 << 20);
        sf_tables_init();
        ws_make_clear();
        sr_bell = smread_no_bell;
        sr_beeps = 0;
        sm_cut_buffer.count = 0;
        sr = SrState{};
    }
    void TearDown() override {
        sr_fields.clear();
        sr_changed_fields.clear();
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
    // Selects field row (from 0) of ⎕SM with the read started.
    void select(int row) {
        sr_select_field(row);
        sr.started = 1;
        sr.insert = 0;
        sr.pp = 10;
    }
    // The read's field list: one path per field (rows from 0), the first one current.
    void fields(const std::vector<std::vector<int32_t>> &paths) {
        sr_fields.clear();
        for (const auto &p : paths) {
            SrPath sp{(int32_t)p.size(), {0, 0, 0}};
            for (size_t l = 0; l < p.size(); l++) sp.rows[l] = p[l];
            sr_fields.push_back(sp);
        }
        sr_changed_fields.assign(paths.size(), 0);
        sr.started = 0;
        sr.pp = 10;
        EXPECT_EQ(sc_goto_field(SR_NO_FIELD, 0, SR_UNSPECIFIED, SR_UNSPECIFIED, 0, 0, 0), 0u);
        sr.started = 1;
    }
};
