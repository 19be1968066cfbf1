// The set engine: every strategy forced in turn against the linear scan over one table of type
// pairs, tolerances and lengths; the probe sequence and the table size rule; index result types
// and narrowing; hashes that agree across element types; the tolerance set-up; range scans;
// and the clean-up after errors raised inside the hash strategy.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/aplmain.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "search/hashedarray.h"
#include "search/match.h"
#include "sets/float_hash.h"
#include "sets/sets.h"
#include "structural/random.h"
#include "structural/range_scan.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

struct Sets : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        set_force_strategy = SET_STRAT_NONE;
        set_build_hook = nullptr;
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// ---- Arrays of every element type ----

const int PAIR_TYPES[] = {ET_BOOL, ET_INT8,    ET_INT16,  ET_INT32,  ET_INT64,  ET_DOUBLE, ET_COMPLEX,
                          ET_DEC128, ET_CHAR8, ET_CHAR16, ET_CHAR32, ET_CHARAV, ET_POINTER};

// Item i of a test array: values from a span of about half the length, so that tables hold
// repeats and probes (another seed) both hit and miss.
int64_t value_at(int64_t i, int64_t seed, int64_t span) { return (i * 7919 + seed) % span; }

Word *seeded_array(int type, int64_t n, int64_t seed) {
    int64_t span = n / 2 + 3;
    std::vector<int64_t> v(n);
    for (int64_t i = 0; i < n; i++) v[i] = value_at(i, seed, span);
    switch (type) {
    case ET_BOOL:
        for (auto &x : v) x &= 1;
        return testheap_int_array(type, v);
    case ET_INT8:
        for (auto &x : v) x = x % 200 - 100;
        return testheap_int_array(type, v);
    case ET_INT16:
        for (auto &x : v) x = x * 3 - 1000;
        return testheap_int_array(type, v);
    case ET_INT32:
        for (auto &x : v) x = x * 100003 - 5;
        return testheap_int_array(type, v);
    case ET_INT64:
        for (auto &x : v) x = x % 2 ? x : x + ((int64_t)1 << 40);
        return testheap_int_array(type, v);
    case ET_CHAR8: for (auto &x : v) x = 'a' + x % 26; return testheap_int_array(type, v);
    case ET_CHARAV: for (auto &x : v) x = x % 256; return testheap_int_array(type, v);
    case ET_CHAR16: for (auto &x : v) x = 0x100 + x; return testheap_int_array(type, v);
    case ET_CHAR32: for (auto &x : v) x = 0x10000 + x; return testheap_int_array(type, v);
    default: break;
    }
    Word *a = testheap_array(type, {n});
    Held hold(a);
    for (int64_t i = 0; i < n; i++) {
        int64_t x = v[i];
        TestItem t;
        switch (type) {
        case ET_DOUBLE: t = ti_double(x * 0.5 + (x % 3 == 0 ? 1e-15 : 0)); break;
        case ET_COMPLEX: t = ti_complex((double)x, (double)(x % 3)); break;
        case ET_DEC128: t = ti_dec(std::to_string(x / 4.0).c_str()); break;
        default: {
            Word *item = x % 3 == 0 ? testheap_int_array(ET_INT8, {x % 100, 1})
                       : x % 3 == 1 ? testheap_int_array(ET_CHAR8, {'a' + x % 26}, {-1})
                                    : testheap_array(ET_DOUBLE, {}, {ti_double(x * 0.5)});
            a = hold.array();
            ws_array_data(a)[i] = ws_word(item);
            continue;
        }
        }
        a = hold.array();
        memcpy(reinterpret_cast<uint8_t *>(ws_array_data(a)) + i * ti_size(type), t.b, (size_t)ti_size(type));
    }
    hold.root.value = 0;
    return a;
}

// Runs the handler on fresh copies of the two arrays with one strategy forced; the result.
Word run_forced(void (*prim)(), Word left, Word right, int strategy) {
    set_force_strategy = strategy;
    Word lc = left, rc = right;
    ws_add_ref(lc);
    ws_add_ref(rc);
    reg_ctx.regs[REG_LARG] = RegSlot{lc, 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{rc, 0, nullptr};
    AplErr e = apl_catch([&] { prim(); });
    EXPECT_FALSE(e.raised) << e.number << " " << e.source << " line " << e.line << " types " << ws_elem_type(ws_ptr(left)) << "," << ws_elem_type(ws_ptr(right)) << " strategy " << strategy;
    set_force_strategy = SET_STRAT_NONE;
    Word r = Rslt();
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    reg_release_args();
    return r;
}

// The same items in the same element type.
bool same_items(Word a, Word b) {
    return a && b && ws_elem_type(ws_ptr(a)) == ws_elem_type(ws_ptr(b)) && arrays_match(a, b);
}

// The same against a reference that is compared more than once: matching may demote an array
// in place, so the reference's element type is taken when it is made.
struct Reference {
    Held held;
    int type;
    explicit Reference(Word v) : held(ws_ptr(v)), type(ws_elem_type(ws_ptr(v))) {}
    bool same(Word b) { return b && type == ws_elem_type(ws_ptr(b)) && arrays_match(held.root.value, b); }
};

// Runs a handler (monadic when left is 0) with the strategy forced; the result.
Word run_prim(void (*prim)(), Word left, Word right, int strategy) {
    if (left) return run_forced(prim, left, right, strategy);
    set_force_strategy = strategy;
    ws_add_ref(right);
    reg_ctx.regs[REG_RARG] = RegSlot{right, 0, nullptr};
    AplErr e = apl_catch([&] { prim(); });
    EXPECT_FALSE(e.raised) << e.number << " " << e.source << " line " << e.line;
    set_force_strategy = SET_STRAT_NONE;
    Word r = Rslt();
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    reg_release_args();
    return r;
}

TEST_F(Sets, EveryStrategyAgreesWithTheLinearScan) {
    const int64_t lengths[] = {0, 1, 9, 10, 11, 4999, 5000, 20000};
    for (const char16_t *ct : {u"⎕CT←0", u"⎕CT←1E¯14"}) {
        harness_run({ct});
        for (int64_t n : lengths) {
            for (int tl : PAIR_TYPES) {
                for (int tr : PAIR_TYPES) {
                    // The long table is searched by a few dozen probes, for the pairs of one type
                    // and some mixed ones, to keep the reference scan short.
                    bool long_table = n > 1000;
                    if (long_table && tl != tr && !(tl == ET_INT8 && tr == ET_DOUBLE) &&
                        !(tl == ET_POINTER && tr == ET_INT32) && !(tl == ET_CHARAV && tr == ET_CHAR16) &&
                        !(tl == ET_DEC128 && tr == ET_INT16) && !(tl == ET_BOOL && tr == ET_DOUBLE))
                        continue;
                    // The reference scans of the long tables take minutes under the
                    // sanitizers; there the long tables run at one length, 5000 items (the
                    // release tree runs all three).
                    if (SANITIZED && long_table && n != 5000) continue;
                    Held x(seeded_array(tl, n, 1)), y(seeded_array(tr, long_table ? 60 : n, 5));
                    for (auto prim : {prim_index_of, prim_member, prim_union, prim_intersection, prim_without}) {
                        Reference ref(run_forced(prim, x.root.value, y.root.value, SET_STRAT_LINEAR));
                        for (int s : {SET_STRAT_RANGE, SET_STRAT_HASH, SET_STRAT_SORT, SET_STRAT_SMALL}) {
                            // Classic characters meet only classic ones in their own type, which
                            // the range table always takes: the sort has no kernel for them.
                            if (s == SET_STRAT_SORT && tl == ET_CHARAV && tr == ET_CHARAV) continue;
                            Held got(ws_ptr(run_forced(prim, x.root.value, y.root.value, s)));
                            EXPECT_TRUE(ref.same(got.root.value))
                                << "types " << tl << "," << tr << " n " << n << " strategy " << s << " "
                                << (prim == prim_index_of ? "index-of" : prim == prim_member ? "membership" : "∪∩~")
                                << " " << std::string(ct, ct + 2);
                        }
                    }
                }
                if (n > 1000) continue;  // the reference scan of unique is quadratic
                Held u(seeded_array(tl, n, 3));
                Reference ref(run_prim(prim_unique, 0, u.root.value, SET_STRAT_LINEAR));
                for (int s : {SET_STRAT_RANGE, SET_STRAT_HASH, SET_STRAT_SORT}) {
                    if (s == SET_STRAT_SORT && tl == ET_CHARAV) continue;
                    Held got(ws_ptr(run_prim(prim_unique, 0, u.root.value, s)));
                    EXPECT_TRUE(ref.same(got.root.value)) << "unique type " << tl << " n " << n << " strategy " << s;
                }
            }
        }
    }
    ws_check(2);
}

// The engine's own choice agrees as well, on arguments long enough to take the hash table (int64
// items of a wide span, which no range table or fast path takes).
TEST_F(Sets, HashIsChosenAboveItsThreshold) {
    Held x(seeded_array(ET_INT64, 100, 1)), y(seeded_array(ET_INT64, 100, 5));
    Held r(ws_ptr(run_forced(prim_index_of, x.root.value, y.root.value, SET_STRAT_NONE)));
    EXPECT_EQ(set_last_strategy, SET_STRAT_HASH);
    Held ref(ws_ptr(run_forced(prim_index_of, x.root.value, y.root.value, SET_STRAT_LINEAR)));
    EXPECT_TRUE(same_items(r.root.value, ref.root.value));
}

uint64_t nested_hash(Word *item) {
    Held hold(item);
    set_hash = 0;
    Word v = hold.root.value;
    hash_nested(&v);
    return set_hash;
}

// Nested items holding fractions are hashed under a non-zero tolerance: tolerantly equal
// numbers meet in one grid cell, and a number near a cell's edge (at fraction 1 − 1/π) is
// answered by the linear scan. Every forced run agrees with the linear scan.
TEST_F(Sets, NestedFractionsAreHashed) {
    harness_run({u"⎕CT←1E¯14", u"E←1-÷○1",
                 u"V←0.5 (0.5+1E¯15) 2 (2+1E¯15) 2.25 E (E+1E¯15) (E-1E¯15) (3+E) 1E¯20 0 ¯0.5 (1E14+0.5)",
                 u"X←(78⍴⍳6){⍺ ⍵}¨78⍴V", u"Y←(⌽X),(1 2.5)(2 (2-1E¯15))(6 (0.5-1E¯15))(7 1)"});
    Word x = harness_symbol(u"X")[SYM_VALUE], y = harness_symbol(u"Y")[SYM_VALUE];
    for (auto prim : {prim_index_of, prim_member, prim_union, prim_intersection, prim_without}) {
        Held ref(ws_ptr(run_forced(prim, x, y, SET_STRAT_LINEAR)));
        Held hash(ws_ptr(run_forced(prim, x, y, SET_STRAT_HASH)));
        EXPECT_TRUE(same_items(ref.root.value, hash.root.value));
        Held back(ws_ptr(run_forced(prim, y, x, SET_STRAT_HASH)));
        Held back_ref(ws_ptr(run_forced(prim, y, x, SET_STRAT_LINEAR)));
        EXPECT_TRUE(same_items(back.root.value, back_ref.root.value));
    }
    // Without items near an edge the table is built and every probe is hashed.
    harness_run({u"X←{⍵,0.5}¨⍳100", u"Y←X[3 1 100],(1 (0.5+1E¯15))(1 0.75)"});
    x = harness_symbol(u"X")[SYM_VALUE];
    y = harness_symbol(u"Y")[SYM_VALUE];
    Held r(ws_ptr(run_forced(prim_index_of, x, y, SET_STRAT_NONE)));
    EXPECT_EQ(set_last_strategy, SET_STRAT_HASH);
    Held ref(ws_ptr(run_forced(prim_index_of, x, y, SET_STRAT_LINEAR)));
    EXPECT_TRUE(same_items(r.root.value, ref.root.value));
    // The integer of a cell hashes as that integer does; an edge raises the tolerance flag.
    set_exact = 0;
    set_ct = 1e-14;
    set_need_tolerance = 0;
    uint64_t h = nested_hash(testheap_int_array(ET_INT8, {1, 2}));
    EXPECT_EQ(nested_hash(testheap_array(ET_DOUBLE, {2}, {ti_double(1), ti_double(2 + 1e-15)})), h);
    EXPECT_EQ(set_need_tolerance, 0);
    nested_hash(testheap_array(ET_DOUBLE, {2}, {ti_double(1.5), ti_double(1 - 1 / M_PI)}));
    EXPECT_EQ(set_need_tolerance, 1);
}

// Under ⎕CT 0 a pair with a double or complex side goes to the float kernels' exact variant,
// with the linear scan's answers; a Boolean table argument takes the range table.
TEST_F(Sets, ExactFloatingPairsTakeTheFloatKernels) {
    harness_run({u"⎕CT←0"});
    for (int tl : {ET_DOUBLE, ET_INT16, ET_COMPLEX, ET_BOOL}) {
        Held x(seeded_array(tl, 100, 1)), y(seeded_array(ET_DOUBLE, 60, 5));
        for (auto prim : {prim_index_of, prim_member, prim_union, prim_intersection, prim_without}) {
            Held got(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_NONE)));
            int table_type = prim == prim_index_of || prim == prim_union ? tl : ET_DOUBLE;
            // A Boolean table takes the range table, and index-of of an int16 X its fast path.
            int want = table_type == ET_BOOL                     ? SET_STRAT_RANGE
                     : prim == prim_index_of && tl == ET_INT16 ? SET_STRAT_NONE
                                                                : SET_STRAT_FLOAT;
            EXPECT_EQ(set_last_strategy, want) << tl;
            Held ref(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_LINEAR)));
            EXPECT_TRUE(same_items(ref.root.value, got.root.value)) << tl;
        }
    }
    Held u(seeded_array(ET_DOUBLE, 400, 3));
    Held got(ws_ptr(run_prim(prim_unique, 0, u.root.value, SET_STRAT_NONE)));
    EXPECT_EQ(set_last_strategy, SET_STRAT_FLOAT);
    Held ref(ws_ptr(run_prim(prim_unique, 0, u.root.value, SET_STRAT_LINEAR)));
    EXPECT_TRUE(same_items(ref.root.value, got.root.value));
}

