// System variables: cells and scopes, the clear-workspace defaults and the settings behind them,
// validated assignment (a failure keeps the old value), reported values, ⎕WSID's forms, the
// extension lists, shared SysVarBlocks, ⎕FR switching the scalar tables, and the name listing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/tokens/tokens.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sysfns/errtext.h"
#include "sysfns/sysvar.h"
#include "testheap.h"
#include "threads/thread_table.h"

namespace {

// ---- Helpers ----

// A new vector (or scalar, rank 0) of the type holding the integers or code points.
Word *array_of(int type, const std::vector<int64_t> &items, int rank = 1) {
    Word *a = ws_alloc_array(type, rank, (Word)items.size());
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    int size = ti_size(type);
    if (type == ET_BOOL) memset(d, 0, (items.size() + 7) / 8);
    for (size_t i = 0; i < items.size(); i++) {
        if (type == ET_BOOL) {
            if (items[i]) d[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        } else {
            memcpy(d + i * size, ti_int(type, items[i]).b, (size_t)size);
        }
    }
    return a;
}
Word *num_scalar(int type, int64_t v) { return array_of(type, {v}, 0); }
Word *double_scalar(double x) { return testheap_array(ET_DOUBLE, {}, {ti_double(x)}); }
Word *dec_scalar(const char *t) { return testheap_array(ET_DEC128, {}, {ti_dec(t)}); }
Word *char_text(const std::u32string &s, int type = ET_CHAR8) {
    return array_of(type, std::vector<int64_t>(s.begin(), s.end()));
}
Word *matrix_of_text(const std::u32string &s, Word rows, Word cols) {
    Word *a = ws_alloc_array(ET_CHAR8, 2, rows * cols);
    a[3] = rows;
    a[4] = cols;
    for (Word i = 0; i < rows * cols; i++)
        reinterpret_cast<uint8_t *>(ws_array_data(a))[i] = (uint8_t)s[i % s.size()];
    return a;
}

// Assigns v (consumed; null: the clear-workspace default) to number n; answers the error.
AplErr assign(int n, Word *v) {
    Rarg() = v ? ws_word(v) : 0;
    AplErr e = apl_catch([n] { sysvar_make_value(n); });
    slot_release(&Rarg());
    slot_release(&testheap_work());
    return e;
}

Word cell(int n) { return *sysvar_cell(n); }
int64_t int_in(int n) { return pk_item_as_int(ws_ptr(cell(n)), 0, -999); }

struct SysVar : ::testing::Test {
    void SetUp() override {
        sysvar_defaults_reset();
        ext_lists_forget();
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        sf_select_float_rep(645);
        testheap_real_free();
        sysvar_defaults_reset();
        ext_lists_forget();
    }
};

// ---- Cells and scopes ----

TEST_F(SysVar, CellsAndScopesFollowTheTable) {
    struct Row {
        int n, slot, item, scope;
    } rows[] = {
        {SVN_CT, RT_SYSVARS, 0, 2},     {SVN_DIV, RT_SYSVARS, 1, 2},   {SVN_IO, RT_SYSVARS, 2, 2},
        {SVN_LX, RT_WSVARS, 0, 1},      {SVN_PP, RT_SYSVARS, 4, 2},    {SVN_PW, RT_SESSION, 0, 0},
        {SVN_RL, RT_SYSVARS, 5, 2},     {SVN_RTL, RT_SYSVARS, 6, 2},   {SVN_TRAP, RT_WSVARS, 3, 1},
        {SVN_SM, RT_WSVARS, 2, 1},      {SVN_WSID, RT_WSVARS, 4, 1},   {SVN_SE, RT_SESSION, 1, 0},
        {SVN_UNUSED, RT_SYSVARS, 11, 2}, {SVN_ML, RT_SYSVARS, 3, 2},   {SVN_PATH, RT_SESSION, 2, 0},
        {SVN_WX, RT_SYSVARS, 7, 2},     {SVN_USING, RT_SYSVARS, 8, 2}, {SVN_AVU, RT_SYSVARS, 9, 2},
        {SVN_FR, RT_SYSVARS, 11, 2},   {SVN_DCT, RT_SYSVARS, 10, 2},
        {SVN_WS_DCT, RT_WSVARS, 6, 1}, {SVN_WS_FR, RT_WSVARS, 5, 1},
        {26, RT_SYSVARS, 11, 2},        {255, RT_SYSVARS, 11, 2},      {-1, RT_SYSVARS, 11, 2},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(sysvar_cell(r.n), ws_array_data(ws_ptr(root_slot(r.slot))) + r.item) << r.n;
        EXPECT_EQ(sysvar_scope(r.n), r.scope) << r.n;
    }
    // ⎕TNAME and ⎕DMX are cells of the running thread's record.
    EXPECT_EQ(sysvar_cell(SVN_TNAME), thread_current_cell(TR_NAME));
    EXPECT_EQ(sysvar_cell(SVN_DMX), thread_current_cell(TR_DMX));
    for (int n : {SVN_QUAD, SVN_QUOTE_QUAD}) {
        AplErr e = apl_catch([n] { sysvar_cell(n); });
        EXPECT_EQ(e.number, EN_SYNTAX) << n;
        EXPECT_EQ(sysvar_scope(n), 2) << n;
    }
    slot_release(&root_slot(RT_WSVARS));
    EXPECT_EQ(apl_catch([] { sysvar_cell(SVN_LX); }).number, EN_VALUE) << "no block";
}

// ---- Clear-workspace defaults ----

TEST_F(SysVar, ClearWorkspaceValues) {
    EXPECT_EQ(cell(SVN_IO), reg_ctx.shared_scalars[1]);
    EXPECT_EQ(cell(SVN_DIV), reg_ctx.shared_scalars[0]);
    struct Int {
        int n, type;
        int64_t v;
    } ints[] = {{SVN_PP, ET_INT32, 10}, {SVN_PW, ET_INT32, 76}, {SVN_RTL, ET_INT32, 0},
                {SVN_ML, ET_INT32, 1},  {SVN_WX, ET_INT32, 3},  {SVN_FR, ET_INT32, 645},
                {SVN_WS_FR, ET_INT32, 645}};
    for (const Int &c : ints) {
        Word *p = ws_ptr(cell(c.n));
        EXPECT_EQ(ws_elem_type(p), c.type) << c.n;
        EXPECT_EQ(ws_rank(p), 0) << c.n;
        EXPECT_TRUE(p[2] & TF_KEEP_TYPE) << c.n;
        EXPECT_EQ(pk_item_as_int(p, 0, -1), c.v) << c.n;
    }
    EXPECT_EQ(pk_item_as_double(ws_ptr(cell(SVN_CT)), 0, 0), 1e-14);
    for (int n : {SVN_DCT, SVN_WS_DCT})
        EXPECT_TRUE(ti_equal(ET_DEC128, testheap_item(ws_ptr(cell(n)), 0), ti_dec("1E-28"))) << n;
    Word *wsid = ws_ptr(cell(SVN_WSID));
    EXPECT_EQ(ws_elem_type(wsid), ET_CHAR32);
    EXPECT_EQ(testheap_text(wsid), U"CLEAR WS");
    Word *lx = ws_ptr(cell(SVN_LX));
    EXPECT_EQ(ws_elem_type(lx), ET_CHAR32);
    EXPECT_EQ(ws_array_count(lx), 0);
    for (int n : {SVN_TRAP, SVN_USING}) {
        EXPECT_EQ(ws_kind(ws_ptr(cell(n))), BK_NESTED) << n;
        EXPECT_EQ(ws_array_count(ws_ptr(cell(n))), 0) << n;
    }
    EXPECT_EQ(cell(SVN_PATH), root_slot(INTERN_EMPTY_CHAR_SLOT));
    EXPECT_EQ(cell(SVN_TNAME), root_slot(INTERN_EMPTY_CHAR_SLOT));
    EXPECT_EQ(cell(SVN_DMX), 0) << "⎕DMX stays empty";
    Word *sm = ws_ptr(cell(SVN_SM));
    ASSERT_EQ(ws_rank(sm), 2) << "⎕SM: an empty form";
    EXPECT_EQ(sm[3], 0);
    EXPECT_EQ(sm[4], 13);
    Word *rl = ws_ptr(cell(SVN_RL));
    ASSERT_EQ(ws_kind(rl), BK_NESTED) << "⎕RL's state vector";
    EXPECT_EQ(ws_array_count(rl), 3);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(rl)[0]), 0, -1), 1) << "the generator kind";
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(rl)[2])), 625);
    EXPECT_NE(ns_space_of(cell(SVN_SE)), nullptr);
    Word *avu = ws_ptr(cell(SVN_AVU));
    ASSERT_EQ(ws_kind(avu), BK_NESTED);
    EXPECT_EQ(ws_array_count(avu), 2);
}

