// ⎕AVU: the stored pair and its default, validation of assignment, the translation stack and
// the reverse lookup, the upgrade of a bare code-point vector, the error trap emptying the
// stack, and the loader's two workspace-wide operations (reset everywhere, FORCE_AVU3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/standins.h"
#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "scalar/sf.h"
#include "sysfns/avu.h"
#include "sysfns/errtext.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

Word *int32_array_of(const std::vector<int64_t> &v, Word rows = 0) {
    Word *a = ws_alloc_array(ET_INT32, rows ? 2 : 1, (Word)v.size());
    if (rows) {
        a[3] = rows;
        a[4] = (Word)v.size() / rows;
    }
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (size_t i = 0; i < v.size(); i++) d[i] = (int32_t)v[i];
    return a;
}

std::vector<int64_t> iota256() {
    std::vector<int64_t> v(256);
    for (int i = 0; i < 256; i++) v[i] = i;
    return v;
}

// The ⎕AVU cell of a SysVarBlock.
Word avu_cell_of(Word block) { return ws_array_data(ws_ptr(block))[SVB_AVU]; }
Word current_avu() { return avu_cell_of(root_slot(RT_SYSVARS)); }
const int32_t *codes_of(Word pair) {
    return reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(ws_array_data(ws_ptr(pair))[0])));
}

// The classic position of cp through a stack entry copied from the pair; -1 for the error.
int classic_of(Word pair, uint32_t cp) {
    static AvuStackEntry e;
    memcpy(e.order, ws_array_data(ws_ptr(ws_array_data(ws_ptr(pair))[1])), 256);
    for (int i = 0; i < 256; i++) e.codes[i] = (uint32_t)codes_of(pair)[i];
    int k = -1;
    AplErr err = apl_catch([&k, cp] { k = avu_to_classic(&e, cp); });
    return err.raised ? (err.number == EN_TRANSLATION ? -1 : -2) : k;
}

AplErr assign_avu(Word *v) {
    Rarg() = v ? ws_word(v) : 0;
    AplErr e = apl_catch([] { sysvar_make_value(SVN_AVU); });
    slot_release(&Rarg());
    slot_release(&testheap_work());
    return e;
}

struct AvuStack : ::testing::Test {
    RecoveryPoint main_point;
    void SetUp() override {
        avu_stack(AVU_POP_ALL);  // whatever an earlier test in this process left pushed
        sysvar_defaults_reset();
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
    }
    void TearDown() override {
        avu_stack(AVU_POP_ALL);
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

TEST_F(AvuStack, DefaultPair) {
    Word pair = current_avu();
    Word *p = ws_ptr(pair);
    ASSERT_EQ(ws_kind(p), BK_NESTED);
    ASSERT_EQ(ws_array_count(p), 2);
    Word *codes = ws_ptr(ws_array_data(p)[0]), *order = ws_ptr(ws_array_data(p)[1]);
    EXPECT_EQ(ws_elem_type(codes), ET_INT32);
    EXPECT_TRUE(codes[2] & TF_KEEP_TYPE);
    EXPECT_EQ(ws_elem_type(order), ET_INT8);
    const int32_t *c = codes_of(pair);
    EXPECT_EQ(c[3], 0x0D);
    for (int i = 0; i < 256; i++) EXPECT_EQ(c[i], AvuTable[i]) << i;
    const uint8_t *o = reinterpret_cast<const uint8_t *>(ws_array_data(order));
    std::vector<int> seen(256);
    for (int i = 0; i < 256; i++) {
        seen[o[i]]++;
        if (i) {
            EXPECT_LT(c[o[i - 1]], c[o[i]]) << "ascending at " << i;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256) << "a permutation";
}

TEST_F(AvuStack, TranslationThroughTheStack) {
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr);
    AvuStackEntry *e = avu_stack(AVU_PUSH);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(avu_stack(AVU_TOP), e);
    EXPECT_EQ(avu_to_classic(e, 0x237A), 14) << "⍺";
    for (int i = 0; i < 256; i++) ASSERT_EQ(avu_to_classic(e, e->codes[i]), i);
    AplErr err = apl_catch([e] { avu_to_classic(e, 0x4E00); });
    EXPECT_EQ(err.number, EN_TRANSLATION);
    EXPECT_EQ(err.detail, 36);
    std::u16string msg = dmx_last_message();
    EXPECT_NE(msg.find(u"19968"), std::u16string::npos);
    EXPECT_EQ(apl_catch([e] { avu_to_classic(e, 0x10000 + 0x237A); }).number, EN_TRANSLATION);
    AvuStackEntry *f = avu_stack(AVU_PUSH);
    EXPECT_EQ(f->link, e);
    EXPECT_EQ(avu_stack(AVU_POP), e);
    EXPECT_EQ(avu_stack(AVU_POP), nullptr);
    EXPECT_EQ(avu_stack(AVU_POP), nullptr) << "popping an empty stack";
    avu_stack(AVU_PUSH);
    avu_stack(AVU_PUSH);
    EXPECT_EQ(avu_stack(AVU_POP_ALL), nullptr);
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr);
    EXPECT_EQ(avu_code_at(3), 0x0Du);
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr) << "avu_code_at pops what it pushed";
}