// Monadic ∪ of one item or none hands the argument on as the result, releasing what the
// result register held before.
TEST_F(Sets, UniqueOfOneItemReleasesTheOldResult) {
    for (int64_t n : {0, 1}) {
        Held old(seeded_array(ET_INT32, 5, 1));
        Held one(seeded_array(ET_INT32, n, 2));
        Word before = ws_ptr(old.root.value)[1];
        reg_ctx.regs[REG_RSLT] = RegSlot{ws_counted(old.root.value), 0, nullptr};
        Word r = run_prim(prim_unique, 0, one.root.value, SET_STRAT_NONE);
        EXPECT_EQ(r, one.root.value) << n;
        slot_release(&r);
        EXPECT_EQ(ws_ptr(old.root.value)[1], before) << n;
    }
}

// A major-cell search raises the model-rank byte for the models and sets it back.
TEST_F(Sets, ModelRankByteIsSetBackAfterACellSearch) {
    HarnessRun run = harness_run({u"(2 2 3⍴⍳12)⍳2 3⍴6+⍳6", u"(3 2⍴1 2 3 4 1 2)⍳2 2⍴1 2 9 9"});
    EXPECT_EQ(run.output, "2\n1 4\n");
    EXPECT_EQ(interp_flags[19], 0);
}

// ---- The table ----

std::vector<int64_t> visited_slots;
int32_t record_set_slot() {
    visited_slots.push_back(set_cur_slot - set_table_data());
    return visited_slots.size() == 9;
}

TEST_F(Sets, ProbeSequence) {
    set_table_fill(16);
    set_hash = 0x1234;
    visited_slots.clear();
    set_hash_probe(4, record_set_slot);
    EXPECT_EQ(visited_slots, (std::vector<int64_t>{4, 10, 6, 8, 11, 15, 4, 10, 1}));
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

TEST_F(Sets, SizeRule) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 4},      {1, 8},       {5, 16},      {13, 32},
                                                    {100, 128}, {1000, 2048}, {1000000, 1 << 21}};
    for (auto [n, slots] : cases) EXPECT_EQ((uint64_t)1 << set_hash_bits(n), slots) << n;
}

// ---- Index results ----

int index_type(int64_t length) {
    Held x(testheap_int_array(ET_INT16, std::vector<int64_t>(length, 7)));
    Held y(testheap_int_array(ET_INT16, {7, 8}));
    Held r(ws_ptr(run_forced(prim_index_of, x.root.value, y.root.value, SET_STRAT_NONE)));
    return ws_elem_type(r.array());
}

TEST_F(Sets, ResultTypeFollowsTheNotFoundIndex) {
    EXPECT_EQ(index_type(126), ET_INT8);
    EXPECT_EQ(index_type(127), ET_INT16);
    EXPECT_EQ(index_type(200), ET_INT16);
    EXPECT_EQ(index_type(40000), ET_INT32);
}

// Narrows an int64 result of these items; the error number (0 when none).
uint32_t narrow_index(const std::vector<int64_t> &items, std::vector<Word> shape, int *type) {
    Rslt() = ws_word(testheap_int_array(ET_INT64, items, shape));
    AplErr e = apl_catch([] { set_index_narrow(); });
    *type = ws_elem_type(ws_ptr(Rslt()));
    return e.raised ? e.number : 0;
}

TEST_F(Sets, Narrowing) {
    int type;
    EXPECT_EQ(narrow_index({1, 2, 2147483647}, {}, &type), 0u);
    EXPECT_EQ(type, ET_INT32);
    EXPECT_EQ(ws_array_data(ws_ptr(Rslt()))[0] & 0xFFFFFFFF, 1);
    slot_release(&Rslt());
    EXPECT_EQ(narrow_index({1, (int64_t)1 << 31, 3}, {}, &type), 0u);
    EXPECT_EQ(type, ET_DOUBLE);
    EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(ws_ptr(Rslt())))[1], 2147483648.0);
    slot_release(&Rslt());
    EXPECT_EQ(narrow_index({1, ((int64_t)1 << 53)}, {}, &type), (uint32_t)EN_LIMIT);
    EXPECT_EQ(type, ET_INT64);
    slot_release(&Rslt());
    EXPECT_EQ(narrow_index({}, {2, 0}, &type), 0u);
    EXPECT_EQ(type, ET_INT32);
    EXPECT_EQ(ws_rank(ws_ptr(Rslt())), 2);
    EXPECT_EQ(ws_ptr(Rslt())[3], 2);
    slot_release(&Rslt());
    ws_check(2);
}

// ---- Hashes ----

TEST_F(Sets, EqualValuesHashAlike) {
    set_exact = 1;
    uint64_t h = nested_hash(testheap_int_array(ET_INT8, {-5}, {-1}));
    EXPECT_EQ(nested_hash(testheap_int_array(ET_INT16, {-5}, {-1})), h);
    EXPECT_EQ(nested_hash(testheap_int_array(ET_INT32, {-5}, {-1})), h);
    EXPECT_EQ(nested_hash(testheap_int_array(ET_INT64, {-5}, {-1})), h);
    EXPECT_EQ(nested_hash(testheap_int_array(ET_DOUBLE, {-5}, {-1})), h);
    EXPECT_EQ(nested_hash(testheap_array(ET_DEC128, {}, {ti_dec("-5")})), h);
    EXPECT_EQ(nested_hash(testheap_array(ET_COMPLEX, {}, {ti_complex(-5, 0)})), h);
    // Items of the simple types themselves, as the strategies hash them.
    const std::pair<int, TestItem> items[] = {
        {ET_INT8, ti_int(ET_INT8, -5)},   {ET_INT16, ti_int(ET_INT16, -5)},
        {ET_INT32, ti_int(ET_INT32, -5)}, {ET_INT64, ti_int(ET_INT64, -5)},
        {ET_DOUBLE, ti_double(-5)},       {ET_DEC128, ti_dec("-5")},
        {ET_COMPLEX, ti_complex(-5, 0)},
    };
    for (auto &[type, item] : items) {
        set_hash = 0;
        ItemHashTable[type](item.b);
        EXPECT_EQ(set_hash, (uint64_t)-5) << type;
    }
    uint64_t big = nested_hash(testheap_int_array(ET_INT64, {(int64_t)1 << 40}, {-1}));
    EXPECT_EQ(nested_hash(testheap_array(ET_DOUBLE, {}, {ti_double(1099511627776.0)})), big);
    EXPECT_NE(nested_hash(testheap_int_array(ET_INT8, {1, 2})), nested_hash(testheap_int_array(ET_INT8, {2, 1})));
    EXPECT_EQ(nested_hash(testheap_int_array(ET_CHAR8, {'a', 'b'})), nested_hash(testheap_int_array(ET_CHAR32, {'a', 'b'})));
}