// Each case sets one setting, clears the workspace and reads the variable back.
TEST_F(SysVar, ConfiguredDefaults) {
    struct Case {
        const char *setting, *value;
        int n;
        int64_t want;
    } cases[] = {
        {"SESSION_COLS", "100", SVN_PW, 99},   {"SESSION_COLS", "42", SVN_PW, 76},
        {"SESSION_COLS", "32768", SVN_PW, 32767}, {"DEFAULT_PP", "40", SVN_PP, 10},
        {"DEFAULT_PP", "17", SVN_PP, 17},      {"DEFAULT_FR", "1000", SVN_FR, 645},
        {"DEFAULT_FR", "1287", SVN_FR, 1287},  {"DEFAULT_FR", "1287", SVN_WS_FR, 1287},
        {"DEFAULT_IO", "0", SVN_IO, 0},        {"DEFAULT_DIV", "1", SVN_DIV, 1},
        {"DEFAULT_ML", "3", SVN_ML, 3},        {"DEFAULT_ML", "4", SVN_ML, 1},
        {"DEFAULT_WX", "2", SVN_WX, 3},        {"DEFAULT_WX", "0", SVN_WX, 0},
        {"DEFAULT_RTL", "60", SVN_RTL, 60},
    };
    for (const Case &c : cases) {
        setenv(c.setting, c.value, 1);
        sysvar_defaults_reset();
        ws_make_clear();
        EXPECT_EQ(int_in(c.n), c.want) << c.setting << "=" << c.value;
        unsetenv(c.setting);
    }
    sysvar_defaults_reset();
    ws_make_clear();
    EXPECT_EQ(current_fr, 645);
}

