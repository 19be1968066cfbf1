// Idioms running through their handlers: every phrase gives what its tokens give when the
// scanner marks nothing (values by match, errors by number and message), under ⎕IO 0 and 1 and
// ⎕ML 1 and 3; the where kernel's types and bounds; the shared constants of the fast paths;
// the in-place assignments.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytecode/idiom_eval.h"
#include "bytecode/idioms.h"
#include "census.h"
#include "core/parse.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct IdiomEval : ::testing::Test {
    IdiomTrie empty = idiom_trie;
    IdiomTrie built{};
    void SetUp() override {
        harness_begin();
        idiom_trie_build();
        built = idiom_trie;
    }
    void TearDown() override {
        idiom_trie = empty;
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    static Word value_of(const char16_t *name) { return harness_symbol(name)[SYM_VALUE]; }
};

// Each phrase is assigned to A with the idioms marked and to B without; both must fail alike
// or match.
TEST_F(IdiomEval, EveryPhraseGivesItsOrdinaryValue) {
    const char16_t *phrases[] = {
        u"⍴⍴5", u"⍴⍴2 3 4⍴0", u"2⍴⍴2 3⍴0", u"≢⍴2 3⍴0", u"3≢⍴2 3⍴0", u"≢⍴'a'",
        u"0=⍴''", u"0=⍴'a'", u"0=⍴2 2⍴1", u"x 0=⍴2 3⍴0", u"(1 2)0=⍴⍳3", u"0=⍴⍴5", u"0=⍴⍴⍳2",
        u"0=≡5", u"0=≡⍳2", u"0=≡⊂⍳2", u"1=≡⍬", u"1=≡⊂⍬", u"1=≡5", u"1=≡(1 2)(3 4)", u"1=≡1 'a'",
        u"1=≡,5", u"1=≡,⊂1 2", u"0∊⍴0 3⍴0", u"0∊⍴5", u"x 0∊⍴0 3⍴0", u"~0∊⍴5", u"~0∊⍴⍬",
        u"1 0~0∊⍴⍬", u"0=⊃⍴⍬", u"0=⊃⍴2 3⍴0", u"0≠⊃⍴⍬", u"0≠⊃⍴5", u"x 0=⊃⍴⍳2",
        u"⊃⌽⍬", u"⊃⌽''", u"⊃⌽2 3⍴⍳6", u"⊃⌽,2 3⍴⍳6", u"⊃⌽(1 2)(3 4)", u"⊃⌽0⍴⊂1 2", u"↑⌽'ab'",
        u"↑⌽,2 2⍴⍳4", u"2⊃⌽'abc'", u"1↑⌽⍳3", u"⊃⌽5",
        u"⊢/2 1⍴5 6", u"⊣/2 3⍴⍳6", u"⊢/⍳0", u"⊣⌿2 3⍴⍳6", u"⊢⌿2 3⍴⍳6", u"⊢⌿0 2⍴0", u"⊢/'abc'",
        u"⊣/1 0 1 1", u"⊢/3 9⍴1 0 0", u"⊢/(1 2)(3 4)", u"2⊢/⍳5",
        u"⊃∘⍴¨(1 2 3)(2 2⍴0)7", u"↑∘⍴¨(1 2 3)(2 2⍴0)7", u"2 1⊃¨⊂'abc'", u"4⊃¨⊂'abc'",
        u"(2 2⍴3 1 1 2)⊃¨⊂'abc'", u"2⊃¨⊂(1 2)(3 4)", u"2 1⊃¨⊂(1 2)(3 4)", u"2 1⊃¨⊂1 'a'",
        u"⍬⊃¨⊂'abc'", u"1 2⊃¨⊂2 2⍴⍳4", u"'a'⊃¨⊂'abc'", u"0⊃¨⊂'abc'", u"1.5⊃¨⊂'abc'",
        u"(⊂1 2)⊃¨⊂(1 2)(3 4)", u"1⊃¨⊂'a'", u"3 1⊃¨⊂(⍳3)",
        u"1 0 1/⍳3", u"0 0 0/⍳3", u"1 0 1/⍳1", u"1 0 1/⍳2", u"1/⍳4", u"0/⍳4", u"2 0 1/⍳3",
        u"1 0/⍳⍴2 2⍴0", u"(200⍴0 0 1)/⍳200", u"1 0 1/⍳⍴'abc'", u"2 0 1/⍳⍴'abc'", u"0 1/⍳⍴⍳0",
        u"+/∧\\2 3⍴1 1 0 1 1 1", u"+/∧\\70⍴1", u"+/∧\\1 2 3", u"2+/∧\\1 1 0 1",
        u"+/∧\\' '=3 4⍴'  ab'", u"+/∧\\' '=' '", u"+/∧\\' '=1 2", u"∧\\' '=' a b'",
        u"∧\\' '=2 3⍴'  a b '", u"∧\\' '=5", u"~∘' '¨↓2 3⍴'a bcd '", u"~∘' '¨↓'   '",
        u"~∘' '¨↓2 2⍴1", u"1 ~∘' '¨↓'ab'", u"{(+/∨\\' '≠⌽⍵)↑¨↓⍵}2 4⍴'ab  c   '",
        u"{(+/∨\\' '≠⌽⍵)↑¨↓⍵}'a '", u"{(∨\\' '≠⍵)/⍵}'   '", u"{(∨\\' '≠⍵)/⍵}'  a b'",
        u"{(+/∧\\' '=⍵)↓⍵}'  xy '", u"{(+/∧\\' '=⍵)↓⍵}1 2",
        u"{⍵[⍋⍵]}'banana'", u"{⍵[⍒⍵]}3 1 2", u"{⍵[⍋⍵]}2 2⍴1", u"{⍵[⍋⍵;]}1 2",
        u"{⍵[⍋⍵;]}3 2⍴3 1 1 2 2 0", u"{⍵[⍒⍵;]}5 3⍴1 0 1 1", u"{⍵[⍋⍵]}1 0 1 1 0",
        u"{⍵[⍋⍵]}'b' 'a'", u"{⍵[⍋⍵]}⍬", u"{⍵[⍋⍵]}2.5 ¯1 0",
        u"(3 2⍴'abcdef'){(↓⍺)⍳↓⍵}'cd'", u"(3 2⍴'abcdef'){(↓⍺)⍳↓⍵}'cde'",
        u"(3 2⍴'abcdef'){(↓⍺)⍳↓⍵}2 2⍴'efab'", u"(3 2⍴'abcdef'){(↓⍺)⍳↓⍵}'c'",
        u"{(↓⍺)⍳↓⍵}'cd'", u"↓⍉↑('ab' 'cd')('ef' 'gh')", u"↓⍉↑(1 2)(3 4)", u"↓⍉⊃(1 2)(3 4)",
        u"1↓⍉↑(1 2)(3 4)", u"{⍺}5", u"3{⍺}5", u"{⍵}5", u"3{⍺⍵}4", u"{⍺⍵}4", u"{0}5",
        u"1 2 3{0}¨4", u"1 2{0}¨3 4 5", u"(2 2⍴1){0}¨2 3⍴1", u"{0}¨2 3⍴1", u",/(1 2)(3)(4 5 6)",
        u",/(1 2)'ab'", u"⍪/(2 2⍴1)(3 4)", u",/(2 2⍴1)(2 2⍴2)", u",/5", u",/⍳0", u",/'ab' 'cd'",
        u"2,/⍳4", u"⍪/(1 2)(3 4 5)", u"*○1", u"2*○1", u"⌊0.5+2.5", u"⌊0.5+¯2.5 1.2",
        u"⌊0.5+7", u"3⌊0.5+2.4 7.7", u"⌊0.5+'a'",
        u",/(1 0 1)(0 1)", u",/(1 2.5)(3 4)", u",/(1 2)(3 4)5", u",/'ab' 'c'(⎕UCS 955 956)",
        u",/(1 2)(⍳0)(3 4)", u",/(0⍴0)(0⍴0)", u",/(1 2)(2 2⍴3)", u",/(⊂1 2)(3 4)", u",/(1J2 3)(4 5)",
        u",/(1 2)'ab'(3 4)", u",/(1 0)(300 70000)", u"⍪/(2 3⍴1)(3⍴2)(4 3⍴7)", u"⍪/(1 2)5(3 4)",
        u"⍪/5(2 1⍴6)(3 1⍴7)", u"⍪/(2 2⍴1)5(2 2⍴3)", u"⍪/(2 3⍴0)(2 4⍴0)", u"⍪/(0 3⍴0)(2 3⍴1)",
        u"⍪/(2 3⍴1)(3⍴2)(1 3⍴'a')", u"⍪/(2 2 2⍴1)(2 2⍴5)", u"⍪/5 6", u"⍪/(⊂2 2⍴1),⊂2 2⍴0 1",
        u"(3 2⍴'abcdef'){(↓⍺)⍳↓⍵}3 2⍴'efxyab'", u"(3 2⍴⍳6){(↓⍺)⍳↓⍵}2 2⍴5 6 1.0 2",
        u"(3 2⍴⍳6){(↓⍺)⍳↓⍵}3 4", u"(3 2⍴⍳6){(↓⍺)⍳↓⍵}'ab'", u"(3 0⍴0){(↓⍺)⍳↓⍵}2 0⍴0",
        u"(3 2⍴⍳6){(↓⍺)⍳↓⍵}0 2⍴0", u"(3 2⍴1 0){(↓⍺)⍳↓⍵}2 2⍴0 1 1 0", u"(2 3⍴'a',⊂1 2){(↓⍺)⍳↓⍵}1 3⍴'a'",
    };
    int count = 0;
    for (int io = 0; io <= 1; io++) {
        for (int ml : {1, 3}) {
            std::u16string setup = u"⎕IO←" + std::u16string(1, u'0' + io) + u" ⋄ ⎕ML←" +
                                   std::u16string(1, u'0' + ml) + u" ⋄ x←0 5 0 7";
            ASSERT_TRUE(harness_run({setup}).errors.empty());
            for (size_t k = 0; k < sizeof phrases / sizeof *phrases; k++) {
                const char16_t *p = phrases[k];
                idiom_trie = built;
                HarnessRun with = harness_run({u"A←" + std::u16string(p)});
                idiom_trie = empty;
                HarnessRun without = harness_run({u"B←" + std::u16string(p)});
                std::string where = "⎕IO " + std::to_string(io) + " ⎕ML " + std::to_string(ml) +
                                    " phrase " + std::to_string(k);
                ASSERT_EQ(with.errors.size(), without.errors.size()) << where;
                if (!with.errors.empty()) {
                    EXPECT_EQ(with.errors[0].number, without.errors[0].number) << where;
                    EXPECT_EQ(with.errors[0].detail, without.errors[0].detail) << where;
                    continue;
                }
                EXPECT_EQ(harness_run({u"A≡B"}).output, "1\n") << where;
                count++;
            }
        }
    }
    EXPECT_GT(count, 400);
}