// ---- Tolerance ----

TEST_F(Sets, TolerancePrepare) {
    harness_run({u"⎕FR←1287", u"⎕DCT←1E¯28"});
    set_tolerance_prepare(ET_DEC128);
    EXPECT_EQ(set_exact, 0);
    EXPECT_EQ(set_ct, 1e-28);
    char text[DECQUAD_String];
    EXPECT_STREQ(decQuadToString(&set_ct_dec, text), "1E-28");
    harness_run({u"⎕FR←645", u"⎕CT←0"});
    reg_ctx.regs[REG_LARG].value = ws_word(testheap_int_array(ET_DOUBLE, {2, 4}));
    reg_ctx.regs[REG_RARG].value = ws_word(testheap_int_array(ET_INT8, {4}));
    set_cell_mode = 0;
    set_prepare_pair();
    EXPECT_EQ(set_need_tolerance, 0);
    EXPECT_EQ(set_exact, 1);
    EXPECT_EQ(ws_elem_type(ws_ptr(Larg())), ET_INT8);
    slot_release(&Larg());
    slot_release(&Rarg());
    // ⎕FR holding 1 is refused.
    Word *cell = sysvar_cell(SVN_FR);
    Word saved = *cell;
    *cell = ws_word(testheap_int_array(ET_INT8, {1}, {-1}));
    AplErr e = apl_catch([] { set_tolerance_prepare(ET_DOUBLE); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    slot_release(cell);
    *cell = saved;
}

// ---- Bit search ----

TEST_F(Sets, BitvecFindFirst) {
    uint8_t bits[40] = {};
    bits[37] = 0x10;  // bit 299
    EXPECT_EQ(bitvec_find_first(320, bits, 1, 0), 299);
    EXPECT_EQ(bitvec_find_first(299, bits, 1, 0), 299);
    EXPECT_EQ(bitvec_find_first(320, bits, 0, 0), 0);
    EXPECT_EQ(bitvec_find_first(320, bits, 1, 300), 320);
    memset(bits, 0xFF, sizeof bits);
    bits[2] = 0xFE;  // bit 23
    EXPECT_EQ(bitvec_find_first(320, bits, 0, 3), 23);
    EXPECT_EQ(bitvec_find_first(23, bits, 0, 3), 23);
    EXPECT_EQ(bitvec_find_first(0, bits, 0, 0), 0);
}

// ---- Range scans ----

TEST(RangeScan, Cases) {
    int64_t min = 0;
    uint64_t slots = 0;
    int32_t one = 42;
    EXPECT_EQ(range_scan_i32(1, &one, &min, &slots, 2), 1);
    EXPECT_EQ(min, 42);
    EXPECT_EQ(slots, 1u);
    int16_t down[] = {9, -3};
    EXPECT_EQ(range_scan_i16(2, down, &min, &slots, 100), 1);
    EXPECT_EQ(min, -3);
    EXPECT_EQ(slots, 13u);
    int16_t extremes[] = {-32768, 32767, 0};
    EXPECT_EQ(range_scan_i16(3, extremes, &min, &slots, 65536), 1);
    EXPECT_EQ(slots, 65536u);
    EXPECT_EQ(range_scan_i16(3, extremes, &min, &slots, 65535), 0);
    uint16_t chars[] = {0xFFFF, 0x41};
    EXPECT_EQ(range_scan_u16(2, chars, &min, &slots, 1 << 20), 1);
    EXPECT_EQ(min, 0x41);
    uint32_t wide[] = {0xFFFFFFFF, 0, 5};
    EXPECT_EQ(range_scan_u32(3, wide, &min, &slots, ~0ull), 1);
    EXPECT_EQ(slots, 0x100000000ull);
    int64_t high[] = {(int64_t)1 << 32, ((int64_t)1 << 32) + 1};
    EXPECT_EQ(range_scan_i64(2, high, &min, &slots, 100), 0);
    int64_t mid[] = {-7, 5, 3};
    EXPECT_EQ(range_scan_i64(3, mid, &min, &slots, 100), 1);
    EXPECT_EQ(min, -7);
    EXPECT_EQ(slots, 13u);
    EXPECT_EQ(range_scan_i32(0, nullptr, &min, &slots, 100), 0);
}

// A range that reaches the limit within the first block stops there: the items after it lie
// in a page that may not be read.
TEST(RangeScan, StopsAfterTheFirstBlock) {
    long page = sysconf(_SC_PAGESIZE);
    uint8_t *mem = static_cast<uint8_t *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
    // An even count starts with two items, then a block of 100: 102 readable items.
    int32_t *items = reinterpret_cast<int32_t *>(mem + page) - 102;
    for (int i = 0; i < 102; i++) items[i] = i * 1000;
    int64_t min = 0;
    uint64_t slots = 0;
    EXPECT_EQ(range_scan_i32(1000, items, &min, &slots, 5000), 0);
    munmap(mem, 2 * page);
}

// ---- Hashed arguments ----

// An indirect value of the subtype around a counted reference to the array.
Word *indirect_of(int subtype, Word *array) {
    Held hold(array);
    Word *h = ws_alloc_words(6);
    h[1] = 1;
    h[2] = BK_INDIRECT | (Word)subtype << 4;
    h[3] = hold.root.value;
    ws_add_ref(h[3]);
    h[4] = h[5] = 0;
    return h;
}

// A hashed table argument is unwrapped for the call and gets the table the call built back;
// the function register holds what it held before. Another indirect value is not an array.
TEST_F(Sets, HashedArgumentsAreUnwrappedForOneCall) {
    Held hx(indirect_of(0x1C, testheap_int_array(ET_INT16, {5, 6, 7, 8, 9, 10})));
    Held y(testheap_int_array(ET_INT16, {9, 4}));
    PFUNCTION() = TK_IOTA;
    Held r(ws_ptr(run_forced(prim_index_of, hx.root.value, y.root.value, SET_STRAT_NONE)));
    EXPECT_EQ(PFUNCTION(), TK_IOTA);
    ASSERT_EQ(ws_elem_type(r.array()), ET_INT8);
    EXPECT_EQ(testheap_item(r.array(), 0).b[0], 5);
    EXPECT_EQ(testheap_item(r.array(), 1).b[0], 7);
    EXPECT_NE(hx.array()[4], 0);
    EXPECT_EQ(hx.array()[5], SET_STRAT_RANGE);
    PFUNCTION() = TK_EPSILON;
    Held m(ws_ptr(run_forced(prim_member, y.root.value, hx.root.value, SET_STRAT_NONE)));
    EXPECT_EQ(PFUNCTION(), TK_EPSILON);
    EXPECT_EQ(testheap_item(m.array(), 0).b[0], 1);
    EXPECT_EQ(testheap_item(m.array(), 1).b[0], 0);
    PFUNCTION() = 0;
    Held other(indirect_of(13, testheap_int_array(ET_INT16, {5, 6})));
    ws_add_ref(other.root.value);
    ws_add_ref(y.root.value);
    reg_ctx.regs[REG_LARG] = RegSlot{other.root.value, 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{y.root.value, 0, nullptr};
    AplErr e = apl_catch([] { prim_index_of(); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.line, SET_LINE_IOTA_DOMAIN);
    slot_release(&Larg());
    slot_release(&Rarg());
    ws_check(2);
}

// ---- Clean-up after errors ----

int set_hook_calls;
uint32_t hook_error;
void raising_hook() {
    if (++set_hook_calls == 3) err_raise(hook_error, 0, 0, "test", 1);
}

TEST_F(Sets, ErrorsInsideTheHashStrategyLeaveNothingBehind) {
    // Nested items, which take the hash table.
    harness_run({u"P←{⍵,¨⍵}", u"⎕FX 'r←t x' 'r←0' ':Trap 0' 'r←(P ⍳100)⍳P x' ':Else' 'r←⎕EN' ':EndTrap'"});
    for (uint32_t en : {(uint32_t)EN_WS_FULL, (uint32_t)EN_INTERRUPT}) {
        hook_error = en;
        set_hook_calls = 0;
        set_build_hook = raising_hook;
        HarnessRun r = harness_run({u"(P ⍳100)⍳P ⍳20"});
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].number, en);
        for (int i = 1; i <= 10; i++) EXPECT_EQ(reg_ctx.regs[i].value, 0) << i;
        EXPECT_EQ(PFUNCTION(), 0);
        set_hook_calls = 0;
        if (en == EN_WS_FULL) {
            r = harness_run({u"t 4+⍳11"});
            EXPECT_EQ(r.output, "1\n");
        }
        set_build_hook = nullptr;
        r = harness_run({u"(P ⍳100)⍳P 5 6 200", u"t 5 6 200"});
        EXPECT_EQ(r.output, "5 6 101\n5 6 101\n");
        EXPECT_TRUE(r.errors.empty());
        ws_check(2);
    }
}

// ---- Float kernels ----

// A vector of the type from (re, im) pairs; integer and Boolean types take the real parts.
Word *number_array(int type, const std::vector<std::pair<double, double>> &v) {
    int64_t n = (int64_t)v.size();
    if (type != ET_DOUBLE && type != ET_COMPLEX) {
        std::vector<int64_t> w;
        for (auto &x : v) w.push_back((int64_t)x.first);
        return testheap_int_array(type, w);
    }
    Word *a = testheap_array(type, {n});
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    for (int64_t i = 0; i < n; i++) {
        if (type == ET_DOUBLE) memcpy(d + i * 8, &v[i].first, 8);
        else memcpy(d + i * 16, &v[i], 16);
    }
    return a;
}

Word *doubles(std::initializer_list<double> v) {
    std::vector<std::pair<double, double>> w;
    for (double x : v) w.push_back({x, 0});
    return number_array(ET_DOUBLE, w);
}

// The items of a numeric result as doubles (complex: real parts, then imaginary parts after).
std::vector<double> numbers(Word r) {
    Word *a = ws_ptr(r);
    std::vector<double> v;
    int64_t n = ws_array_count(a);
    for (int64_t i = 0; i < n; i++) {
        TestItem t = testheap_item(a, i);
        switch (ws_elem_type(a)) {
        case ET_BOOL: v.push_back(t.b[0]); break;
        case ET_DOUBLE: {
            double x;
            memcpy(&x, t.b, 8);
            v.push_back(x);
            break;
        }
        case ET_COMPLEX: {
            double z[2];
            memcpy(z, t.b, 16);
            v.push_back(z[0]);
            v.push_back(z[1]);
            break;
        }
        default: {
            int64_t x = 0;
            int size = ti_size(ws_elem_type(a));
            memcpy(&x, t.b, (size_t)size);
            if (size < 8) x = (x << (64 - 8 * size)) >> (64 - 8 * size);
            v.push_back((double)x);
        }
        }
    }
    return v;
}

TEST_F(Sets, FloatKeyMaskAndTableSizes) {
    const std::pair<double, uint64_t> masks[] = {
        {1e-14, 0xFFFFFFFFFFFFFE00}, {1e-10, 0xFFFFFFFFFF800000},
        {1e-15, 0xFFFFFFFFFFFFFFC0}, {3e-14, 0xFFFFFFFFFFFFF800},
    };
    for (auto [ct, mask] : masks) {
        set_ct = ct;
        EXPECT_EQ(float_hash_mask(), mask) << ct;
    }
    const int64_t sizes[] = {1031, 2053, 4099, 8209, 16411, 32771, 65537};
    for (int k = 10; k <= 16; k++) EXPECT_EQ(SetTableSizes[k], sizes[k - 10]) << k;
    EXPECT_EQ(float_table_size(0), 1031);
    EXPECT_EQ(float_table_size(511), 1031);
    EXPECT_EQ(float_table_size(512), 2053);
}

// The edge cases of the kernels, each through the forced float step (which must run a kernel)
// and against the linear scan.
TEST_F(Sets, FloatKernelCases) {
    const double nan = std::nan(""), below1 = std::nextafter(1.0, 0.0);
    struct Case {
        const char16_t *ct;
        void (*prim)();
        Word *left, *right;
        std::vector<double> want;
    };
    harness_run({u"⎕IO←0"});
    Case cases[] = {
        {u"⎕CT←1E¯14", prim_member, doubles({1, 1 + 1e-15, 2}), doubles({1.0, 5.5}), {1, 1, 0}},
        {u"⎕CT←0", prim_member, doubles({1, 1 + 1e-15, 2}), doubles({1.0, 5.5}), {1, 0, 0}},
        {u"⎕CT←1E¯14", prim_index_of, doubles({1 + 1e-15, 1, 0.5}), doubles({1, 0.5}), {0, 2}},
        {u"⎕CT←0", prim_index_of, doubles({1 + 1e-15, 1, 0.5}), doubles({1, 0.5}), {1, 2}},
        {u"⎕CT←1E¯14", prim_index_of, testheap_int_array(ET_INT8, {1}), doubles({below1, 0.5}), {0, 1}},
        {u"⎕CT←0", prim_index_of, testheap_int_array(ET_INT8, {1}), doubles({below1, 0.5}), {1, 1}},
        {u"⎕CT←1E¯14", prim_index_of, doubles({-0.0, 2.5}), doubles({0.0, nan, 2.5}), {0, 2, 1}},
        {u"⎕CT←1E¯14", prim_member, doubles({nan, 1.5}), doubles({nan, 1.5}), {0, 1}},
        {u"⎕CT←1E¯14", prim_index_of, doubles({2.5, 0.5}), testheap_int_array(ET_BOOL, {1, 0, 1, 0, 0}), {2, 2, 2, 2, 2}},
        {u"⎕CT←1E¯14", prim_index_of, doubles({0.5, 1}), testheap_int_array(ET_BOOL, {1, 0, 1, 0}), {1, 2, 1, 2}},
        {u"⎕CT←1E¯14", prim_union, doubles({2.5}), doubles({-0.0, 3.5, 3.5, 2.5}), {2.5, 0, 3.5, 3.5}},
        {u"⎕CT←1E¯14", prim_intersection, doubles({-0.0, 2.5}), doubles({0.5, 0, 2.5}), {0, 2.5}},
        {u"⎕CT←1E¯14", prim_without, testheap_int_array(ET_BOOL, {0, 0, 1, 0}), doubles({2.5}), {0, 0, 1, 0}},
        {u"⎕CT←1E¯14", prim_without, testheap_int_array(ET_INT32, {100000, 70000}), doubles({70000, 7.25}), {100000}},
        {u"⎕CT←1E¯14", prim_without, doubles({2.5, 7}), doubles({2.5 + 1e-14}), {7}},
        {u"⎕CT←0", prim_without, doubles({2.5, 7}), doubles({2.5 + 1e-14}), {2.5, 7}},
        {u"⎕CT←1E¯14", prim_unique, nullptr, doubles({1, 1, 1 + 1e-15, 2}), {1, 2}},
        {u"⎕CT←0", prim_unique, nullptr, doubles({1, 1, 1 + 1e-15, 2}), {1, 1 + 1e-15, 2}},
        {u"⎕CT←0", prim_unique, nullptr, doubles({0, -0.0, 0.5, nan}), {0, 0.5, nan}},
        {u"⎕CT←1E¯14", prim_unique, nullptr, doubles({nan, nan}), {nan, nan}},
        {u"⎕CT←1E¯14", prim_unique, nullptr, number_array(ET_COMPLEX, {{1, 0}, {1, 1e-20}}), {1, 0}},
        {u"⎕CT←1E¯14", prim_without, number_array(ET_COMPLEX, {{1, 1e-20}, {5, 0}}),
         number_array(ET_COMPLEX, {{1, 0}, {2, 1}}), {5, 0}},
        {u"⎕CT←0", prim_without, number_array(ET_COMPLEX, {{1, 1e-20}, {5, 0}}),
         number_array(ET_COMPLEX, {{1, 0}, {2, 1}}), {1, 1e-20, 5, 0}},
        {u"⎕CT←1E¯14", prim_index_of, number_array(ET_COMPLEX, {{1, 1e-20}}), doubles({1}), {0}},
        {u"⎕CT←0", prim_index_of, number_array(ET_COMPLEX, {{1, 1e-20}}), doubles({1}), {1}},
        {u"⎕CT←1E¯14", prim_index_of, doubles({2.5, 3.5}), number_array(ET_COMPLEX, {{3.5, 0}, {3.5, 1}}), {1, 2}},
        {u"⎕CT←1E¯14", prim_intersection, number_array(ET_COMPLEX, {{2, 0}, {3, 1}}), doubles({2, 2.5}), {2, 0}},
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        Case &c = cases[k];
        harness_run({c.ct});
        Held l(c.left), r(c.right);
        Held got(ws_ptr(run_prim(c.prim, l.root.value, r.root.value, SET_STRAT_FLOAT)));
        EXPECT_EQ(set_last_strategy, SET_STRAT_FLOAT) << "case " << k;
        std::vector<double> v = numbers(got.root.value);
        ASSERT_EQ(v.size(), c.want.size()) << "case " << k;
        for (size_t i = 0; i < v.size(); i++) {
            if (std::isnan(c.want[i])) EXPECT_TRUE(std::isnan(v[i])) << "case " << k << " item " << i;
            else EXPECT_EQ(v[i], c.want[i]) << "case " << k << " item " << i;
            EXPECT_FALSE(std::signbit(v[i])) << "case " << k << " item " << i;
        }
        Held ref(ws_ptr(run_prim(c.prim, l.root.value, r.root.value, SET_STRAT_LINEAR)));
        EXPECT_TRUE(arrays_match(ref.root.value, got.root.value)) << "case " << k;
    }
    harness_run({u"⎕IO←1", u"⎕CT←1E¯14"});
    ws_check(2);
}

// Random numbers of a type: exact repeats, tolerantly equal neighbours (x × (1 + δ) with
// |δ| up to about ⎕CT, complex δ for complex items), integers, and complex items whose parts
// are of nearly equal magnitude.
struct RandomItems {
    uint64_t s;
    double unit() { return (double)((s = s * 6364136223846793005u + 1442695040888963407u) >> 11) / 9007199254740992.0; }
    int64_t below(int64_t n) { return (int64_t)(unit() * (double)n); }
};

Word *random_numbers(int type, int64_t n, uint64_t seed, double ct) {
    RandomItems g{seed};
    std::vector<std::pair<double, double>> v;
    const double deltas[] = {0.3, 0.99, 1.0, 1.01, 1.5, 2.5};
    for (int64_t i = 0; i < n; i++) {
        if (type == ET_BOOL) { v.push_back({(double)g.below(2), 0}); continue; }
        if (type != ET_DOUBLE && type != ET_COMPLEX) { v.push_back({(double)(g.below(11) - 5), 0}); continue; }
        if (!v.empty() && g.below(4) == 0) { v.push_back(v[g.below((int64_t)v.size())]); continue; }
        double re, im = 0;
        switch (g.below(4)) {
        case 0: re = (double)(g.below(11) - 5); break;
        case 1: re = (g.below(40) - 20) * 0.375; break;
        default: re = (g.unit() - 0.5) * std::ldexp(1.0, (int)g.below(20) - 10);
        }
        if (type == ET_COMPLEX) {
            switch (g.below(3)) {
            case 0: im = 0; break;
            case 1: im = re * (1 + (g.unit() - 0.5) * 1e-13) * (g.below(2) ? 1 : -1); break;
            default: im = (g.below(40) - 20) * 0.375;
            }
        }
        if (!v.empty() && g.below(2) == 0) {
            auto [br, bi] = v[g.below((int64_t)v.size())];
            double d = ct * deltas[g.below(6)] * (g.below(2) ? 1 : -1);
            if (type == ET_DOUBLE) {
                re = br * (1 + d);
            } else {
                double a = g.unit() * 6.283185307179586, dr = d * std::cos(a), di = d * std::sin(a);
                re = br * (1 + dr) - bi * di;
                im = bi * (1 + dr) + br * di;
            }
        }
        v.push_back({re, im});
    }
    return number_array(type, v);
}

// Every kernel against the linear scan: all six primitives, every pair of a double or complex
// side with a Boolean, small integer, double or complex one, ten tolerances, several lengths.
TEST_F(Sets, FloatKernelsAgreeWithTheLinearScan) {
    const char16_t *cts[] = {u"⎕CT←0", u"⎕CT←1E¯15", u"⎕CT←7.5E¯16", u"⎕CT←3.4E¯15", u"⎕CT←1E¯14",
                             u"⎕CT←3E¯14", u"⎕CT←1E¯13", u"⎕CT←4.6E¯13", u"⎕CT←3.2E¯11", u"⎕CT←1E¯10"};
    const double ct_values[] = {0, 1e-15, 7.5e-16, 3.4e-15, 1e-14, 3e-14, 1e-13, 4.6e-13, 3.2e-11, 1e-10};
    const int types[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_COMPLEX};
    void (*prims[])() = {prim_member, prim_index_of, prim_union, prim_intersection, prim_without};
    int kernels = 0;
    for (int c = 0; c < 10; c++) {
        harness_run({cts[c]});
        double ct = ct_values[c] ? ct_values[c] : 1e-14;
        for (int64_t n : {0, 1, 7, 60}) {
            for (int tl : types) {
                for (int tr : types) {
                    bool fl = tl == ET_DOUBLE || tl == ET_COMPLEX, fr = tr == ET_DOUBLE || tr == ET_COMPLEX;
                    if (!fl && !fr) continue;
                    Held x(random_numbers(tl, n, 11 + n + c, ct)), y(random_numbers(tr, n + 3, 29 + n + c, ct));
                    for (auto prim : prims) {
                        Held ref(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_LINEAR)));
                        Held got(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_FLOAT)));
                        kernels += set_last_strategy == SET_STRAT_FLOAT;
                        EXPECT_TRUE(same_items(ref.root.value, got.root.value))
                            << "types " << tl << "," << tr << " n " << n << " ct " << ct_values[c]
                            << " primitive " << (prim == prim_member ? "∊" : prim == prim_index_of ? "⍳"
                                                 : prim == prim_union ? "∪" : prim == prim_intersection ? "∩" : "~");
                    }
                }
            }
        }
        // Unique and the single pass of x⍳x and x∊x, also on longer arguments.
        for (int t : {ET_DOUBLE, ET_COMPLEX}) {
            for (int64_t n : {2, 14, 400}) {
                Held x(random_numbers(t, n, 7 + n + c, ct));
                Held ref(ws_ptr(run_prim(prim_unique, 0, x.root.value, SET_STRAT_LINEAR)));
                Held got(ws_ptr(run_prim(prim_unique, 0, x.root.value, SET_STRAT_FLOAT)));
                kernels += set_last_strategy == SET_STRAT_FLOAT;
                EXPECT_TRUE(same_items(ref.root.value, got.root.value)) << "unique type " << t << " n " << n << " ct " << ct_values[c];
                for (auto prim : {prim_index_of, prim_member}) {
                    Held r1(ws_ptr(run_forced(prim, x.root.value, x.root.value, SET_STRAT_LINEAR)));
                    Held r2(ws_ptr(run_forced(prim, x.root.value, x.root.value, SET_STRAT_FLOAT)));
                    EXPECT_TRUE(same_items(r1.root.value, r2.root.value)) << "x⍳x / x∊x type " << t << " n " << n;
                }
            }
        }
    }
    EXPECT_GT(kernels, 3000);
    ws_check(2);
}