TEST_F(SysVar, DefaultsAreReadOnce) {
    ASSERT_EQ(int_in(SVN_PP), 10);
    setenv("DEFAULT_PP", "12", 1);
    ws_make_clear();
    EXPECT_EQ(int_in(SVN_PP), 10) << "later changes of the settings do not apply";
    unsetenv("DEFAULT_PP");
}

// ---- Assignment ----

struct AssignCase {
    const char *what;
    int n;
    Word *(*value)();
    uint32_t error;  // 0: accepted
    int32_t detail;
};

TEST_F(SysVar, AssignmentsAcceptedAndRefused) {
    const AssignCase cases[] = {
        {"IO 2", SVN_IO, [] { return num_scalar(ET_INT8, 2); }, EN_DOMAIN, 0},
        {"IO 1 1", SVN_IO, [] { return array_of(ET_BOOL, {1, 1}); }, EN_LENGTH, 0},
        {"IO 0.5", SVN_IO, [] { return double_scalar(0.5); }, EN_DOMAIN, 0},
        {"IO 'a'", SVN_IO, [] { return char_text(U"a"); }, EN_DOMAIN, 0},
        {"IO ,0", SVN_IO, [] { return array_of(ET_BOOL, {0}); }, 0, 0},
        {"CT 0", SVN_CT, [] { return num_scalar(ET_BOOL, 0); }, 0, 0},
        {"CT 2*-32", SVN_CT, [] { return double_scalar(2.3283064365386963E-10); }, 0, 0},
        {"CT 1E-9", SVN_CT, [] { return double_scalar(1e-9); }, EN_DOMAIN, 0},
        {"CT -1E-15", SVN_CT, [] { return double_scalar(-1e-15); }, EN_DOMAIN, 0},
        {"PW 41", SVN_PW, [] { return num_scalar(ET_INT8, 41); }, EN_DOMAIN, 0},
        {"PW 32767", SVN_PW, [] { return num_scalar(ET_INT16, 32767); }, 0, 0},
        {"PW 32768", SVN_PW, [] { return num_scalar(ET_INT32, 32768); }, EN_DOMAIN, 0},
        {"PP 0", SVN_PP, [] { return num_scalar(ET_BOOL, 0); }, EN_DOMAIN, 0},
        {"PP 34", SVN_PP, [] { return num_scalar(ET_INT8, 34); }, 0, 0},
        {"ML 4", SVN_ML, [] { return num_scalar(ET_INT8, 4); }, EN_DOMAIN, 0},
        {"RTL 1.5", SVN_RTL, [] { return double_scalar(1.5); }, EN_DOMAIN, 0},
        {"WX 2", SVN_WX, [] { return num_scalar(ET_INT8, 2); }, EN_DOMAIN, 0},
        {"WX -1", SVN_WX, [] { return num_scalar(ET_INT8, -1); }, EN_DOMAIN, 0},
        {"WX 4", SVN_WX, [] { return num_scalar(ET_INT8, 4); }, EN_DOMAIN, 0},
        {"WX 3", SVN_WX, [] { return num_scalar(ET_INT8, 3); }, 0, 0},
        {"FR 1000", SVN_FR, [] { return num_scalar(ET_INT16, 1000); }, EN_DOMAIN, 0},
        {"FR 645 645", SVN_FR, [] { return array_of(ET_INT16, {645, 645}); }, EN_LENGTH, 0},
        {"25 1000", SVN_WS_FR, [] { return num_scalar(ET_INT16, 1000); }, EN_DOMAIN, 0},
        {"DCT 1E-9", SVN_DCT, [] { return dec_scalar("1E-9"); }, EN_DOMAIN, 0},
        {"DCT 1E-20", SVN_DCT, [] { return dec_scalar("1E-20"); }, 0, 0},
        {"DCT -1E-30", SVN_DCT, [] { return dec_scalar("-1E-30"); }, EN_DOMAIN, 0},
        {"DCT 2*-32", SVN_DCT, [] { return dec_scalar("23283064365386962890625E-32"); }, 0, 0},
        {"DCT 0", SVN_DCT, [] { return num_scalar(ET_BOOL, 0); }, 0, 0},
        {"24 1", SVN_WS_DCT, [] { return num_scalar(ET_BOOL, 1); }, EN_DOMAIN, 0},
        {"SE 0", SVN_SE, [] { return num_scalar(ET_BOOL, 0); }, EN_SYNTAX, 0},
        {"DMX 0", SVN_DMX, [] { return num_scalar(ET_BOOL, 0); }, EN_NONCE, 0},
        {"TRAP 0", SVN_TRAP, [] { return num_scalar(ET_BOOL, 0); }, EN_DOMAIN, 0},
        {"RL 5", SVN_RL, [] { return num_scalar(ET_INT8, 5); }, 0, 0},
        {"RL 5 3", SVN_RL, [] { return array_of(ET_INT8, {5, 3}); }, EN_DOMAIN, 21},
        {"RL 0.5 0", SVN_RL,
         [] { return testheap_array(ET_DOUBLE, {2}, {ti_double(0.5), ti_double(0)}); },
         EN_DOMAIN, 8},
        {"SM", SVN_SM, [] { return num_scalar(ET_BOOL, 0); }, EN_RANK, 0},
        {"LX matrix", SVN_LX, [] { return matrix_of_text(U"ab", 2, 2); }, EN_RANK, 0},
        {"LX numbers", SVN_LX, [] { return array_of(ET_INT8, {1, 2}); }, EN_DOMAIN, 0},
        {"PATH 2 2", SVN_PATH, [] { return matrix_of_text(U"ab", 2, 2); }, EN_RANK, 0},
        {"PATH 1", SVN_PATH, [] { return num_scalar(ET_BOOL, 1); }, EN_DOMAIN, 0},
        {"PATH U+1F600", SVN_PATH, [] { return array_of(ET_CHAR32, {0x1F600}, 0); }, EN_DOMAIN, 0},
        {"TNAME 2 2", SVN_TNAME, [] { return matrix_of_text(U"ab", 2, 2); }, EN_RANK, 0},
        {"TNAME 5", SVN_TNAME, [] { return num_scalar(ET_INT8, 5); }, EN_DOMAIN, 0},
        {"WSID matrix", SVN_WSID, [] { return matrix_of_text(U"ab", 2, 2); }, EN_RANK, 0},
        {"WSID 260", SVN_WSID, [] { return char_text(std::u32string(260, U'w')); }, EN_LENGTH, 53},
        {"WSID 256+ext", SVN_WSID, [] { return char_text(std::u32string(256, U'w')); }, EN_LENGTH, 53},
        {"WSID 255+ext", SVN_WSID, [] { return char_text(std::u32string(255, U'w')); }, 0, 0},
    };
    for (const AssignCase &c : cases) {
        Word old = cell(c.n);
        AplErr e = assign(c.n, c.value());
        EXPECT_EQ(e.number, c.error) << c.what;
        if (c.error) {
            EXPECT_EQ(e.detail, c.detail) << c.what;
            EXPECT_EQ(cell(c.n), old) << c.what << ": the old value stays";
        } else {
            EXPECT_NE(cell(c.n), old) << c.what;
        }
        EXPECT_EQ(testheap_work(), 0) << c.what;
    }
}