// The in-place assignments leave the variable as the ordinary modified assignment does.
TEST_F(IdiomEval, InPlaceAssignmentsGiveTheOrdinaryValue) {
    const char16_t *cases[][2] = {
        {u"v←1 2 3", u"v,←4 5"},       {u"v←⍬", u"v,←1"},           {u"v←1 2 3", u"v,←1000"},
        {u"v←'abc'", u"v,←1"},         {u"v←2 3⍴5", u"v⍪←7"},       {u"v←2 3⍴5", u"v⍪←1 2"},
        {u"v←2 3⍴5", u"v⍪←2 3⍴6"},     {u"v←2 3⍴0", u"v⍪←7"},       {u"v←⍳10", u"v↓⍨←¯3"},
        {u"v←⍳10", u"v↓⍨←2"},          {u"v←⍳10", u"v↓⍨←¯20"},      {u"v←3 2⍴⍳6", u"v↓⍨←¯1"},
        {u"v←1 0 1 1 0 1 1 1 1", u"v↓⍨←¯2"}, {u"v←'abcdefghij'", u"v↓⍨←¯9"},
        {u"v←⍳3", u"v↓⍨←'a'"},         {u"v←1 0 1", u"v,←1 1 0"},   {u"v←(1 2)(3 4)", u"v,←⊂5 6"},
    };
    for (auto &c : cases) {
        HarnessRun r[2];
        for (int marked = 0; marked <= 1; marked++) {
            idiom_trie = marked ? built : empty;
            r[marked] = harness_run({c[0], u"w←v", c[1]});
            idiom_trie = empty;
            harness_run({marked ? u"A←v ⋄ WA←w" : u"B←v ⋄ WB←w"});
        }
        std::u16string t = c[1];
        std::string where(t.begin(), t.end());
        ASSERT_EQ(r[0].errors.size(), r[1].errors.size()) << where;
        if (!r[0].errors.empty()) {
            EXPECT_EQ(r[0].errors[0].number, r[1].errors[0].number) << where;
        }
        EXPECT_EQ(harness_run({u"(A≡B),(WA≡WB)"}).output, "1 1\n") << where;
    }
}