TEST_F(AvuStack, AssignmentChecksBeforeItStores) {
    std::vector<int64_t> repeat = iota256();
    repeat[200] = 3;
    std::vector<int64_t> big = iota256();
    big[9] = 65536;
    std::vector<int64_t> negative = iota256();
    negative[0] = -1;
    struct Case {
        const char *what;
        Word *value;
        uint32_t error;
    } cases[] = {
        {"255 items", int32_array_of(std::vector<int64_t>(255, 0)), EN_LENGTH},
        {"a repeat", int32_array_of(repeat), EN_DOMAIN},
        {"16 16", int32_array_of(iota256(), 16), EN_RANK},
        {"65536", int32_array_of(big), EN_DOMAIN},
        {"-1", int32_array_of(negative), EN_DOMAIN},
        {"a scalar", testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 5)}), EN_RANK},
        {"characters", testheap_array(ET_CHAR8, {256}), EN_DOMAIN},
    };
    for (Case &c : cases) {
        Word old = current_avu();
        EXPECT_EQ(assign_avu(c.value).number, c.error) << c.what;
        EXPECT_EQ(current_avu(), old) << c.what;
    }
    std::vector<int64_t> top = iota256();
    top[0] = 65535;
    ASSERT_FALSE(assign_avu(int32_array_of(top)).raised) << "65535 is a code point";
    ASSERT_FALSE(assign_avu(int32_array_of(iota256())).raised) << "⍳256";
    AvuStackEntry *e = avu_stack(AVU_PUSH);
    EXPECT_EQ(avu_to_classic(e, 200), 200);
    EXPECT_EQ(apl_catch([e] { avu_to_classic(e, 0x237A); }).number, EN_TRANSLATION);
    avu_stack(AVU_POP);
    ASSERT_FALSE(assign_avu(nullptr).raised);
    EXPECT_EQ(codes_of(current_avu())[14], 0x237A) << "the reset is the built-in table";
}

TEST_F(AvuStack, BareVectorIsUpgradedWhenMet) {
    Word *cell = ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + SVB_AVU;
    slot_release(cell);
    *cell = ws_word(int32_array_of(iota256()));
    EXPECT_EQ(avu_check_current(), 1);
    Word pair = current_avu();
    EXPECT_EQ(ws_kind(ws_ptr(pair)), BK_NESTED);
    EXPECT_EQ(codes_of(pair)[65], 65);
    Held v(ws_ptr(sysvar_value(SVN_AVU)));
    EXPECT_EQ(pk_item_as_int(v.array(), 3, -1), 3);

    slot_release(sysvar_cell(SVN_AVU));
    *sysvar_cell(SVN_AVU) = ws_word(testheap_array(ET_INT8, {3}));
    EXPECT_EQ(avu_check_current(), 0) << "anything else is no ⎕AVU";
    EXPECT_EQ(apl_catch([] { avu_current(); }).number, EN_VALUE);
    EXPECT_EQ(apl_catch([] { avu_stack(AVU_PUSH); }).number, EN_VALUE);
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr);
}

// The error trap pops every entry: an error inside a translation leaves none behind.
TEST_F(AvuStack, ErrorTrapEmptiesTheStack) {
    err_main_point = &main_point;
    err_main_started = 1;
    avu_stack(AVU_PUSH);
    avu_stack(AVU_PUSH);
    EXPECT_EQ(err_try(&main_point, [] { err_raise(EN_DOMAIN, 0, 0, "test", 1); }), 1);
    EXPECT_EQ(err_try(&main_point, [] { err_trap_finish(); }), 52);
    EXPECT_EQ(avu_stack(AVU_TOP), nullptr);
    err_main_started = 0;
    err_main_point = nullptr;
}