TEST_F(SysVar, StoredForms) {
    ASSERT_FALSE(assign(SVN_IO, num_scalar(ET_INT8, 0)).raised);
    EXPECT_EQ(cell(SVN_IO), reg_ctx.shared_scalars[0]) << "the shared scalar";
    ASSERT_FALSE(assign(SVN_PP, double_scalar(12.0)).raised);
    Word *pp = ws_ptr(cell(SVN_PP));
    EXPECT_EQ(ws_elem_type(pp), ET_INT32);
    EXPECT_TRUE(pp[2] & TF_KEEP_TYPE);
    EXPECT_EQ(int_in(SVN_PP), 12);
    ws_add_ref(reg_ctx.shared_scalars[1]);  // the reference assign consumes
    ASSERT_FALSE(assign(SVN_WX, ws_ptr(reg_ctx.shared_scalars[1])).raised);
    EXPECT_EQ(cell(SVN_WX), reg_ctx.shared_scalars[1]) << "a shared Boolean is kept";

    ASSERT_FALSE(assign(SVN_LX, char_text(U"go")).raised);
    EXPECT_EQ(ws_elem_type(ws_ptr(cell(SVN_LX))), ET_CHAR32);
    EXPECT_EQ(testheap_text(ws_ptr(cell(SVN_LX))), U"go");
    ASSERT_FALSE(assign(SVN_LX, array_of(ET_CHAR8, {'x'}, 0)).raised);
    EXPECT_EQ(ws_rank(ws_ptr(cell(SVN_LX))), 1) << "a scalar becomes a vector";

    ASSERT_FALSE(assign(SVN_PATH, array_of(ET_CHAR8, {'a'}, 0)).raised);
    Word *path = ws_ptr(cell(SVN_PATH));
    EXPECT_EQ(ws_elem_type(path), ET_CHAR16);
    EXPECT_EQ(ws_rank(path), 1);
    EXPECT_EQ(testheap_text(path), U"a");
    ASSERT_FALSE(assign(SVN_PATH, char_text(U"ab cd")).raised);
    path = ws_ptr(cell(SVN_PATH));
    EXPECT_EQ(ws_elem_type(path), ET_CHAR16);
    EXPECT_TRUE(path[2] & TF_KEEP_TYPE);

    ASSERT_FALSE(assign(SVN_USING, char_text(U"System")).raised);
    Word *u = ws_ptr(cell(SVN_USING));
    ASSERT_EQ(ws_kind(u), BK_NESTED);
    EXPECT_EQ(ws_array_count(u), 1);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(u)[0])), U"System");
    EXPECT_EQ(assign(SVN_USING, char_text(U"a")).number, 0u);
    EXPECT_EQ(assign(SVN_USING, array_of(ET_CHAR8, {'a'}, 0)).number, EN_RANK);
    EXPECT_EQ(assign(SVN_USING, num_scalar(ET_INT8, 5)).number, EN_RANK);
    EXPECT_EQ(assign(SVN_USING, array_of(ET_INT8, {5})).number, EN_DOMAIN);

    Word *tname = char_text(U"main");
    ASSERT_FALSE(assign(SVN_TNAME, tname).raised);
    EXPECT_EQ(cell(SVN_TNAME), ws_word(tname)) << "the value itself is kept";
}