// A kept table (build 0) serves only under the tolerance and variant it was built under. The
// table built for 1.5 2.5 is offered with the argument 2.5 1.5: reused, it finds 1.5 at the
// slot of index 0, which now holds 2.5, and answers 0; rebuilt, it answers 1.
int member_with_kept(const char16_t *built_under, const char16_t *run_under) {
    harness_run({built_under});
    Held t1(doubles({1.5, 2.5})), t2(doubles({2.5, 1.5})), p(doubles({1.5}));
    auto prepare = [&](Word table) {
        ws_add_ref(table);
        ws_add_ref(p.root.value);
        reg_ctx.regs[REG_LARG] = RegSlot{table, 0, nullptr};
        reg_ctx.regs[REG_RARG] = RegSlot{p.root.value, 0, nullptr};
        set_cell_mode = 0;
        set_prepare_pair();
        ResultAcc.elem_type = ResultAcc.target_type = ET_BOOL;
        set_index_result_init();
    };
    prepare(t1.root.value);
    EXPECT_EQ(set_float_dispatch(SETOP_MEMBER, ET_DOUBLE, ET_DOUBLE, 1), 1);
    Held kept(ws_ptr(reg_ctx.regs[SET_TABLE_REG].value));
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{0, 0, nullptr};
    slot_release(&Rslt());
    reg_release_args();
    harness_run({run_under});
    prepare(t2.root.value);
    ws_add_ref(kept.root.value);
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{kept.root.value, 0, nullptr};
    EXPECT_EQ(set_float_dispatch(SETOP_MEMBER, ET_DOUBLE, ET_DOUBLE, 0), 1);
    int bit = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())))[0] >> 7;
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
    slot_release(&Rslt());
    reg_release_args();
    return bit;
}