TEST_F(AvuStack, ResetAllStoresOnePairEverywhere) {
    LocalRoot child;
    roots_link(&child, ws_word(ns_create(nullptr)));
    ns_set_current(child.value);
    ns_sysvars_unshare();  // the child gets a block of its own
    ns_set_current(root_slot(RT_ROOT_SPACE));
    Rarg() = ws_word(int32_array_of(iota256()));
    avu_reset_all();
    slot_release(&Rarg());
    EXPECT_EQ(testheap_work(), 0);
    Word pair = current_avu();
    EXPECT_EQ(codes_of(pair)[14], 14);
    EXPECT_EQ(avu_cell_of(ws_ptr(child.value)[NS_SYSVARS]), pair);
    Word *se = ns_space_of(*sysvar_cell(SVN_SE));
    EXPECT_EQ(avu_cell_of(se[NS_SYSVARS]), pair);

    // A space that then changes its ⎕AVU changes no other's.
    ns_set_current(child.value);
    std::vector<int64_t> swapped = iota256();
    std::swap(swapped[1], swapped[2]);
    Rarg() = ws_word(int32_array_of(swapped));
    sysvar_make_value(SVN_AVU);
    slot_release(&Rarg());
    ns_set_current(root_slot(RT_ROOT_SPACE));
    se = ns_space_of(*sysvar_cell(SVN_SE));
    Word child_pair = avu_cell_of(ws_ptr(child.value)[NS_SYSVARS]);
    EXPECT_NE(child_pair, current_avu());
    EXPECT_EQ(codes_of(child_pair)[1], 2);
    EXPECT_EQ(codes_of(current_avu())[1], 1);
    EXPECT_EQ(avu_cell_of(se[NS_SYSVARS]), current_avu());
    slot_release(&child.value);
    roots_unlink(&child);
}

TEST_F(AvuStack, ForceAvu3) {
    LocalRoot child;
    roots_link(&child, ws_word(ns_create(nullptr)));
    ns_set_current(child.value);
    ns_sysvars_unshare();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    Word before_root = current_avu();

    for (const char *v : {"8364", "", "-5", "70000", "abc"}) {
        setenv("FORCE_AVU3", v, 1);
        avu_force3();
        EXPECT_EQ(current_avu(), before_root) << v << ": nothing changes";
    }
    setenv("FORCE_AVU3", "960", 1);
    avu_force3();
    unsetenv("FORCE_AVU3");
    Word *se = ns_space_of(*sysvar_cell(SVN_SE));
    for (Word block : {root_slot(RT_SYSVARS), ws_ptr(child.value)[NS_SYSVARS], se[NS_SYSVARS]}) {
        Word pair = avu_cell_of(block);
        EXPECT_EQ(codes_of(pair)[3], 960);
        EXPECT_EQ(codes_of(pair)[4], 0x20) << "the rest stays";
        EXPECT_EQ(classic_of(pair, 960), 3) << "the order was rebuilt";
        EXPECT_EQ(classic_of(pair, 0x0D), -1);
    }
    slot_release(&child.value);
    roots_unlink(&child);
}

std::vector<uint16_t> bridge_mapping;
void *fake_send_avu(const BridgeFn *, void *, const void *mapping) {
    const uint16_t *m = static_cast<const uint16_t *>(mapping);
    bridge_mapping.assign(m, m + 256);
    return reinterpret_cast<void *>(0x77);
}

// The current mapping as the vector ⎕AVU's assignment works on, and handed to a bridge.
TEST_F(AvuStack, CurrentVectorAndTheBridge) {
    std::vector<int64_t> codes = iota256();
    codes[3] = 960;
    ASSERT_FALSE(assign_avu(int32_array_of(codes)).raised);
    testheap_work() = ws_word(int32_array_of({1, 2}));  // what the register held is released
    avu_current_vector();
    Word *v = ws_ptr(testheap_work());
    EXPECT_EQ(ws_elem_type(v), ET_INT32);
    ASSERT_EQ(ws_array_count(v), 256);
    EXPECT_EQ(testheap_work(), ws_array_data(ws_ptr(current_avu()))[0]) << "the current mapping's vector";
    EXPECT_EQ(reinterpret_cast<const int32_t *>(ws_array_data(v))[3], 960);
    slot_release(&testheap_work());

    EXPECT_EQ(bridge_send_avu(), nullptr) << "no bridge";
    static BridgeFn table[BRIDGE_SEND_AVU + 1];
    table[BRIDGE_SEND_AVU] = bridge_fn(fake_send_avu);
    bridge_test_install(table);
    EXPECT_EQ(bridge_send_avu(), reinterpret_cast<void *>(0x77));
    bridge_test_install(nullptr);
    ASSERT_EQ(bridge_mapping.size(), 256u);
    EXPECT_EQ(bridge_mapping[3], 960);
    EXPECT_EQ(bridge_mapping[65], 65);
}

}  // namespace