TEST_F(SysVar, UsingTakesANestedVectorOfTexts) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = ws_word(char_text(U"System"));
    ws_array_data(v)[1] = ws_word(char_text(U"IO"));
    ASSERT_FALSE(assign(SVN_USING, v).raised);
    EXPECT_EQ(cell(SVN_USING), ws_word(v));
    Word *bad = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(bad)[0] = ws_word(char_text(U"System"));
    ws_array_data(bad)[1] = ws_word(num_scalar(ET_INT8, 3));
    EXPECT_EQ(assign(SVN_USING, bad).number, EN_DOMAIN);
    Word *deep = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(deep)[0] = ws_word(matrix_of_text(U"ab", 2, 2));
    EXPECT_EQ(assign(SVN_USING, deep).number, EN_RANK);
    EXPECT_EQ(cell(SVN_USING), ws_word(v));
}

TEST_F(SysVar, NothingHappensFor11_12_14AndResetsOfTheStandIns) {
    Word fr = cell(SVN_FR);
    for (int n : {(int)SVN_QUAD, (int)SVN_QUOTE_QUAD, (int)SVN_UNUSED, 26}) {
        EXPECT_FALSE(assign(n, num_scalar(ET_INT8, 5)).raised) << n;
        EXPECT_FALSE(assign(n, nullptr).raised) << n;
    }
    EXPECT_EQ(cell(SVN_FR), fr);
    for (int n : {SVN_RL, SVN_SM, SVN_DMX}) EXPECT_FALSE(assign(n, nullptr).raised) << n;
    EXPECT_NE(cell(SVN_RL), 0) << "a reset of ⎕RL seeds a new state";
}