TEST_F(Sets, KeptFloatTables) {
    EXPECT_EQ(member_with_kept(u"⎕CT←1E¯14", u"⎕CT←1E¯14"), 0);
    EXPECT_EQ(member_with_kept(u"⎕CT←1E¯14", u"⎕CT←1E¯13"), 1);
    EXPECT_EQ(member_with_kept(u"⎕CT←0", u"⎕CT←1E¯14"), 1);
    EXPECT_EQ(member_with_kept(u"⎕CT←1E¯14", u"⎕CT←0"), 1);
    EXPECT_EQ(member_with_kept(u"⎕CT←0", u"⎕CT←0"), 0);
    harness_run({u"⎕CT←1E¯14"});
    ws_check(2);
}

// Unique keeps an item when no earlier item of the argument equals it, on every path: the
// chain a ≈ b ≈ c with a ≉ c gives a alone, short (linear scan) or long (kernel).
TEST_F(Sets, UniqueOfAChainIsTheSameAtEveryLength) {
    harness_run({u"⎕CT←1E¯14"});
    std::vector<std::pair<double, double>> v = {{1, 0}, {1 + 8e-15, 0}, {1 + 1.6e-14, 0}};
    for (int t : {ET_DOUBLE, ET_COMPLEX}) {
        for (int extra : {0, 11}) {
            auto w = v;
            for (int i = 0; i < extra; i++) w.push_back({10.5 + i, 0});
            Held x(number_array(t, w));
            for (int s : {SET_STRAT_NONE, SET_STRAT_LINEAR, SET_STRAT_FLOAT}) {
                Held r(ws_ptr(run_prim(prim_unique, 0, x.root.value, s)));
                EXPECT_EQ(ws_array_count(r.array()), 1 + extra) << t << " " << extra << " " << s;
            }
        }
    }
    ws_check(2);
}

// The small-argument kernels write the result directly: membership bits packed from the high
// bit with the last byte padded, without in the probe's own width, union by the tolerance.
TEST_F(Sets, SmallKernelCases) {
    harness_run({u"⎕CT←1E¯14"});
    Held x(testheap_int_array(ET_INT8, {1, 2, 3, 4, 5, 6, 7, 8, 9})), y(testheap_int_array(ET_INT32, {9, 100000, 7}));
    Held m(ws_ptr(run_forced(prim_member, x.root.value, y.root.value, SET_STRAT_SMALL)));
    EXPECT_EQ(set_last_strategy, SET_STRAT_SMALL);
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(m.array()));
    EXPECT_EQ(bits[0], 0x02);  // 7 at position 6
    EXPECT_EQ(bits[1], 0x80);  // 9, alone in the second byte
    Held w(ws_ptr(run_forced(prim_without, x.root.value, y.root.value, SET_STRAT_SMALL)));
    EXPECT_EQ(ws_elem_type(w.array()), ET_INT8);
    EXPECT_EQ(ws_array_count(w.array()), 7);
    Held t(testheap_int_array(ET_INT32, {1, 2}));
    Held p(testheap_array(ET_DOUBLE, {2}, {ti_double(2.0000000000000004), ti_double(3)}));
    Held u(ws_ptr(run_forced(prim_union, t.root.value, p.root.value, SET_STRAT_SMALL)));
    EXPECT_EQ(ws_array_count(u.array()), 3);
    EXPECT_EQ(ws_elem_type(u.array()), ET_DOUBLE);
    EXPECT_EQ(harness_run({u"1 2 3⍳4 2"}).output, "4 2\n");
}

// ---- Direct tables and the fast paths of index-of ----

// The same shape and items (the element types may differ: the direct kernels keep the
// arguments' own types, the general path squeezes them first).
bool same_values(Word a, Word b) { return a && b && arrays_match(a, b); }

