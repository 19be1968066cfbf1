// Random numbers: the generators against their definitions, the state kept in ⎕RL, unbiased
// draws, bit fills, the private copy of a shared ⎕RL vector, and roll's result types.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "structural/random.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

struct Random : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    // Runs lines that must all succeed; answers what they showed.
    static std::string run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << "error " << e.number << " " << e.source << " " << e.line;
        return r.output;
    }
};

TEST(RandomGenerators, LehmerLinks) {
    RandState s{};
    s.kind = 0;
    s.link = 16807;
    for (int32_t expected : {282475249, 1622650073, 984943658})
        EXPECT_EQ(rand_lehmer_next(&s), expected);
}

TEST(RandomGenerators, TwisterIsTheStandardOne) {
    for (uint64_t seed : {0ull, 1ull, 42ull, 5489ull, 9007199254740992ull}) {
        RandState s{};
        s.kind = 1;
        rand_mt_seed(&s, seed);
        std::mt19937_64 reference(seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(rand_mt_next(&s), reference()) << seed << " " << i;
    }
}

// A draw below m takes x mod m of the first word below 2⁶⁴ − (2⁶⁴ mod m).
TEST(RandomGenerators, DrawsRejectTheBiasedTop) {
    for (uint64_t m : {3ull, (1ull << 62) + 1, 1ull << 40, 1ull}) {
        RandState s{};
        s.kind = 1;
        rand_mt_seed(&s, 7);
        std::mt19937_64 reference(7);
        uint64_t rest = (0 - m) % m;
        int rejected = 0;
        for (int i = 0; i < 1000; i++) {
            uint64_t x = reference();
            while (rest && x >= 0 - rest) {
                x = reference();
                rejected++;
            }
            ASSERT_EQ(rand_uniform(&s, m), x % m) << m << " " << i;
        }
        if (m == (1ull << 62) + 1) {
            EXPECT_GT(rejected, 100) << "a quarter of the words lie above";
        } else {
            EXPECT_EQ(rejected, 0) << m;
        }
    }
}

TEST(RandomGenerators, UnitIntervalIsOpen) {
    RandState s{};
    s.kind = 0;
    s.link = 1;
    for (int i = 0; i < 1000; i++) {
        double u = rand_unit(&s);
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
    }
}

// The state saved into ⎕RL brings the exact sequence back.
TEST_F(Random, SavedStateRestoresTheSequence) {
    run({u"⎕RL←12345 1"});
    rand_prepare();
    for (int i = 0; i < 500; i++) rand_draw(1000);  // the position moves within the words
    rand_state_store();
    rand_prepare();
    std::vector<int64_t> first;
    for (int i = 0; i < 700; i++) first.push_back(rand_draw(1u << 30));
    rand_prepare();  // the series before was not stored: the same state again
    for (int i = 0; i < 700; i++) ASSERT_EQ(rand_draw(1u << 30), first[(size_t)i]) << i;
    rand_state_store();
    Word *rl = ws_ptr(*sysvar_cell(SVN_RL));
    ASSERT_EQ(ws_array_count(ws_ptr(ws_array_data(rl)[2])), RAND_STATE_ITEMS);
    // Through APL: the value shown, assigned back, repeats the draws.
    EXPECT_EQ(run({u"s←⎕RL", u"a←?20⍴1000", u"⎕RL←s", u"a≡?20⍴1000"}), "1\n");
}

TEST_F(Random, FillBitsWritesOnlyItsBits) {
    run({u"⎕RL←99 1"});
    rand_prepare();
    for (int64_t n : {1, 7, 8, 13, 64}) {
        uint8_t buf[10];
        memset(buf, 0xA5, sizeof buf);
        rand_fill_bits(buf, n);
        if (n % 8) {
            EXPECT_EQ(buf[n / 8] & (0xFF >> (n % 8)), 0xA5 & (0xFF >> (n % 8))) << n;
        }
        for (int64_t i = (n + 7) / 8; i < 10; i++) EXPECT_EQ(buf[i], 0xA5) << n;
    }
    // The bits are the draws of 2 in order.
    run({u"⎕RL←99 1"});
    rand_prepare();
    uint8_t bits[4] = {};
    rand_fill_bits(bits, 32);
    rand_prepare();
    for (int i = 0; i < 32; i++)
        EXPECT_EQ((bits[i / 8] >> (7 - i % 8)) & 1, rand_draw(2) - rand_origin) << i;
}

TEST_F(Random, StoreCopiesASharedVector) {
    run({u"⎕RL←16807 0"});
    LocalRoot other;
    roots_link(&other, *sysvar_cell(SVN_RL));
    ws_add_ref(other.value);
    sysvar_store_int(1, 5);
    Word now = *sysvar_cell(SVN_RL);
    EXPECT_NE(now, other.value) << "a new vector";
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(other.value))[1]), 0, -1), 16807);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(now))[1]), 0, -1), 5);
    sysvar_store_int(1, 6);
    EXPECT_EQ(*sysvar_cell(SVN_RL), now) << "a private vector is written in place";
    slot_release(&other.value);
    roots_unlink(&other);
    EXPECT_EQ(run({u"⎕RL"}), "6 0\n");
}

// Roll: the result type follows the largest item; every item is one draw in ravel order.
TEST_F(Random, RollTypesAndOrder) {
    struct {
        int type;
        std::vector<int64_t> items;
        int io, result;
    } cases[] = {
        {ET_BOOL, {1, 1, 0, 1}, 1, ET_DOUBLE},  // a 0 gives a number between 0 and 1
        {ET_BOOL, {1, 1, 1}, 1, ET_INT8},
        {ET_INT8, {2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, ET_BOOL},
        {ET_INT8, {2, 6, 100}, 1, ET_INT8},
        {ET_INT16, {1000, 7}, 1, ET_INT16},
        {ET_INT32, {100000, 3}, 0, ET_INT32},
        {ET_DOUBLE, {6, 3000000000}, 1, ET_DOUBLE},
        {ET_DOUBLE, {6, 5}, 1, ET_INT8},
    };
    for (auto &c : cases) {
        std::string what = std::to_string(c.type) + " " + std::to_string(c.items[0]);
        run({c.io ? u"⎕IO←1" : u"⎕IO←0", u"⎕RL←777 1"});
        Rarg() = ws_word(testheap_int_array(c.type, c.items));
        AplErr e = apl_catch([] { prim_roll(); });
        ASSERT_FALSE(e.raised) << what;
        Held r(ws_ptr(reg_take(REG_RSLT)));
        slot_release(&Rarg());
        ASSERT_EQ(ws_elem_type(r.array()), c.result) << what;
        run({u"⎕RL←777 1"});
        rand_prepare();
        for (size_t i = 0; i < c.items.size(); i++) {
            double got = pk_item_as_double(r.array(), (int64_t)i, -1);
            if (c.items[i] == 0) {
                EXPECT_GT(got, 0) << what;
                EXPECT_LT(got, 1) << what;
                rand_unit(&rand_state);
            } else {
                EXPECT_EQ(got, (double)rand_draw(c.items[i])) << what << " item " << i;
            }
        }
    }
}

}  // namespace