// ---- Values ----

TEST_F(SysVar, ReportedValues) {
    {
        Held rl(ws_ptr(sysvar_value(SVN_RL)));
        EXPECT_EQ(ws_array_count(rl.array()), 2) << "state 1";
    }
    {
        Held pp(ws_ptr(sysvar_value(SVN_PP)));
        EXPECT_EQ(pp.root.value, cell(SVN_PP));
    }
    {
        Held sm(ws_ptr(sysvar_value(SVN_SM)));
        EXPECT_EQ(sm.root.value, cell(SVN_SM)) << "⎕SM as stored";
    }
    slot_release(sysvar_cell(SVN_TNAME));
    {
        Held t(ws_ptr(sysvar_value(SVN_TNAME)));
        EXPECT_EQ(t.root.value, root_slot(INTERN_EMPTY_CHAR_SLOT));
        EXPECT_EQ(cell(SVN_TNAME), root_slot(INTERN_EMPTY_CHAR_SLOT)) << "filled when asked";
    }
    {
        Held avu(ws_ptr(sysvar_value(SVN_AVU)));
        EXPECT_EQ(ws_elem_type(avu.array()), ET_INT32);
        EXPECT_EQ(pk_item_as_int(avu.array(), 3, -1), 13) << "⎕AVU[4] in origin 1";
    }
}