// Every direct-table kernel and index-of fast path against the linear scan, over the pairs
// that reach them and lengths around their thresholds.
TEST_F(Sets, DirectTablesAndFastPathsAgreeWithTheLinearScan) {
    const int types[] = {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_BOOL, ET_CHAR8, ET_CHAR16, ET_CHARAV};
    struct Lengths {
        int64_t x, y;
    };
    const Lengths lengths[] = {{0, 11}, {1, 1},  {9, 9},     {10, 10},  {11, 11},   {300, 4999},
                               {300, 5000}, {2001, 6}, {20000, 60}, {7, 20000}};
    for (const char16_t *ct : {u"⎕CT←0", u"⎕CT←1E¯14"}) {
        harness_run({ct});
        for (Lengths n : lengths) {
            // The long table's reference scans take half the sweep's time under the sanitizers;
            // there it is left to the release tree (2001 items cover the length thresholds).
            if (SANITIZED && n.x == 20000) continue;
            for (int tl : types) {
                for (int tr : types) {
                    bool chars = tl == ET_CHAR8 || tl == ET_CHAR16 || tl == ET_CHARAV;
                    if (chars != (tr == ET_CHAR8 || tr == ET_CHAR16 || tr == ET_CHARAV)) continue;
                    Held x(seeded_array(tl, n.x, 1)), y(seeded_array(tr, n.y, 5));
                    for (auto prim : {prim_index_of, prim_member, prim_union, prim_intersection, prim_without}) {
                        if (n.y >= 4999 && prim != prim_index_of && prim != prim_member) continue;
                        Held ref(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_LINEAR)));
                        Held got(ws_ptr(run_forced(prim, x.root.value, y.root.value, SET_STRAT_NONE)));
                        EXPECT_TRUE(same_values(ref.root.value, got.root.value))
                            << "types " << tl << "," << tr << " lengths " << n.x << "," << n.y << " strategy "
                            << set_last_strategy;
                    }
                }
                if (n.x > 5000) continue;
                Held u(seeded_array(tl, n.x, 3));
                Held ref(ws_ptr(run_prim(prim_unique, 0, u.root.value, SET_STRAT_LINEAR)));
                Held got(ws_ptr(run_prim(prim_unique, 0, u.root.value, SET_STRAT_NONE)));
                EXPECT_TRUE(same_values(ref.root.value, got.root.value)) << "unique " << tl << " " << n.x;
            }
        }
    }
    // X⍳X of 20,000 int16 items takes the uncleared table.
    Held big(seeded_array(ET_INT16, 20000, 1));
    Held ref(ws_ptr(run_forced(prim_index_of, big.root.value, big.root.value, SET_STRAT_LINEAR)));
    Word v = big.root.value;
    ws_add_ref(v);
    ws_add_ref(v);
    reg_ctx.regs[REG_LARG] = RegSlot{v, 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{v, 0, nullptr};
    prim_index_of();
    Held got(ws_ptr(Rslt()));
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    reg_release_args();
    EXPECT_TRUE(same_values(ref.root.value, got.root.value));
    ws_check(2);
}

// The results of the direct kernels on 1- and 2-byte items of either class, and the types.
TEST_F(Sets, DirectTableCases) {
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"(1⍴¯1)⍳¯1 255 300 ¯1 0 1 2 3 4 5 6 7", "1 2 2 1 2 2 2 2 2 2 2 2\n"},
        {u"(1⍴¯1)⍳¯1 255 300", "1 2 2\n"},
        {u"(⎕UCS 10⍴97 98)⍳⎕UCS 300 97 98 300 256 0 97 98 99 100 300", "11 1 2 11 11 11 1 2 11 11 11\n"},
        {u"(12⍴¯1 5)∊¯1 300 255", "1 0 1 0 1 0 1 0 1 0 1 0\n"},
        {u"(12⍴300 5)∊¯1 44", "0 0 0 0 0 0 0 0 0 0 0 0\n"},
        {u"(20⍴300 5 ¯1)∊12⍴¯1 300 7", "1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0\n"},
        {u"⍴∪50⍴10000+⍳41", "41\n"},
        {u"∪50⍴10000 ¯30000 30000", "10000 ¯30000 30000\n"},
        {u"∪39⍴10000 ¯30000 30000 10000", "10000 ¯30000 30000\n"},
    };
    for (auto [line, want] : cases) EXPECT_EQ(harness_run({line}).output, want) << std::string(line, line + 4);
    // Union takes the wider type of the two; without and intersection keep X's.
    harness_run({u"A←'ab'∪12⍴'Ā'", u"B←1 2∪12⍴5 1000", u"C←(12⍴5 1000)~1 2", u"D←(12⍴'ab')∩'bĀ'"});
    const std::pair<const char16_t *, int> types[] = {{u"A", ET_CHAR16}, {u"B", ET_INT16}, {u"C", ET_INT16}, {u"D", ET_CHAR8}};
    for (auto [name, type] : types) EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(name)[SYM_VALUE])), type);
}

// A combination of item types that the template does not generate is an internal error.
TEST_F(Sets, DirectTableCellsOutsideTheTemplate) {
    reg_ctx.regs[REG_LARG] = RegSlot{ws_word(testheap_int_array(ET_INT8, {1, 2})), 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(testheap_int_array(ET_CHAR8, {'a'})), 0, nullptr};
    AplErr e = apl_catch([] { set_direct_member(); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 99u);
    EXPECT_EQ(std::string(e.source), "same_template");
    EXPECT_EQ(e.line, 1500);
    reg_release_args();
}

// ---- The range table ----

// Index-of of the probes in the table with the range strategy forced; the strategy that answered.
std::vector<int64_t> range_index(Word *table, Word *probe, int *strategy) {
    Held t(table), p(probe);
    Held r(ws_ptr(run_forced(prim_index_of, t.root.value, p.root.value, SET_STRAT_RANGE)));
    *strategy = set_last_strategy;
    std::vector<int64_t> v;
    for (Word i = 0; i < ws_array_count(r.array()); i++) v.push_back((int64_t)pk_item_as_double(r.array(), i, NAN));
    return v;
}

TEST_F(Sets, RangeTableCases) {
    harness_run({u"⎕CT←1E¯14", u"⎕IO←1"});
    int s;
    // Doubles find the slot of the integer they round to, when tolerantly equal to it.
    auto d = range_index(testheap_int_array(ET_INT32, {0, 1, 2, 3}),
                         testheap_array(ET_DOUBLE, {5}, {ti_double(2.0000000000000004), ti_double(3.9999999999999996),
                                                          ti_double(4.5), ti_double(-0.2), ti_double(1)}), &s);
    EXPECT_EQ(s, SET_STRAT_RANGE);
    EXPECT_EQ(d, (std::vector<int64_t>{3, 5, 5, 5, 2}));
    // The span limit: 10 items over 0 … 19 are taken, over 0 … 20 not (the hash table answers).
    std::vector<int64_t> ten = {0, 19, 3, 4, 5, 6, 7, 8, 9, 1};
    range_index(testheap_int_array(ET_INT32, ten), testheap_int_array(ET_INT32, {19, 2}), &s);
    EXPECT_EQ(s, SET_STRAT_RANGE);
    ten[1] = 20;
    auto wide = range_index(testheap_int_array(ET_INT32, ten), testheap_int_array(ET_INT32, {20, 2}), &s);
    EXPECT_EQ(s, SET_STRAT_LINEAR);
    EXPECT_EQ(wide, (std::vector<int64_t>{2, 11}));
    // A number just below the minimum that rounds to it is found.
    auto low = range_index(testheap_int_array(ET_INT32, {1000, 1001, 1002}),
                           testheap_array(ET_DOUBLE, {2}, {ti_double(1000 * (1 - 5e-15)), ti_double(999.5)}), &s);
    EXPECT_EQ(s, SET_STRAT_RANGE);
    EXPECT_EQ(low, (std::vector<int64_t>{1, 4}));
    // Characters against numbers are absent; in a nested probe only the numeric scalar is found.
    auto chars = range_index(testheap_int_array(ET_INT8, {97, 98}), testheap_int_array(ET_CHAR8, {'a', 'b'}), &s);
    EXPECT_EQ(chars, (std::vector<int64_t>{3, 3}));
    harness_run({u"T←5 3 4", u"P←3 (3 4) 'a' (,3)"});
    Held nested(ws_ptr(run_forced(prim_index_of, harness_symbol(u"T")[SYM_VALUE], harness_symbol(u"P")[SYM_VALUE],
                                  SET_STRAT_RANGE)));
    EXPECT_EQ(set_last_strategy, SET_STRAT_RANGE);
    for (int i = 0; i < 4; i++) EXPECT_EQ(pk_item_as_double(nested.array(), i, NAN), i == 0 ? 2 : 4) << i;
    ws_check(2);
}

// ---- Sort and search ----

// The value of an APL expression as the displayed text.
std::string shown_value(const char16_t *line) { return harness_run({line}).output; }

// Decimals under ⎕DCT have no hash: they are graded and searched. Index-of answers the smallest
// index of a tolerantly equal run, also when the larger value stands first or the search hits
// the middle of a long run; results of membership come back in probe order.
TEST_F(Sets, DecimalsTakeTheSortStrategy) {
    harness_run({u"⎕FR←1287", u"⎕IO←1"});
    EXPECT_EQ(shown_value(u"(0.1×⍳30)⍳0.1×2×⍳7"), "2 4 6 8 10 12 14\n");
    EXPECT_EQ(set_last_strategy, SET_STRAT_SORT);
    harness_run({u"T←0.5 2 1.00000000000000000000000000005 3 4 1 6 7"});
    EXPECT_EQ(shown_value(u"T⍳1 1.00000000000000000000000000005 7 9 0.5"), "3 3 8 9 1\n");
    EXPECT_EQ(set_last_strategy, SET_STRAT_SORT);
    EXPECT_EQ(shown_value(u"(0.25,(21⍴1.5),0.75)⍳1.5 0.75 0.25 1.5 9"), "2 23 1 2 24\n");
    EXPECT_EQ(shown_value(u"(0.1×⍳20)∊0.1×13⍴3 40 5 7 100"), "0 0 1 0 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    EXPECT_EQ(shown_value(u"(0.1×13⍴3 40 5 7 100)∊0.1×⍳20"), "1 0 1 1 0 1 0 1 1 0 1 0 1\n");
    EXPECT_EQ(set_last_strategy, SET_STRAT_SORT);
    EXPECT_EQ(shown_value(u"∪0.5 1 0.5 1.00000000000000000000000000005 2 1 0.5"), "0.5 1 2\n");
    EXPECT_EQ(shown_value(u"(0.5 1.5 2.5 3.5 1)∪1.5 9.5 1.00000000000000000000000000005 0.5"), "0.5 1.5 2.5 3.5 1 9.5\n");
    EXPECT_EQ(shown_value(u"(0.5 1.5 2.5 3.5 9)∩1.5 9 0.25 9.5"), "1.5 9\n");
    EXPECT_EQ(shown_value(u"(0.5 1.5 2.5 3.5 9)~1.5 9 0.25 9.5"), "0.5 2.5 3.5\n");
    harness_run({u"⎕DCT←0"});
    EXPECT_EQ(shown_value(u"T⍳1 1.00000000000000000000000000005 7 9 0.5"), "6 3 8 9 1\n");
    EXPECT_EQ(shown_value(u"≢∪0.5 1 0.5 1.00000000000000000000000000005 2 1 0.5"), "4\n");
    harness_run({u"⎕FR←645", u"⎕DCT←1E¯28"});
    ws_check(2);
}

// The compare kernels: the tolerant and the exact double kernel on 1 against 1+1E¯15, and the
// cells of pairs the strategy never meets.
TEST_F(Sets, CompareKernels) {
    harness_run({u"⎕CT←1E¯14"});
    set_ct = 1e-14;
    reg_ctx.regs[REG_LARG] = RegSlot{ws_word(testheap_array(ET_DOUBLE, {1}, {ti_double(1 + 1e-15)})), 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(testheap_array(ET_DOUBLE, {1}, {ti_double(1)})), 0, nullptr};
    int64_t key = 0, entry = 0;
    EXPECT_EQ(SetCompareTable[0][ET_DOUBLE][ET_DOUBLE](&key, &entry), 0);
    EXPECT_EQ(SetCompareTable[1][ET_DOUBLE][ET_DOUBLE](&key, &entry), -1);
    for (auto [t, p] : {std::pair{ET_COMPLEX, ET_DOUBLE}, {ET_DOUBLE, ET_POINTER}, {ET_CHARAV, ET_CHARAV},
                        {ET_CHAR8, ET_INT8}, {ET_INT64, ET_INT32}, {ET_RATIONAL, ET_RATIONAL}}) {
        for (int exact : {0, 1}) {
            AplErr e = apl_catch([&] { SetCompareTable[exact][t][p](&key, &entry); });
            EXPECT_EQ(e.number, EN_NONCE) << t << "," << p;
            EXPECT_EQ(e.line, SET_LINE_COMPARE_CELL);
        }
    }
    reg_release_args();
    ws_check(2);
}

// The in-place unpermute: 13 bits (two bytes, the second partly used) and 4-byte items put back
// at the probe positions; a decimal result has no routine.
TEST_F(Sets, UnpermuteRestoresProbeOrder) {
    const std::vector<int64_t> order = {5, 12, 0, 7, 3, 9, 1, 11, 2, 8, 10, 4, 6};
    const std::vector<int64_t> bits = {1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1};
    Held b(testheap_int_array(ET_BOOL, bits)), w(testheap_int_array(ET_INT32, order));
    std::vector<int64_t> o = order;
    set_unpermute_result(o.data(), 13, b.root.value);
    o = order;
    set_unpermute_result(o.data(), 13, w.root.value);
    for (int64_t k = 0; k < 13; k++) {
        EXPECT_EQ(pk_item_as_int(b.array(), order[k], -1), bits[k]) << k;
        EXPECT_EQ(pk_item_as_int(w.array(), order[k], -1), order[k]) << k;
    }
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(b.array()))[1] & 7, 0);
    Held d(testheap_array(ET_DEC128, {2}, {ti_dec("1"), ti_dec("2")}));
    o = {1, 0};
    AplErr e = apl_catch([&] { set_unpermute_result(o.data(), 2, d.root.value); });
    EXPECT_EQ(e.number, EN_NONCE);
    EXPECT_EQ(e.line, SET_LINE_UNPERMUTE);
}