// Runs the handler of idiom n on the registers as they are; the result in Rslt.
void run_handler(int n) {
    PFUNCTION() = 256 + n;
    idiom_entry(n)->handler(0);
}

Word *bool_vector(Word n, std::initializer_list<Word> ones) {
    Word *v = ws_alloc_array(ET_BOOL, 1, n);
    memset(ws_array_data(v), 0, (size_t)(n + 63) / 64 * 8);
    for (Word i : ones) reinterpret_cast<uint8_t *>(ws_array_data(v))[i / 8] |= (uint8_t)(0x80 >> (i % 8));
    return v;
}

template <typename T>
std::vector<int64_t> items(Word *z) {
    const T *d = reinterpret_cast<const T *>(ws_array_data(z));
    return std::vector<int64_t>(d, d + ws_array_count(z));
}

TEST_F(IdiomEval, WhereKernelTakesTheNarrowestType) {
    struct {
        Word n;
        std::initializer_list<Word> ones;
        int io, type;
        std::vector<int64_t> want;
    } cases[] = {
        {200, {127}, 1, ET_INT16, {128}},
        {200, {127}, 0, ET_INT8, {127}},
        {200, {3, 126}, 1, ET_INT8, {4, 127}},
        {40000, {5, 32767}, 0, ET_INT16, {5, 32767}},
        {40000, {5, 32767}, 1, ET_INT32, {6, 32768}},
        {40000, {5, 32768}, 0, ET_INT32, {5, 32768}},
        {70, {0, 63, 64, 69}, 1, ET_INT8, {1, 64, 65, 70}},
    };
    for (auto &c : cases) {
        harness_run({c.io ? u"⎕IO←1" : u"⎕IO←0"});
        Larg() = ws_word(bool_vector(c.n, c.ones));
        idiom_bool_where();
        Word *z = ws_ptr(Rslt());
        ASSERT_EQ(ws_elem_type(z), c.type) << c.n << " " << c.io;
        std::vector<int64_t> got = c.type == ET_INT8 ? items<int8_t>(z)
                                 : c.type == ET_INT16 ? items<int16_t>(z) : items<int32_t>(z);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(testheap_walk_ok());
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
}

// int32 indices: the four-lane writer and the portable loop give the indices of the 1 bits, at
// densities from one bit in 500 to all of them, under either ⎕IO.
TEST_F(IdiomEval, WhereKernelInt32WritersAgree) {
    std::mt19937 gen(17);
    for (int io : {0, 1}) {
        harness_run({io ? u"⎕IO←1" : u"⎕IO←0"});
        for (int per : {500, 9, 2, 1}) {
            SCOPED_TRACE(per);
            std::vector<Word> ones;
            for (Word i = 0; i < 40000; i++)
                if (gen() % per == 0) ones.push_back(i);
            ones.push_back(39999);  // past 32767 either way
            std::vector<int64_t> want;
            for (Word i : ones)
                if (want.empty() || want.back() != i + io) want.push_back(i + io);
            for (int portable : {1, 0}) {
                cpu_features_reload(portable);
                Word *v = bool_vector(40000, {});
                for (Word i : ones) reinterpret_cast<uint8_t *>(ws_array_data(v))[i / 8] |= (uint8_t)(0x80 >> (i % 8));
                Larg() = ws_word(v);
                idiom_bool_where();
                Word *z = ws_ptr(Rslt());
                ASSERT_EQ(ws_elem_type(z), ET_INT32);
                EXPECT_EQ(items<int32_t>(z), want) << "portable " << portable;
                EXPECT_TRUE(testheap_walk_ok());
                EXPECT_EQ(harness_drop_direct_calls(), 0);
            }
        }
    }
    cpu_features_reload(-1);
}

TEST_F(IdiomEval, WhereKernelReadsOnlyTheCountedItems) {
    harness_run({u"⎕IO←1"});
    Word *v = bool_vector(13, {2, 12});
    reinterpret_cast<uint8_t *>(ws_array_data(v))[1] |= 0x07;  // padding bits 13-15 set
    Larg() = ws_word(v);
    idiom_bool_where();
    EXPECT_EQ(items<int8_t>(ws_ptr(Rslt())), (std::vector<int64_t>{3, 13}));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    Larg() = ws_word(bool_vector(300, {}));
    idiom_bool_where();
    EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[2]) << "no 1 bits: the shared empty vector";
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(IdiomEval, FastPathsHandOutSharedConstants) {
    harness_run({u"m←2 3⍴0", u"c←2 3 4⍴0", u"e←0⍴0", u"n←(1 2)(3 4)", u"i←7", u"b←1 0 1"});
    struct {
        int idiom;
        const char16_t *arg;
        Word shared;
    } cases[] = {
        {15, u"e", 0}, {16, u"m", 0}, {17, u"i", 0}, {36, u"n", 0}, {37, u"m", 0},
        {38, u"e", 0}, {39, u"m", 0}, {56, u"m", 0}, {57, u"m", 0},
    };
    for (auto &c : cases) {
        Rarg() = value_of(c.arg);
        ws_add_ref(Rarg());
        run_handler(c.idiom);
        Word r = Rslt();
        bool shared = r == reg_ctx.shared_scalars[0] || r == reg_ctx.shared_scalars[1] ||
                      ws_ptr(r)[1] > 1;  // an interned vector is held by the constants' list
        EXPECT_TRUE(shared) << c.idiom;
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    // ⍴⍴ of rank 3: a new int8 vector.
    Rarg() = value_of(u"c");
    ws_add_ref(Rarg());
    run_handler(0);
    Word *z = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(z), ET_INT8);
    EXPECT_EQ(z[1], 1);
    EXPECT_EQ(items<int8_t>(z), (std::vector<int64_t>{3}));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    // 1 0 1/⍳1: two copies of ⎕IO, Boolean.
    harness_run({u"⎕IO←1"});
    Larg() = value_of(u"b");
    ws_add_ref(Larg());
    Rarg() = reg_ctx.shared_scalars[1];
    ws_add_ref(Rarg());
    run_handler(1);
    EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), ET_BOOL);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 2);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(IdiomEval, RoundingKeepsIntegerScalars) {
    harness_run({u"a←1", u"b←¯5", u"c←300", u"d←100000", u"f←2.5", u"z←2.4J3.6"});
    for (const char16_t *name : {u"a", u"b", u"c", u"d"}) {
        Rarg() = value_of(name);
        ws_add_ref(Rarg());
        run_handler(58);
        EXPECT_EQ(Rslt(), value_of(name));
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    std::vector<std::u16string> lines = {u"⌊0.5+f", u"⌊0.5+z", u"⌊0.5+¯2.5", u"⌊0.5+2.4J3.6"};
    std::string plain = harness_run(lines).output;
    idiom_trie = built;
    EXPECT_EQ(harness_run(lines).output, plain);
    EXPECT_EQ(plain, "3\n3J3\n¯2\n3J3\n");
}

TEST_F(IdiomEval, SortIdiomsAgreeOnBothSidesOfTheThreshold) {
    idiom_trie = built;
    for (const char16_t *n : {u"20000", u"40000"}) {
        std::u16string len(n);
        HarnessRun r = harness_run({u"v←" + len + u"⍴¯3000+?6000⍴6000", u"(v[⍋v])≡{⍵[⍋⍵]}v",
                                    u"(v[⍒v])≡{⍵[⍒⍵]}v"});
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, "1\n1\n");
    }
    HarnessRun r = harness_run({u"m←5 3⍴1 0 1 1 0 0 1", u"(m[⍋m;])≡{⍵[⍋⍵;]}m"});
    EXPECT_EQ(r.output, "1\n");
}