TEST_F(SysVar, ValueForUpdate) {
    Word *syms = ws_ptr(root_slot(RT_SYSNAMES));
    Word out = 0;
    AplErr e = apl_catch([&] { sysvar_value_for_update(ws_ptr(syms[3 + SVN_RL]), &out); });
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.detail, 67);
    EXPECT_EQ(out, 0);
    ASSERT_FALSE(assign(SVN_WSID, char_text(U"mine.bak")).raised);
    sysvar_value_for_update(ws_ptr(syms[3 + SVN_WSID]), &out);
    EXPECT_EQ(ws_kind(ws_ptr(out)), BK_SIMPLE) << "the inner vector";
    EXPECT_EQ(testheap_text(ws_ptr(out)), U"mine.bak");
    slot_release(&out);
    sysvar_value_for_update(ws_ptr(syms[3 + SVN_AVU]), &out);
    EXPECT_EQ(out, ws_array_data(ws_ptr(cell(SVN_AVU)))[0]) << "the code points";
    slot_release(&out);
    sysvar_value_for_update(ws_ptr(syms[3 + SVN_IO]), &out);
    EXPECT_EQ(out, cell(SVN_IO));
    slot_release(&out);
}

TEST_F(SysVar, WxSetKeepsTheRightArgument) {
    Word *r = char_text(U"keep");
    Rarg() = ws_word(r);
    wx_set(0);
    EXPECT_EQ(Rarg(), ws_word(r));
    EXPECT_EQ(cell(SVN_WX), reg_ctx.shared_scalars[0]);
    wx_set(1);
    EXPECT_EQ(cell(SVN_WX), reg_ctx.shared_scalars[1]);
    slot_release(&Rarg());
}

// ---- ⎕WSID ----

TEST_F(SysVar, WsidStoredAndShown) {
    struct Case {
        std::u32string given, stored, shown;
        bool enclosed;
    } cases[] = {
        {U"mine", U"mine.qws", U"mine", false},
        {U"mine.bak", U"mine.bak", U"mine.bak", true},
        {U"mine.QWS", U"mine.QWS", U"mine.QWS", true},
        {U"dir.d/mine", U"dir.d/mine.qws", U"dir.d/mine", false},
        {U"", U"", U"", true},  // an empty name gets no extension
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(assign(SVN_WSID, char_text(c.given)).raised);
        Word *stored = ws_ptr(cell(SVN_WSID));
        EXPECT_EQ(ws_kind(stored) == BK_NESTED, c.enclosed);
        Word inner = wsid_value();
        EXPECT_EQ(ws_elem_type(ws_ptr(inner)), ET_CHAR32);
        EXPECT_EQ(testheap_text(ws_ptr(inner)), c.stored);
        Held shown(ws_ptr(sysvar_value(SVN_WSID)));
        EXPECT_EQ(testheap_text(shown.array()), c.shown);
    }
    // A name held without enclosure keeps an extension of the list off its display, in any
    // case; a character vector of another width is widened in place.
    Word *c = sysvar_cell(SVN_WSID);
    slot_release(c);
    *c = ws_word(char_text(U"old.QwS", ET_CHAR16));
    Held shown(ws_ptr(wsid_display()));
    EXPECT_EQ(testheap_text(shown.array()), U"old");
    EXPECT_EQ(ws_elem_type(ws_ptr(cell(SVN_WSID))), ET_CHAR32);
    slot_release(sysvar_cell(SVN_WSID));
    EXPECT_EQ(wsid_value(), 0);
    EXPECT_EQ(wsid_display(), 0);
}

TEST_F(SysVar, WsidWithASettingOfExtensions) {
    setenv("WSEXT", ".ws:.qws:", 1);
    ext_lists_forget();
    EXPECT_EQ(std::u16string(ws_ext_default(0)), u".ws");
    ASSERT_FALSE(assign(SVN_WSID, char_text(U"a")).raised);
    EXPECT_EQ(testheap_text(ws_ptr(wsid_value())), U"a.ws");
    Word *c = sysvar_cell(SVN_WSID);
    slot_release(c);
    *c = ws_word(char_text(U"b.qws", ET_CHAR32));
    Held shown(ws_ptr(wsid_display()));
    EXPECT_EQ(testheap_text(shown.array()), U"b") << "any entry of the list";
    unsetenv("WSEXT");
}