// ---- Kept tables ----

// The value of a name.
Word *value_array(const char16_t *name) { return ws_ptr(harness_symbol(name)[SYM_VALUE]); }

int node_strategy(const Word *node) { return (int)((node[2] >> 8) & 0xFF); }

// A derived function bound by ∘ keeps the table of its first call and answers as the plain
// primitive on every call after; so does a hashed array. Every kept table goes with its holder.
TEST_F(Sets, BoundFunctionsKeepTheirTables) {
    harness_run({u"⎕IO←1", u"⎕CT←1E¯14"});
    struct KeptCase {
        const char16_t *bind, *call, *plain;
        int strategy;
    } cases[] = {
        {u"f←(7 8 9)∘⍳", u"f 9 7 1", u"7 8 9⍳9 7 1", SET_STRAT_RANGE},
        {u"f←(1E9×⍳20)∘⍳", u"f 3E9 5 2E10", u"(1E9×⍳20)⍳3E9 5 2E10", SET_STRAT_FLOAT},
        {u"f←(⎕UCS 100000+1000×⍳20)∘⍳", u"f ⎕UCS 103000 5", u"(⎕UCS 100000+1000×⍳20)⍳⎕UCS 103000 5",
         SET_STRAT_HASH},
        {u"f←∊∘(⎕UCS 100000+1000×⍳20)", u"f ⎕UCS 103000 5", u"(⎕UCS 103000 5)∊⎕UCS 100000+1000×⍳20",
         SET_STRAT_HASH},
        {u"f←(0.5×⍳40)∘∪", u"f 3 3.25 1E¯20", u"(0.5×⍳40)∪3 3.25 1E¯20", SET_STRAT_FLOAT},
        {u"f←∩∘(0.5×⍳40)", u"f 3 3.25 20", u"3 3.25 20∩0.5×⍳40", SET_STRAT_FLOAT},
        {u"f←~∘(0.5×⍳40)", u"f 3 3.25 20", u"3 3.25 20~0.5×⍳40", SET_STRAT_FLOAT},
        {u"f←'abc'∘⍳", u"f 'cz'", u"'abc'⍳'cz'", SET_STRAT_RANGE},
    };
    for (const KeptCase &c : cases) {
        std::string want = shown_value(c.plain);
        harness_run({c.bind});
        EXPECT_EQ(shown_value(c.call), want) << std::string(c.bind, c.bind + 4);
        const Word *node = value_array(u"f");
        EXPECT_TRUE(set_is_fn_code(node[FNN_CODE])) << std::string(c.bind, c.bind + 4);
        EXPECT_EQ(node_strategy(node), c.strategy);
        Word table = node[FNN_RIGHT];
        EXPECT_EQ(shown_value(c.call), want);
        EXPECT_EQ(value_array(u"f")[FNN_RIGHT], table);  // reused, not rebuilt
    }
    // A hashed array keeps the table its first search built.
    harness_run({u"H←1500⌶⍳8"});
    EXPECT_EQ(shown_value(u"H⍳6"), "6\n");
    EXPECT_EQ(shown_value(u"1(1500⌶)H"), "2\n");
    EXPECT_EQ(shown_value(u"H⍳6 9"), "6 9\n");
    harness_run({u"⎕EX 'f' 'H'"});
    ws_check(2);
}

// A kept grade is not the float kernels' table: a call that needs a tolerant double search
// builds a temporary float table and leaves the grade in the node.
TEST_F(Sets, KeptSortTableSurvivesATemporaryFloatTable) {
    harness_run({u"⎕IO←1", u"⎕CT←1E¯14", u"⎕FR←1287", u"P←1.5 2.5 9", u"⎕FR←645", u"f←(0.5+⍳12)∘⍳"});
    EXPECT_EQ(shown_value(u"f P"), "1 2 13\n");
    EXPECT_EQ(set_last_strategy, SET_STRAT_SORT);
    Word grade = value_array(u"f")[FNN_RIGHT];
    EXPECT_EQ(node_strategy(value_array(u"f")), SET_STRAT_SORT);
    EXPECT_EQ(shown_value(u"f 2.5 0.5 1.7 3.5 12.5 1.5 2.5 3.5 0.5 1.5 2.5 3.5"), "2 13 13 3 12 1 2 3 13 1 2 3\n");
    EXPECT_EQ(set_last_strategy, SET_STRAT_FLOAT);
    EXPECT_EQ(value_array(u"f")[FNN_RIGHT], grade);
    EXPECT_EQ(node_strategy(value_array(u"f")), SET_STRAT_SORT);
    EXPECT_EQ(shown_value(u"f P"), "1 2 13\n");
    harness_run({u"⎕EX 'f' 'P'"});
    ws_check(2);
}

// set_drop_kept_table releases the table of a set node and of a hashed array, and leaves other
// blocks alone; a node whose strategy byte is 4 or more is an internal error.
TEST_F(Sets, DroppingKeptTables) {
    harness_run({u"⎕IO←1", u"f←(7 8 9)∘⍳", u"f 9", u"g←+/", u"H←1500⌶⍳8", u"H⍳6"});
    EXPECT_NE(value_array(u"f")[FNN_RIGHT], 0);
    Word g = ws_word(value_array(u"g")), g5 = value_array(u"g")[FNN_RIGHT];
    EXPECT_EQ(set_drop_kept_table(ws_word(value_array(u"f"))), ws_word(value_array(u"f")));
    EXPECT_EQ(value_array(u"f")[FNN_RIGHT], 0);
    set_drop_kept_table(g);
    EXPECT_EQ(value_array(u"g")[FNN_RIGHT], g5);
    set_drop_kept_table(ws_word(value_array(u"H")));
    EXPECT_EQ(value_array(u"H")[HA_TABLE], 0);
    EXPECT_EQ(shown_value(u"1(1500⌶)H"), "1\n");
    // Without its table the node builds and keeps a new one.
    EXPECT_EQ(shown_value(u"f 9 7 1"), "3 1 4\n");
    EXPECT_NE(value_array(u"f")[FNN_RIGHT], 0);
    EXPECT_EQ(shown_value(u"H⍳6 1"), "6 1\n");
    EXPECT_EQ(shown_value(u"1(1500⌶)H"), "2\n");
    // A strategy byte of 4.
    Word *node = value_array(u"f");
    node[2] = (node[2] & ~(Word)0xFF00) | (Word)4 << 8;
    HarnessError e = harness_error(u"f 9 7 1");
    EXPECT_EQ(e.number, EN_NONCE);
    EXPECT_EQ(e.source, "same");
    EXPECT_EQ(e.line, SET_LINE_KEPT_STRATEGY);
    harness_run({u"⎕EX 'f' 'g' 'H'"});
    ws_check(2);
}