TEST_F(IdiomEval, AppendsInPlaceCopyRarely) {
    idiom_trie = built;
    harness_run({u"v←⍳10"});
    int moves = 0;
    Word block = value_of(u"v");
    for (int i = 0; i < 20000; i++) {
        harness_run({u"v,←1"});
        if (value_of(u"v") != block) moves++, block = value_of(u"v");
    }
    EXPECT_LT(moves, 60);
    EXPECT_EQ(harness_run({u"⍴v"}).output, "20010\n");
    harness_run({u"m←2 3⍴5", u"m⍪←7"});
    block = value_of(u"m");
    harness_run({u"m⍪←8 9 10"});
    EXPECT_EQ(value_of(u"m"), block);
    EXPECT_EQ(harness_run({u"m"}).output, "5 5  5\n5 5  5\n7 7  7\n8 9 10\n");
    harness_run({u"d←⍳100"});
    block = value_of(u"d");
    harness_run({u"d↓⍨←¯90"});
    EXPECT_EQ(value_of(u"d"), block) << "an unshared array is cut in its own block";
    EXPECT_EQ(harness_run({u"d"}).output, "1 2 3 4 5 6 7 8 9 10\n");
}

// ,/ and ⍪/ of a nested vector of simple items build the catenation at once from the squeezed
// items (the doubles 1 2 become int8), where the derived function would keep doubles.
TEST_F(IdiomEval, CatenateReductionsCopyTheSqueezedItems) {
    idiom_trie = built;
    harness_run({u"a←⊃,/(0.5×2 4)(3 4)", u"b←⊃⍪/(0.5×2 4)(2 2⍴3)"});
    for (const char16_t *name : {u"a", u"b"}) EXPECT_EQ(ws_elem_type(ws_ptr(value_of(name))), ET_INT8);
    EXPECT_EQ(harness_run({u"a", u"b"}).output, "1 2 3 4\n1 2\n3 3\n3 3\n");
}

// A moved array takes room for 100 more words (a tenth more above 1000 words); the room left
// behind it is a free block, which the following appends fill without moving the array again.
TEST_F(IdiomEval, AppendRoomIsAFreeBlockBehindTheMovedArray) {
    idiom_trie = built;
    for (int n : {300, 5000}) {
        SCOPED_TRACE(n);
        std::u16string len = std::u16string(u"v←0.5×⍳") + (n == 300 ? u"300" : u"5000");
        harness_run({len, u"w←v", u"v,←0.25"});  // shared: the append moves it
        Word *p = ws_ptr(value_of(u"v"));
        Word used = -p[0], need = ws_array_words(ET_DOUBLE, 1, n + 1);
        Word room = need <= 1000 ? 100 : need / 10;
        EXPECT_EQ(used, need);
        EXPECT_EQ(p[used], room) << "the room behind is one free block";
        Word block = value_of(u"v");
        for (Word i = 0; i < room; i++) harness_run({u"v,←0.75"});
        EXPECT_EQ(value_of(u"v"), block);
        harness_run({u"⎕EX'w'"});
    }
}

}  // namespace