TEST(Ext, ToAppend) {
    struct Case {
        std::u32string path;
        bool appended;
    } cases[] = {
        {U"mine", true},     {U"mine.", false},      {U"a.b/mine", true},
        {U"a/b.c", false},   {U"", false},           {U".hidden", false},
        {U"dir/", false},    {U"abc.x", false},      {U"C:", false},
        {U"x.y\\abc", true}, {U"C:abc", true},       {U"dir\\", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::u16string(ext_to_append(c.path.data(), c.path.size(), u".x")),
                  c.appended ? u".x" : u"");
}

// ---- Shared blocks and ⎕FR ----

TEST_F(SysVar, ChildSpaceGetsItsOwnBlockOnAssignment) {
    Word *root = ns_current();
    LocalRoot child;
    roots_link(&child, ws_word(ns_create(nullptr)));
    EXPECT_EQ(ws_ptr(child.value)[NS_SYSVARS], root[NS_SYSVARS]) << "shared at first";
    ns_set_current(child.value);
    ASSERT_FALSE(assign(SVN_IO, num_scalar(ET_BOOL, 0)).raised);
    root = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word *mine = ws_ptr(ws_ptr(child.value)[NS_SYSVARS]);
    Word *parent = ws_ptr(root[NS_SYSVARS]);
    EXPECT_NE(mine, parent);
    EXPECT_EQ(ws_array_data(mine)[SVB_IO], reg_ctx.shared_scalars[0]);
    EXPECT_EQ(ws_array_data(parent)[SVB_IO], reg_ctx.shared_scalars[1]) << "the parent keeps ⎕IO";
    EXPECT_EQ(root_slot(RT_SYSVARS), ws_word(mine));
    ns_set_current(root_slot(RT_ROOT_SPACE));
    slot_release(&child.value);
    roots_unlink(&child);
}

TEST_F(SysVar, FrSwitchesTheScalarTables) {
    ASSERT_EQ(current_fr, 645);
    ASSERT_FALSE(assign(SVN_FR, num_scalar(ET_INT16, 1287)).raised);
    EXPECT_EQ(current_fr, 1287);
    PFUNCTION() = TK_PLUS;
    Larg() = ws_word(num_scalar(ET_INT32, 2147483647));
    Rarg() = ws_word(num_scalar(ET_BOOL, 1));
    sf_dyadic();
    Word *r = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(r), ET_DEC128) << "int32 overflow widens to decimal";
    EXPECT_TRUE(ti_equal(ET_DEC128, testheap_item(r, 0), ti_dec("2147483648")));
    reg_release_all();
    PFUNCTION() = 0;
    EXPECT_EQ(assign(SVN_FR, num_scalar(ET_INT16, 1000)).number, EN_DOMAIN);
    EXPECT_EQ(current_fr, 1287);
    ASSERT_FALSE(assign(SVN_FR, num_scalar(ET_INT16, 645)).raised);
    EXPECT_EQ(current_fr, 645);
}

// ---- Listing and extension lists ----

TEST_F(SysVar, NamesListing) {
    sysvar_names_listing();
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 3);
    const std::vector<std::u32string> want[3] = {
        {U"⎕PW", U"⎕SE", U"⎕PATH"},
        {U"⎕LX", U"⎕SM", U"⎕TRAP", U"⎕WSID", U"⎕TNAME", U"⎕DMX"},
        {U"⎕CT", U"⎕DIV", U"⎕IO", U"⎕ML", U"⎕PP", U"⎕RL", U"⎕RTL", U"⎕WX", U"⎕USING", U"⎕AVU",
         U"⎕DCT", U"⎕FR"},
    };
    for (int b = 0; b < 3; b++) {
        Word *g = ws_ptr(ws_array_data(r)[b]);
        std::vector<std::u32string> got;
        for (Word i = 0; i < ws_array_count(g); i++) {
            Word *name = ws_ptr(ws_array_data(g)[i]);
            EXPECT_EQ(ws_elem_type(name), ET_CHAR16);
            got.push_back(testheap_text(name));
        }
        EXPECT_EQ(got, want[b]) << b;
    }
}

}  // namespace