// ---- Hashed-array maintenance ----

// In-place appends and drops on hashed arrays: after each change the kept table (extended,
// moved, cut, or dropped and built again) answers as a fresh search of the plain array. (The
// transcripts run name⍪←Y and name↓⍨←¯k; here the removal routine runs directly.)
TEST_F(Sets, HashedArraysFollowInPlaceChanges) {
    harness_run({u"⎕IO←1", u"⎕CT←1E¯14"});
    struct Step {
        const char16_t *change;
        int state;  // what 1(1500⌶) answers after the change
    };
    auto same_as_fresh = [](const char16_t *name, const char16_t *probe) {
        std::u16string n(name), p(probe);
        return shown_value((u"(" + n + u"⍳" + p + u")≡(2(1500⌶)" + n + u")⍳" + p).c_str()) == "1\n";
    };
    // A range table: values below its minimum move its slots up; dropped items leave it.
    harness_run({u"H←1500⌶100+⍳50", u"H⍳120"});
    int64_t *t = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(value_array(u"H")[HA_TABLE])));
    EXPECT_EQ(t[0], 101);
    for (Step st : {Step{u"H,←90 95 101", 2}, Step{u"H,←160", 2}, Step{u"H,←1000", 1}}) {
        harness_run({st.change});
        EXPECT_EQ(shown_value(u"1(1500⌶)H"), std::to_string(st.state) + "\n") << std::string(st.change, st.change + 6);
        EXPECT_TRUE(same_as_fresh(u"H", u"89 90 95 101 150 160 96 1000")) << std::string(st.change, st.change + 6);
    }
    harness_run({u"H←1500⌶100+⍳50", u"H⍳120", u"H,←90"});
    t = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(value_array(u"H")[HA_TABLE])));
    EXPECT_EQ(t[0], 90);
    EXPECT_EQ(t[1], 50);  // 90 is item 50 (from 0)
    // A hash table: extended within its size class, dropped across it and built again.
    harness_run({u"M←1500⌶1E6×⍳50", u"M⍳3E6"});
    for (Step st : {Step{u"M,←1E6×51 52 53", 2}, Step{u"M,←1E6×54+⍳10", 1}, Step{u"M⍳1E6", 2},
                    Step{u"M,←1E6×3 61", 2}}) {
        harness_run({st.change});
        EXPECT_EQ(shown_value(u"1(1500⌶)M"), std::to_string(st.state) + "\n") << std::string(st.change, st.change + 6);
        EXPECT_TRUE(same_as_fresh(u"M", u"1E6×0 3 52 60 61 64"));
    }
    // Rows of a hashed matrix: the removal routine clears only the slots of the rows' own
    // entries (the repeated rows have none), before the rows go.
    harness_run({u"R←1500⌶6 2⍴1 2 3 4 1 2 3 4 5 6 3 4", u"R⍳2 2⍴3 4 5 6"});
    EXPECT_EQ(shown_value(u"1(1500⌶)R"), "2\n");
    for (int64_t keep : {5, 2}) {
        Held wrapper(value_array(u"R"));
        ws_add_ref(wrapper.root.value);
        set_hashed_changed(&wrapper.root.value, keep * 2, false);
        ws_ptr(ws_ptr(wrapper.root.value)[HA_ARRAY])[3] = (Word)keep;
        EXPECT_NE(value_array(u"R")[HA_TABLE], 0);
        EXPECT_TRUE(same_as_fresh(u"R", u"4 2⍴1 2 3 4 5 6 7 8")) << keep;
    }
    // A shared wrapper keeps its own table: the copy does not see the change.
    harness_run({u"S←M", u"M,←7"});
    EXPECT_TRUE(same_as_fresh(u"S", u"7 3E6"));
    EXPECT_TRUE(same_as_fresh(u"M", u"7 3E6"));
    harness_run({u"⎕EX 'H' 'M' 'R' 'S'"});
    ws_check(2);
}

// ---- Internal errors of the strategies ----

// Cells of the range table's probe slot functions that the engine never reaches, and an
// occupied holding register while nested probes are read.
TEST_F(Sets, RangeInternalErrors) {
    struct Cell {
        int table, compare, line;
    } cells[] = {{ET_POINTER, ET_INT8, SET_LINE_RANGE_NUMERIC_TABLE},
                 {ET_RATIONAL, ET_CHAR8, SET_LINE_RANGE_CHAR_TABLE},
                 {ET_POINTER, ET_POINTER, SET_LINE_RANGE_NESTED_TABLE},
                 {ET_INT8, ET_RATIONAL, SET_LINE_RANGE_COMPARE}};
    for (const Cell &c : cells) {
        TableAcc.elem_type = c.table;
        set_cmp_type = c.compare;
        AplErr e = apl_catch([] { set_range_probe_slot_fn(); });
        EXPECT_EQ(e.number, EN_NONCE) << c.line;
        EXPECT_EQ(e.line, c.line);
    }
    harness_run({u"P←3 (3 4) 'a'"});
    for (auto [table, line] : {std::pair{u"5 3 4", (int)SET_LINE_RANGE_NUMBER}, {u"'abc'", (int)SET_LINE_RANGE_CHAR}}) {
        harness_run({std::u16string(u"T←") + table});
        reg_ctx.regs[SET_HOLD_REG] = RegSlot{ws_word(testheap_int_array(ET_INT8, {1})), 0, nullptr};
        ws_add_ref(harness_symbol(u"T")[SYM_VALUE]);
        ws_add_ref(harness_symbol(u"P")[SYM_VALUE]);
        reg_ctx.regs[REG_LARG] = RegSlot{harness_symbol(u"T")[SYM_VALUE], 0, nullptr};
        reg_ctx.regs[REG_RARG] = RegSlot{harness_symbol(u"P")[SYM_VALUE], 0, nullptr};
        set_force_strategy = SET_STRAT_RANGE;
        AplErr e = apl_catch([] { prim_index_of(); });
        set_force_strategy = SET_STRAT_NONE;
        EXPECT_EQ(e.number, EN_SYNTAX);
        EXPECT_EQ(e.line, line);
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    ws_check(2);
}

// ---- Deal ----

// The items of the deal result in Z as int64 (int32 or double items).
std::vector<int64_t> deal_items() {
    Word *z = ws_ptr(harness_symbol(u"Z")[SYM_VALUE]);
    std::vector<int64_t> v;
    for (Word i = 0; i < ws_array_count(z); i++) v.push_back((int64_t)pk_item_as_double(z, i, NAN));
    return v;
}

// The reference draws of x?y from the generator of ⎕RL←42 1 (origin 1): a forward Fisher–Yates
// shuffle, or values drawn until x distinct ones are found.
std::vector<int64_t> deal_reference(int64_t x, int64_t y, bool shuffle) {
    harness_run({u"⎕RL←42 1"});
    rand_prepare();
    std::vector<int64_t> v;
    if (shuffle) {
        for (int64_t i = 0; i < y; i++) v.push_back(i + 1);
        for (int64_t i = 0; i < x; i++) std::swap(v[i], v[i + rand_below(y - i) - 1]);
        v.resize(x);
        return v;
    }
    while ((int64_t)v.size() < x) {
        int64_t t = rand_below(y);
        if (std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
    }
    return v;
}

TEST_F(Sets, DealDrawsDistinctValues) {
    harness_run({u"⎕IO←1", u"A←3?2*40", u"B←3?¯1+2*31", u"C←3?2*60", u"D←0?0"});
    EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"A")[SYM_VALUE])), ET_DOUBLE);
    EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"B")[SYM_VALUE])), ET_INT32);
    EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"C")[SYM_VALUE])), ET_DEC128);
    EXPECT_EQ(ws_array_count(ws_ptr(harness_symbol(u"D")[SYM_VALUE])), 0);
    EXPECT_EQ(harness_run({u"∧/(3=≢∪C),C≤2*60"}).output, "1\n");
    // x ≥ ⌊y÷16⌋ shuffles (4?64), below it the hash set draws (3?64): both as the reference.
    struct DealCase {
        int64_t x;
        const char16_t *line;
        bool shuffle;
    };
    for (DealCase c : {DealCase{4, u"Z←4?64", true}, DealCase{3, u"Z←3?64", false}, DealCase{64, u"Z←64?64", true}}) {
        std::vector<int64_t> want = deal_reference(c.x, 64, c.shuffle);
        harness_run({u"⎕RL←42 1", c.line});
        EXPECT_EQ(deal_items(), want) << c.x;
    }
    // Every draw is distinct and in range, on both methods and under either origin.
    for (const char16_t *line : {u"Z←1000?5000", u"Z←2000?5000", u"Z←5000?5000"}) {
        for (int io : {0, 1}) {
            harness_run({io ? u"⎕IO←1" : u"⎕IO←0", line});
            std::vector<int64_t> v = deal_items();
            std::sort(v.begin(), v.end());
            EXPECT_TRUE(std::adjacent_find(v.begin(), v.end()) == v.end()) << io;
            EXPECT_GE(v.front(), io);
            EXPECT_LE(v.back(), 4999 + io);
        }
    }
    harness_run({u"⎕IO←1"});
    ws_check(2);
}

// Deal reads each argument through an accessor on its register, which still holds it while the
// result and the generator's state are allocated: the reader is closed first, so that the heap
// shifted at every allocation moves no cursor of a reader that has returned.
TEST_F(Sets, DealArgumentsReadAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"⎕RL←7 1", u"+/≢¨{5?10}¨⍳20", u"⍴3?2*40"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "100\n3\n");
    EXPECT_GT(moves, 20u) << "the heap moved while deal ran";
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
